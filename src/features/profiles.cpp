/*
 * Fills the profile popup from the store and turns switching, adding and deleting into edits of
 * the stored settings. All three edits go through `saveProfileChange`, which adds the scene pause
 * and then either runs `changed` or puts the popup back. Adding and deleting ask first; since the
 * active profile may change while the alert is open, both remember its id beforehand and compare
 * it afterwards.
 */
#include "features/profiles.h"

#include "features/dialog_holds.h"
#include "features/status_reports.h"
#include "layout/positions.h"
#include "platform/dialogs.h"
#include "settings/store.h"
#include "settings_window/settings_window.h"
#include "text/uuid.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

namespace lilanbao {
namespace {

// A hand-made profile change pauses switching by display, when that is on.
void pauseSceneSwitching(Settings& settings)
{
    if (settings.additions && settings.additions->scenes.enabled)
        settings.additions->scenes.manuallyPaused = true;
}

std::string trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

}  // namespace

Profiles::Profiles(Services services, Consequences consequences)
    : services_(services)
    , consequences_(std::move(consequences))
{
}

void Profiles::reloadProfiles()
{
    if (!window_)
        return;
    const Settings& settings = services_.store.value();
    QComboBox* popup = window_->profilePopup;
    // Clearing and refilling a combo box emits currentIndexChanged; unblocked, a mere redraw would
    // look like the person picking a profile.
    const QSignalBlocker quiet(popup);
    popup->clear();
    for (const Profile& profile : settings.profiles)
        popup->addItem(QString::fromStdString(profile.name));
    popup->setCurrentIndex(static_cast<int>(activeIndex(settings)));

    const SceneConfiguration scenes = settings.additions ? settings.additions->scenes : SceneConfiguration{};
    window_->profileLabel->setText(!scenes.enabled             ? QStringLiteral("当前配置")
                                       : scenes.manuallyPaused ? QStringLiteral("当前配置 · 自动切换已暂停")
                                                               : QStringLiteral("当前配置 · 自动切换"));
}

void Profiles::profileChanged(int index)
{
    // A combo box reports -1 when nothing is chosen. Popup rows follow the order of
    // `settings.profiles`, so the index picks the profile directly.
    if (index < 0 || index >= static_cast<int>(services_.store.value().profiles.size()))
        return;
    saveProfileChange([index](Settings& settings) { settings.activeID = settings.profiles[static_cast<std::size_t>(index)].id; });
}

void Profiles::addProfile()
{
    // The copy is of the profile the user saw when naming it; a dialog's event loop may let
    // other work run before it answers.
    const std::string sourceID = activeProfile(services_.store.value()).id;
    Alert alert;
    alert.messageText = "新建配置";
    alert.informativeText = "为当前布局的副本命名。";
    alert.textField = AlertTextField{"", "新配置"};
    alert.buttons = {{"创建", "\r", false}, {"取消", "\x1b", false}};
    const Interactions::Hold dialog = services_.dialogHolds.hold();
    const AlertResponse response = services_.dialogs.runAlert(alert);
    if (response.buttonIndex != 0 || activeProfile(services_.store.value()).id != sourceID)
        return;
    const std::string name = trimmed(response.text);
    if (name.empty())
        return;

    saveProfileChange([&name](Settings& settings) {
        Profile copy = activeProfile(settings);
        copy.id = text::newUUID();
        copy.name = name;
        // Set before the push, because the move leaves `copy.id` unspecified.
        settings.activeID = copy.id;
        settings.profiles.push_back(std::move(copy));
    });
}

void Profiles::deleteProfile()
{
    if (services_.store.value().profiles.size() < 2)
        return;
    // Deletes the profile the alert named, or nothing when another one became active meanwhile.
    const Profile& shown = activeProfile(services_.store.value());
    // Copied as a string, since `shown` refers into the store, whose contents may change while the
    // alert runs.
    const std::string removed = shown.id;
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.messageText = "删除配置“" + shown.name + "”？";
    alert.informativeText = "此配置中的位置和排序设置会一并移除。";
    alert.buttons = {{"取消", "\x1b", false}, {"删除", "", true}};
    const Interactions::Hold dialog = services_.dialogHolds.hold();
    if (services_.dialogs.runAlert(alert).buttonIndex != 1)
        return;

    // Checked again after the alert: with a single profile left, the erase would empty the list
    // and `front()` would have nothing to return.
    if (services_.store.value().profiles.size() < 2 || activeProfile(services_.store.value()).id != removed)
        return;
    saveProfileChange([&removed](Settings& settings) {
        // The index is taken while `activeID` still names the profile to remove. With A, B, C and
        // B active, index 1 is erased and A becomes active; with A active, B does.
        settings.profiles.erase(settings.profiles.begin() + static_cast<std::ptrdiff_t>(activeIndex(settings)));
        if (settings.additions)
            settings.additions->scenes.removeProfile(removed);
        settings.activeID = settings.profiles.front().id;
    });
}

void Profiles::saveProfileChange(const std::function<void(Settings&)>& change)
{
    const bool saved = services_.store.update([&change](Settings& settings) {
        change(settings);
        // Runs after the change and within the same update, so the pause applies to the settings
        // as changed and is saved with them.
        pauseSceneSwitching(settings);
    });
    if (!saved) {
        // The popup may already show the row just picked; refilling it returns it to the stored
        // active profile.
        reloadProfiles();
        services_.status.setMessage(QStringLiteral("无法保存配置"));
        return;
    }
    consequences_.changed();
}

}  // namespace lilanbao
