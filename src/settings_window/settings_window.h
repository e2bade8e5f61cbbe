#pragma once

#include <QWidget>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace lilanbao {

class Announcer;

class ItemTable;
class SegmentedControl;
class StableIconStrip;

// The settings window ("理栏宝设置"), built once and only hidden when closed. It holds the
// controls; the controller fills them and connects their actions.
class SettingsWindow final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);

    // Header: the current profile and its actions.
    QLabel* profileLabel = nullptr;
    QComboBox* profilePopup = nullptr;
    QToolButton* profileActionsButton = nullptr;

    // The drawer preview.
    QLabel* previewSummary = nullptr;
    QPushButton* editGroupsButton = nullptr;
    StableIconStrip* previewStack = nullptr;
    QPushButton* previewMore = nullptr;

    // The list header, filter and search.
    QLabel* listHint = nullptr;
    QPushButton* arrivalsButton = nullptr;
    QPushButton* organizeButton = nullptr;
    // The position filter's segments, in the order they are shown.
    enum FilterTab : int { allTab = 0, shownTab = 1, collectedTab = 2, hiddenTab = 3 };
    // The object name of the status line, which screen readers meet as a status bar.
    static constexpr const char* statusLineName = "statusLine";
    SegmentedControl* sectionFilter = nullptr;
    QLineEdit* search = nullptr;
    ItemTable* table = nullptr;

    // Shown over the list when it has no rows.
    QWidget* emptyState = nullptr;
    QLabel* emptyTitle = nullptr;
    QLabel* emptyDetail = nullptr;
    QPushButton* emptyAction = nullptr;

    // Footer.
    QLabel* message = nullptr;
    Announcer* announcer = nullptr;  // speaks what an action came to
    // Shown while icons set to 显示 do not fit in the menu bar: sets them to 收纳.
    QPushButton* collectOverflowButton = nullptr;
    // Beside it while a tighter menu bar spacing would fit them all: opens the spacing sheet.
    QPushButton* tightenSpacingButton = nullptr;
    // Shown while opening at login waits for the person's approval: opens the system's settings.
    QPushButton* loginApprovalButton = nullptr;
    QToolButton* permissionButton = nullptr;
    QToolButton* refreshButton = nullptr;
    QPushButton* enableButton = nullptr;
    QPushButton* addButton = nullptr;

private:
    QWidget* makeHeader();
    QFrame* makePreviewBox();
};

}  // namespace lilanbao
