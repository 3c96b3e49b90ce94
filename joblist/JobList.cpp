/*
 * Keeps the rows in two parallel lists, the path and the text it came as, always changed together
 * and always inside begin/end notifications so that attached views, selections and persistent
 * indexes follow. The public row operations count from 1 and pass through checkRow, while
 * exchangeRows, takeRows, restoreRows and annotationChanged take model rows from 0. data lets an
 * installed annotation answer first, then falls back to the row's text.
 */
#include "JobList.h"

#include <algorithm>

namespace rw {

JobList::JobList(QObject* parent) : QAbstractListModel(parent) {}

void JobList::append(const QString& path)
{
    // Goes through the list overload, so the path is made with FilePath::fromText like any other
    // text row.
    append(QStringList{path});
}

void JobList::append(const FilePath& path)
{
    const int at = count();
    beginInsertRows({}, at, at);
    m_paths.append(path);
    m_texts.append(path.toText());
    endInsertRows();
}

void JobList::append(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    const int at = count();
    // The inserted range is inclusive: 3 paths onto a list of 5 announce rows 5 to 7.
    beginInsertRows({}, at, at + static_cast<int>(paths.size()) - 1);
    for (const QString& text : paths)
        m_paths.append(FilePath::fromText(text));
    m_texts.append(paths);
    endInsertRows();
}

void JobList::append(const QList<FilePath>& paths)
{
    if (paths.isEmpty())
        return;
    const int at = count();
    beginInsertRows({}, at, at + static_cast<int>(paths.size()) - 1);
    m_paths.append(paths);
    for (const FilePath& path : paths)
        m_texts.append(path.toText());
    endInsertRows();
}

Status JobList::checkRow(int row) const
{
    // Row numbers run from 1 to count(): with 4 rows, row 4 is valid and reads index 3, while rows
    // 0 and 5 fail with the bounds message.
    if (row < 1 || row > count())
        return failed(QStringLiteral("Index out of bounds: row %1 of %2").arg(row).arg(count()));
    return {};
}

Result<QString> JobList::rowText(int row) const
{
    if (Status there = checkRow(row); !there)
        return failed(there.reason());
    return m_texts.at(row - 1);
}

Result<FilePath> JobList::rowPath(int row) const
{
    if (Status there = checkRow(row); !there)
        return failed(there.reason());
    return m_paths.at(row - 1);
}

void JobList::exchangeRows(int first, int second)
{
    if (first == second || first < 0 || second < 0 || first >= count() || second >= count())
        return;
    const int upper = qMin(first, second);
    const int lower = qMax(first, second);
    // The lower row moves up into the upper one's place, then the upper one (now one further
    // down) moves into the lower one's: selections and persistent indexes follow the rows.
    beginMoveRows({}, lower, lower, {}, upper);
    m_paths.move(lower, upper);
    m_texts.move(lower, upper);
    endMoveRows();
    // Neighbours are already exchanged by the first move. For rows 1 and 4: row 4 moves to 1, the
    // old row 1 sits at 2, and it moves to 4; the view is told destination 5 because Qt counts the
    // destination before the row leaves.
    if (lower - upper > 1) {
        beginMoveRows({}, upper + 1, upper + 1, {}, lower + 1);
        m_paths.move(upper + 1, lower);
        m_texts.move(upper + 1, lower);
        endMoveRows();
    }
}

bool JobList::contains(const QString& path) const
{
    return m_texts.contains(path, Qt::CaseSensitive);
}

bool JobList::removeRowAt(int row)
{
    if (!checkRow(row))
        return false;
    beginRemoveRows({}, row - 1, row - 1);
    m_paths.removeAt(row - 1);
    m_texts.removeAt(row - 1);
    endRemoveRows();
    return true;
}

QList<JobList::RemovedRow> JobList::takeRows(QList<int> modelRows)
{
    std::sort(modelRows.begin(), modelRows.end());
    // Duplicates go, so no row is taken or removed twice; rows out of range are dropped below and
    // never reported.
    modelRows.erase(std::unique(modelRows.begin(), modelRows.end()), modelRows.end());
    QList<RemovedRow> taken;
    for (int row : modelRows)
        if (row >= 0 && row < count())
            taken.append({row, m_texts.at(row), m_paths.at(row)});
    // From the bottom up, so the rows above keep their numbers; a run of neighbours at once.
    qsizetype end = taken.size();
    while (end > 0) {
        qsizetype start = end - 1;
        // For taken rows 2, 3, 4 and 7, the first pass removes row 7 alone, then rows 2 to 4
        // together.
        while (start > 0 && taken[start - 1].at == taken[start].at - 1)
            --start;
        const int first = taken[start].at;
        const int last = taken[end - 1].at;
        beginRemoveRows({}, first, last);
        m_paths.remove(first, last - first + 1);
        m_texts.remove(first, last - first + 1);
        endRemoveRows();
        end = start;
    }
    return taken;
}

void JobList::restoreRows(const QList<RemovedRow>& rows)
{
    for (const RemovedRow& row : rows) {
        // Rows come in ascending order, so each lower row is back before the next is inserted and
        // every row lands at its old index; a shorter list clamps the place to the end.
        const int at = qBound(0, row.at, count());
        beginInsertRows({}, at, at);
        m_paths.insert(at, row.path);
        m_texts.insert(at, row.text);
        endInsertRows();
    }
}

void JobList::clear()
{
    beginResetModel();
    m_paths.clear();
    m_texts.clear();
    endResetModel();
}

void JobList::annotationChanged(int first, int last)
{
    first = std::max(first, 0);
    // On an empty list last becomes -1, so nothing is emitted.
    last = std::min(last, count() - 1);
    if (first <= last)
        Q_EMIT dataChanged(index(first), index(last));
}

void JobList::setColumnHeader(const QString& text)
{
    m_header = text;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 0);
}

int JobList::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : count();
}

QVariant JobList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    // The annotation is asked for every role, display included, and can override the text.
    if (m_annotation)
        if (QVariant annotated = m_annotation(index, role); annotated.isValid())
            return annotated;
    // A long path is cut in the middle on screen; its tooltip shows it whole.
    // A name that is not UTF-8 shows its odd bytes as replacement marks.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        const QString& text = m_texts.at(index.row());
        // Asked for at every paint: only a text that carries such bytes (U+DC80..U+DCFF) needs
        // the round trip through them.
        const bool carriesBytes = std::any_of(text.cbegin(), text.cend(), [](QChar c) {
            return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
        });
        return carriesBytes ? FilePath::displayText(FilePath::bytesFromText(text)) : text;
    }
    return {};
}

QVariant JobList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_header;
    return {};
}

} // namespace rw
