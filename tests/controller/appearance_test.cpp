// Switching the system's appearance while the program runs: every window must look exactly as it
// does when the program starts in the new appearance.
#include "controller/app_controller.h"

#include "platform/qt/qt_dialogs.h"
#include "support/contrast.h"
#include "support/controller_bed.h"
#include "support/qt_wait.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lilanbao {
namespace {

using testing::application;
using testing::scenarioWith;
using testing::statusItem;

virtualmac::Scenario desk(bool dark)
{
    auto scenario = scenarioWith({application("a", "com.a", {statusItem("a")}), application("b", "com.b", {statusItem("b")}),
                                  application("c", "com.c", {statusItem("c")}), application("d", "com.d", {statusItem("d")})});
    scenario.darkAppearance = dark;
    return scenario;
}

// A configuration that fills every window: collected, hidden and shown items, two drawer
// groups, switching by display and one new icon waiting for review.
std::string configuration()
{
    // The text is parsed into a Settings value, edited and written back, because the bed takes its
    // configuration as text. The groups and the pending icon are set on the value in between.
    Settings settings = settings_document::read(testing::SettingsBuilder()
                                                    .profile("P", "日常", {{"com.a", "收纳"}, {"com.b", "收纳"}, {"com.c", "隐藏"}})
                                                    .profile("Q", "工作")
                                                    .seen({"com.a", "com.b", "com.c"})
                                                    .scenes("P", "Q")
                                                    .json())
                            .value();
    settings.profiles[0].organization = CollectionOrganization{{{"g1", "工具"}, {"g2", "通讯"}}, {{"com.a", "g1"}, {"com.b", "g2"}}};
    // com.d is missing from the seen list above and stands in pending instead. Reaching the
    // catalog through additions requires that the document just read has that part.
    settings.additions->catalog.pending["com.d"] = NewIconRecord{"com.d", "d", std::nullopt};
    return settings_document::write(settings);
}

struct Bed : testing::ControllerBed {
    explicit Bed(bool dark)
        : ControllerBed(desk(dark), configuration().c_str())
    {
        launch();
        controller->showWindow();
        settle();
    }

    // Changes one field in a copy of the running scenario and hands the whole back, so the rest of
    // the desk stays as it was. It settles before returning, so a caller can render straight away.
    void switchAppearance(bool dark)
    {
        auto scenario = session().scenario();
        scenario.darkAppearance = dark;
        session().applyScenario(scenario);
        settle();
    }

    // The order matters: work run from the dispatch queue can post Qt events, such as repaints,
    // and the second call handles those. Reversed, they would still be waiting when a test looks
    // at the widgets.
    void settle()
    {
        dispatch().runUntilIdle();
        QApplication::processEvents();
    }

    // The body runs before the members and the base are destroyed, so a box still open is
    // cancelled while the program it was shown over exists.
    ~Bed() { alerts.cancelAll(); }

    // Alerts as the running program shows them.
    QtDialogs alerts;

