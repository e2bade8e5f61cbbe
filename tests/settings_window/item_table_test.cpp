// The settings list's table makes its row controls (position popup, arrows, delete) only when
// they can be seen or are asked for: rows set while the window is hidden cost no widgets.
#include "settings_window/item_table.h"

#include <QComboBox>
#include <QTest>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

std::vector<ItemListRow> rows(int count)
{
    std::vector<ItemListRow> result;
    for (int n = 0; n < count; ++n) {
        const QString name = QStringLiteral("App %1").arg(n);
        result.push_back({QStringLiteral("key%1").arg(n), name, name, {}, QStringLiteral("显示"), {}});
    }
    return result;
}

TEST(item_table, rows_set_while_hidden_get_their_controls_when_shown_or_asked_for)
{
    ItemTable table;
    table.resize(600, 400);
    table.setRows(rows(200));
    EXPECT_TRUE(table.findChildren<QComboBox*>().empty()) << "no popup is made for a table nobody sees";

    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    EXPECT_EQ(table.findChildren<QComboBox*>().size(), 200u) << "shown, every row has its popup";

    // Hidden again and given new rows: nothing is made until a control is asked for, and then
    // the asked-for one is there with its row's position.
    table.hide();
    auto changed = rows(3);
    changed[1].position = QStringLiteral("收纳");
    table.setRows(changed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the old rows' controls go
    EXPECT_TRUE(table.findChildren<QComboBox*>().empty()) << table.findChildren<QComboBox*>().size();
    QWidget* cell = table.cellControl(1, ItemListModel::positionColumn);
    ASSERT_NE(cell, nullptr);
    auto* popup = cell->findChild<QComboBox*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->currentText(), QStringLiteral("收纳"));
}

}  // namespace
}  // namespace lilanbao
