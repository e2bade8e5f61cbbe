#pragma once

namespace lilanbao {

class Accessibility;
class Bookmarks;
class Bundles;
class Dialogs;
class Dispatch;
class Displays;
class EventMonitors;
class FileSystem;
class HotKeys;
class InputEvents;
class LoginItems;
class Preferences;
class StatusBar;
class SystemInfo;
class Workspace;

// The operating-system services handed to the controller; one implementation of each is
// chosen in the program entry, and tests assemble their own.
struct Platform {
    Accessibility& accessibility;
    Workspace& workspace;
    Bundles& bundles;
    FileSystem& fileSystem;
    SystemInfo& systemInfo;
    Preferences& preferences;
    Bookmarks& bookmarks;
    Displays& displays;
    InputEvents& inputEvents;
    StatusBar& statusBar;
    HotKeys& hotKeys;
    Dispatch& dispatch;
    Dialogs& dialogs;
    EventMonitors& eventMonitors;
    LoginItems& loginItems;
};

}  // namespace lilanbao
