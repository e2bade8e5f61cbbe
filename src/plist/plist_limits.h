#pragma once

#include <cstddef>

namespace lilanbao {

// Bounds on what the decoder accepts, so hostile input costs bounded time and memory. The
// defaults are far above any real preference value (a tracked-application list of a thousand
// applications is a few hundred kilobytes and a few dozen thousand values, nested four deep).
struct PlistLimits {
    std::size_t maxInputBytes = std::size_t{64} << 20;
    // Containers inside containers; the root container is at depth 1.
    std::size_t maxDepth = 512;
    // Values of the decoded tree, dictionary keys included. Binary input can reference one object
    // from many places, so this counts the tree as it unfolds, not the objects stored.
    std::size_t maxValues = std::size_t{1} << 20;
    // Bytes the decoded tree takes: each value plus the bytes of its data or text. Binary input
    // can name one 4 KiB data object a million times in 1 MB; counting values alone would let it
    // unfold into 4 GiB. XML input is first parsed into libplist's tree, which takes about a
    // hundred bytes a value however short its element (<true/> is seven bytes), so for XML both
    // trees are counted.
    std::size_t maxUnfoldedBytes = std::size_t{48} << 20;
    // Dictionary keys in XML input. libplist's XML reader looks each key up in its dictionary one
    // by one, so a dictionary of n keys costs n²/2 comparisons; real XML property lists (an
    // application's information file) hold a few hundred.
    std::size_t maxXmlKeys = 10000;
};

}  // namespace lilanbao
