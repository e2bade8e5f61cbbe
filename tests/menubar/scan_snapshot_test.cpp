#include "menubar/scan_snapshot.h"

#include "support/items.h"

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

std::vector<std::string> keysOf(const ScanSnapshot& snapshot)
{
    std::vector<std::string> keys;
    for (const BarItemPtr& item : snapshot.items())
        keys.push_back(item->key);
    return keys;
}

BarItemPtr at(const BarItemPtr& item, double x)
{
    auto placed = std::make_shared<BarItem>(*item);
    placed->frame.x = x;
    return placed;
}

// An added application's first icon takes its placeholder's place and the place of an older
// copy of the same icon; nothing else is dropped, and the list stays ordered left to right.
TEST(scan_snapshot, adopted_icons_replace_their_placeholder_and_older_copies_in_order)
{
    ScanSnapshot snapshot;
    snapshot.replace({at(testing::scanned("com.a"), 10), at(testing::placeholder("com.b"), 0), at(testing::scanned("com.c", "old"), 40),
                      at(testing::placeholder("com.d"), 0)});
    snapshot.adopt({at(testing::scanned("com.b"), 20), at(testing::scanned("com.c", "old"), 5)});

    EXPECT_EQ(keysOf(snapshot),
              (std::vector<std::string>{testing::placeholder("com.d")->key, testing::scanned("com.c", "old")->key,
                                        testing::scanned("com.a")->key, testing::scanned("com.b")->key}));
    EXPECT_EQ(snapshot.items()[1]->frame.x, 5) << "the adopted copy, not the old one";
}

}  // namespace
}  // namespace lilanbao
