/*
 * Stores a property list inside a property list: one key of the preference dictionary holds a data
 * blob, which decodes to a flat array of alternating identity and settings values. Reads unwrap
 * both layers and yield nothing if either fails; writes wrap them again and carry the dictionary's
 * other keys over. prepare() puts a readable list in place first, registerApplications() then
 * appends pairs for names the list lacks, and reloadSwitches() fills the two name sets that
 * switchedOff() answers from. Those sets show the file as of the last reload, so a later write is
 * not seen until the next one.
 */
#include "platform/virtualmac/control_center_file.h"

#include "plist/plist_codec.h"
#include "plist/plist_limits.h"

#include <span>

namespace lilanbao::virtualmac {
namespace {

PlistValue text(std::string value)
{
    return PlistValue::string(std::move(value));
}

// Has to keep the nesting namesOf() looks for, {"bundle": {"_0": id}}; in another shape a written
// entry would not be recognised on the next read and the application would be added again.
PlistValue bundleLocation(const std::string& bundle)
{
    return PlistValue::dictionary({{"bundle", PlistValue::dictionary({{"_0", text(bundle)}})}});
}

// One level deeper than a bundle location: {"adhocBinary": {"_0": {"relative": url}}}, again the
// shape namesOf() takes apart.
PlistValue executableLocation(const std::string& fileURL)
{
    return PlistValue::dictionary(
        {{"adhocBinary", PlistValue::dictionary({{"_0", PlistValue::dictionary({{"relative", text(fileURL)}})}})}});
}

// The system's own reading of a location value: a bundle identifier, or an executable URL.
void namesOf(const PlistValue& location, std::set<std::string>& bundles, std::set<std::string>& executables)
{
    const PlistDictionary* dictionary = location.asDictionary();
    if (!dictionary)
        return;
    // An identity may hold its location one level down, as {"location": {"bundle": …}}. Stepping
    // inside makes both forms give the same name; without that key the dictionary itself is taken
    // as the location.
    if (const PlistValue* inner = dictionary->find("location"); inner && inner->asDictionary())
        dictionary = inner->asDictionary();
    // A missing key or a value of another type adds no name and stops nothing, so one odd entry
    // does not spoil the reading of the rest.
    if (const PlistValue* bundle = dictionary->find("bundle"); bundle && bundle->asDictionary())
        if (const PlistValue* id = bundle->asDictionary()->find("_0"); id && id->asString())
            bundles.insert(*id->asString());
    if (const PlistValue* binary = dictionary->find("adhocBinary"); binary && binary->asDictionary())
        if (const PlistValue* zero = binary->asDictionary()->find("_0"); zero && zero->asDictionary())
            if (const PlistValue* relative = zero->asDictionary()->find("relative"); relative && relative->asString())
                executables.insert(*relative->asString());
}

// Every name an entry of the list answers to: its identity and its menu item locations.
void namesOfEntry(const PlistValue& identity, const PlistDictionary* settings, std::set<std::string>& bundles,
                  std::set<std::string>& executables)
{
    // Identity and locations often repeat one name; the sets keep it once.
    namesOf(identity, bundles, executables);
    if (settings)
        if (const PlistValue* locations = settings->find("menuItemLocations"); locations && locations->asArray())
            for (const PlistValue& location : *locations->asArray())
                namesOf(location, bundles, executables);
}

}  // namespace

ControlCenterFile::ControlCenterFile(std::filesystem::path home)
    : home_(std::move(home))
{
}

std::filesystem::path ControlCenterFile::container() const
{
    return home_ / "Library" / "Group Containers" / domain;
}

std::filesystem::path ControlCenterFile::preferenceFile() const
{
    return container() / "Library" / "Preferences" / (std::string(domain) + ".plist");
}

// A missing file, an unreadable one and one that is not a dictionary all give nullopt. Callers
// that must tell a missing file from a damaged one ask exists() as well.
std::optional<PlistDictionary> ControlCenterFile::read() const
{
    const auto bytes = PosixFileSystem(home_).read(preferenceFile(), PlistLimits{}.maxInputBytes);
    if (!bytes)
        return std::nullopt;
    auto decoded = decodePlist(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    if (auto* value = std::get_if<PlistValue>(&decoded); value && value->asDictionary())
        return *value->asDictionary();
    return std::nullopt;
}

bool ControlCenterFile::write(const PlistDictionary& dictionary)
{
    // Encoded before the disk is touched, so a dictionary that cannot be encoded leaves the old
    // file as it was.
    const auto encoded = encodeBinaryPlist(PlistValue::dictionary(dictionary));
    const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&encoded);
    if (!bytes)
        return false;
    PosixFileSystem files(home_);
    // The file system object lives for this one call, so the chosen fault is handed over on each
    // write.
    files.setFault(writeFault_);
    return files.createFolders(preferenceFile().parent_path())
        && files.writeAtomically(preferenceFile(), std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::optional<PlistArray> ControlCenterFile::readTrackedList() const
{
    const auto dictionary = read();
    if (!dictionary)
        return std::nullopt;
    const PlistValue* data = dictionary->find(trackedKey);
    if (!data || !data->asData())
        return std::nullopt;
    // The data value is a complete property list of its own, hence the second decoding.
    auto decoded = decodePlist(*data->asData());
    if (auto* value = std::get_if<PlistValue>(&decoded); value && value->asArray())
        return *value->asArray();
    return std::nullopt;
}

bool ControlCenterFile::writeTrackedList(const PlistArray& list)
{
    const auto encoded = encodeBinaryPlist(PlistValue::array(list));
    const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&encoded);
    if (!bytes)
        return false;
    // The whole dictionary is read back first so that keys other than the tracked list survive the
    // write. With nothing readable, a new dictionary starts with the list alone.
    PlistDictionary dictionary = read().value_or(PlistDictionary{});
    dictionary.set(trackedKey, PlistValue::data(*bytes));
    return write(dictionary);
}

std::optional<std::string> ControlCenterFile::prepare()
{
    std::optional<std::string> keptAs;
    // Damaged here includes a well-formed dictionary whose tracked list is missing or does not
    // decode.
    if (std::filesystem::exists(preferenceFile()) && !readTrackedList()) {
        std::filesystem::path aside = preferenceFile();
        aside += ".rejected";
        // Tries ".rejected", then ".rejected-2", ".rejected-3" and so on until a name is free. The
        // path is built anew each round, since appending to the last try would pile up suffixes.
        for (int n = 2; std::filesystem::exists(aside); ++n)
            (aside = preferenceFile()) += ".rejected-" + std::to_string(n);
        if (PosixFileSystem(home_).moveAside(preferenceFile(), aside))
            keptAs = aside.filename().string();
    }
    // Asked again rather than assumed: if the move failed, the damaged file is still there and
    // must not be written over.
    if (!std::filesystem::exists(preferenceFile()))
        writeTrackedList({});
    return keptAs;
}

ControlCenterFile::Registration ControlCenterFile::registerApplications(const std::vector<Applicant>& applicants,
                                                                        int operatingSystemMajorVersion)
{
    Registration result;
    if (applicants.empty())
        return result;
    // One read and one write for any number of applications: a person may add thousands.
    auto read = readTrackedList();
    // No list but a file present means it could not be read, and writing would lose its contents.
    // No file at all simply means an empty list.
    if (!read && std::filesystem::exists(preferenceFile())) {
        result.unreadable = true;
        return result;
    }
    PlistArray list = read.value_or(PlistArray{});
    std::set<std::string> bundles, executables;
    for (std::size_t i = 0; i + 1 < list.size(); i += 2)
        namesOfEntry(list[i], list[i + 1].asDictionary(), bundles, executables);

    std::vector<std::string> registered;
    for (const Applicant& applicant : applicants) {
        // Either name is enough to count as known, so an applicant with a new bundle identifier is
        // still skipped when its executable is listed.
        if ((applicant.bundleIdentifier && bundles.contains(*applicant.bundleIdentifier))
            || executables.contains(applicant.executableFileURL))
            continue;
        PlistValue identity;
        PlistValue location;
        if (applicant.bundleIdentifier) {
            location = bundleLocation(*applicant.bundleIdentifier);
            identity = applicant.locationIdentity ? PlistValue::dictionary({{"location", location}}) : location;
            // Noted at once, so a second applicant with the same identifier in this batch is
            // skipped too.
            bundles.insert(*applicant.bundleIdentifier);
        } else {
            location = executableLocation(applicant.executableFileURL);
            identity = location;
            executables.insert(applicant.executableFileURL);
        }
        // Identity first, settings second: readers step through the list by twos and rely on this
        // order.
        list.push_back(identity);
        list.push_back(PlistValue::dictionary({
            {"isAllowed", PlistValue::boolean(true)},
            {"menuItemLocations", PlistValue::array({location})},
            {"lastSeenVersion", PlistValue::integer(static_cast<std::int64_t>(operatingSystemMajorVersion))},
        }));
        registered.push_back(applicant.name);
    }
    // Names are reported only once the list is on disk. After a failed write the result is empty,
    // with `unreadable` still false.
    if (!registered.empty() && writeTrackedList(list))
        result.registered = std::move(registered);
    return result;
}

void ControlCenterFile::reloadSwitches()
{
    // Synchronizing is frequent and the list may be large: it is parsed again only when the file
    // changed since the last look.
    const auto bytes = PosixFileSystem(home_).read(preferenceFile(), PlistLimits{}.maxInputBytes);
    // A missing file does not take this shortcut: it goes on to clear the sets, so nothing stays
    // switched off.
    if (bytes && bytes == lastRead_)
        return;
    // Remembered before parsing, so a file without a usable list is not parsed again either while
    // its bytes stay the same.
    lastRead_ = bytes;
    offBundles_.clear();
    offExecutables_.clear();
    const auto list = readTrackedList();
    if (!list)
        return;
    // Steps by pairs; with five values the pairs at 0 and 2 are read and the fifth, which has no
    // partner, is left out.
    for (std::size_t i = 0; i + 1 < list->size(); i += 2) {
        const PlistDictionary* settings = (*list)[i + 1].asDictionary();
        if (!settings)
            continue;
        const PlistValue* allowed = settings->find("isAllowed");
        // Only an explicit false switches an application off. A missing or non-boolean value
        // counts as on.
        if (!allowed || !allowed->asBoolean() || *allowed->asBoolean())
            continue;
        namesOfEntry((*list)[i], settings, offBundles_, offExecutables_);
    }
}

bool ControlCenterFile::switchedOff(const std::optional<std::string>& bundleIdentifier, const std::string& executableFileURL) const
{
    if (bundleIdentifier && offBundles_.contains(*bundleIdentifier))
        return true;
    // An empty URL means there is none, so it matches nothing.
    return !executableFileURL.empty() && offExecutables_.contains(executableFileURL);
}

}  // namespace lilanbao::virtualmac
