#include "Thumbnails.h"

#include "BackgroundDrawing.h"
#include "conversion/ConversionOptions.h"
#include "conversion/SourceKind.h"
#include "joblist/JobList.h"
#include "joblist/JobListView.h"
#include "platform/FilePath.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <sys/stat.h>

namespace rw {

namespace {

// Between a change of the rows on screen and the drawing for them: a scroll or a resize
// sends many changes, and only where it stops matters.
constexpr int SettleMs = 80;
// Thumbnails kept in memory beyond those on screen; the disk keeps the rest.
constexpr int MostKept = 4096;
constexpr int Gap = 2;

} // namespace

QString Thumbnails::defaultCacheFolder()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/rasterwell/thumbnails");
}

Thumbnails::Thumbnails(BackgroundDrawer& drawer, QString cacheFolder, QObject* parent)
    : QObject(parent), m_drawer(drawer), m_folder(std::move(cacheFolder))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMs);
    connect(&m_settle, &QTimer::timeout, this, &Thumbnails::feedVisibleRows);
    m_drawer.addProvider([this]() -> std::optional<BackgroundDrawer::Job> {
        while (!m_waiting.isEmpty()) {
            const Waiting waiting = m_waiting.takeFirst();
            // Anything but a drawing never reaches the worker.
            if (!sourceKind(waiting.path).drawing) {
                m_known.insert(waiting.path, {waiting.stamp, {}});
                continue;
            }
            // Pictures of the user's files are the user's own, as the desktop's thumbnails are.
            if (!QFileInfo::exists(m_folder) && QDir().mkpath(m_folder))
                QFile::setPermissions(m_folder,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            const QString file = cacheFile(waiting.path, waiting.stamp);
            m_drawing = waiting.path;
            SizeEntry box;
            box.kind = SizeEntry::Fit;
            box.width = Width;
            box.height = Height;
            return BackgroundDrawer::Job{
                waiting.path, file, workerOptions(box, {}),
                [this, waiting, file](const std::optional<Status>& outcome) {
                    m_drawing.clear();
                    if (!outcome) // dropped for a run: asked again after it
                        m_waiting.prepend(waiting);
                    else
                        drawn(waiting, file, bool(*outcome));
                }};
        }
        return std::nullopt;
    });
}

QString Thumbnails::cacheFile(const QString& path, const FileStamp& stamp) const
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(FilePath::fromText(path).bytes());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(QByteArray::number(stamp.modified) + ' ' + QByteArray::number(stamp.size));
    return m_folder + u'/' + QString::fromLatin1(hash.result().toHex()) + QStringLiteral(".png");
}

QString Thumbnails::cacheFileFor(const QString& path) const
{
    const std::optional<FileStamp> stamp = fileStamp(path);
    return stamp ? cacheFile(path, *stamp) : QString();
}

QPixmap Thumbnails::thumbnail(const QString& path) const
{
    const auto known = m_known.constFind(path);
    return known == m_known.cend() ? QPixmap() : known->pixmap;
}

void Thumbnails::want(const QStringList& paths)
{
    m_waiting.clear();
    if (m_known.size() > MostKept) {
        QHash<QString, Known> kept;
        for (const QString& path : paths)
            if (const auto known = m_known.constFind(path); known != m_known.cend())
                kept.insert(path, *known);
        m_known.swap(kept);
    }
    for (const QString& path : paths) {
        const std::optional<FileStamp> stamp = fileStamp(path);
        if (!stamp) {
            m_known.insert(path, {});
            continue;
        }
        const auto known = m_known.constFind(path);
        if (known != m_known.cend()) {
            if (known->stamp == *stamp)
                continue;
            // The file changed: its old picture is of no use to anyone.
            if (known->stamp.size >= 0)
                QFile::remove(cacheFile(path, known->stamp));
        }
        if (path == m_drawing || std::any_of(m_waiting.cbegin(), m_waiting.cend(),
                                             [&](const Waiting& w) { return w.path == path; }))
            continue;
        QImage image;
        if (const QString file = cacheFile(path, *stamp); image.load(file)) {
            m_known.insert(path, {*stamp, QPixmap::fromImage(image)});
            Q_EMIT ready(path);
            continue;
        }
        m_known.remove(path);
        m_waiting.append({path, *stamp});
    }
    if (!m_waiting.isEmpty())
        m_drawer.wake();
}

