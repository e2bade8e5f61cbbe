/*
 * Builds the About window once and keeps its update controls in step with the update service. The
 * widgets hold no update state of their own: refresh() reads status, availability and the
 * automatic-check choice from the service, and runs at construction, on each present(), after the
 * checkbox is clicked and whenever the service reports a change. Clicks go the other way, straight
 * to the service. The service must outlive the window, which holds a reference to it and
 * unregisters its callback on destruction.
 */
#include "updates_ui/about_updates.h"

#include "platform/qt/alert_text_width.h"
#include "platform/qt/dialog_activation.h"
#include "platform/qt/keyboard_return.h"
#include "updates/information_keys.h"
#include "updates_ui/plain_label.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace lilanbao::updates {
namespace {

// A missing key and an empty value both become the dash, so the version line keeps its shape
// whatever the file holds.
QString infoText(const Information& information, const char* key)
{
    const auto text = informationText(information, key);
    return text && !text->empty() ? QString::fromStdString(*text) : QStringLiteral("—");
}

const QString privacyText =
    QStringLiteral("理栏宝的配置、分组、应用列表和图标顺序都只保存在这台电脑上。检查更新时，理栏宝会访问开发者的更新服务器"
                   "（updates.lilanbao.app），服务器会收到任何网络请求都会带有的信息，例如你的 IP 地址、理栏宝的版本和系统版本。"
                   "更新框架的系统信息收集没有开启，应用列表、菜单内容和配置文件都不会上传。\n\n"
                   "每天自动检查更新可以随时关闭。下载和安装总要由你确认；更新列表和安装包都经过签名校验。");

}  // namespace

QString versionLine(const Information& information)
{
    return QStringLiteral("版本 ") + infoText(information, shortVersionKey) + QStringLiteral("（") + infoText(information, buildVersionKey)
        + QStringLiteral("）");
}

