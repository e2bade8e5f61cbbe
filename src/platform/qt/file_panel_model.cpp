/*
 * Turns the file system model's cells and headings into Chinese display text, leaving the source
 * data as it is. For a cell, data() maps the index back to the source, fetches the file's
 * QFileInfo and passes it to the static text helper for that column. Other roles, the name column
 * and unknown columns go through to the base class. The helpers keep no state, so they can be
 * called without a model.
 */
#include "platform/qt/file_panel_model.h"

#include <QFileSystemModel>
#include <QLocale>

#include <array>
#include <cmath>

namespace lilanbao {

QString FilePanelModel::sizeText(qint64 bytes)
{
    if (bytes <= 0)
        return QStringLiteral("零字节");
    if (bytes < 1000)
        return QStringLiteral("%1 字节").arg(bytes);
    // Decimal multiples, as the Finder counts; one decimal below ten of a unit larger than KB.
    static constexpr std::array units{"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // The limit is 999.5, not 1000, because the text is rounded later: 999,500 bytes would
    // otherwise read "1000 KB" but becomes "1.0 MB". The second test stops at TB, so larger values
    // just grow in that unit.
    while (value >= 999.5 && unit + 1 < units.size()) {
        value /= 1000.0;
        ++unit;
    }
    // From 9.95 up, one decimal could round to "10.0", so the decimal goes: 9,940,000 bytes reads
    // "9.9 MB" and 9,950,000 reads "10 MB".
    const int decimals = unit > 0 && value < 9.95 ? 1 : 0;
    return QStringLiteral("%1 %2").arg(value, 0, 'f', decimals).arg(QLatin1String(units[unit]));
}

QString FilePanelModel::kindText(const QFileInfo& file)
{
    const QString suffix = file.suffix();
    // Folders are settled before the suffix is used, so a folder called "v1.2" is not taken for a
    // "2" file.
    if (file.isDir())
        return suffix.compare(QLatin1String("app"), Qt::CaseInsensitive) == 0 ? QStringLiteral("应用程序") : QStringLiteral("文件夹");
    if (suffix.isEmpty())
        return QStringLiteral("文稿");
    return suffix.toUpper() + QStringLiteral(" 文件");
}

QString FilePanelModel::modifiedText(const QDateTime& modified, const QDateTime& now)
{
    if (!modified.isValid())
        return QStringLiteral("--");
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QString time = chinese.toString(modified.time(), QStringLiteral("HH:mm"));
    // Counts calendar days, not spans of 24 hours: 23:50 seen at 00:10 is already "昨天". A date in
    // the future gives a negative count and is written out in full.
    const qint64 days = modified.date().daysTo(now.date());
    if (days == 0)
        return QStringLiteral("今天 ") + time;
    if (days == 1)
        return QStringLiteral("昨天 ") + time;
    return chinese.toString(modified.date(), QStringLiteral("yyyy年M月d日 ")) + time;
}

QVariant FilePanelModel::data(const QModelIndex& index, int role) const
{
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid() || index.column() == name)
        return QIdentityProxyModel::data(index, role);
    // fileInfo() understands only the source model's own indexes, hence the mapping.
    const QFileInfo file = files->fileInfo(mapToSource(index));
    switch (index.column()) {
    case size:
        return file.isDir() ? QStringLiteral("--") : sizeText(file.size());
    case kind:
        return kindText(file);
    case modified:
        return modifiedText(file.lastModified(), QDateTime::currentDateTime());
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

QVariant FilePanelModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QIdentityProxyModel::headerData(section, orientation, role);
    switch (section) {
    case name:
        return QStringLiteral("名称");
    case size:
        return QStringLiteral("大小");
    case kind:
        return QStringLiteral("种类");
    case modified:
        return QStringLiteral("修改日期");
    default:
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
}

}  // namespace lilanbao
