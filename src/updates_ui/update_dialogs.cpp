/*
 * Builds the two windows of an update: the offer with its notes, and the progress of the download.
 * The offer reports through its dialog result, one code for each button. The progress window
 * reports through cancelRequested, and `cancelled_` makes sure this goes out at most once, whether
 * the button or closing the window came first. Its stages are driven from outside through
 * setProgress(), showVerifying() and showInstalling(), the last of which ends the chance to
 * cancel.
 */
#include "updates_ui/update_dialogs.h"

#include "updates_ui/plain_label.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace lilanbao::updates {
namespace {

QLabel* iconLabel(const QIcon& icon, int size)
{
    auto* label = new QLabel;
    // The size is fixed even without an icon, so the column beside it starts at the same place.
    label->setFixedSize(size, size);
    if (!icon.isNull())
        label->setPixmap(icon.pixmap(size, size));
    return label;
}

// The updater's dialog layout: the application's icon at the top left, a column of content
// beside it. Returns the column.
QVBoxLayout* besideIcon(QDialog* dialog, const QIcon& icon, int iconSize)
{
    auto* layout = new QHBoxLayout(dialog);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    layout->addWidget(iconLabel(icon, iconSize), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    // The column takes all the width the icon leaves.
    layout->addLayout(column, 1);
    return column;
}

QString megabytes(std::uint64_t bytes)
{
    // Counts 1024 * 1024 bytes to the megabyte, with one decimal: 1572864 bytes read "1.5 MB".
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

}  // namespace

UpdateFoundDialog::UpdateFoundDialog(const AppcastItem& item, const QString& installedVersion, const QIcon& icon,
                                     const QString& lastAttempt, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("软件更新"));
    // The dialog is deleted after any answer, as done() honours this attribute too; holders need a
    // guarded pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(520, 400);

    QVBoxLayout* column = besideIcon(this, icon, 56);
    column->addWidget(plainLabel(QStringLiteral("理栏宝有新版本可用"), 15, QFont::DemiBold));
    // Both versions go into one arg() call, which fills the places in a single pass. Chained calls
    // would also replace a "%2" that came with the feed's version text.
    auto* summary = plainLabel(QStringLiteral("理栏宝 %1 已发布，你现在使用的是 %2。要现在下载并安装吗？")
                                   .arg(QString::fromStdString(item.shortVersion), installedVersion),
                               12);
    summary->setWordWrap(true);
    column->addWidget(summary);
    // Without a reason the row is not created and `lastAttempt_` stays null, so callers must check
    // it.
    if (!lastAttempt.isEmpty()) {
        lastAttempt_ = plainLabel(lastAttempt, 12, QFont::DemiBold);
        lastAttempt_->setWordWrap(true);
        column->addWidget(lastAttempt_);
    }
    column->addSpacing(4);
    column->addWidget(plainLabel(QStringLiteral("更新说明："), 12, QFont::DemiBold));

    // Plain text only: the notes can never load anything or run anything.
    notes_ = new QPlainTextEdit;
    notes_->setReadOnly(true);
    // Trimmed first, so notes made only of blanks or line breaks also get the replacement
    // sentence.
    const QString notes = QString::fromStdString(item.releaseNotes).trimmed();
    notes_->setPlainText(notes.isEmpty() ? QStringLiteral("此版本没有附带更新说明。") : notes);
    column->addWidget(notes_, 1);

    auto* buttons = new QHBoxLayout;
    skip_ = new QPushButton(QStringLiteral("跳过此版本"));
    later_ = new QPushButton(QStringLiteral("以后提醒我"));
    install_ = new QPushButton(QStringLiteral("安装更新"));
    // Return answers with install.
    install_->setDefault(true);
    buttons->addWidget(skip_);
    buttons->addStretch(1);
    buttons->addWidget(later_);
    buttons->addWidget(install_);
    column->addLayout(buttons);

    // Each button passes its own code to done(). The codes start at 1 because closing the window
    // yields 0, which must stay distinct from all three.
    connect(install_, &QPushButton::clicked, this, [this] { done(install); });
    connect(skip_, &QPushButton::clicked, this, [this] { done(skipThisVersion); });
    connect(later_, &QPushButton::clicked, this, [this] { done(remindLater); });
}

UpdateProgressDialog::UpdateProgressDialog(const AppcastItem& item, const QIcon& icon, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("正在更新理栏宝"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(420);

    QVBoxLayout* column = besideIcon(this, icon, 48);
    message_ = plainLabel(QStringLiteral("正在下载理栏宝 %1…").arg(QString::fromStdString(item.shortVersion)), 13, QFont::DemiBold);
    column->addWidget(message_);
    bar_ = new QProgressBar;
    // The bar counts thousandths, not bytes, since its range is an int and a byte count may not
    // fit one.
    bar_->setRange(0, 1000);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    column->addWidget(bar_);
    auto* row = new QHBoxLayout;
    detail_ = plainLabel(QString(), 11, QFont::Normal, true);
    cancel_ = new QPushButton(QStringLiteral("取消"));
    row->addWidget(detail_, 1);
    row->addWidget(cancel_);
    column->addLayout(row);

    connect(cancel_, &QPushButton::clicked, this, [this] {
        // Set before the signal goes out: a receiver may close this window at once, and the
        // rejected handler below must then find the cancel already made.
        cancelled_ = true;
        cancel_->setEnabled(false);
        message_->setText(QStringLiteral("正在取消…"));
        emit cancelRequested();
    });
    // Closing the window while downloading cancels the download.
    connect(this, &QDialog::rejected, this, [this] {
        // Escape and the close button both end here. A disabled button means that a cancel was
        // already asked for or that installation has begun, and closing then only removes the
        // window.
        if (!cancelled_ && cancel_->isEnabled()) {
            cancelled_ = true;
            emit cancelRequested();
        }
    });
}

void UpdateProgressDialog::setProgress(std::uint64_t received, std::uint64_t expected)
{
    // Progress still arriving after a cancel must not disturb the cancelling display.
    if (cancelled_)
        return;
    if (expected > 0) {
        // Set again each time because an earlier report without a known size may have left the bar
        // in its busy state.
        bar_->setRange(0, 1000);
        // Capped at the expected size, so the bar cannot pass its end if more arrives. 3 000 000
        // of 12 000 000 bytes gives 250, a quarter of the bar.
        bar_->setValue(static_cast<int>(std::min<std::uint64_t>(received, expected) * 1000 / expected));
        detail_->setText(megabytes(received) + QStringLiteral(" / ") + megabytes(expected));
    } else {
        // An empty range makes the bar show activity without a position; only the amount received
        // is written beside it.
        bar_->setRange(0, 0);
        detail_->setText(megabytes(received));
    }
}

void UpdateProgressDialog::showVerifying()
{
    // Nothing is installed yet: 取消 still calls it off.
    if (cancelled_)
        return;
    message_->setText(QStringLiteral("正在验证更新…"));
    // Verification has no measurable progress, so the bar goes busy.
    bar_->setRange(0, 0);
}

void UpdateProgressDialog::showInstalling()
{
    message_->setText(QStringLiteral("正在安装更新，理栏宝将重新打开…"));
    detail_->clear();
    bar_->setRange(0, 0);
    // Also stops closing the window from cancelling, as the rejected handler checks whether this
    // button is enabled.
    cancel_->setEnabled(false);
}

}  // namespace lilanbao::updates
