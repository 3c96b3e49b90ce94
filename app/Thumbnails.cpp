#include "Thumbnails.h"

#include "BackgroundDrawing.h"
#include "conversion/SourceKind.h"
#include "conversion/WorkerRequest.h"
#include "joblist/JobList.h"
#include "joblist/JobListView.h"
#include "platform/FilePath.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScrollBar>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rw {

namespace {

// Between a change of the rows on screen and the drawing for them: a scroll or a resize
// sends many changes, and only where it stops matters.
constexpr int SettleMs = 80;
// Thumbnails kept in memory beyond those on screen; the disk keeps the rest.
constexpr int MostKept = 4096;
constexpr int Gap = 2;
// A file in the cache folder that is no picture (a drawing not yet stamped, the worker's
// temporary) is of a writer that died once it is this old.
constexpr qint64 LeftoverSeconds = 24 * 60 * 60;
// The desktop's thumbnail text chunks: the file shown, and its modification time then.
const QString UriKey = QStringLiteral("Thumb::URI");
const QString MTimeKey = QStringLiteral("Thumb::MTime");
const QByteArray LockName = QByteArrayLiteral(".prune-lock");

// The picture of a file in one state: a SHA-256 of its path's bytes and its stamp.
QString entryName(const QByteArray& path, const FileStamp& stamp)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(path);
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(QByteArray::number(stamp.modified) + ' ' + QByteArray::number(stamp.size));
    return QString::fromLatin1(hash.result().toHex()) + QStringLiteral(".png");
}

bool isEntryName(QByteArrayView name)
{
    if (name.size() != 64 + 4 || !name.endsWith(".png"))
        return false;
    return std::all_of(name.begin(), name.begin() + 64,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

qint64 nanoseconds(const timespec& time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// Whether the picture at path still shows its file as the file is now. One whose file cannot
// be looked at just now (no permission, a disk not answering) is given the benefit of doubt.
bool stillCurrent(const QByteArray& path, QByteArrayView name)
{
    // Read whole: a reader that stops at the header mistakes the "::" of the chunks' names.
    const QString uri = QImage(QFile::decodeName(path), "png").text(UriKey);
    if (!uri.startsWith(QLatin1String("file://")))
        return false; // no source recorded: nothing tells when it is stale
    const QByteArray source = QByteArray::fromPercentEncoding(uri.mid(7).toLatin1());
    struct stat status = {};
    if (::stat(source.constData(), &status) != 0)
        return errno != ENOENT && errno != ENOTDIR;
    return S_ISREG(status.st_mode) &&
           entryName(source, {nanoseconds(status.st_mtim), qint64(status.st_size)}).toLatin1() ==
               name;
}

// Removes a picture unless it was used (or written again) since it was looked at.
bool removeUnlessUsed(const QByteArray& path, qint64 used)
{
    struct stat status = {};
    if (::lstat(path.constData(), &status) != 0 || nanoseconds(status.st_mtim) != used)
        return false;
    return ::unlink(path.constData()) == 0;
}

void pruneFolder(const QByteArray& folder, qint64 limitBytes, const std::atomic<bool>& stop)
{
    // One instance at a time; another one pruning now leaves nothing for this one to do. Where
    // there are no locks, two at once cost no more than a few pictures drawn again.
    const int lock = ::open((folder + '/' + LockName).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                            S_IRUSR | S_IWUSR);
    if (lock < 0)
        return; // no folder yet, so nothing in it
    const auto unlock = qScopeGuard([lock] { ::close(lock); });
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return;
    DIR* listing = ::opendir(folder.constData());
    if (!listing)
        return;
    struct Entry
    {
        QByteArray path;
        qint64 used; // nanoseconds
        qint64 size;
    };
    std::vector<Entry> kept;
    qint64 total = 0;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    while (const dirent* item = ::readdir(listing)) {
        if (stop)
            break;
        const QByteArrayView name(item->d_name);
        if (name == "." || name == ".." || name == LockName)
            continue;
        const QByteArray path = folder + '/' + name.toByteArray();
        struct stat status = {};
        if (::lstat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        const qint64 age = now - status.st_mtim.tv_sec;
        if (!isEntryName(name)) {
            if (age > LeftoverSeconds)
                ::unlink(path.constData());
            continue;
        }
        const qint64 used = nanoseconds(status.st_mtim);
        if (age > Thumbnails::UnusedSeconds || !stillCurrent(path, name)) {
            removeUnlessUsed(path, used);
            continue;
        }
        kept.push_back({path, used, qint64(status.st_size)});
        total += status.st_size;
    }
    ::closedir(listing);
    std::sort(kept.begin(), kept.end(),
              [](const Entry& a, const Entry& b) { return a.used < b.used; });
    for (const Entry& entry : kept) {
        if (total <= limitBytes || stop)
            break;
        if (removeUnlessUsed(entry.path, entry.used))
            total -= entry.size;
    }
}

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
            // Drawn under a hidden name of this instance's own; see drawn().
            const QString file =
                m_folder + QStringLiteral("/.drawing-%1.png")
                               .arg(QRandomGenerator::global()->generate64(), 0, 36);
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

Thumbnails::~Thumbnails()
{
    m_stopPruning = true;
    if (m_pruning)
        m_pruning->wait();
}

void Thumbnails::pruneCache(qint64 limitBytes)
{
    if (m_pruning)
        return;
    m_pruning = QThread::create(pruneFolder, QFile::encodeName(m_folder), limitBytes,
                                std::cref(m_stopPruning));
    m_pruning->setParent(this);
    // Only when nothing else wants the processor (SCHED_IDLE): never at a run's cost.
    m_pruning->start(QThread::IdlePriority);
}

QString Thumbnails::cacheFile(const QString& path, const FileStamp& stamp) const
{
    return m_folder + u'/' + entryName(FilePath::fromText(path).bytes(), stamp);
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
            // Its use, for pruning: the modification time, which nothing else moves (access
            // times are not kept on many disks).
            const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
            ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0);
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
    // Pruning needs to know each picture's file, which the worker does not write; the picture
    // carries it in the desktop's own text chunks, written again here under the hidden name,
    // and takes its place only then: no instance ever meets a picture without its file, and
    // there is no index to keep in step between instances.
    if (ok) {
        const QByteArray source = FilePath::fromText(waiting.path).bytes();
        image.setText(UriKey, QString::fromLatin1("file://" + source.toPercentEncoding("/")));
        image.setText(MTimeKey, QString::number(waiting.stamp.modified / 1000000000));
    }
    if (!ok || !image.save(file, "png") ||
        ::rename(QFile::encodeName(file).constData(),
                 QFile::encodeName(cacheFile(waiting.path, waiting.stamp)).constData()) != 0)
        QFile::remove(file);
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
