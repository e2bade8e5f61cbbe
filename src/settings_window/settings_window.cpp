/*
 * Lays out the settings window's controls and publishes them as pointers, connecting no signals.
 * The constructor fills one column from top to bottom: header, preview box, list header, filter
 * row, list and footer, with makeHeader and makePreviewBox building the first two and setting
 * their own member pointers on the way. Those pointers are set once the constructor returns, so
 * code that fills or connects the controls must run after it. Several controls start hidden or
 * without text, waiting for that code.
 */
#include "settings_window/settings_window.h"

#include "platform/qt/accessible_names.h"
#include "platform/qt/popup_button.h"
#include "platform/qt/text_field.h"
#include "settings_window/announcer.h"

#include "settings_window/item_table.h"
#include "settings_window/labels.h"
#include "settings_window/rounded_box.h"
#include "settings_window/segmented_control.h"
#include "settings_window/stable_icon_strip.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace lilanbao {
namespace {

constexpr int sideMargin = 24;

}  // namespace

SettingsWindow::SettingsWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("理栏宝设置"));
    resize(900, 655);
    setMinimumSize(740, 530);
    // Centres the window in the part of the screen that the menu bar and Dock leave free. The size
    // must be set first, because geometry() supplies the width and height: 900 by 655 in a free
    // area of 1440 by 875 that starts at (0, 25) lands at (270, 135). Without a primary screen the
    // position is left to the system.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(sideMargin, 19, sideMargin, 14);
    // With no automatic spacing, each vertical gap in the column is exactly the addSpacing between
    // two parts. A new part needs its own.
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addSpacing(16);
    column->addWidget(makePreviewBox());
    column->addSpacing(16);

    // List header.
    auto* listHeader = new QHBoxLayout();
    listHeader->setSpacing(10);
    listHeader->addWidget(makeLabel(QStringLiteral("应用列表"), 15, QFont::DemiBold, false, this));
    listHint = makeLabel(QString(), 12, QFont::Normal, true, this);
    // An ignored width keeps a long hint from widening the window or pushing the buttons out: the
    // label takes what is left over, down to nothing.
    listHint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    listHeader->addWidget(listHint, 1);
    arrivalsButton = new QPushButton(this);
    arrivalsButton->setFlat(true);
    arrivalsButton->hide();
    listHeader->addWidget(arrivalsButton);
    listHeader->addSpacing(8);
    organizeButton = new QPushButton(QStringLiteral("整理…"), this);
    listHeader->addWidget(organizeButton);
    column->addLayout(listHeader);
    column->addSpacing(9);

    // Position filter and search.
    auto* filterRow = new QHBoxLayout();
    filterRow->setSpacing(12);
    // The labels must stay in the order of FilterTab, whose values are used as segment indexes:
    // collectedTab is 2, the third label. Adding or moving a segment means changing both.
    sectionFilter = new SegmentedControl(
        {QStringLiteral("全部图标"), QStringLiteral("菜单栏显示"), QStringLiteral("已收纳"), QStringLiteral("已隐藏")}, this);
    sectionFilter->setSelectedSegment(collectedTab);
    sectionFilter->setAccessibleName(QStringLiteral("筛选应用位置"));
    filterRow->addWidget(sectionFilter);
    filterRow->addStretch(1);
    search = new TextField(this);
    search->setPlaceholderText(QStringLiteral("搜索应用或图标"));
    search->setAccessibleName(QStringLiteral("搜索应用或图标"));
    search->setClearButtonEnabled(true);
    search->setFixedWidth(228);
    filterRow->addWidget(search);
    column->addLayout(filterRow);
    column->addSpacing(8);

    // The list, with the empty state over it.
    auto* listArea = new QGridLayout();
    table = new ItemTable(this);
    table->setFrameShape(QFrame::NoFrame);
    table->setAccessibleName(QStringLiteral("应用列表"));
    // An always visible scroll bar keeps the width left for the columns the same whether or not
    // the rows overflow, for example while a search shortens the list.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    listArea->addWidget(table, 0, 0);
    // Created after the table, so it is stacked above it; both are children of the window and
    // share one grid cell.
    emptyState = new QWidget(this);
    auto* empty = new QVBoxLayout(emptyState);
    empty->setSpacing(7);
    // 24 more above than below: its centre stands 12 below the list's.
    empty->setContentsMargins(0, 24, 0, 0);
    auto* emptyIcon = makeLabel(glyphFor(QStringLiteral("tray")), 23, QFont::Normal, true, emptyState);
    emptyIcon->setAlignment(Qt::AlignCenter);
    empty->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    emptyTitle = makeLabel(QString(), 15, QFont::DemiBold, false, emptyState);
    empty->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    emptyDetail = makeLabel(QString(), 12, QFont::Normal, true, emptyState);
    empty->addWidget(emptyDetail, 0, Qt::AlignHCenter);
    emptyAction = new QPushButton(QStringLiteral("查看全部图标"), emptyState);
    empty->addWidget(emptyAction, 0, Qt::AlignHCenter);
    emptyState->hide();
    // Centre alignment keeps the empty state at its own size, while the table, added without an
    // alignment, fills the whole cell.
    listArea->addWidget(emptyState, 0, 0, Qt::AlignCenter);
    // The only stretch factor in the column: when the window grows taller, the list takes the
    // extra height.
    column->addLayout(listArea, 1);
    column->addSpacing(8);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    column->addWidget(separator);
    column->addSpacing(9);

    // Footer.
    auto* footer = new QHBoxLayout();
    footer->setSpacing(12);
    // Named before it has a text: its first text change already asks for its accessibility
    // interface, which is made once, by the name.
    message = makeLabel(QString(), 12, QFont::Normal, true, this);
    message->setObjectName(QLatin1String(statusLineName));
    // As for listHint: a long message must not set a minimum width for the window, nor push the
    // footer buttons aside.
    message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    message->setTextFormat(Qt::PlainText);  // messages may quote names from an imported file
    // Stands until other code sets the first real message.
    message->setText(QStringLiteral("正在读取菜单栏项目…"));
    announcer = new Announcer(this);
    footer->addWidget(message, 1);
    collectOverflowButton = new QPushButton(QStringLiteral("全部收纳"), this);
    collectOverflowButton->setToolTip(QStringLiteral("把菜单栏放不下的显示图标改为收纳，可在列表中改回"));
    // This button and the next two start hidden and take no room in the row until shown; the
    // message gives up the width they then need.
    collectOverflowButton->hide();
    footer->addWidget(collectOverflowButton);
    tightenSpacingButton = new QPushButton(QStringLiteral("收紧间距…"), this);
    tightenSpacingButton->setToolTip(QStringLiteral("缩小菜单栏图标之间的间距，让显示的图标都放得下"));
    tightenSpacingButton->hide();
    footer->addWidget(tightenSpacingButton);
    loginApprovalButton = new QPushButton(QStringLiteral("打开登录项设置"), this);
    loginApprovalButton->setToolTip(QStringLiteral("在系统设置的登录项中允许理栏宝在登录时打开"));
    loginApprovalButton->hide();
    footer->addWidget(loginApprovalButton);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    permissionButton = symbolButton(QStringLiteral("hand.raised"), QStringLiteral("检查权限"), this);
    refreshButton = symbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("刷新图标"), this);
    enableButton = new QPushButton(QStringLiteral("启用收纳…"), this);
    enableButton->setToolTip(QStringLiteral("允许调整第三方应用显示开关，保留专注模式等系统图标"));
    addButton = new QPushButton(glyphFor(QStringLiteral("plus")) + QStringLiteral(" 添加应用…"), this);
    addButton->setToolTip(QStringLiteral("选择第三方应用，提前设置菜单栏位置"));
    addButton->setDefault(true);
    // The list's type is spelled out because the pointers are of two classes, QToolButton and
    // QPushButton, from which no common element type would be deduced.
    for (QWidget* button : std::initializer_list<QWidget*>{permissionButton, refreshButton, enableButton, addButton})
        buttons->addWidget(button);
    footer->addLayout(buttons);
    column->addLayout(footer);

    // Comes last, once the controls exist. The window is not shown yet, so Qt remembers the table
    // as the widget to focus when the window becomes active, instead of starting at the first
    // control in the tab order.
    table->setFocus();
}

