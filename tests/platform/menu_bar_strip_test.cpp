// The virtual Mac's menu bar strip, driven with the mouse as a person uses it.
#include "platform/virtualmac/view/menu_bar_strip.h"

#include "platform/virtualmac/virtual_status_bar.h"
#include "support/test_mac.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

TEST(menu_bar_strip, clicks_on_the_programs_item_carry_the_button_and_option)
{
    testing::TestMac mac(testing::scenarioWith({testing::application("a", "com.a", {testing::statusItem("a")})}));
    virtualmac::VirtualStatusBar bar(mac.session());
    const auto item = bar.createStatusItem();
    std::vector<std::pair<MouseButton, bool>> clicks;
    item->setClickHandler([&](MouseButton button, ModifierFlags modifiers) { clicks.emplace_back(button, modifiers.option); });

    virtualmac::MenuBarStrip strip(mac.mac, bar);
    strip.resize(1512, 24);
    strip.show();
    strip.sync();
    std::optional<QPoint> own;
    for (const auto& shown : mac.session().menuBar())
        if (shown.own)
            own = strip.itemRect(shown).center().toPoint();
    ASSERT_TRUE(own) << "the program's item is in the strip";

    QTest::mouseClick(&strip, Qt::LeftButton, Qt::AltModifier, *own);
    QTest::mouseClick(&strip, Qt::RightButton, {}, *own);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, *own);
    EXPECT_EQ(
        clicks,
        (std::vector<std::pair<MouseButton, bool>>{{MouseButton::left, true}, {MouseButton::right, false}, {MouseButton::left, false}}));
}

}  // namespace
}  // namespace lilanbao
