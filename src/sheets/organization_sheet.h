#pragma once

#include <QDialog>
#include <QFont>

#include <vector>

class QLabel;
class QTableWidget;
class QVBoxLayout;

namespace lilanbao {

// The frame every organization sheet shares: a window-modal dialog on the settings window with a
// title bar only, and a vertical body that starts with a title, an explanation and a rule.
// A label of a sheet's body: plain text (names in it are never markup) at `pixelSize`, and with
// `secondary` in the palette's quieter colour.
QLabel* sheetLabel(QLabel* label, int pixelSize, QFont::Weight weight = QFont::Normal, bool secondary = false);

class OrganizationSheet : public QDialog {
    Q_OBJECT
public:
    // `width` × `height` is the content size, in points.
    OrganizationSheet(const QString& title, const QString& detail, int width, int height, QWidget* parent = nullptr);

    QVBoxLayout* body() const { return body_; }
    // Adds a view as wide as the body's content (the body less its side insets).
    void addFullWidth(QWidget* view);
    // Ends the sheet: accepted when `saved`, rejected otherwise.
    virtual void end(bool saved);
    // What every "取消" button does.
    void cancel() { end(false); }

    // What a sheet's save action does with the outcome of its `onSave`: a saved result ends the
    // sheet, anything else leaves it open.
    void finishSave(bool saved);

protected:
    bool event(QEvent* event) override;
    // Removes the standard title, explanation and rule, for a sheet that draws its own.
    void removeStandardHeader();
    // Lets Tab and Shift-Tab walk `stops` in this order; null entries are skipped.
    static void chainTabStops(const std::vector<QWidget*>& stops);
    // A table whose rows hold controls: Tab moves on to the next control instead of to the next
    // cell, a control that takes the focus is scrolled into view, and screen readers find the
    // controls. Call before the table is first shown.
    void holdControlsInRows(QTableWidget* table);

private:
    QVBoxLayout* body_ = nullptr;
    QWidget* header_[3] = {};
};

}  // namespace lilanbao
