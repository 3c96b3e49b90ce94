#include "JobListView.h"

#include "JobList.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QItemSelectionModel>

#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace rw {

QStringList droppedPaths(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    return paths;
}

JobListView::JobListView(JobList& jobs, ListHost& window, QWidget* parent)
    : QTreeView(parent), m_jobs(jobs), m_window(window)
{
    setModel(&m_jobs);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A path too long for the column keeps its file name in view.
    setTextElideMode(Qt::ElideMiddle);
    // Rows move only by the exchange rule below, never by the view's own drag.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
}

QStringList JobListView::selectedPaths() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    QStringList paths;
    for (int row : rows)
        paths.append(m_jobs.rows().at(row));
    return paths;
}

void JobListView::removeSelectedRows()
{
    if (m_window.isBusy() || m_jobs.count() == 0)
        return;
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    if (rows.isEmpty())
        return;
    const QList<JobList::RemovedRow> removed = m_jobs.takeRows(rows);
    Q_EMIT rowsRemoved(removed);
}

void JobListView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        removeSelectedRows();
        return;
    }
    // Ctrl+Up and Ctrl+Down move the current row as dragging it one row would.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
        event->modifiers() == Qt::ControlModifier) {
        const QModelIndex current = currentIndex();
        const int to = current.row() + (event->key() == Qt::Key_Up ? -1 : 1);
        if (current.isValid() && to >= 0 && to < m_jobs.count() &&
            m_jobs.rows().at(current.row()) != m_jobs.rows().at(to)) {
            const QPersistentModelIndex moving(current);
            m_jobs.exchangeRows(current.row(), to);
            setCurrentIndex(moving);
            scrollTo(moving);
        }
        return;
    }
    QTreeView::keyPressEvent(event);
}

void JobListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The row under the pointer goes, not the others a Ctrl or Shift click had selected.
    const QModelIndex under = indexAt(event->position().toPoint());
    if (under.isValid())
        selectionModel()->select(under,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    removeSelectedRows();
}

void JobListView::mousePressEvent(QMouseEvent* event)
{
    m_mouseIsDown = true;
    m_reordering = false;
    m_pressedAt = event->position().toPoint();
    m_block.clear();
    QTreeView::mousePressEvent(event);
    if (const QModelIndex under = indexAt(event->position().toPoint()); under.isValid())
        rowClicked(under);
}

void JobListView::rowClicked(const QModelIndex& under)
{
    if (m_dragCursor)
        viewport()->setCursor(*m_dragCursor);
    // The row under the pointer is the one dragged, not the first of a Ctrl-click selection;
    // a Ctrl-click that took the row out of the selection drags nothing.
    m_dragged = selectionModel()->isRowSelected(under.row())
                    ? QPersistentModelIndex(m_jobs.index(under.row()))
                    : QPersistentModelIndex();
}

void JobListView::startReordering()
{
    m_reordering = true;
    m_block.clear();
    if (!m_dragged.isValid())
        return;
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row());
    if (rows.size() < 2)
        return;
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        m_block.append(QPersistentModelIndex(m_jobs.index(row)));
}

void JobListView::moveBlockTo(int to)
{
    const int size = int(m_block.size());
    const int start = qBound(0, to - int(m_block.indexOf(m_dragged)), m_jobs.count() - size);
    // Row by row past the rows between, so the others keep their order: first the rows that
    // go down, the lowest first, then those that go up, the highest first. Each passes only
    // rows that are not of the block.
    for (int i = size - 1; i >= 0; --i)
        while (m_block[i].row() < start + i)
            m_jobs.exchangeRows(m_block[i].row(), m_block[i].row() + 1);
    for (int i = 0; i < size; ++i)
        while (m_block[i].row() > start + i)
            m_jobs.exchangeRows(m_block[i].row(), m_block[i].row() - 1);
}

void JobListView::mouseMoveEvent(QMouseEvent* event)
{
    m_window.pointerOverList();
    if (!m_mouseIsDown) {
        QTreeView::mouseMoveEvent(event);
        return;
    }
    // A click that wobbles a few pixels over a row edge is no drag.
    if (!m_reordering && (event->position().toPoint() - m_pressedAt).manhattanLength() <
                             QApplication::startDragDistance())
        return;
    if (!m_reordering)
        startReordering();
    dragOver(event->position().toPoint());
}

void JobListView::dragOver(const QPoint& position)
{
    const QModelIndex hover = indexAt(position);
    if (!hover.isValid() || !m_dragged.isValid())
        return;
    const int from = m_dragged.row();
    const int to = hover.row();
    if (!m_block.isEmpty()) {
        // Several rows selected: they move together, in their order, with the dragged one
        // under the pointer.
        moveBlockTo(to);
        selectionModel()->setCurrentIndex(m_dragged, QItemSelectionModel::NoUpdate);
    } else {
        if (m_jobs.rows().at(from) == m_jobs.rows().at(to))
            return;
        // The dragged row's index follows it through the exchange.
        m_jobs.exchangeRows(from, to);
        setCurrentIndex(m_dragged);
    }

    // Near the top or bottom edge of the list, bring the next row into view so the drag
    // can go on past what is shown.
    const int band = viewport()->height() / 3;
    if (position.y() < band && to >= 1)
        scrollTo(m_jobs.index(to - 1));
    else if (position.y() > viewport()->height() - band && to + 1 < m_jobs.count())
        scrollTo(m_jobs.index(to + 1));
}

void JobListView::mouseReleaseEvent(QMouseEvent* event)
{
    m_mouseIsDown = false;
    viewport()->setCursor(Qt::ArrowCursor);
    QTreeView::mouseReleaseEvent(event);
    // A release after a press on a selected row would leave that row alone selected: the rows
    // moved together stay selected together.
    if (m_reordering && !m_block.isEmpty()) {
        QItemSelection moved;
        for (const QPersistentModelIndex& row : std::as_const(m_block))
            moved.select(row, row);
        selectionModel()->select(moved,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        selectionModel()->setCurrentIndex(m_dragged, QItemSelectionModel::NoUpdate);
    }
    m_block.clear();
}

void JobListView::dragEnterEvent(QDragEnterEvent* event)
{
    m_dragCarriesFiles = !droppedPaths(event->mimeData()).isEmpty();
    if (m_dragCarriesFiles)
        event->acceptProposedAction();
    else
        event->ignore();
}

void JobListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_dragCarriesFiles)
        event->acceptProposedAction();
    else
        event->ignore();
}

void JobListView::dropEvent(QDropEvent* event)
{
    const QStringList paths = droppedPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drag source waits until this returns; walk the folders after it has let go.
    QTimer::singleShot(0, this, [this, paths] { Q_EMIT pathsDropped(paths); });
}

} // namespace rw
