#include "platform/qt/bundle_choice.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QMouseEvent>

namespace lilanbao {
namespace {

// The panel's own list and detail views, by the names Qt gives them.
QList<QAbstractItemView*> viewsOf(QFileDialog& panel)
{
    QList<QAbstractItemView*> views;
    for (const char* name : {"listView", "treeView"})
        if (auto* view = panel.findChild<QAbstractItemView*>(QLatin1String(name)))
            views.push_back(view);
    return views;
}

}  // namespace

void BundleChoice::install(QFileDialog& panel)
{
    new BundleChoice(panel);
}

BundleChoice::BundleChoice(QFileDialog& panel)
    : QObject(&panel)
    , panel_(panel)
{
    for (QAbstractItemView* view : viewsOf(panel)) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        views_.emplace_back(view);
    }
}

bool BundleChoice::choose(const QModelIndex& index)
{
    if (!index.isValid())
        return false;
    const QFileInfo file(index.siblingAtColumn(0).data(QFileSystemModel::FilePathRole).toString());
    if (!file.isDir() || file.suffix().compare(QLatin1String("app"), Qt::CaseInsensitive) != 0)
        return false;
    panel_.selectFile(file.absoluteFilePath());
    static_cast<QDialog&>(panel_).accept();  // public there; runs the panel's own accept
    return true;
}

bool BundleChoice::eventFilter(QObject* watched, QEvent* event)
{
    // Only clicks and keys matter; other events arrive while a view is being destroyed, when its
    // guarded pointer must not be read.
    if (event->type() != QEvent::MouseButtonDblClick && event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    for (const QPointer<QAbstractItemView>& view : views_) {
        if (!view)
            continue;
        if (event->type() == QEvent::MouseButtonDblClick && watched == view->viewport()) {
            const auto* click = static_cast<QMouseEvent*>(event);
            if (click->button() == Qt::LeftButton && choose(view->indexAt(click->position().toPoint())))
                return true;
        }
        if (event->type() == QEvent::KeyPress && watched == view) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && choose(view->currentIndex()))
                return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace lilanbao
