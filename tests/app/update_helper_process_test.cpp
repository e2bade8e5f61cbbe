// The built program does its update checks in the update helper: the organizer's own process
// never maps the network, archive or signature libraries — not after its start, not while the
// helper checks, not after — and the helper, which does map them, ends with the check.
#include "support/child_process.h"
#include "support/settings_builder.h"
#include "support/temporary_folder.h"
#include "support/update_site.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <string>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

const char* const updateLibraries[] = {"libcurl", "libarchive", "libsodium", "libxml2", "libpugixml", "libgnutls", "libnghttp2", "libssh2"};

std::string mapsOf(pid_t pid)
{
    return testing::readFile("/proc/" + std::to_string(pid) + "/maps");
}

// The libraries of `updateLibraries` that `maps` holds.
std::vector<std::string> updateLibrariesIn(const std::string& maps)
{
    std::vector<std::string> found;
    for (const char* library : updateLibraries)
        if (maps.find(std::string("/") + library) != std::string::npos)
            found.emplace_back(library);
    return found;
}

// The children of `parent` running `executable` (by the name the kernel keeps, 15 bytes of it).
std::vector<pid_t> childrenNamed(pid_t parent, const std::string& executable)
{
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code error;
        const std::string status = testing::readFile(entry.path() / "status");
        const auto field = [&](const std::string& key) {
            const auto at = status.find(key + ":\t");
            return at == std::string::npos ? std::string()
                                           : status.substr(at + key.size() + 2, status.find('\n', at) - at - key.size() - 2);
        };
        if (field("PPid") == std::to_string(parent) && field("Name") == executable.substr(0, 15))
            children.push_back(std::stoi(name));
    }
    return children;
}

TEST(update_helper_process, the_organizer_maps_no_update_library_after_its_start_during_a_check_or_after_it)
{
    testing::TemporaryFolder data;
    testing::UpdateSite site;
    // A server that accepts the connection and never answers: the check stays in the helper until
    // the connection times out (15 s), long enough to look at both processes.
    const auto bundle = data.path() / "Applications" / "理栏宝.app";
    testing::writeBundle(bundle, "1.0.0", "100", site.silentURL("appcast.xml"), site.publicKeyBase64(), LILANBAO_EXECUTABLE);
    const auto home = data.path() / "lilanbao" / "virtual-mac";
    const auto dataFolder = home / "Library" / "Application Support" / "理栏宝";
    testing::writeFile(dataFolder / "settings.json", testing::SettingsBuilder().profile("P", "默认配置").seen({}).json());
    // The daily check is on and overdue, so it runs a minute after start: the soonest one does.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    testing::writeFile(dataFolder / "updates.json", R"({"automaticallyChecks":true,"lastCheck":)" + std::to_string(now - 2 * 86400) + "}");

    testing::ChildProcess program((bundle / "Contents" / "MacOS" / "lilanbao").string(), {},
                                  {"XDG_DATA_HOME=" + data.path().string(), "QT_QPA_PLATFORM=offscreen"});
    const auto started = [&] {
        const auto status = nlohmann::json::parse(testing::readFile(home / "virtual-mac-status.json"), nullptr, false);
        return !status.is_discarded() && status.contains("menuBar") && !status["menuBar"].empty();
    };
    ASSERT_TRUE(testing::waitFor(started, program, 30)) << program.standardError();
    const std::string afterStart = mapsOf(program.pid());
    ASSERT_NE(afterStart.find("libQt6Widgets"), std::string::npos) << "the maps were read";
    EXPECT_EQ(updateLibrariesIn(afterStart), std::vector<std::string>{}) << "after the start";

    ASSERT_TRUE(testing::waitFor([&] { return site.silentConnections() > 0; }, program, 90)) << "the automatic check reached the server\n"
                                                                                             << program.standardError();
    const auto helpers = childrenNamed(program.pid(), "lilanbao-update-helper");
    ASSERT_EQ(helpers.size(), 1u) << "one helper does the check";
    EXPECT_NE(updateLibrariesIn(mapsOf(helpers.front())), std::vector<std::string>{}) << "the helper maps them";
    EXPECT_EQ(updateLibrariesIn(mapsOf(program.pid())), std::vector<std::string>{}) << "during the check";

    ASSERT_TRUE(testing::waitFor([&] { return childrenNamed(program.pid(), "lilanbao-update-helper").empty(); }, program, 40))
        << "the helper ended with the check";
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(helpers.front()))) << "and was reaped";
    EXPECT_EQ(updateLibrariesIn(mapsOf(program.pid())), std::vector<std::string>{}) << "after the check";
    EXPECT_TRUE(program.running());
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(std::chrono::seconds(10)), 0) << program.standardError();
}

}  // namespace
}  // namespace lilanbao
