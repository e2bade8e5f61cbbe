// The settings window's item list.
#include "controller/app_controller.h"

#include "settings_window/item_table.h"
#include "settings_window/segmented_control.h"
#include "support/controller_bed.h"
#include "support/test_mac.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;

virtualmac::Scenario desk()
{
    auto labelled = [](const std::string& id, const std::string& name, const std::string& label) {
        auto app = application(id, "com." + id, {statusItem(id, label)});
        app.name = name;
        return app;
    };
    return scenarioWith({labelled("a", "Alpha", "Alpha"), labelled("b", "Bravo", "项目"), labelled("c", "Charlie", "已选择"),
                         labelled("d", "Delta", "42"), labelled("e", "Echo", "回声 2")});
}

constexpr const char* deskSettings =
    R"({"activeID":"P","profiles":[{"id":"P","name":"n","sections":{"com.a":"收纳","com.b":"收纳","com.c":"收纳","com.e":"显示","com.gone":"隐藏"}}],)"
    R"("manuallyAddedApplications":{"com.later":{"name":"Later","observedBundleIDs":[]}}})";

struct Bed : testing::ControllerBed {
    explicit Bed(const std::string& settings = deskSettings) : ControllerBed(desk(), settings.c_str())
    {
        launch();
        controller->updateFilter();
    }
    SettingsWindow& window() { return *controller->window(); }
    ItemTable& table() { return *window().table; }
    void choose(int segment)
    {
        window().sectionFilter->setSelectedSegment(segment);
        emit window().sectionFilter->segmentChosen(segment);
    }
    std::vector<std::string> rows() const
    {
        std::vector<std::string> keys;
        for (const BarItemPtr& item : controller->filtered())
            keys.push_back(item->bundleID);
        return keys;
    }
    // The texts of a row's "item" cell: name, then detail when shown.
    std::vector<std::string> itemTexts(int row)
    {
        std::vector<std::string> texts;
        for (const QLabel* label : table().cellWidget(row, ItemTable::itemColumn)->findChildren<QLabel*>())
            if (!label->isHidden() && !label->text().isEmpty() && label->width() != 29 && label->maximumWidth() != 29)
                texts.push_back(label->text().toStdString());
        return texts;
    }
    int rowOf(const std::string& bundle) const
    {
        const auto rows = this->rows();
        return static_cast<int>(std::find(rows.begin(), rows.end(), bundle) - rows.begin());
    }
    QComboBox* positionPopup(int row) { return table().cellWidget(row, ItemTable::sectionColumn)->findChild<QComboBox*>(); }
    std::string hint() { return window().listHint->text().toStdString(); }
};

TEST(item_list, collected_items_are_reordered_by_arrows_and_drops)
{
    Bed bed;
    EXPECT_EQ(bed.rows(), (std::vector<std::string>{"com.a", "com.b", "com.c"}));
    EXPECT_FALSE(bed.table().isColumnHidden(ItemTable::orderColumn));
    EXPECT_EQ(bed.hint(), "3 项 · 拖动或使用箭头排序");
    const auto arrows = [&](int row) { return bed.table().cellWidget(row, ItemTable::orderColumn)->findChildren<QToolButton*>(); };
    EXPECT_FALSE(arrows(0)[0]->isEnabled()) << "the first row cannot move up";
    EXPECT_FALSE(arrows(2)[1]->isEnabled()) << "the last row cannot move down";

    emit bed.table().rowDropped(0, 2);
    EXPECT_EQ(bed.rows(), (std::vector<std::string>{"com.b", "com.c", "com.a"}));
    EXPECT_EQ(bed.table().currentRow(), 2) << "the moved row stays selected";
    arrows(1)[0]->click();  // c up
    EXPECT_EQ(bed.rows(), (std::vector<std::string>{"com.c", "com.b", "com.a"}));

    // Saved, and the drawer follows.
    Store reread(bed.platform.files);
    EXPECT_EQ(reread.value().profiles[0].collectedOrder, (std::vector<std::string>{"com.c|c|0", "com.b|b|0", "com.a|a|0"}));
    EXPECT_FALSE(bed.controller->reorderList(0, 3)) << "outside the list";

    bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::rename);
    EXPECT_FALSE(bed.controller->reorderList(0, 1));
    EXPECT_EQ(bed.rows(), (std::vector<std::string>{"com.c", "com.b", "com.a"}));
    EXPECT_EQ(bed.controller->message().toStdString(), "排序保存失败，请检查磁盘权限");
}

TEST(item_list, searching_hides_reordering_and_escape_clears_it)
{
    Bed bed;
    bed.window().search->setText(QStringLiteral("COM.B"));
    EXPECT_EQ(bed.rows(), std::vector<std::string>{"com.b"}) << "the bundle identifier is searched, ignoring case";
    EXPECT_TRUE(bed.table().isColumnHidden(ItemTable::orderColumn));
    EXPECT_EQ(bed.hint(), "1 项匹配 · 清除搜索后可排序");
    EXPECT_FALSE(bed.controller->reorderList(0, 0));

    bed.window().search->setText(QStringLiteral("|b|0"));
    EXPECT_TRUE(bed.rows().empty()) << "keys are not searched";
    EXPECT_EQ(bed.window().emptyTitle->text().toStdString(), "没有匹配的应用");
    EXPECT_EQ(bed.window().emptyDetail->text().toStdString(), "试试其他关键词，或切换到全部图标。");
    EXPECT_FALSE(bed.window().emptyState->isHidden());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(bed.window().search, &escape);
    EXPECT_TRUE(bed.window().search->text().isEmpty());
    EXPECT_FALSE(bed.table().isColumnHidden(ItemTable::orderColumn));
    EXPECT_EQ(bed.rows().size(), 3u);
}