// Builds the title row and sets profileLabel, profilePopup and profileActionsButton. The returned
// widget already belongs to the window; the caller only has to place it.
QWidget* SettingsWindow::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    // The window's column already has side margins; a second set here would indent the header
    // against the list below.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    auto* badge = makeLabel(glyphFor(QStringLiteral("tray.and.arrow.down.fill")), 22, QFont::Medium, false, header);
    badge->setFixedSize(46, 46);
    badge->setAlignment(Qt::AlignCenter);
    // The alpha of 38 is out of 255, a tint of about 15 percent behind the glyph. The radius of 12
    // belongs to the fixed 46 by 46 size: at 23 or more the square would become a circle.
    badge->setStyleSheet(QStringLiteral("color: rgb(48,176,199); background: rgba(48,176,199,38); border-radius: 12px;"));
    row->addWidget(badge);

    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    titles->addWidget(makeLabel(QStringLiteral("菜单栏布局"), 25, QFont::Bold, false, header));
    titles->addWidget(makeLabel(QStringLiteral("整理菜单栏图标，设置显示、收纳与隐藏。"), 13, QFont::Normal, true, header));
    row->addLayout(titles);
    // The stretch pushes the profile controls to the right edge; the fixed spacing after it keeps
    // a gap when the window is too narrow for the stretch to have any width.
    row->addStretch(1);
    row->addSpacing(14);

    auto* profile = new QVBoxLayout();
    profile->setSpacing(4);
    profileLabel = makeLabel(QStringLiteral("当前配置"), 11, QFont::Medium, true, header);
    profile->addWidget(profileLabel);
    auto* choice = new QHBoxLayout();
    choice->setSpacing(6);
    profilePopup = new PopupButton(header);
    // A fixed width, so switching between short and long profile names does not shift the header.
    profilePopup->setFixedWidth(144);
    nameForScreenReaders(*profilePopup, QStringLiteral("当前配置"));
    choice->addWidget(profilePopup);
    profileActionsButton = symbolButton(QStringLiteral("ellipsis"), QStringLiteral("配置选项"), header);
    choice->addWidget(profileActionsButton);
    profile->addLayout(choice);
    row->addLayout(profile);
    return header;
}

