#include "JobList.h"

#include "app/ErrorReport.h"

namespace rw {

JobList::JobList(QObject* parent) : QAbstractListModel(parent) {}

void JobList::append(const QString& path)
{
    const int at = count();
    beginInsertRows({}, at, at);
    m_rows.append(path);
    endInsertRows();
}

void JobList::append(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    const int at = count();
    beginInsertRows({}, at, at + static_cast<int>(paths.size()) - 1);
    m_rows.append(paths);
    endInsertRows();
}

QString JobList::rowText(int row) const
{
    if (row < 1 || row > count())
        throw Failure(QStringLiteral("Index out of bounds: row %1 of %2").arg(row).arg(count()));
    return m_rows.at(row - 1);
}

void JobList::setRowText(int row, const QString& text)
{
    if (row < 1 || row > count())
        throw Failure(QStringLiteral("Index out of bounds: row %1 of %2").arg(row).arg(count()));
    m_rows[row - 1] = text;
    const QModelIndex changed = index(row - 1);
    Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole});
}

bool JobList::contains(const QString& path) const
{
    return m_rows.contains(path, Qt::CaseSensitive);
}

void JobList::removeRowAt(int row)
{
    if (row < 1 || row > count())
        throw Failure(QStringLiteral("Index out of bounds: row %1 of %2").arg(row).arg(count()));
    beginRemoveRows({}, row - 1, row - 1);
    m_rows.removeAt(row - 1);
    endRemoveRows();
}

void JobList::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void JobList::setColumnHeader(const QString& text)
{
    m_header = text;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
}

int JobList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant JobList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    if (role == Qt::DisplayRole)
        return m_rows.at(index.row());
    return {};
}

QVariant JobList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_header;
    return {};
}

} // namespace rw
