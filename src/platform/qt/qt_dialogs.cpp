#include "platform/qt/qt_dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace lilanbao {
namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

struct BuiltAlert {
    QMessageBox* box;
    std::vector<QAbstractButton*> buttons;
    QLineEdit* field = nullptr;
};

BuiltAlert buildAlert(const Alert& alert, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setText(q(alert.messageText));
    box->setInformativeText(q(alert.informativeText));
    box->setIcon(alert.style == AlertStyle::critical      ? QMessageBox::Critical
                     : alert.style == AlertStyle::warning ? QMessageBox::Warning
                                                          : QMessageBox::Information);
    BuiltAlert built{box, {}, nullptr};
    std::vector<AlertButton> buttons = alert.buttons;
    if (buttons.empty())
        buttons.push_back({"好", "\r", false});
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const AlertButton& spec = buttons[i];
        auto* button = box->addButton(q(spec.title),
                                      spec.destructive ? QMessageBox::DestructiveRole
                                          : i == 0     ? QMessageBox::AcceptRole
                                                       : QMessageBox::RejectRole);
        if (spec.keyEquivalent == "\r")
            box->setDefaultButton(qobject_cast<QPushButton*>(button));
        if (spec.keyEquivalent == "\x1b")
            box->setEscapeButton(button);
        built.buttons.push_back(button);
    }
    if (alert.textField) {
        built.field = new QLineEdit(box);
        built.field->setPlaceholderText(q(alert.textField->placeholder));
        built.field->setText(q(alert.textField->initialText));
        if (auto* layout = box->layout())
            layout->addWidget(built.field);
    }
    return built;
}

AlertResponse responseOf(const BuiltAlert& built)
{
    AlertResponse response;
    for (std::size_t i = 0; i < built.buttons.size(); ++i)
        if (built.box->clickedButton() == built.buttons[i])
            response.buttonIndex = i;
    if (built.field)
        response.text = built.field->text().toStdString();
    return response;
}

QString filterFor(const std::vector<std::string>& extensions)
{
    if (extensions.empty())
        return {};
    QStringList patterns;
    for (const auto& extension : extensions)
        patterns << "*." + q(extension);
    return patterns.join(' ');
}

QFileDialog* buildFileDialog(QWidget* parent, const std::string& title, const std::string& prompt,
                             const std::optional<std::filesystem::path>& directory, const std::string& name,
                             const std::vector<std::string>& extensions)
{
    auto* dialog = new QFileDialog(parent, q(title));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    if (!prompt.empty())
        dialog->setLabelText(QFileDialog::Accept, q(prompt));
    if (directory)
        dialog->setDirectory(QString::fromStdString(directory->string()));
    if (!name.empty())
        dialog->selectFile(q(name));
    if (!extensions.empty())
        dialog->setNameFilter(filterFor(extensions));
    return dialog;
}

std::optional<std::filesystem::path> selection(QFileDialog* dialog, int result)
{
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return std::filesystem::path(dialog->selectedFiles().front().toStdString());
}

}  // namespace

AlertResponse QtDialogs::runAlert(const Alert& alert)
{
    BuiltAlert built = buildAlert(alert, nullptr);
    built.box->exec();
    const AlertResponse response = responseOf(built);
    delete built.box;
    return response;
}

void QtDialogs::beginAlert(const Alert& alert, std::function<void(AlertResponse)> completion)
{
    BuiltAlert built = buildAlert(alert, QApplication::activeWindow());
    built.box->setWindowModality(Qt::WindowModal);
    built.box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(built.box, &QMessageBox::finished, built.box,
                     [built, completion = std::move(completion)](int) { completion(responseOf(built)); });
    built.box->open();
}

std::optional<std::filesystem::path> QtDialogs::runOpenPanel(const OpenPanelRequest& request)
{
    QFileDialog* dialog =
        buildFileDialog(nullptr, request.title, request.prompt, request.directory, request.nameFieldValue, request.allowedExtensions);
    dialog->setFileMode(request.canChooseDirectories && !request.canChooseFiles ? QFileDialog::Directory
                            : request.allowsMultipleSelection                   ? QFileDialog::ExistingFiles
                                                                                : QFileDialog::ExistingFile);
    if (!request.message.empty())
        dialog->setWindowTitle(q(request.title + " — " + request.message));
    const int result = dialog->exec();
    auto chosen = selection(dialog, result);
    delete dialog;
    return chosen;
}

void QtDialogs::beginOpenPanel(const OpenPanelRequest& request, std::function<void(std::optional<std::filesystem::path>)> completion)
{
    QFileDialog* dialog = buildFileDialog(QApplication::activeWindow(), request.title, request.prompt, request.directory,
                                          request.nameFieldValue, request.allowedExtensions);
    // Application bundles are folders here; let them be chosen as such.
    dialog->setFileMode(request.canChooseDirectories || !request.allowedExtensions.empty() ? QFileDialog::Directory
                                                                                           : QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, completion = std::move(completion)](int result) { completion(selection(dialog, result)); });
    dialog->open();
}

void QtDialogs::beginSavePanel(const SavePanelRequest& request, std::function<void(std::optional<std::filesystem::path>)> completion)
{
    QFileDialog* dialog = buildFileDialog(QApplication::activeWindow(), request.title, request.prompt, request.directory,
                                          request.nameFieldValue, request.allowedExtensions);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, completion = std::move(completion)](int result) { completion(selection(dialog, result)); });
    dialog->open();
}

}  // namespace lilanbao
