#pragma once

#include "platform/posix/posix_file_system.h"
#include "plist/plist_value.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lilanbao::virtualmac {

// The Control Center preference file as the system keeps it: the tracked-application list, which
// applications are switched off in it, and the system's own registration of applications it has
// not seen. Not thread-safe: the session calls it under its lock.
class ControlCenterFile {
public:
    static constexpr const char* domain = "group.com.apple.controlcenter";
    static constexpr const char* trackedKey = "trackedApplications";

    explicit ControlCenterFile(std::filesystem::path home);

    std::filesystem::path container() const;
    std::filesystem::path preferenceFile() const;

    std::optional<PlistDictionary> read() const;
    bool write(const PlistDictionary& dictionary);
    std::optional<PlistArray> readTrackedList() const;
    bool writeTrackedList(const PlistArray& list);
    // Makes the system's writes fail at a chosen step, as a full or read-only disk would.
    void setWriteFault(PosixFileSystem::Fault fault) { writeFault_ = std::move(fault); }

    // At the start of a session: a damaged file is kept aside, never overwritten, and an empty
    // list takes its place. Returns the name a damaged file was kept under.
    std::optional<std::string> prepare();

    // An application as the system registers it.
    struct Applicant {
        std::string name;
        std::optional<std::string> bundleIdentifier;
        std::string executableFileURL;  // "file://…"; empty for none
        bool locationIdentity = false;  // identified by {"location": …} rather than the location itself
    };
    struct Registration {
        bool unreadable = false;              // the list could not be read, so nothing was registered
        std::vector<std::string> registered;  // names, in the order given
    };
    // Adds the applicants the list does not know yet, switched on, with one read and one write.
    Registration registerApplications(const std::vector<Applicant>& applicants, int operatingSystemMajorVersion);

    // Reads again which applications are switched off; a file unchanged since the last look is
    // not parsed again.
    void reloadSwitches();
    bool switchedOff(const std::optional<std::string>& bundleIdentifier, const std::string& executableFileURL) const;
    const std::set<std::string>& offBundles() const { return offBundles_; }

private:
    std::filesystem::path home_;
    PosixFileSystem::Fault writeFault_;
    std::optional<std::string> lastRead_;  // the file's bytes as reloadSwitches() last read them
    std::set<std::string> offBundles_;
    std::set<std::string> offExecutables_;
};

}  // namespace lilanbao::virtualmac
