#include "platform/qt/qt_dialogs.h"

#include "platform/qt/alert_text_width.h"
#include "platform/qt/bundle_choice.h"
#include "platform/qt/dialog_activation.h"
#include "platform/qt/file_panel_model.h"
#include "platform/qt/text_field.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace lilanbao {
namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// An alert as shown: the dialog, its buttons in the order of the request, and the text field
// of a prompt. `clicked` is set by whichever button was pressed.
struct BuiltAlert {
    QDialog* dialog = nullptr;
    std::vector<QAbstractButton*> buttons;
    QLineEdit* field = nullptr;
    std::optional<std::size_t> escapeIndex;
    std::shared_ptr<std::optional<std::size_t>> clicked = std::make_shared<std::optional<std::size_t>>();
};

std::vector<AlertButton> buttonsOf(const Alert& alert)
{
    return alert.buttons.empty() ? std::vector<AlertButton>{{"好", "\r", false}} : alert.buttons;
}

QMessageBox::Icon iconOf(AlertStyle style)
{
    return style == AlertStyle::critical ? QMessageBox::Critical
        : style == AlertStyle::warning   ? QMessageBox::Warning
                                         : QMessageBox::Information;
}

QStyle::StandardPixmap pixmapOf(AlertStyle style)
{
    return style == AlertStyle::critical ? QStyle::SP_MessageBoxCritical
        : style == AlertStyle::warning   ? QStyle::SP_MessageBoxWarning
                                         : QStyle::SP_MessageBoxInformation;
}

BuiltAlert buildMessageBox(const Alert& alert, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    // Alerts name applications and profiles, whose names come from outside: never markup or links.
    box->setTextFormat(Qt::PlainText);
    box->setText(q(alert.messageText));
    box->setInformativeText(q(alert.informativeText));
    if (auto* detail = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        detail->setTextFormat(Qt::PlainText);
    box->setIcon(iconOf(alert.style));
    widenAlertText(*box);
    BuiltAlert built;
    built.dialog = box;
    const std::vector<AlertButton> buttons = buttonsOf(alert);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const AlertButton& spec = buttons[i];
        auto* button = box->addButton(q(spec.title),
                                      spec.destructive ? QMessageBox::DestructiveRole
                                          : i == 0     ? QMessageBox::AcceptRole
                                                       : QMessageBox::RejectRole);
        if (spec.keyEquivalent == "\r")
            box->setDefaultButton(qobject_cast<QPushButton*>(button));
        if (spec.keyEquivalent == "\x1b") {
            box->setEscapeButton(button);
            built.escapeIndex = i;
        }
        QObject::connect(button, &QAbstractButton::clicked, box, [clicked = built.clicked, i] { *clicked = i; });
        built.buttons.push_back(button);
    }
    return built;
}

// An alert that asks for a line of text, laid out top to bottom: icon and message, the detail,
// a field across the whole width, then the buttons with the default one at the right.
BuiltAlert buildPrompt(const Alert& alert, QWidget* parent)
{
    auto* dialog = new QDialog(parent);
    // The title says what the prompt asks: a screen reader reads it first.
    dialog->setWindowTitle(q(alert.messageText));
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);

    auto* top = new QHBoxLayout();
    top->setSpacing(14);
    auto* icon = new QLabel(dialog);
    const int iconSize = dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
    icon->setPixmap(dialog->style()->standardIcon(pixmapOf(alert.style), nullptr, dialog).pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(6);
    auto* message = new QLabel(q(alert.messageText), dialog);
    message->setObjectName(QStringLiteral("alertMessage"));
    message->setTextFormat(Qt::PlainText);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    message->setWordWrap(true);
    texts->addWidget(message);
    if (!alert.informativeText.empty()) {
        auto* detail = new QLabel(q(alert.informativeText), dialog);
        detail->setObjectName(QStringLiteral("alertDetail"));
        detail->setTextFormat(Qt::PlainText);
        detail->setWordWrap(true);
        texts->addWidget(detail);
    }
    top->addLayout(texts, 1);
    column->addLayout(top);

    BuiltAlert built;
    built.dialog = dialog;
    built.field = new TextField(dialog);
    built.field->setPlaceholderText(q(alert.textField->placeholder));
    // The field says what it asks for: its placeholder, else the prompt's message.
    built.field->setAccessibleName(q(alert.textField->placeholder.empty() ? alert.messageText : alert.textField->placeholder));
    built.field->setText(q(alert.textField->initialText));
    built.field->setMinimumWidth(300);
    column->addWidget(built.field);

    auto* row = new QHBoxLayout();
    row->addStretch(1);
    const std::vector<AlertButton> buttons = buttonsOf(alert);
    built.buttons.resize(buttons.size());
    // Added right to left, so the first (default) button ends up rightmost.
    for (std::size_t i = buttons.size(); i-- > 0;) {
        const AlertButton& spec = buttons[i];
        auto* button = new QPushButton(q(spec.title), dialog);
        button->setAutoDefault(false);
        if (spec.keyEquivalent == "\r")
            button->setDefault(true);
        if (spec.keyEquivalent == "\x1b")
            built.escapeIndex = i;
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, clicked = built.clicked, i] {
            *clicked = i;
            dialog->accept();
        });
        row->addWidget(button);
        built.buttons[i] = button;
    }
    column->addLayout(row);
    built.field->setFocus();
    built.field->selectAll();
    return built;
}

