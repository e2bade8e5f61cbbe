#!/usr/bin/env python3
"""Writes the pinyin table the search reads Han characters with, from two Debian data files.

Usage: generate_pinyin_table.py <Unihan_Readings.txt.bz2> <pinyin_simp.dict.yaml> <output .inc>

Characters: every character with a reading in Unihan's kMandarin, kTGHZ2013 or kXHC1983 (the
primary reading first, then the modern ones). kHanyuPinyin and kHanyuPinlu are left out on purpose:
they add archaic readings that make short queries find far more names by mistake.
Words: the entries of Rime's pinyin_simp dictionary of two characters or more that contain a
character with several readings; a word made only of characters with one reading adds nothing.

Syllables are toneless lower-case ASCII with ü written v (lv, nve), the form the matcher compares.
The output is C++ arrays of integers and one string, included by src/text/pinyin.cpp; see there for
the layout. Standard library only: it runs at build time on a clean machine.
"""
import bz2
import sys
import unicodedata

FIELDS = ("kMandarin", "kTGHZ2013", "kXHC1983")
# Bits of a packed (code point, value) entry given to the value; the highest code point with a
# reading (U+3xxxx) needs 18 bits.
VALUE_BITS = 14
LONGEST_CODE_POINT = (1 << (32 - VALUE_BITS)) - 1


def fail(message):
    sys.exit(f"generate_pinyin_table.py: {message}")


def toneless(syllable):
    """'lǜ' -> 'lv', 'Zhǎng' -> 'zhang'."""
    decomposed = unicodedata.normalize("NFD", syllable.strip().lower()).replace("u\u0308", "v")
    plain = "".join(c for c in decomposed if not unicodedata.combining(c))
    if not plain.isascii() or not plain.isalpha():
        fail(f"unexpected syllable {syllable!r}")
    return plain


def read_characters(path):
    """{code point: [syllable, ...]}, the kMandarin reading first, without repeats."""
    fields = {}
    with bz2.open(path, "rt", encoding="utf-8") as lines:
        for line in lines:
            if line.startswith("#") or not line.strip():
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 3 or parts[1] not in FIELDS:
                continue
            fields.setdefault(int(parts[0][2:], 16), {})[parts[1]] = parts[2]
    readings = {}
    for code_point, values in fields.items():
        found = []
        # kMandarin: one or two readings, the first the one used in the PRC.
        found += [toneless(s) for s in values.get("kMandarin", "").split()]
        # kTGHZ2013 / kXHC1983: "page.position:reading" entries, a few with commas between readings.
        for field in FIELDS[1:]:
            for entry in values.get(field, "").split():
                found += [toneless(s) for s in entry.split(":", 1)[1].split(",")]
        if found:
            readings[code_point] = list(dict.fromkeys(found))
    return readings


def read_words(path, several):
    """[(code points, syllables)] for the dictionary's words with a character in `several`."""
    words = set()
    body = False
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if not body:
                body = line == "..."
                continue
            if not line or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) < 2 or len(parts[0]) < 2:
                continue
            text, syllables = parts[0], parts[1].split()
            if len(syllables) != len(text):
                continue  # not one syllable per character: nothing to give each character
            # Rime writes ü as v, except in lue and nue, which have no other meaning.
            syllables = [{"lue": "lve", "nue": "nve"}.get(s, s) for s in syllables]
            if any(not s.isascii() or not s.isalpha() or not s.islower() for s in syllables):
                fail(f"unexpected reading {parts[1]!r} of {text}")
            code_points = tuple(ord(c) for c in text)
            if any(c in several for c in code_points):
                words.add((code_points, tuple(syllables)))
    if not body:
        fail(f"{path}: no '...' line ending the dictionary's header")
    return sorted(words)


def array(name, kind, values, per_line=16):
    rows = [", ".join(str(v) for v in values[i : i + per_line]) for i in range(0, len(values), per_line)]
    return f"inline constexpr {kind} {name}[] = {{\n" + ",\n".join(rows) + "};\n"


def main():
    if len(sys.argv) != 4:
        fail("usage: generate_pinyin_table.py <Unihan_Readings.txt.bz2> <pinyin_simp.dict.yaml> <output>")
    characters = read_characters(sys.argv[1])
    several = {c for c, r in characters.items() if len(r) > 1}
    words = read_words(sys.argv[2], several)
    if len(characters) < 20000 or len(words) < 5000:
        fail(f"only {len(characters)} characters and {len(words)} words: not the expected data files")

    syllables = sorted({s for r in characters.values() for s in r} | {s for _, w in words for s in w})
    syllable_id = {s: i for i, s in enumerate(syllables)}
    starts = [0]
    for s in syllables:
        starts.append(starts[-1] + len(s))

    # A character's value is its syllable when it has one reading; otherwise the index in
    # kReadingLists of a count followed by that many syllables. The lists start after an identity
    # run 0..N-1, so that one reading can be given as a list of one without a table of its own.
    lists = list(range(len(syllables)))
    packed_characters = []
    for code_point in sorted(characters):
        readings = characters[code_point]
        if code_point > LONGEST_CODE_POINT:
            fail(f"U+{code_point:X} does not fit the packed form")
        if len(readings) == 1:
            value = syllable_id[readings[0]]
        else:
            value = len(lists)
            lists += [len(readings)] + [syllable_id[s] for s in readings]
        if value >= 1 << VALUE_BITS:
            fail("too many readings for the packed form")
        packed_characters.append(code_point << VALUE_BITS | value)

    # Words sorted by their characters, then their readings: a lookup by characters finds one run.
    word_characters = []
    word_starts = [0]
    for code_points, readings in words:
        word_characters += [c << VALUE_BITS | syllable_id[s] for c, s in zip(code_points, readings)]
        word_starts.append(len(word_characters))
    longest_word = max(len(c) for c, _ in words)

    out = [
        "// Generated by scripts/generate_pinyin_table.py from Unihan_Readings.txt (kMandarin, kTGHZ2013,\n"
        "// kXHC1983) and Rime's pinyin_simp.dict.yaml; see THIRD-PARTY-NOTICES.md. Do not edit.\n",
        f"// {len(characters)} characters, {len(several)} of them with several readings; {len(words)} words.\n",
        "namespace lilanbao::text::pinyin::table {\n",
        f"inline constexpr int kValueBits = {VALUE_BITS};\n",
        f"inline constexpr std::size_t kLongestWord = {longest_word};\n",
        f'inline constexpr char kSyllableText[] = "{"".join(syllables)}";\n',
        array("kSyllableStart", "std::uint16_t", starts),
        array("kReadingLists", "std::uint16_t", lists),
        array("kCharacters", "std::uint32_t", packed_characters, 8),
        array("kWordCharacters", "std::uint32_t", word_characters, 8),
        array("kWordStart", "std::uint32_t", word_starts),
        "}  // namespace lilanbao::text::pinyin::table\n",
    ]
    with open(sys.argv[3], "w", encoding="utf-8") as output:
        output.write("".join(out))


if __name__ == "__main__":
    main()
