#pragma once

#include "BackgroundDrawing.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace rw {

class JobList;
class JobListView;

// A small picture of each drawing on screen in the list, drawn in the background and kept
// per path and modification, in memory and on disk, so a restart does not draw it again. A
// file that is not a drawing, or that fails to draw, has none until it changes.
class Thumbnails final : public QObject
{
    Q_OBJECT

public:
    // A picture on disk not used for this long goes.
    static constexpr qint64 UnusedSeconds = qint64(90) * 24 * 60 * 60;
    // Each fits this box: as high as a row's icon, at most twice as wide.
    static constexpr int Height = 16;
    static constexpr int Width = 32;

    // $XDG_CACHE_HOME/rasterwell/thumbnails (~/.cache when it is not set).
    static QString defaultCacheFolder();

    Thumbnails(BackgroundDrawer& drawer, QString cacheFolder, QObject* parent = nullptr);
    ~Thumbnails() override;

    // Clears the cache folder, on a thread of its own, of the pictures not used for
    // UnusedSeconds and those of files gone or changed since, then of the least recently used
    // until the rest take at most limitBytes. Another instance pruning at the time does it
    // for both; pictures written meanwhile stay.
    void pruneCache(qint64 limitBytes);
    bool isPruning() const { return m_pruning && !m_pruning->isFinished(); }

    // Draws for the rows the view shows, again whenever that may change (scrolled, resized, the
    // list changed), a moment after the last change.
    void follow(JobList& jobs, JobListView& view);
    // The files wanted now, top first; whatever was waiting and is not among them is dropped.
    void want(const QStringList& paths);
    // The thumbnail known for a path; a null pixmap when there is none (yet).
    QPixmap thumbnail(const QString& path) const;
    // Where the thumbnail of the file as it is now is kept; empty when it cannot be read.
    QString cacheFileFor(const QString& path) const;
    // Nothing waits to be drawn, nothing is under way, and no change of the rows on screen is
    // still settling.
    bool isIdle() const
    {
        return m_waiting.isEmpty() && m_drawing.isEmpty() && !m_settle.isActive();
    }

Q_SIGNALS:
    void ready(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Known
    {
        FileStamp stamp;
        QPixmap pixmap; // null: none
    };
    struct Waiting
    {
        QString path;
        FileStamp stamp;
    };
    QString cacheFile(const QString& path, const FileStamp& stamp) const;
    void feedVisibleRows();
    void drawn(const Waiting& waiting, const QString& file, bool ok);

    BackgroundDrawer& m_drawer;
    QString m_folder;
    QHash<QString, Known> m_known;
    QList<Waiting> m_waiting;
    QString m_drawing; // the path under way, if any
    JobList* m_jobs = nullptr;
    QPointer<JobListView> m_view;
    QTimer m_settle;
    QThread* m_pruning = nullptr;
    std::atomic<bool> m_stopPruning = false;
};

// Paints each row's thumbnail in a column of its own at the left, then the row as it was.
class ThumbnailDelegate final : public QStyledItemDelegate
{
public:
    ThumbnailDelegate(Thumbnails& thumbnails, JobList& jobs, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    Thumbnails& m_thumbnails;
    JobList& m_jobs;
};

} // namespace rw