    // The alert shown, on the settings window or, when no window was active, on its own.
    static QWidget* alert()
    {
        for (QWidget* widget : QApplication::allWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        return nullptr;
    }

    // The sheet on the settings window, if one is open.
    QWidget* sheet() const
    {
        // The search covers all levels below the window and also finds dialogs that were closed
        // but not deleted, hence the test for visibility. Null tells the caller that nothing
        // opened.
        for (QDialog* dialog : controller->window()->findChildren<QDialog*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
};

struct Window {
    // Used in failure traces and also in the strings the outline test collects, so renaming an
    // entry that holds check boxes or radio buttons means changing that test's expected set too.
    const char* name;
    // Opens the window on a launched bed and returns it.
    std::function<QWidget*(Bed&)> open;
};

// Both window tests loop over this list, so an entry added here is compared pixel by pixel and has
// its outlines measured without further code. The openers capture nothing and act on the bed they
// are handed.
const std::vector<Window>& windows()
{
    static const std::vector<Window> all{
        {"settings window", [](Bed& bed) -> QWidget* { return bed.controller->window(); }},
        {"drawer",
         [](Bed& bed) -> QWidget* {
             bed.controller->features().drawer.showPanel();
             // It takes the keyboard; both renderings show its first icon focused.
             testing::processEventsUntil([&] { return QApplication::activeWindow() == bed.controller->features().drawer.panel(); }, 2000);
             return bed.controller->features().drawer.panel();
         }},
        {"group editor",
         [](Bed& bed) {
             bed.controller->features().organizationSheets.editGroupsClicked();
             return bed.sheet();
         }},
        {"batch sheet",
         [](Bed& bed) {
             bed.controller->features().organizationSheets.batchOrganizationClicked();
             return bed.sheet();
         }},
        {"scene sheet",
         [](Bed& bed) {
             bed.controller->features().organizationSheets.sceneSettingsClicked();
             return bed.sheet();
         }},
        {"new icon rules",
         [](Bed& bed) {
             bed.controller->features().organizationSheets.newIconRulesClicked();
             return bed.sheet();
         }},
        {"new icon review",
         [](Bed& bed) {
             bed.controller->features().organizationSheets.reviewArrivalsClicked();
             return bed.sheet();
         }},
        {"menu bar spacing",
         [](Bed& bed) {
             bed.controller->features().menuBarSpacing.openSheet();
             return bed.sheet();
         }},
        {"alert",
         [](Bed& bed) {
             Alert alert;
             alert.messageText = "删除配置“工作”？";
             alert.informativeText = "它的位置与分组会一起删除。";
             alert.buttons = {{"取消", "\x1b", false}, {"删除", "", true}};
             bed.alerts.beginAlert(alert, [](AlertResponse) {});
             return Bed::alert();
         }},
        {"about",
         [](Bed& bed) {
             bed.controller->features().programUpdates.showAboutUpdates();
             return bed.controller->features().programUpdates.aboutWindow();
         }},
    };
    return all;
}

// Pending layout and paint events are handled first, so the picture shows the finished state. The
// conversion gives both pictures one opaque format, so comparing pixel values compares colours
// alone.
QImage render(QWidget& widget)
{
    QApplication::processEvents();
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The number of pixels that differ, and the first of them.
std::string difference(const QImage& a, const QImage& b)
{
    // The loops below take their bounds from a and read b at the same coordinates, so unequal
    // sizes have to end here.
    if (a.size() != b.size())
        return "sizes differ";
    long count = 0;
    std::string first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                // Rows are scanned from the top, and only the difference that finds count at 0 is
                // described. With three differing pixels, the first at x 10 and y 4, white against
                // black, the result is "3 pixels differ; first at 10,4: #ffffff live, #000000
                // started". The wording relies on the switched window being the first argument.
                if (count++ == 0)
                    first = " first at " + std::to_string(x) + "," + std::to_string(y) + ": " + QColor(a.pixel(x, y)).name().toStdString()
                        + " live, " + QColor(b.pixel(x, y)).name().toStdString() + " started";
            }
    return count == 0 ? std::string() : std::to_string(count) + " pixels differ;" + first;
}

TEST(appearance, every_window_after_a_live_switch_looks_as_after_a_start_in_that_appearance)
{
    for (const Window& window : windows())
        for (const bool toDark : {true, false}) {
            SCOPED_TRACE(std::string(window.name) + (toDark ? ", light to dark" : ", dark to light"));
            // Starting in the opposite appearance and opening the window before the switch makes
            // its widgets live through the change. A window opened afterwards would be built with
            // the new colours and could not show a stale one.
            Bed switched(!toDark);
            QWidget* live = window.open(switched);
            ASSERT_NE(live, nullptr);
            switched.switchAppearance(toDark);
            const QImage afterSwitch = render(*live);

            Bed started(toDark);
            QWidget* fresh = window.open(started);
            ASSERT_NE(fresh, nullptr);
            const QImage afterStart = render(*fresh);
            EXPECT_EQ(difference(afterSwitch, afterStart), "");
        }
}

// The contrast of a check box's or radio button's outline with what surrounds it: along the
// indicator's middle row, the strongest of its first pixels against the pixel just outside it.
double outlineContrast(QAbstractButton& button, const QImage& window, QPoint offset)
{
    // The style derives the indicator's place from the button's state and rectangle, in the
    // button's own coordinates. The offset, the button's position in the window, moves it into the
    // picture, whose pixels are addressed with widget coordinates one to one.
    QStyleOptionButton option;
    option.initFrom(&button);
    option.rect = button.rect();
    const bool radio = qobject_cast<QRadioButton*>(&button) != nullptr;
    const QRect indicator = button.style()
                                ->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, &button)
                                .translated(offset);
    const int y = indicator.center().y();
    // An indicator whose left edge is at x 20 is compared with the pixel at x 18, and the loop
    // below tries 20, 21 and 22. Taking the strongest keeps a soft edge from being measured at its
    // palest pixel.
    const QColor outside = window.pixelColor(indicator.left() - 2, y);
    double best = 1;
    for (int x = indicator.left(); x <= indicator.left() + 2; ++x)
        best = std::max(best, testing::contrastRatio(window.pixelColor(x, y), outside));
    return best;
}

// Every check box and radio button of every window, unchecked and checked, has an outline of at
// least 3:1 against its surroundings, in both appearances, at start and after a live switch.
TEST(appearance, check_box_and_radio_button_outlines_stand_out_in_both_appearances)
{
    // Records which sorts of button were really measured. Without the comparison at the end, a
    // window that lost its boxes would pass by having nothing to check.
    std::set<std::string> kinds;
    for (const Window& window : windows())
        for (const bool dark : {false, true})
            for (const bool live : {false, true}) {
                SCOPED_TRACE(std::string(window.name) + (dark ? ", dark" : ", light") + (live ? " after a live switch" : " at start"));
                // A live round starts in the other appearance and is switched once the window is
                // open, so both rounds end in the appearance named by dark.
                Bed bed(live ? !dark : dark);
                QWidget* shown = window.open(bed);
                ASSERT_NE(shown, nullptr);
                if (live)
                    bed.switchAppearance(dark);
                std::vector<QAbstractButton*> buttons;
                for (QCheckBox* box : shown->findChildren<QCheckBox*>())
                    buttons.push_back(box);
                for (QRadioButton* radio : shown->findChildren<QRadioButton*>())
                    buttons.push_back(radio);
                for (QAbstractButton* button : buttons) {
                    // isVisibleTo asks whether the button would show along with its window, which
                    // leaves out those hidden inside it. Disabled ones are not held to the ratio.
                    if (!button->isVisibleTo(shown) || !button->isEnabled())
                        continue;
                    // A widget placed in a table cell is a child of the view's viewport, so the
                    // chain is box, cell widget, viewport, view. The last parent may be null, as
                    // qobject_cast then yields null.
                    const bool inRow = button->parentWidget() && button->parentWidget()->parentWidget()
                        && qobject_cast<QAbstractItemView*>(button->parentWidget()->parentWidget()->parentWidget());
                    kinds.insert(std::string(button->metaObject()->className()) + (inRow ? " in a row of " : " in ") + window.name);
                    for (const bool checked : {false, true}) {
                        // Without the blocker, setChecked would emit toggled and the window could
                        // react to it. It lasts to the end of the round, so the picture is taken
                        // under it too.
                        const QSignalBlocker quiet(button);
                        button->setChecked(checked);
                        const QImage image = render(*shown);
                        const double contrast = outlineContrast(*button, image, button->mapTo(shown, QPoint(0, 0)));
                        EXPECT_GE(contrast, 3.0) << button->metaObject()->className() << " “" << button->text().toStdString() << "”"
                                                 << (checked ? " checked" : " unchecked");
                    }
                }
            }
    // The windows hold every kind the program draws: plain and in a table row, and the choices.
    EXPECT_EQ(kinds,
              (std::set<std::string>{"QCheckBox in a row of batch sheet", "QCheckBox in batch sheet", "QCheckBox in scene sheet",
                                     "QRadioButton in menu bar spacing", "QRadioButton in new icon rules"}));
}

// A disabled menu entry is drawn fainter than an enabled one, in both appearances.
TEST(appearance, disabled_menu_entries_look_disabled)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The bed is here to put the application into the appearance. The menu is the test's own,
        // with the same text twice so that the enabled state is the only difference between the
        // entries.
        Bed bed(dark);
        QMenu menu;
        menu.addAction(QStringLiteral("检查更新…"));
        menu.addAction(QStringLiteral("检查更新…"))->setEnabled(false);
        // The menu is never shown, so the styling and size that showing would bring are applied by
        // hand, the styling first because the size hint depends on it.
        menu.ensurePolished();
        menu.resize(menu.sizeHint());
        const QImage image = menu.grab().toImage();
        const QColor background = image.pixelColor(2, menu.actionGeometry(menu.actions()[0]).center().y());
        // The text colour of an entry: its pixel farthest from the background.
        const auto ink = [&](QAction* action) {
            const QRect row = menu.actionGeometry(action);
            // Starting from the background means a ratio of 1, so an entry without visible text
            // returns 1. Blended pixels at the edges of letters lose against the solid ones.
            QColor farthest = background;
            for (int y = row.top(); y <= row.bottom(); ++y)
                for (int x = row.left(); x <= row.right(); ++x)
                    if (testing::contrastRatio(image.pixelColor(x, y), background) > testing::contrastRatio(farthest, background))
                        farthest = image.pixelColor(x, y);
            return testing::contrastRatio(farthest, background);
        };
        const double enabled = ink(menu.actions()[0]);
        const double disabled = ink(menu.actions()[1]);
        EXPECT_GE(enabled, 4.5);
        EXPECT_LT(disabled, enabled / 2) << "enabled " << enabled << ":1, disabled " << disabled << ":1";
    }
}

}  // namespace
}  // namespace lilanbao
