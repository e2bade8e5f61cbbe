// The interaction scope: what waits runs once, when the last holder lets go, and a quit by
// signal cancels every holder, the newest first.
#include "features/interactions.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using Kind = Interactions::Kind;

TEST(interactions, what_waits_runs_once_when_the_last_holder_lets_go)
{
    Interactions scope;
    int resumed = 0;
    scope.setResume([&] { ++resumed; });

    Interactions::Hold sheet = scope.hold(Kind::sheet);
    std::optional<Interactions::Hold> alert(scope.hold(Kind::dialog));
    Interactions::Hold moved = std::move(sheet);  // a hold handed on still holds
    EXPECT_TRUE(scope.busy());
    EXPECT_TRUE(scope.holds(Kind::sheet));
    EXPECT_FALSE(scope.holds(Kind::reveal));

    alert.reset();
    EXPECT_EQ(resumed, 0) << "the sheet is still open";
    sheet.release();  // moved from: lets go of nothing
    EXPECT_EQ(resumed, 0);
    moved.release();
    EXPECT_EQ(resumed, 1);
    moved.release();
    EXPECT_EQ(resumed, 1) << "released once";
    EXPECT_FALSE(scope.busy());

    std::optional<Interactions::Hold> late;
    {
        Interactions gone;
        late.emplace(gone.hold(Kind::reveal));
    }
    late.reset();  // outlived its scope: nothing to release, nothing runs
}

TEST(interactions, cancelling_closes_every_holder_newest_first)
{
    Interactions scope;
    std::vector<std::string> cancelled;
    Interactions::Hold sheet;
    Interactions::Hold alert;
    sheet = scope.hold(Kind::sheet, [&] {
        cancelled.push_back("sheet");
        sheet.release();
    });
    Interactions::Hold reveal = scope.hold(Kind::reveal);  // nothing to cancel
    alert = scope.hold(Kind::dialog, [&] {
        cancelled.push_back("alert");
        alert.release();
    });
    int resumed = 0;
    scope.setResume([&] { ++resumed; });

    scope.cancelAll();
    EXPECT_EQ(cancelled, (std::vector<std::string>{"alert", "sheet"}));
    EXPECT_TRUE(scope.holds(Kind::reveal));
    EXPECT_EQ(resumed, 0);
    reveal.release();
    EXPECT_EQ(resumed, 1);
}

}  // namespace
}  // namespace lilanbao