BuiltAlert buildAlert(const Alert& alert, QWidget* parent)
{
    return alert.textField ? buildPrompt(alert, parent) : buildMessageBox(alert, parent);
}

AlertResponse responseOf(const BuiltAlert& built)
{
    AlertResponse response;
    std::optional<std::size_t> clicked = *built.clicked;
    // A message box closes, and says it finished, from its own handler of the click, which runs
    // before the one that notes the index; it knows which button it was.
    if (const auto* box = qobject_cast<const QMessageBox*>(built.dialog))
        if (const QAbstractButton* pressed = box->clickedButton())
            if (const auto at = std::find(built.buttons.begin(), built.buttons.end(), pressed); at != built.buttons.end())
                clicked = static_cast<std::size_t>(at - built.buttons.begin());
    // Closed without a button (Escape, the close box): the Escape button's answer.
    response.buttonIndex = clicked.value_or(built.escapeIndex.value_or(0));
    if (built.field)
        response.text = built.field->text().toStdString();
    return response;
}

// One named filter per extension, e.g. "JSON 文件 (*.json)".
QStringList filtersFor(const std::vector<std::string>& extensions)
{
    QStringList filters;
    for (const auto& extension : extensions) {
        const QString name = extension == "app" ? QStringLiteral("应用程序") : q(extension).toUpper() + QStringLiteral(" 文件");
        filters << name + QStringLiteral(" (*.") + q(extension) + QStringLiteral(")");
    }
    return filters;
}

QFileDialog* buildFileDialog(QWidget* parent, const std::string& title, const std::string& message, const std::string& prompt,
                             const std::optional<std::filesystem::path>& directory, const std::string& name,
                             const std::vector<std::string>& extensions, const std::vector<std::filesystem::path>& places)
{
    auto* dialog = new QFileDialog(parent, q(title));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setProxyModel(new FilePanelModel(dialog));
    if (!prompt.empty())
        dialog->setLabelText(QFileDialog::Accept, q(prompt));
    if (directory)
        dialog->setDirectory(QString::fromStdString(directory->string()));
    // The side lists the places asked for, else the folder the panel opens in; never Qt's
    // "computer" and file system root, which a Mac user does not browse from.
    QList<QUrl> side;
    for (const auto& place : places)
        side.push_back(QUrl::fromLocalFile(QString::fromStdString(place.string())));
    if (side.isEmpty() && directory)
        side.push_back(QUrl::fromLocalFile(QString::fromStdString(directory->string())));
    dialog->setSidebarUrls(side);
    if (!name.empty())
        dialog->selectFile(q(name));
    if (!extensions.empty()) {
        dialog->setNameFilters(filtersFor(extensions));
        dialog->setDefaultSuffix(q(extensions.front()));
    }
    // The panel's own labels name its popups for screen readers, which read a popup without a
    // labelling label by its current item alone.
    for (const auto& [labelName, popupName] : {std::pair{"lookInLabel", "lookInCombo"}, std::pair{"fileTypeLabel", "fileTypeCombo"}})
        if (auto* label = dialog->findChild<QLabel*>(QLatin1String(labelName)))
            if (auto* popup = dialog->findChild<QWidget*>(QLatin1String(popupName)))
                label->setBuddy(popup);
    // The message goes into the panel itself: a window title is not seen without a window manager.
    if (!message.empty()) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
            auto* label = new QLabel(q(message), dialog);
            label->setObjectName(QStringLiteral("panelMessage"));
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            grid->addWidget(label, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }
    return dialog;
}

