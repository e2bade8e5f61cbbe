#pragma once

#include "platform/login_items.h"

namespace lilanbao {

class SettingsWindow;
class StatusReports;
class Store;

// "登录时打开理栏宝": the option over the system's login item record. The record is the truth; the
// stored choice only mirrors it, and the person may change it in the system's settings at any
// time, so it is looked at again whenever the settings window shows.
//
// Owns: nothing of its own.
// Reads: the system's login item record.
// Changes: the record (registering and unregistering the program), the stored choice, the status
// line's approval slot and its messages, and the window's button to the login item settings.
class OpenAtLogin {
public:
    OpenAtLogin(LoginItems& loginItems, Store& store, StatusReports& status);

    // Where the approval button shows; null while there is no window.
    void setWindow(SettingsWindow* window) { window_ = window; }

    // The check mark of the menu option follows this, not the stored choice.
    LoginItemStatus status() const { return loginItems_.status(); }
    // Registers or unregisters the program and says how it went.
    void toggle();
    // Where the person allows a login item waiting for approval.
    void openLoginItemsSettings() { loginItems_.openLoginItemsSettings(); }
    // Shows whether opening at login waits for approval, and keeps the stored choice in step with
    // the system's record.
    void update();

private:
    LoginItems& loginItems_;
    Store& store_;
    StatusReports& status_;
    SettingsWindow* window_ = nullptr;
};

}  // namespace lilanbao
