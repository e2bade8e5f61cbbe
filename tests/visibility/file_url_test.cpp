/*
 * Compares a table of paths with the file URLs that standardizedFileURL gives them, and checks
 * that a path without a leading slash gives none.
 */
#include "visibility/file_url.h"

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

TEST(FileURLTest, standardizes_and_percent_encodes_absolute_paths)
{
    // In the third case "." and the empty segment drop out, ".." takes Clock.app with it, and the
    // space becomes %20. A ".." at the root stays at the root, a final "." or ".." leaves a
    // closing slash, and "..." is an ordinary name. Other characters are encoded by UTF-8 byte: 理
    // becomes %E7%90%86.
    const struct {
        const char* path;
        const char* url;
    } cases[] = {
        {"/Applications/Notes.app/Contents/MacOS/Notes", "file:///Applications/Notes.app/Contents/MacOS/Notes"},
        {"/Applications/VPN Client.app/Contents/MacOS/VPN Client", "file:///Applications/VPN%20Client.app/Contents/MacOS/VPN%20Client"},
        {"/Applications/./Tools//Clock.app/../Clock 2.app/Contents/MacOS/clock",
         "file:///Applications/Tools/Clock%202.app/Contents/MacOS/clock"},
        {"/../../usr/bin/tool", "file:///usr/bin/tool"},
        {"/", "file:///"},
        {"//", "file:///"},
        {"/usr/local/", "file:///usr/local/"},
        {"/usr/local/bin/..", "file:///usr/local/"},
        {"/usr/local/.", "file:///usr/local/"},
        {"/Applications/理栏宝.app", "file:///Applications/%E7%90%86%E6%A0%8F%E5%AE%9D.app"},
        {"/tmp/100%/a?b#c", "file:///tmp/100%25/a%3Fb%23c"},
        {"/tmp/keep-._~!$&'()*+,;=:@", "file:///tmp/keep-._~!$&'()*+,;=:@"},
        {"/tmp/\"<>\\^`{|}", "file:///tmp/%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"/tmp/...", "file:///tmp/..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(standardizedFileURL(c.path), std::optional<std::string>(c.url));
    }
}

TEST(FileURLTest, relative_paths_have_no_file_url)
{
    for (const char* path : {"", "Applications/Notes.app", "./tool", "../tool"})
        EXPECT_EQ(standardizedFileURL(path), std::nullopt) << path;
}

}  // namespace
}  // namespace lilanbao
