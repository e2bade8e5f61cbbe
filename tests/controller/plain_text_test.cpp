// Names that come from outside the program (an application's own name and its item's title, a
// profile or group name from an imported file) are shown as the characters they are wherever they
// appear: labels, tool tips, sheets, the drawer, the status line. A name that looks like a link
// or markup is never one.
#include "controller/app_controller.h"

#include "drawer/drawer_panel.h"
#include "settings_window/item_table.h"
#include "settings_window/settings_window.h"
#include "sheets/group_editor_button.h"
#include "sheets/group_editor_sheet.h"
#include "support/controller_bed.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;

const std::string hostile = R"(<a href="https://example.invalid/">点这里</a>)";
const QString hostileStart = QStringLiteral("<a href");

// Whether Qt would lay this text out as markup in a label or tool tip of the given format.
bool shownAsMarkup(const QString& text, Qt::TextFormat format)
{
    return format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
}

// Every visible label and tool tip that carries the name: none is markup (a tool tip may be
// markup only when the name in it is escaped). Returns how many places show the name at all.
int expectNameShownAsText(const char* where)
{
    int showing = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        widgets.prepend(window);
        for (QWidget* widget : widgets) {
            if (auto* label = qobject_cast<QLabel*>(widget); label && label->isVisibleTo(window) && label->text().contains(hostileStart)) {
                ++showing;
                EXPECT_FALSE(shownAsMarkup(label->text(), label->textFormat()))
                    << where << ": a label shows the name as markup: " << label->text().toStdString();
            }
            const QString tip = widget->toolTip();
            if (tip.contains(hostileStart)) {
                ++showing;
                EXPECT_FALSE(Qt::mightBeRichText(tip)) << where << ": a tool tip shows the name as markup: " << tip.toStdString();
            } else if (tip.contains(QStringLiteral("&lt;a href"))) {
                ++showing;  // escaped inside markup: shown as the characters
            }
        }
    }
    return showing;
}

struct Bed : testing::ControllerBed {
    Bed()
        : ControllerBed(scenario(), testing::SettingsBuilder().profile("P", hostile, {{"com.evil", "收纳"}}).json().c_str())
    {
        launch();
        controller->showWindow();
        dispatch().runUntilIdle();
    }
    static virtualmac::Scenario scenario()
    {
        auto evil = application("evil", "com.evil", {statusItem("evil", hostile)});
        evil.name = hostile;
        return scenarioWith({evil, application("b", "com.b", {statusItem("b")})});
    }
};

TEST(plain_text, a_name_that_looks_like_a_link_is_shown_as_text_in_every_place)
{
    const struct {
        const char* name;
        std::function<void(Bed&)> show;
    } places[] = {
        {"the settings window: list, preview, profile popup", [](Bed&) {}},
        {"the drawer",
         [](Bed& bed) {
             bed.controller->features().drawer.showPanel();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(bed.controller->features().drawer.panel()));
         }},
        {"the group editor with a group of that name",
         [](Bed& bed) {
             bed.controller->features().organizationSheets.editGroupsClicked();
             auto* sheet = qobject_cast<GroupEditorSheet*>(bed.controller->features().organizationSheets.organizationSheet());
             ASSERT_NE(sheet, nullptr);
             bed.platform.dialogs.alertAnswers.push_back({0, R"(<a href=x>点</a>)"});  // within the 20 characters of a name
             QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
             ASSERT_EQ(sheet->draft().groups.size(), 1u);
         }},
        {"the batch sheet", [](Bed& bed) { bed.controller->features().organizationSheets.batchOrganizationClicked(); }},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        Bed bed;
        place.show(bed);
        QApplication::processEvents();
        EXPECT_GT(expectNameShownAsText(place.name), 0) << "the name is shown there";
        // The status line quotes names too ("已删除“…”"), and only for a moment before the state
        // shown next replaces it.
        EXPECT_EQ(bed.controller->window()->message->textFormat(), Qt::PlainText);
    }
}

}  // namespace
}  // namespace lilanbao