AboutUpdates::AboutUpdates(OnlineUpdates& updates, const QIcon& icon, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , updates_(updates)
{
    setWindowTitle(QStringLiteral("关于理栏宝"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setFixedSize(contentWidth, contentHeight);
    KeyboardReturn::install(*this);

    // The widgets below are created without a parent; adding them to layouts under this one makes
    // them children of the window, which then deletes them.
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 20);
    // With no default spacing, every vertical gap is the one given to after().
    stack->setSpacing(0);
    const auto after = [stack](int space) { stack->addSpacing(space); };

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* image = new QLabel;
    image->setAccessibleName(QStringLiteral("理栏宝图标"));
    image->setFixedSize(56, 56);
    if (!icon.isNull())
        image->setPixmap(icon.pixmap(56, 56));
    header->addWidget(image, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(plainLabel(QStringLiteral("理栏宝"), 22, QFont::DemiBold));
    // Qualified because the member versionLine(), which returns the label, hides the free function
    // of the same name here.
    version_ = plainLabel(updates::versionLine(updates_.information()), 13, QFont::Normal, true);
    names->addWidget(version_);
    header->addLayout(names);
    header->addStretch(1);
    stack->addLayout(header);
    after(20);

    auto* separator = new QFrame;
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    stack->addWidget(separator);
    after(16);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(plainLabel(QStringLiteral("软件更新"), 14, QFont::DemiBold));
    row->addStretch(1);
    check_ = new QPushButton(QStringLiteral("检查更新…"));
    check_->setAccessibleName(QStringLiteral("检查理栏宝更新"));
    row->addWidget(check_);
    stack->addLayout(row);
    after(5);

    // Stays empty until refresh() at the end of the constructor fills it in.
    status_ = plainLabel(QString(), 12, QFont::Normal, true);
    status_->setWordWrap(true);
    status_->setObjectName(QStringLiteral("stowly-update-status"));
    stack->addWidget(status_);
    after(16);

    automatic_ = new QCheckBox(QStringLiteral("每天自动检查更新"));
    stack->addWidget(automatic_);
    after(6);

    auto* description =
        plainLabel(QStringLiteral("发现新版时提醒，由你确认下载和安装。\n更新会保留配置、分组与图标顺序。"), 12, QFont::Normal, true);
    description->setWordWrap(true);
    stack->addWidget(description);
    after(12);

    privacy_ = new QPushButton(QStringLiteral("隐私说明…"));
    privacy_->setFlat(true);
    privacy_->setCursor(Qt::PointingHandCursor);
    tintLink();
    stack->addWidget(privacy_, 0, Qt::AlignLeft);
    // The window's height is fixed; the stretch takes what is left over, so the rows stay together
    // at the top.
    stack->addStretch(1);

    connect(check_, &QPushButton::clicked, this, &AboutUpdates::checkClicked);
    // clicked, not toggled: the setChecked() in refresh() emits toggled as well, and would write
    // the value just read back to the service.
    connect(automatic_, &QCheckBox::clicked, this, &AboutUpdates::automaticClicked);
    connect(privacy_, &QPushButton::clicked, this, [this] { showPrivacy(privacy_); });

    // The callback is held by the service, so it carries a guarded pointer that turns null when
    // the window is destroyed.
    QPointer<AboutUpdates> self(this);
    updates_.setOnChange([self] {
        if (self)
            self->refresh();
    });
    // Needs every control to exist, since refresh() uses them without null checks.
    refresh();
    // move() places the top left corner, so half the window's own size is taken off the screen's
    // centre. On a free area of 1440 by 900 at the origin that is (719, 449) minus (231, 176),
    // giving (488, 273).
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

AboutUpdates::~AboutUpdates()
{
    // The service outlives the window; an empty function drops the callback registered in the
    // constructor.
    updates_.setOnChange({});
}

void AboutUpdates::changeEvent(QEvent* event)
{
    // A palette change can arrive before the constructor has made the button, hence the null
    // check. Tinting again is needed because tintLink() stores a fixed colour that would not
    // follow a switch between light and dark.
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && privacy_)
        tintLink();
}

void AboutUpdates::tintLink()
{
    // Only the text colour is replaced in the button's palette. The link colour is read from the
    // window, and setting the button's palette does not raise a palette change on the window, so
    // changeEvent() is not entered again.
    QPalette link = privacy_->palette();
    link.setColor(QPalette::ButtonText, palette().color(QPalette::Link));
    privacy_->setPalette(link);
}

void AboutUpdates::keyPressEvent(QKeyEvent* event)
{
    // Escape together with a modifier goes on to the base class like any other key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AboutUpdates::present()
{
    // Refreshed before showing, so a reopened window does not appear with old values. Raising and
    // activating matter when it is already open behind others.
    refresh();
    show();
    raise();
    activateWindow();
}

void AboutUpdates::refresh()
{
    status_->setText(QString::fromStdString(updates_.statusText()));
    check_->setEnabled(updates_.canCheckForUpdates());
    // The choice is kept in the state file, which is not touched while updates are paused.
    automatic_->setEnabled(updates_.available() && !updates_.paused());
    automatic_->setChecked(updates_.automaticallyChecksForUpdates());
}

void AboutUpdates::checkClicked()
{
    updates_.checkForUpdates(check_);
}

void AboutUpdates::automaticClicked()
{
    // The box has already flipped when clicked arrives, so isChecked() is the new choice. The
    // refresh then shows what the service reports, which puts the box back if the choice was not
    // taken.
    updates_.setAutomaticallyChecksForUpdates(automatic_->isChecked());
    refresh();
}

void AboutUpdates::showPrivacy(QWidget* sender)
{
    // The note attaches to the window that contains `sender`; without one nothing is shown.
    QWidget* window = sender ? sender->window() : nullptr;
    if (!window)
        return;
    auto* alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("理栏宝更新与隐私"), QStringLiteral("理栏宝更新与隐私"),
                                  QMessageBox::NoButton, window);
    alert->setInformativeText(privacyText);
    widenAlertText(*alert);
    alert->addButton(QStringLiteral("知道了"), QMessageBox::AcceptRole);
    // open() returns at once, so the alert lives on the heap and deletes itself when closed. Only
    // its parent window is blocked meanwhile.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    DialogActivation::install(*alert);
    alert->open();
}

}  // namespace lilanbao::updates
