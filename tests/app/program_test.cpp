// Runs the built program as a person or a script would.
#include "support/child_process.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace lilanbao {
namespace {

using testing::ChildProcess;

std::vector<std::string> environmentFor(const testing::TemporaryFolder& data)
{
    return {"XDG_DATA_HOME=" + data.path().string(), "QT_QPA_PLATFORM=offscreen"};
}

std::filesystem::path settingsFile(const testing::TemporaryFolder& data)
{
    return data.path() / "lilanbao" / "virtual-mac" / "Library" / "Application Support" / "理栏宝" / "settings.json";
}

TEST(program, refuses_every_double_dash_argument_but_show_window_with_status_64)
{
    const std::vector<std::vector<std::string>> refused = {{"--verbose"}, {"--show-window", "--debug"}, {"plain", "--x"}, {"--"}};
    for (const auto& arguments : refused) {
        testing::TemporaryFolder data;
        ChildProcess child(LILANBAO_EXECUTABLE, arguments, environmentFor(data));
        EXPECT_EQ(child.wait(), 64);
        EXPECT_EQ(child.standardError(), "此分发版本不支持诊断或验收参数。\n");
        EXPECT_EQ(child.standardOutput(), "");
        EXPECT_TRUE(std::filesystem::is_empty(data.path())) << "nothing may be created before the refusal";
    }
}

// Starts the program with a document that needs its clean-up save, waits for that save, then
// ends it with a signal through the ordinary quit path — also when the parent handed down a
// signal mask that blocks the quit signals.
TEST(program, starts_saves_clean_up_and_quits_on_signal)
{
    struct Case {
        int quitSignal;
        std::vector<int> blockedByParent;
    };
    const std::vector<Case> cases = {{SIGTERM, {}}, {SIGINT, {}}, {SIGTERM, {SIGTERM, SIGINT}}, {SIGINT, {SIGTERM, SIGINT}}};
    for (const auto& [quitSignal, blockedByParent] : cases) {
        SCOPED_TRACE(::testing::Message() << "signal " << quitSignal << ", blocked by parent: " << blockedByParent.size());
        testing::TemporaryFolder data;
        testing::writeFile(settingsFile(data),
                           R"({"activeID":"P","profiles":[{"id":"P","name":"n","sections":{},)"
                           R"("organization":{"groups":[],"memberships":{},"pinnedBundles":[]}}]})");

        ChildProcess child(LILANBAO_EXECUTABLE, {"--show-window", "not-an-option"}, environmentFor(data), blockedByParent);
        testing::waitFor([&] { return testing::readFile(settingsFile(data)).find("pinnedBundles") == std::string::npos; }, child);

        ASSERT_TRUE(child.running()) << child.standardError();
        EXPECT_EQ(testing::readFile(settingsFile(data)).find("pinnedBundles"), std::string::npos);
        child.signal(quitSignal);
        EXPECT_EQ(child.wait(), 0) << child.standardError();
    }
}

}  // namespace
}  // namespace lilanbao
