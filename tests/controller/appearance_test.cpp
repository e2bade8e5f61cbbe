// Switching the system's appearance while the program runs: every window must look exactly as it
// does when the program starts in the new appearance.
#include "controller/app_controller.h"

#include "platform/qt/qt_dialogs.h"
#include "support/controller_bed.h"
#include "support/qt_wait.h"
#include "support/settings_builder.h"
#include "support/test_mac.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QTest>

#include <functional>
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
    Settings settings = settings_document::read(testing::SettingsBuilder()
                                                    .profile("P", "日常", {{"com.a", "收纳"}, {"com.b", "收纳"}, {"com.c", "隐藏"}})
                                                    .profile("Q", "工作")
                                                    .seen({"com.a", "com.b", "com.c"})
                                                    .scenes("P", "Q")
                                                    .json())
                            .value();
    settings.profiles[0].organization = CollectionOrganization{{{"g1", "工具"}, {"g2", "通讯"}}, {{"com.a", "g1"}, {"com.b", "g2"}}};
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

    void switchAppearance(bool dark)
    {
        auto scenario = session().scenario();
        scenario.darkAppearance = dark;
        session().applyScenario(scenario);
        settle();
    }

    void settle()
    {
        dispatch().runUntilIdle();
        QApplication::processEvents();
    }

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
        for (QDialog* dialog : controller->window()->findChildren<QDialog*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    }
};

struct Window {
    const char* name;
    // Opens the window on a launched bed and returns it.
    std::function<QWidget*(Bed&)> open;
};

const std::vector<Window>& windows()
{
    static const std::vector<Window> all{
        {"settings window", [](Bed& bed) -> QWidget* { return bed.controller->window(); }},
        {"drawer",
         [](Bed& bed) -> QWidget* {
             bed.controller->showPanel();
             // It takes the keyboard; both renderings show its first icon focused.
             testing::processEventsUntil([&] { return QApplication::activeWindow() == bed.controller->panel(); }, 2000);
             return bed.controller->panel();
         }},
        {"group editor",
         [](Bed& bed) {
             bed.controller->editGroupsClicked();
             return bed.sheet();
         }},
        {"batch sheet",
         [](Bed& bed) {
             bed.controller->batchOrganizationClicked();
             return bed.sheet();
         }},
        {"scene sheet",
         [](Bed& bed) {
             bed.controller->sceneSettingsClicked();
             return bed.sheet();
         }},
        {"new icon rules",
         [](Bed& bed) {
             bed.controller->newIconRulesClicked();
             return bed.sheet();
         }},
        {"new icon review",
         [](Bed& bed) {
             bed.controller->reviewArrivalsClicked();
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
             bed.controller->showAboutUpdates();
             return bed.controller->aboutWindow();
         }},
    };
    return all;
}

QImage render(QWidget& widget)
{
    QApplication::processEvents();
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The number of pixels that differ, and the first of them.
std::string difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return "sizes differ";
    long count = 0;
    std::string first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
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

}  // namespace
}  // namespace lilanbao
