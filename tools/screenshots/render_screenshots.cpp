// Renders what a person sees of the program on the virtual Mac to PNG files, without a display.
// Every picture is the program itself: a fresh virtual Mac home with a scenario and a settings
// file, the real controller launched on it, and its windows grabbed once the first scan and its
// switches have settled. Pictures: the menu bar strip, the drawer with 0, 7 (in two groups) and
// 30 collected icons and in the dark appearance, the settings window, its export panel and its
// new-profile prompt, the group editor with no group and with three, light and dark, and with the
// focus ring of 新建分组, the batch, first-run, scene, new-icon rules and review sheets, the
// About window of the built bundle, its updater's new-version dialog and failure alert, and the
// settings window and the drawer after a switch to the dark appearance while running, the
// settings window's "⋯" menu with its options, and the menu bar spacing sheet with the strip
// beside a camera housing before and after the applications were reopened at 紧凑.
// Usage: render-screenshots <output folder>
//        render-screenshots --app-icon <file>   (the bundle's icon, resources/AppIcon.png)
#include "app/program.h"
#include "drawer/collection_drawer.h"
#include "layout/positions.h"
#include "platform/qt/qt_translations.h"
#include "platform/virtualmac/scenario.h"
#include "platform/virtualmac/view/menu_bar_strip.h"
#include "platform/virtualmac/view/virtual_icon_painter.h"
#include "settings/settings_document.h"
#include "settings_window/settings_window.h"
#include "sheets/menu_bar_spacing_sheet.h"
#include "updates/update_state.h"
#include "updates_ui/update_dialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

using namespace lilanbao;

// A running third-party application with an icon in the menu bar.
bool showsAnIcon(const virtualmac::ScenarioApplication& app)
{
    return app.running && app.registered && !app.items.empty() && app.bundleIdentifier && !app.bundleIdentifier->starts_with("com.apple.");
}

// The default scenario, with numbered copies of its applications added until `count` of them
// show an icon.
virtualmac::Scenario scenarioWithIcons(std::size_t count)
{
    virtualmac::Scenario scenario = virtualmac::defaultScenario();
    std::vector<virtualmac::ScenarioApplication> thirdParty;
    for (const auto& app : scenario.applications)
        if (showsAnIcon(app))
            thirdParty.push_back(app);
    for (std::size_t copy = thirdParty.size(); copy < count; ++copy) {
        virtualmac::ScenarioApplication app = thirdParty[copy % thirdParty.size()];
        const std::string number = std::to_string(copy / thirdParty.size() + 1);
        app.id += "-" + number;
        *app.bundleIdentifier += "." + number;
        app.name += " " + number;
        app.bundlePath = "Applications/" + app.name + ".app";
        app.executableName = app.name;
        for (auto& item : app.items)
            if (item.label)
                *item.label += " " + number;
        scenario.applications.push_back(std::move(app));
    }
    return scenario;
}

std::vector<std::string> iconBundles(const virtualmac::Scenario& scenario)
{
    std::vector<std::string> bundles;
    for (const auto& app : scenario.applications)
        if (showsAnIcon(app))
            bundles.push_back(*app.bundleIdentifier);
    return bundles;
}

// One profile that collects the first `collected` applications and hides none; the collected
// ones are spread over `groups` drawer groups (at most three).
Settings settingsCollecting(const std::vector<std::string>& bundles, std::size_t collected, std::size_t groups)
{
    Profile profile;
    profile.id = "8C0E3F0A-0000-4000-8000-000000000001";
    profile.name = "日常";
    for (std::size_t index = 0; index < bundles.size(); ++index)
        profile.sections[bundles[index]] = std::string(index < collected ? positionCollected : positionShown);
    if (groups > 0) {
        const std::vector<CollectionGroup> named = {{"8C0E3F0A-0000-4000-8000-0000000000A1", "工作"},
                                                    {"8C0E3F0A-0000-4000-8000-0000000000A2", "工具"},
                                                    {"8C0E3F0A-0000-4000-8000-0000000000A3", "娱乐"}};
        CollectionOrganization organization;
        organization.groups.assign(named.begin(), named.begin() + static_cast<std::ptrdiff_t>(std::min(groups, named.size())));
        // The last collected application stays ungrouped.
        for (std::size_t index = 0; index + 1 < collected && index < bundles.size(); ++index)
            organization.memberships[bundles[index]] = organization.groups[index % organization.groups.size()].id;
        profile.organization = organization;
    }
    Settings settings;
    settings.activeID = profile.id;
    settings.profiles.push_back(std::move(profile));
    MenuExtensions extensions;
    extensions.catalog.seeded = true;
    extensions.catalog.knownBundles = {bundles.begin(), bundles.end()};
    extensions.onboardingComplete = true;
    settings.additions = extensions;
    return settings;
}