std::optional<std::filesystem::path> selection(QFileDialog* dialog, int result)
{
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return std::filesystem::path(dialog->selectedFiles().front().toStdString());
}

}  // namespace

QDialog* QtDialogs::track(QDialog* dialog)
{
    std::erase_if(shown_, [](const QPointer<QDialog>& pointer) { return pointer.isNull(); });
    shown_.emplace_back(dialog);
    DialogActivation::install(*dialog);
    return dialog;
}

void QtDialogs::cancelAll()
{
    // Rejecting answers as Escape does; a dialog rejected here may already be gone by the next.
    const std::vector<QPointer<QDialog>> shown = shown_;
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (*it && (*it)->isVisible())
            (*it)->reject();
}

AlertResponse QtDialogs::runAlert(const Alert& alert)
{
    BuiltAlert built = buildAlert(alert, nullptr);
    track(built.dialog)->exec();
    const AlertResponse response = responseOf(built);
    delete built.dialog;
    return response;
}

void QtDialogs::beginAlert(const Alert& alert, std::function<void(AlertResponse)> completion)
{
    BuiltAlert built = buildAlert(alert, QApplication::activeWindow());
    built.dialog->setWindowModality(Qt::WindowModal);
    built.dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(built.dialog, &QDialog::finished, built.dialog,
                     [built, completion = std::move(completion)](int) { completion(responseOf(built)); });
    track(built.dialog)->open();
}

std::optional<std::filesystem::path> QtDialogs::runOpenPanel(const OpenPanelRequest& request)
{
    QFileDialog* dialog = buildFileDialog(nullptr, request.title, request.message, request.prompt, request.directory,
                                          request.nameFieldValue, request.allowedExtensions, request.places);
    dialog->setFileMode(request.canChooseDirectories && !request.canChooseFiles ? QFileDialog::Directory
                            : request.allowsMultipleSelection                   ? QFileDialog::ExistingFiles
                                                                                : QFileDialog::ExistingFile);
    const int result = track(dialog)->exec();
    auto chosen = selection(dialog, result);
    delete dialog;
    return chosen;
}

void QtDialogs::beginOpenPanel(const OpenPanelRequest& request, std::function<void(std::optional<std::filesystem::path>)> completion)
{
    QFileDialog* dialog = buildFileDialog(QApplication::activeWindow(), request.title, request.message, request.prompt, request.directory,
                                          request.nameFieldValue, request.allowedExtensions, request.places);
    // Application bundles are folders here; let them be chosen as such.
    dialog->setFileMode(request.canChooseDirectories || !request.allowedExtensions.empty() ? QFileDialog::Directory
                                                                                           : QFileDialog::ExistingFile);
    if (std::find(request.allowedExtensions.begin(), request.allowedExtensions.end(), "app") != request.allowedExtensions.end()) {
        // Qt names the field of a folder-choosing panel "目录", but what is chosen is an application.
        dialog->setLabelText(QFileDialog::FileName, QStringLiteral("应用程序："));
        dialog->setLabelText(QFileDialog::FileType, QStringLiteral("类型："));
        BundleChoice::install(*dialog);
    }
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, completion = std::move(completion)](int result) { completion(selection(dialog, result)); });
    track(dialog)->open();
}

void QtDialogs::beginSavePanel(const SavePanelRequest& request, std::function<void(std::optional<std::filesystem::path>)> completion)
{
    QFileDialog* dialog = buildFileDialog(QApplication::activeWindow(), request.title, request.message, request.prompt, request.directory,
                                          request.nameFieldValue, request.allowedExtensions, request.places);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, completion = std::move(completion)](int result) { completion(selection(dialog, result)); });
    track(dialog)->open();
}

}  // namespace lilanbao