void Thumbnails::drawn(const Waiting& waiting, const QString& file, bool ok)
{
    QImage image;
    if (ok && !image.load(file))
        ok = false;
    m_known.insert(waiting.path, {waiting.stamp, ok ? QPixmap::fromImage(image) : QPixmap()});
    if (ok)
        Q_EMIT ready(waiting.path);
}

void Thumbnails::follow(JobList& jobs, JobListView& view)
{
    m_jobs = &jobs;
    m_view = &view;
    auto settle = [this] { m_settle.start(); };
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, settle);
    connect(&jobs, &QAbstractItemModel::rowsInserted, this, settle);
    connect(&jobs, &QAbstractItemModel::rowsRemoved, this, settle);
    connect(&jobs, &QAbstractItemModel::rowsMoved, this, settle);
    connect(&jobs, &QAbstractItemModel::modelReset, this, settle);
    connect(&jobs, &QAbstractItemModel::layoutChanged, this, settle);
    view.viewport()->installEventFilter(this);
    connect(this, &Thumbnails::ready, &view, [this] {
        if (m_view)
            m_view->viewport()->update();
    });
    view.setItemDelegate(new ThumbnailDelegate(*this, jobs, &view));
}

bool Thumbnails::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        m_settle.start();
    return QObject::eventFilter(watched, event);
}

void Thumbnails::feedVisibleRows()
{
    if (!m_view || !m_jobs || !m_view->isVisible() || m_jobs->count() == 0)
        return want({});
    const QWidget* viewport = m_view->viewport();
    const QModelIndex top = m_view->indexAt(QPoint(0, 0));
    const QModelIndex bottom = m_view->indexAt(QPoint(0, viewport->height() - 1));
    const int first = top.isValid() ? top.row() : 0;
    const int last = bottom.isValid() ? bottom.row() : m_jobs->count() - 1;
    want(m_jobs->rows().mid(first, last - first + 1));
}

ThumbnailDelegate::ThumbnailDelegate(Thumbnails& thumbnails, JobList& jobs, QObject* parent)
    : QStyledItemDelegate(parent), m_thumbnails(thumbnails), m_jobs(jobs)
{
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QStyleOptionViewItem whole(option);
    initStyleOption(&whole, index);
    whole.text.clear();
    whole.icon = {};
    whole.features &= ~QStyleOptionViewItem::HasDecoration;
    whole.features &= ~QStyleOptionViewItem::HasDisplay;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The row's background (selection, hover) reaches under the thumbnail too.
    style->drawControl(QStyle::CE_ItemViewItem, &whole, painter, widget);
    const QRect slot(option.rect.left() + Gap, option.rect.top(), Thumbnails::Width,
                     option.rect.height());
    const QPixmap pixmap = m_thumbnails.thumbnail(m_jobs.rows().value(index.row()));
    if (!pixmap.isNull()) {
        const QSize size = pixmap.deviceIndependentSize().toSize().boundedTo(slot.size());
        QRect placed(QPoint(), size);
        placed.moveCenter(slot.center());
        painter->drawPixmap(placed, pixmap);
    }
    QStyleOptionViewItem rest(option);
    rest.rect.setLeft(slot.right() + 1 + Gap);
    QStyledItemDelegate::paint(painter, rest, index);
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    return {base.width() + Thumbnails::Width + 2 * Gap,
            std::max(base.height(), Thumbnails::Height)};
}

} // namespace rw