TEST(item_list, every_position_view_and_the_rows_it_shows)
{
    Bed bed;
    bed.choose(0);
    const auto all = bed.rows();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), "com.later") << "an added application without an icon comes last";
    const int pending = static_cast<int>(all.size()) - 1;
    EXPECT_EQ(bed.itemTexts(pending), (std::vector<std::string>{"Later", "预设置"}));
    EXPECT_TRUE(bed.table().isColumnHidden(ItemTable::orderColumn));
    EXPECT_EQ(bed.hint(), std::to_string(all.size()) + " 项 · 在顶部菜单栏按住 ⌘ Command 拖动图标");

    // The second line only when it tells more than the name.
    EXPECT_EQ(bed.itemTexts(bed.rowOf("com.a")), std::vector<std::string>{"Alpha"});
    EXPECT_EQ(bed.itemTexts(bed.rowOf("com.b")), std::vector<std::string>{"Bravo"});
    EXPECT_EQ(bed.itemTexts(bed.rowOf("com.c")), std::vector<std::string>{"Charlie"});
    EXPECT_EQ(bed.itemTexts(bed.rowOf("com.d")), std::vector<std::string>{"Delta"});
    EXPECT_EQ(bed.itemTexts(bed.rowOf("com.e")), (std::vector<std::string>{"Echo", "回声 2"}));

    bed.choose(1);
    const auto shown = bed.rows();
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "com.later"), 0);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "com.e"), 1);
    bed.choose(3);
    EXPECT_EQ(bed.rows(), std::vector<std::string>{"com.gone"});
    EXPECT_EQ(bed.hint(), "1 项");
}

TEST(item_list, choosing_a_position_saves_it_and_rescans_only_when_needed)
{
    Bed bed;
    bed.choose(3);
    ASSERT_EQ(bed.rows(), std::vector<std::string>{"com.gone"});
    const auto scans = bed.controller->scanGeneration();

    // A placeholder set to hidden again: saved, no rescan.
    bed.controller->sectionChanged(0, QStringLiteral("隐藏"));
    EXPECT_EQ(bed.controller->scanGeneration(), scans);
    bed.controller->sectionChanged(0, QStringLiteral("收纳"));
    EXPECT_EQ(bed.controller->scanGeneration(), scans + 1) << "a placeholder leaving hidden is looked for again";
    EXPECT_EQ(Store(bed.platform.files).value().profiles[0].sections.at("com.gone"), "收纳");
    EXPECT_TRUE(bed.controller->store().value().additions) << "the application is marked as known";

    // From the popup of a row, with a failed save: nothing changes.
    bed.dispatch().runUntilIdle();
    bed.choose(2);
    const int row = bed.rowOf("com.a");
    bed.platform.faulty.fail(testing::FaultInjectingFileSystem::Fault::write);
    QComboBox* popup = bed.positionPopup(row);
    ASSERT_EQ(popup->currentText(), QStringLiteral("收纳"));
    popup->setCurrentText(QStringLiteral("显示"));
    emit popup->activated(0);
    EXPECT_EQ(bed.controller->store().value().profiles[0].sections.at("com.a"), "收纳");
    EXPECT_EQ(bed.controller->message().toStdString(), "配置保存失败，请检查磁盘权限");
    EXPECT_EQ(bed.positionPopup(row)->currentText(), QStringLiteral("收纳")) << "the table shows the stored position again";

    // Without accessibility trust a change is not stored.
    bed.platform.faulty.heal();
    bed.session().setTrusted(false);
    bed.controller->sectionChanged(bed.rowOf("com.a"), QStringLiteral("显示"));
    EXPECT_EQ(bed.controller->store().value().profiles[0].sections.at("com.a"), "收纳");
}

TEST(item_list, deleting_asks_first_and_keeps_the_row_on_cancel)
{
    Bed bed;
    auto& dialogs = bed.platform.dialogs;
    dialogs.alertAnswers = {{0, ""}, {1, ""}};
    const int row = bed.rowOf("com.b");
    bed.table().cellWidget(row, ItemTable::deleteColumn)->findChild<QToolButton*>()->click();
    ASSERT_EQ(dialogs.alertsShown.size(), 1u);
    EXPECT_EQ(dialogs.alertsShown[0].messageText, "删除“Bravo”？");
    EXPECT_EQ(bed.rowOf("com.b"), row);

    bed.controller->deleteRow(row);
    EXPECT_EQ(bed.rowOf("com.b"), 2) << "gone from the list";
    EXPECT_TRUE(bed.controller->store().value().profiles[0].excludedBundles->contains("com.b"));
    EXPECT_EQ(bed.controller->message().toStdString(), "已删除“Bravo” · 可通过添加应用重新加入");
}

TEST(item_list, pending_new_icons_show_in_the_header_and_the_tool_tip)
{
    std::string pending;
    for (int i = 0; i < 8; ++i)
        pending += std::string(pending.empty() ? "" : ",") + "\"com.n" + std::to_string(i) + "\":{\"bundleID\":\"com.n" + std::to_string(i)
            + "\",\"name\":\"N\"}";
    Bed bed(R"({"activeID":"P","profiles":[{"id":"P","name":"n","sections":{}}],"additions":{"catalog":{"seeded":true,"knownBundles":[],)"
            R"("pending":{)" + pending + R"(}},"newIconPolicy":"show","onboardingComplete":true,"scenes":{"enabled":false,"manuallyPaused":false}}})");
    EXPECT_FALSE(bed.window().arrivalsButton->isHidden());
    EXPECT_EQ(bed.window().arrivalsButton->text().toStdString(), "待整理 8");
    EXPECT_EQ(bed.platform.statusBar.item()->toolTip(), "理栏宝：8 项新图标待整理");
}

}  // namespace
}  // namespace lilanbao