bool writeFile(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

// Runs the event loop until `done` holds or `seconds` have passed; false on time-out.
template <typename Condition> bool processEventsUntil(Condition done, double seconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (static_cast<double>(clock.elapsed()) > seconds * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void settle(double seconds)
{
    processEventsUntil([] { return false; }, seconds);
}

// A launched program on a fresh virtual Mac home; the collection is enabled and the first scan
// applied.
class Scene {
public:
    // `fresh`: no settings file at all, as on a new installation.
    Scene(std::size_t icons, std::size_t collected, std::size_t groups, bool showWindow, bool dark = false, bool fresh = false,
          ProgramOptions options = {}, const std::function<void(const std::filesystem::path&)>& prepare = {})
    {
        virtualmac::Scenario scenario = scenarioWithIcons(icons);
        scenario.darkAppearance = dark;
        const std::filesystem::path home = home_.path().toStdString();
        writeFile(home / "virtual-mac-scenario.json", virtualmac::writeScenario(scenario));
        if (!fresh) {
            Settings settings = settingsCollecting(iconBundles(scenario), collected, groups);
            // Three icons that appeared since, waiting for review.
            std::vector<const virtualmac::ScenarioApplication*> apps;
            for (const auto& app : scenario.applications)
                if (showsAnIcon(app))
                    apps.push_back(&app);
            for (std::size_t index = apps.size() - 3; index < apps.size(); ++index)
                settings.additions->catalog.pending[*apps[index]->bundleIdentifier] =
                    NewIconRecord{*apps[index]->bundleIdentifier, apps[index]->name, std::nullopt};
            writeFile(home / "Library" / "Application Support" / "理栏宝" / "settings.json", settings_document::write(settings));
        }
        if (prepare)
            prepare(home);
        program_ = std::make_unique<Program>(home, options);
        grantMenuBarAccess(home);
        program_->showMenuBarStrip();
        AppController& controller = program_->controller();
        controller.applicationDidFinishLaunching(showWindow);
        ok_ = processEventsUntil(
            [&] { return controller.features().menuBarScans.generation() > 0 && !controller.features().menuBarScans.inFlight(); }, 20);
        // The switches are written after the scan and checked on screen a moment later.
        settle(NativeVisibility::verificationDelay + 0.6);
    }
    ~Scene() { program_->stopBackgroundWork(); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    bool ok() const { return ok_; }
    Program& program() { return *program_; }

private:
    // What "启用收纳…" leaves behind: access to the menu bar preference file.
    void grantMenuBarAccess(const std::filesystem::path& home)
    {
        virtualmac::VirtualMac& mac = program_->mac();
        const auto bookmark = mac.bookmarks().create(mac.session().controlCenterPreferenceFile());
        if (bookmark)
            writeFile(home / "Library" / "Application Support" / "理栏宝" / "menu-bar-access.bookmark",
                      std::string(bookmark->begin(), bookmark->end()));
    }

    QTemporaryDir home_;
    std::unique_ptr<Program> program_;
    bool ok_ = false;
};

// Runs `show`, which opens a dialog of type `Dialog` (and may wait for it to close), grabs the
// dialog once it is up, then dismisses it.
template <typename Dialog> bool saveDialog(const QDir& out, const QString& name, const std::function<void()>& show)
{
    bool saved = false;
    QTimer::singleShot(300, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<Dialog*>(widget); dialog && dialog->isVisible()) {
                saved = dialog->grab().save(out.filePath(name));
                dialog->reject();
                return;
            }
    });
    show();
    settle(0.5);
    return saved;
}

bool saveDrawer(const QDir& out, std::size_t icons, std::size_t collected, std::size_t groups, bool dark = false)
{
    Scene scene(icons, collected, groups, false, dark);
    AppController& controller = scene.program().controller();
    controller.features().drawer.showPanel();
    settle(0.3);
    const QString name = dark ? QStringLiteral("drawer-dark.png") : QStringLiteral("drawer-%1.png").arg(collected);
    return scene.ok() && controller.features().drawer.panel() && controller.features().drawer.panel()->grab().save(out.filePath(name));
}

// A built-in display with a camera housing and more shown icons than fit right of it: the strip
// as it draws the housing, and the drawer's tab of the icons the menu bar has no room for.
bool saveOverflow(const QDir& out)
{
    constexpr std::size_t icons = 16;
    Scene scene(icons, 3, 0, false, false, false, {}, [](const std::filesystem::path& home) {
        virtualmac::Scenario scenario = scenarioWithIcons(icons);
        scenario.displays[0].notch = 190;
        writeFile(home / "virtual-mac-scenario.json", virtualmac::writeScenario(scenario));
    });
    virtualmac::MenuBarStrip* strip = scene.program().menuBarStrip();
    strip->resize(1512, 24);
    strip->sync();
    bool ok = scene.ok() && strip->grab().save(out.filePath(QStringLiteral("menu-bar-housing.png")));
    AppController& controller = scene.program().controller();
    controller.features().drawer.showPanel();
    settle(0.2);
    CollectionDrawer* drawer = controller.features().drawer.drawer();
    ok = ok && drawer && !controller.features().iconsThatDoNotFit.icons().empty();
    if (ok) {
        drawer->tabs()->setCurrentIndex(drawer->tabs()->count() - 1);
        settle(0.3);
        ok = controller.features().drawer.panel()->grab().save(out.filePath(QStringLiteral("drawer-overflow.png")));
    }
    return ok;
}

// The settings window with its "⋯" menu open on the three options, opening at login and the
// drawer on hover turned on, the scroll reveal off. A pop-up menu is a window of its own, so it
// is drawn onto the window's picture where it opens.
bool saveOptionsMenu(const QDir& out)
{
    Scene scene(0, 7, 2, true);
    AppController& controller = scene.program().controller();
    scene.program().mac().reportOwnBundle({"/Applications/理栏宝.app", "", ""});
    controller.features().openAtLogin.toggle();
    controller.features().drawerOnHover.toggle();
    settle(0.2);
    SettingsWindow* window = controller.window();
    if (!scene.ok() || !window || controller.features().openAtLogin.status() != LoginItemStatus::enabled
        || !controller.features().drawerOnHover.on())
        return false;
    const auto menu = controller.features().settingsWindow.makeProfileActionsMenu();
    menu->ensurePolished();
    menu->resize(menu->sizeHint());
    QPixmap picture = window->grab();
    const QWidget* button = window->profileActionsButton;
    QPoint at = button->mapTo(window, QPoint(0, button->height() + 4));
    at.setX(std::min(at.x(), picture.width() - menu->width() - 8));
    QPainter painter(&picture);
    painter.drawPixmap(at, menu->grab());
    painter.end();
    return picture.save(out.filePath(QStringLiteral("options-menu.png")));
}

// Opens a sheet in a scene with two collected applications and three new icons to review, grabs
// it and cancels it. An empty `settingsless` scene is a fresh installation (the first-run sheet).
bool saveSheet(const QDir& out, const QString& name, const std::function<void(AppController&)>& open, bool fresh = false, bool dark = false)
{
    Scene scene(0, fresh ? 0 : 2, 0, true, dark, fresh);
    AppController& controller = scene.program().controller();
    if (open)
        open(controller);
    settle(0.4);
    OrganizationSheet* sheet = controller.features().organizationSheets.organizationSheet();
    const bool saved = scene.ok() && sheet && sheet->grab().save(out.filePath(name));
    if (sheet)
        sheet->cancel();
    settle(0.1);
    return saved;
}

bool saveGroupEditor(const QDir& out, std::size_t groups, bool dark)
{
    Scene scene(0, 7, groups, true, dark);
    AppController& controller = scene.program().controller();
    controller.features().organizationSheets.editGroupsClicked();
    settle(0.4);
    OrganizationSheet* sheet = controller.features().organizationSheets.organizationSheet();
    const QString name = QStringLiteral("group-editor-%1-%2.png").arg(groups).arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    const bool saved = scene.ok() && sheet && sheet->grab().save(out.filePath(name));
    if (sheet)
        sheet->cancel();
    settle(0.1);
    return saved;
}

// The settings window and the drawer of a program started in the light appearance, after the
// system switched to the dark one while it ran.
bool saveLiveDarkSwitch(const QDir& out)
{
    Scene scene(0, 7, 2, true);
    AppController& controller = scene.program().controller();
    controller.features().drawer.showPanel();
    settle(0.2);
    virtualmac::Session& session = scene.program().mac().session();
    virtualmac::Scenario scenario = session.scenario();
    scenario.darkAppearance = true;
    session.applyScenario(scenario);
    settle(0.3);
    return scene.ok() && controller.window()->grab().save(out.filePath(QStringLiteral("settings-window-live-dark.png")))
        && controller.features().drawer.panel()
        && controller.features().drawer.panel()->grab().save(out.filePath(QStringLiteral("drawer-live-dark.png")));
}

// The group editor after two presses of Tab from the selected tab (past the last tab): 新建分组
// shows its focus ring.
bool saveGroupEditorFocus(const QDir& out)
{
    Scene scene(0, 7, 2, true);
    AppController& controller = scene.program().controller();
    controller.features().organizationSheets.editGroupsClicked();
    settle(0.4);
    for (int presses = 0; presses < 2; ++presses)
        if (QWidget* focus = QApplication::focusWidget()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(focus, &press);
            QApplication::sendEvent(QApplication::focusWidget(), &release);
        }
    settle(0.2);
    OrganizationSheet* sheet = controller.features().organizationSheets.organizationSheet();
    const bool saved = scene.ok() && sheet && sheet->grab().save(out.filePath(QStringLiteral("group-editor-focus.png")));
    if (sheet)
        sheet->cancel();
    settle(0.1);
    return saved;
}

// The About window of the program run from the built bundle, checked for updates earlier today,
// and the new-version dialog of its updater.
bool saveUpdateWindows(const QDir& out)
{
    const auto prepare = [](const std::filesystem::path& home) {
        const double lastCheck = static_cast<double>(QDateTime::currentSecsSinceEpoch() - 2 * 3600);
        writeFile(home / "Library" / "Application Support" / "理栏宝" / updates::updateStateFileName,
                  updates::formatUpdateState(updates::UpdateState{true, lastCheck, std::nullopt}));
    };
    Scene scene(0, 2, 0, false, false, false, ProgramOptions{std::filesystem::path(LILANBAO_BUNDLE_DIR), std::nullopt}, prepare);
    AppController& controller = scene.program().controller();
    controller.features().programUpdates.showAboutUpdates();
    settle(0.3);
    bool ok = scene.ok() && controller.features().programUpdates.aboutWindow()
        && controller.features().programUpdates.aboutWindow()->grab().save(out.filePath(QStringLiteral("about.png")));
    controller.features().programUpdates.aboutWindow()->close();

    updates::AppcastItem release;
    release.version = "2";
    release.shortVersion = "0.2.0";
    release.releaseNotes = "· 收纳栏支持按分组拖动排序\n· 新图标出现时可以直接在收纳栏里整理\n· "
                           "修复了外接显示器拔出后配置没有切回的问题\n· 启动更快，空闲时不再占用处理器";
    scene.program().updateDriver().showUpdateFound(release, std::nullopt, [](updates::UpdateAnswer) {});
    settle(0.3);
    auto* dialog = scene.program().updateDriver().updateFoundDialog();
    ok = ok && dialog && dialog->grab().save(out.filePath(QStringLiteral("update-found.png")));
    scene.program().updateDriver().dismiss();
    settle(0.1);

    // An update that failed: the alert keeps a readable paragraph.
    scene.program().updateDriver().showUpdateError("无法连接更新服务器，请检查网络后重试。");
    settle(0.3);
    QWidget* alert = scene.program().updateDriver().alert();
    ok = ok && alert && alert->grab().save(out.filePath(QStringLiteral("update-failure-alert.png")));
    scene.program().updateDriver().dismiss();
    settle(0.1);
    return ok;
}

// The system's applications of the default scenario and 22 applications with an icon of 25
// points each, on a built-in display with a camera housing: 7 of the icons do not fit.
virtualmac::Scenario iconsBesideTheHousing()
{
    const virtualmac::Scenario base = virtualmac::defaultScenario();
    virtualmac::Scenario scenario = base;
    scenario.applications.clear();
    std::vector<virtualmac::ScenarioApplication> thirdParty;
    for (const auto& app : base.applications) {
        if (showsAnIcon(app))
            thirdParty.push_back(app);
        else if (app.items.empty() || (app.bundleIdentifier && app.bundleIdentifier->starts_with("com.apple.")))
            scenario.applications.push_back(app);  // the system's, and those without an icon
    }
    for (std::size_t n = 0; n < 22; ++n) {
        virtualmac::ScenarioApplication app = thirdParty[n % thirdParty.size()];
        if (n >= thirdParty.size()) {
            const std::string number = std::to_string(n / thirdParty.size() + 1);
            app.id += "-" + number;
            *app.bundleIdentifier += "." + number;
            app.name += " " + number;
            app.bundlePath = "Applications/" + app.name + ".app";
            app.executableName = app.name;
        }
        app.items.resize(1);
        app.items[0].width = 25;
        app.items[0].groupDepth = 0;
        app.hostedByAgent = false;
        scenario.applications.push_back(std::move(app));
    }
    scenario.displays[0].notch = 190;
    return scenario;
}

// On that display: the strip as it starts, the 菜单栏间距 sheet with 紧凑 chosen, and the strip once
// 应用 and 重新打开 have reopened the applications (the confirmation answered as a person would).
bool saveSpacing(const QDir& out)
{
    Scene scene(22, 0, 0, true, false, false, {}, [](const std::filesystem::path& home) {
        writeFile(home / "virtual-mac-scenario.json", virtualmac::writeScenario(iconsBesideTheHousing()));
    });
    virtualmac::MenuBarStrip* strip = scene.program().menuBarStrip();
    strip->resize(1512, 24);
    strip->sync();
    bool ok = scene.ok() && strip->grab().save(out.filePath(QStringLiteral("menu-bar-spacing-before.png")));
    AppController& controller = scene.program().controller();
    controller.features().menuBarSpacing.openSheet();
    settle(0.4);
    MenuBarSpacingSheet* sheet = controller.features().menuBarSpacing.sheet();
    if (!ok || !sheet)
        return false;
    sheet->compactChoice()->click();
    settle(0.2);
    ok = sheet->grab().save(out.filePath(QStringLiteral("spacing-sheet.png")));
    sheet->applyButton()->click();
    settle(0.2);
    QTimer::singleShot(300, [] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget != widget->window()->parentWidget())
                for (QPushButton* button : widget->findChildren<QPushButton*>())
                    if (button->text() == QStringLiteral("重新打开") && button->isVisible()) {
                        button->click();
                        return;
                    }
    });
    sheet->relaunchButton()->click();
    ok = ok && processEventsUntil([&] { return sheet->doneButton()->isVisible(); }, 30);
    // The scan after the launches.
    settle(3);
    strip->sync();
    ok = ok && strip->grab().save(out.filePath(QStringLiteral("menu-bar-spacing-after.png")));
    sheet->doneButton()->click();
    settle(0.1);
    return ok;
}

