#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lilanbao {

enum class AlertStyle { informational, warning, critical };

struct AlertButton {
    std::string title;
    std::string keyEquivalent;  // "\r" for Return, "\x1b" for Escape, empty for none
    bool destructive = false;
};

struct AlertTextField {
    std::string placeholder;
    std::string initialText;
};

struct Alert {
    AlertStyle style = AlertStyle::informational;
    std::string messageText;
    std::string informativeText;
    std::vector<AlertButton> buttons;  // the first is the default
    std::optional<AlertTextField> textField;
};

struct AlertResponse {
    std::size_t buttonIndex = 0;  // index into Alert::buttons
    std::string text;             // the text field's content, when there is one
};

struct OpenPanelRequest {
    std::string title;
    std::string message;
    std::string prompt;
    std::optional<std::filesystem::path> directory;
    std::string nameFieldValue;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    // File name extensions that may be chosen ("app", "json"); empty allows any. With "app"
    // an application bundle is chosen as one item, never opened as a folder.
    std::vector<std::string> allowedExtensions;
    // Folders offered at the side of the panel, e.g. the Applications folder and the home folder.
    std::vector<std::filesystem::path> places;
};

struct SavePanelRequest {
    std::string title;
    std::string message;
    std::string prompt;
    std::optional<std::filesystem::path> directory;
    std::string nameFieldValue;
    std::vector<std::string> allowedExtensions;
    std::vector<std::filesystem::path> places;  // as for an open panel
};

// Alerts and file panels. The run* forms are application-modal and return the answer; the
// begin* forms are shown as a sheet on the front window and answer through the completion, on
// the main thread.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual AlertResponse runAlert(const Alert& alert) = 0;
    virtual void beginAlert(const Alert& alert, std::function<void(AlertResponse)> completion) = 0;
    virtual std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) = 0;
    virtual void beginOpenPanel(const OpenPanelRequest& request, std::function<void(std::optional<std::filesystem::path>)> completion) = 0;
    virtual void beginSavePanel(const SavePanelRequest& request, std::function<void(std::optional<std::filesystem::path>)> completion) = 0;
    // Closes every alert and panel still shown, the newest first, each answering as its cancel
    // (Escape) would: the Escape button, or no file.
    virtual void cancelAll() = 0;
};

}  // namespace lilanbao
