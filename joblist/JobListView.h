#pragma once

#include "JobList.h"
#include "ListHost.h"

#include <QCursor>
#include <QPersistentModelIndex>
#include <QTreeView>

#include <optional>

namespace rw {

// The job list on screen: a one-column report with a header whose divider the user can
// drag to read long paths. Delete and a double-click remove the selected row, dragging a
// row carries its path along by exchanging it with the row under the pointer (a row of
// several selected takes the others along, in their order), and files and folders dropped
// from outside are handed on as paths.
class JobListView : public QTreeView
{
    Q_OBJECT

public:
    JobListView(JobList& jobs, ListHost& window, QWidget* parent = nullptr);

    // The pointer shown while a row is dragged; without one the pointer stays as it is.
    void setDragCursor(std::optional<QCursor> cursor) { m_dragCursor = std::move(cursor); }

    // Removes the selected rows unless the window is busy.
    void removeSelectedRows();
    // The paths of the selected rows, in list order.
    QStringList selectedPaths() const;

Q_SIGNALS:
    // Local files and folders dropped on the list, in the order the drag source gave them.
    void pathsDropped(const QStringList& paths);
    // Rows the user removed, for an undo.
    void rowsRemoved(const QList<rw::JobList::RemovedRow>& rows);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void rowClicked(const QModelIndex& under);
    void startReordering();
    void moveBlockTo(int to);
    void dragOver(const QPoint& position);

    JobList& m_jobs;
    ListHost& m_window;
    std::optional<QCursor> m_dragCursor;
    bool m_mouseIsDown = false;
    bool m_reordering = false; // the press has moved far enough to be a drag
    QPoint m_pressedAt;
    bool m_dragCarriesFiles = false;
    QPersistentModelIndex m_dragged; // the row being dragged, if any
    // When the dragged row is one of several selected: all of them, in list order.
    QList<QPersistentModelIndex> m_block;
};

// The local paths a drag carries, in order; empty when it carries no local file.
QStringList droppedPaths(const QMimeData* data);

} // namespace rw