// The application's icon: the tray symbol in white on a rounded blue square.
bool saveApplicationIcon(const QString& file)
{
    const int size = 256;
    QImage icon(size, size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size);
    fill.setColorAt(0, QColor("#3A9BFF"));
    fill.setColorAt(1, QColor("#0A64D8"));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(8, 8, size - 16, size - 16), 56, 56);
    QPixmap symbol = virtualmac::paintSymbol("tray.and.arrow.down", 150);
    QPainter tint(&symbol);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(symbol.rect(), Qt::white);
    tint.end();
    painter.drawPixmap((size - symbol.width()) / 2, (size - symbol.height()) / 2, symbol);
    painter.end();
    return icon.save(file);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::string(argv[1]) == "--app-icon") {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QApplication application(argc, argv);
        return saveApplicationIcon(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    application.setApplicationName(QStringLiteral("理栏宝"));
    installChineseTranslations(application);
    const QDir out(QString::fromLocal8Bit(argv[1]));

    bool ok = true;
    {
        Scene desk(0, 7, 2, true);
        ok = desk.ok();
        virtualmac::MenuBarStrip* strip = desk.program().menuBarStrip();
        strip->resize(1512, 24);
        strip->sync();
        ok = ok && strip->grab().save(out.filePath(QStringLiteral("menu-bar-strip.png")));
        AppController& controller = desk.program().controller();
        ok = ok && controller.window()->grab().save(out.filePath(QStringLiteral("settings-window.png")));
        ok = ok && saveDialog<QFileDialog>(out, QStringLiteral("export-panel.png"), [&] {
                 controller.features().configurationFiles.exportClicked();
             });
        ok = ok && saveDialog<QDialog>(out, QStringLiteral("new-profile-prompt.png"), [&] { controller.features().profiles.addProfile(); });
    }
    ok = ok && saveDrawer(out, 0, 0, 0);
    ok = ok && saveDrawer(out, 0, 7, 2);
    ok = ok && saveDrawer(out, 30, 30, 0);
    ok = ok && saveDrawer(out, 0, 7, 2, true);
    for (const bool dark : {false, true})
        for (const std::size_t groups : {std::size_t{0}, std::size_t{3}})
            ok = ok && saveGroupEditor(out, groups, dark);
    ok = ok && saveSheet(out, QStringLiteral("batch-sheet.png"), [](AppController& c) {
             c.features().organizationSheets.batchOrganizationClicked();
         });
    ok = ok && saveSheet(out, QStringLiteral("first-run-sheet.png"), nullptr, /*fresh=*/true);
    ok = ok && saveSheet(out, QStringLiteral("scene-sheet.png"), [](AppController& c) {
             c.features().organizationSheets.sceneSettingsClicked();
         });
    ok = ok && saveSheet(out, QStringLiteral("rules-sheet.png"), [](AppController& c) {
             c.features().organizationSheets.newIconRulesClicked();
         });
    ok = ok && saveSheet(out, QStringLiteral("review-sheet.png"), [](AppController& c) {
             c.features().organizationSheets.reviewArrivalsClicked();
         });
    ok = ok
        && saveSheet(
             out, QStringLiteral("batch-sheet-dark.png"),
             [](AppController& c) { c.features().organizationSheets.batchOrganizationClicked(); }, false, true);
    ok = ok
        && saveSheet(
             out, QStringLiteral("rules-sheet-dark.png"), [](AppController& c) { c.features().organizationSheets.newIconRulesClicked(); },
             false, true);
    ok = ok && saveUpdateWindows(out);
    ok = ok && saveLiveDarkSwitch(out);
    ok = ok && saveGroupEditorFocus(out);
    ok = ok && saveOverflow(out);
    ok = ok && saveOptionsMenu(out);
    ok = ok && saveSpacing(out);
    if (!ok) {
        std::fprintf(stderr, "could not render every picture into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
