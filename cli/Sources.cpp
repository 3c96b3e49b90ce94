#include "Sources.h"

#include "TerminalReporter.h"
#include "base/ErrorReport.h"
#include "joblist/FolderImport.h"
#include "platform/FileSystem.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rw::cli {

namespace {

// Reports of failed steps go to standard error; a run never stops for them.
class StderrReporter final : public ErrorReporter
{
public:
    void reportApplicationError(const QString&, qint32 step, const QString& description) override
    {
        say(stderr, QStringLiteral("rasterwell-convert: %1 (step %2)").arg(description).arg(step));
    }
};

// The files of a folder tree, by the folder import's rules; the folders that could not be read
// and the paths too long go to `unread`.
QList<FilePath> walk(const FilePath& folder, const QString& extension, ErrorReporter& reporter,
                     QList<UnreadPath>& unread)
{
    FolderImport import(reporter);
    QList<FilePath> files;
    QObject::connect(&import, &FolderImport::filesFound,
                     [&](const QList<FilePath>& found) { files << found; });
    const QString pattern =
        extension == u"*" ? QStringLiteral("*") : QStringLiteral("*.") + extension;
    import.start(folder, pattern);
    // Nothing else is going on yet: the walk may have the process to itself.
    import.runToEnd();
    if (!import.failure().isEmpty())
        say(stderr, QStringLiteral("rasterwell-convert: ") + import.failure());
    noteUnread(unread, import.unread());
    return files;
}

} // namespace

Result<QStringList> givenPaths(const Request& request)
{
    QStringList paths = request.paths;
    if (request.filesFrom.isEmpty())
        return paths;
    QFile list;
    if (request.filesFrom == u"-") {
        if (!list.open(stdin, QIODevice::ReadOnly))
            return failed(
                QStringLiteral("Cannot read %1: %2").arg(request.filesFrom, list.errorString()));
    } else {
        // Opened by its bytes: QFile would spell a name that is not UTF-8 with other bytes.
        const QByteArray name = fs::encodeName(request.filesFrom);
        int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        struct stat info = {};
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(fd);
            fd = -1;
            errno = EISDIR;
        }
        if (fd < 0 || !list.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            const QString why = qt_error_string(errno);
            if (fd >= 0)
                ::close(fd);
            return failed(
                QStringLiteral("Cannot read %1: %2").arg(FilePath::displayText(name), why));
        }
    }
    paths << splitFileList(list.readAll(), request.nulSeparated);
    return paths;
}

Sources gatherSources(const QStringList& paths, const QString& extension, TerminalReporter& out)
{
    StderrReporter reporter;
    Sources sources;
    for (const QString& path : paths) {
        const FilePath absolute = FilePath::fromText(path);
        // The test takes a text that carries the very bytes of the name (fs::decodeName).
        if (!fs::folderExists(absolute)) {
            sources.files << absolute; // converted whatever its type, as a drop does
            continue;
        }
        const qsizetype known = sources.unread.size();
        sources.files << walk(absolute, extension, reporter, sources.unread);
        // Named as find names them, as soon as each tree is walked.
        for (const UnreadPath& place : sources.unread.mid(known))
            out.leftOut(place.path, place.reason, unreadReason(place));
    }
    return sources;
}

} // namespace rw::cli
