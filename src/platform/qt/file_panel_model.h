#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QIdentityProxyModel>
#include <QString>

namespace lilanbao {

// The columns of a file panel as a Chinese Mac shows them: sizes in decimal units ("12 KB"),
// kinds in words ("文件夹", "JSON 文件") and dates in Chinese ("今天 10:24", "2026年3月5日 09:30").
// The file system model underneath keeps sorting by the real values.
class FilePanelModel final : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The columns of the file system model.
    enum Column { name = 0, size = 1, kind = 2, modified = 3 };

    static QString sizeText(qint64 bytes);
    static QString kindText(const QFileInfo& file);
    // `now` is the moment "today" and "yesterday" are counted from.
    static QString modifiedText(const QDateTime& modified, const QDateTime& now);
};

}  // namespace lilanbao