// Builds the box with the caption row above the icon strip and sets previewSummary,
// editGroupsButton, previewStack and previewMore. The strip starts with previewMore as its only
// child.
QFrame* SettingsWindow::makePreviewBox()
{
    auto* box = new RoundedBox(this);
    box->setObjectName(QStringLiteral("previewBox"));
    // Of the 98 points, 22 go to the top and bottom margins and 7 to the gap, which leaves 69 for
    // the caption and the strip together.
    box->setFixedHeight(98);
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(16, 12, 16, 10);
    inside->setSpacing(7);

    auto* caption = new QHBoxLayout();
    caption->setSpacing(12);
    caption->addWidget(makeLabel(QStringLiteral("收纳栏预览"), 14, QFont::DemiBold, false, box));
    caption->addStretch(1);
    previewSummary = makeLabel(QStringLiteral("前 12 项显示在收纳栏"), 12, QFont::Medium, true, box);
    previewSummary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption->addWidget(previewSummary);
    editGroupsButton = new QPushButton(QStringLiteral("编辑分组…"), box);
    editGroupsButton->setFlat(true);
    caption->addWidget(editGroupsButton);
    inside->addLayout(caption);

    previewStack = new StableIconStrip(box);
    previewStack->setSpacing(8);
    previewMore = new QPushButton(box);
    previewMore->setFlat(true);  // as 编辑分组… beside it
    previewMore->setToolTip(QStringLiteral("打开全部收纳图标"));
    previewMore->setAccessibleName(QStringLiteral("打开全部收纳图标"));
    previewMore->hide();
    // The strip records a child's width on insertion, and this button has no text yet. Whoever
    // gives it a text must call remeasure() on the strip, or it keeps the width of an empty
    // button. Icons inserted at an index before it push it to the right.
    previewStack->insertArrangedSubview(previewMore, 0);
    inside->addWidget(previewStack, 1);
    return box;
}

}  // namespace lilanbao
