#include "FolderImport.h"

#include <QElapsedTimer>

namespace rw {

namespace {
// Well below what a person notices, and below one frame of a 60 Hz screen. Each turn of the
// event loop lays the job list out anew, so turning it for every folder of a big tree would
// cost more than the walk itself.
constexpr qint64 SliceMs = 15;
} // namespace

FolderImport::FolderImport(ErrorReporter& reporter, QObject* parent)
    : QObject(parent), m_reporter(reporter)
{
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, &FolderImport::turn);
}

void FolderImport::start(const FilePath& folder, const QString& pattern,
                         const std::optional<QString>& location)
{
    // The walk's rules are written for texts whose folders end with a separator; the texts
    // carry the very bytes (FilePath::toText), and paths come back out in filesFound().
    QString entry = folder.toText();
    if (!entry.endsWith(u'/'))
        entry += u'/';
    m_steps.reset();
    if (location)
        m_steps.emplace(m_reporter, *location);
    m_walk.emplace(m_reporter);
    m_walk->begin({entry}, true);
    m_pattern = pattern;
    m_folders.clear();
    m_at = 0;
    m_walking = true;
    m_running = true;
    m_unread.clear();
    m_failure.clear();
    m_turn.start();
}

void FolderImport::cancel()
{
    if (m_running)
        finish(true);
}

void FolderImport::runToEnd()
{
    m_turn.stop();
    while (m_running && next()) {
    }
    if (m_running)
        finish(false);
}

void FolderImport::turn()
{
    QElapsedTimer slice;
    slice.start();
    // A step's report may turn the event loop (its message box), and the import may be
    // cancelled meanwhile.
    while (m_running) {
        if (!next()) {
            if (m_running)
                finish(false);
            return;
        }
        if (slice.elapsed() >= SliceMs) {
            if (m_running)
                m_turn.start();
            return;
        }
    }
}

bool FolderImport::next()
{
    try {
        if (m_walking) {
            bool more = false;
            step(116, [&] { more = m_walk->next(); });
            if (more)
                return true;
            m_walking = false;
            m_folders = m_walk->folders();
            noteUnread(m_unread, m_walk->unread());
            return true;
        }
        if (m_at >= m_folders.size())
            return false;
        listFolderFiles(m_folders.at(m_at++));
        return true;
    } catch (...) {
        // Only without numbered steps: the import ends, as a drop's item that fails does.
        m_failure = describe(std::current_exception());
        finish(false);
        return false;
    }
}

void FolderImport::listFolderFiles(const QString& entry)
{
    QString folder;
    FolderListing listing;
    QList<FilePath> admitted;
    step(120, [&] { folder = entry.chopped(1); });
    step(122, [&] { listing = listFolder(folder, m_pattern); });
    for (const QString& name : std::as_const(listing.names)) {
        step(132, [&] {
            const QString path = folder + u'/' + name;
            if (admitFolderFile(name, path))
                admitted.append(FilePath::fromText(path)); // doubled separators go here
        });
    }
    noteUnread(m_unread, listing.unread);
    Q_EMIT filesFound(admitted);
}

void FolderImport::finish(bool cancelled)
{
    m_turn.stop();
    m_running = false;
    m_walking = false;
    Q_EMIT finished(cancelled);
}

} // namespace rw
