/*
 * Answers file-system questions through stat, lstat, access and mkdir, taking paths as texts that
 * encodeName turns back into the exact bytes on disk. statPath does the checked lookups behind the
 * existence and kind tests and attributes. folderCouldBeMade and makeFolders both walk a path's
 * parts from one end to the other. Failures come back as the system's own error text.
 */
#include "FileSystem.h"

#include "FilePath.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace rw::fs {

namespace {

std::optional<struct stat> statPath(const QString& path, bool followLinks)
{
    // A path with a NUL byte would be cut short at the NUL and name a different file, so both
    // cases answer "nothing there".
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray bytes = encodeName(path);
    if (bytes.contains('\0'))
        return std::nullopt;
    struct stat info
    {
    };
    const int rc =
        followLinks ? ::stat(bytes.constData(), &info) : ::lstat(bytes.constData(), &info);
    if (rc != 0)
        return std::nullopt;
    return info;
}

// Trailing separators are dropped first, so "/a/.b/" gives ".b"; "/" alone gives an empty name.
QString lastPart(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

} // namespace

QByteArray encodeName(const QString& path)
{
    return FilePath::bytesFromText(path);
}

QString decodeName(const QByteArray& bytes)
{
    return FilePath::textFromBytes(bytes);
}

bool fileExists(const QString& path)
{
    return statPath(path, true).has_value();
}

bool folderExists(const QString& path)
{
    const auto info = statPath(path, true);
    return info && S_ISDIR(info->st_mode);
}

bool folderExists(const FilePath& path)
{
    struct stat info = {};
    return !path.isEmpty() && ::stat(path.bytes().constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const QString& path)
{
    const auto info = statPath(path, true);
    return info && S_ISREG(info->st_mode);
}

bool folderCouldBeMade(const QString& path)
{
    QByteArray bytes = encodeName(path);
    if (!bytes.startsWith('/') || bytes.contains('\0'))
        return false;
    // Walks upward one part at a time: for "/a/b/c" with only "/a" present, "/a/b/c" and "/a/b"
    // fail with ENOENT, then "/a" is a folder that differs from the path, so the answer is true.
    for (;;) {
        struct stat info
        {
        };
        if (::stat(bytes.constData(), &info) == 0)
            return S_ISDIR(info.st_mode) && bytes != encodeName(path);
        // A file on the way (ENOTDIR) can never hold a folder; a folder we may not look
        // into might let us make one, and if not, the attempt says why.
        if (errno != ENOENT)
            return errno == EACCES;
        while (bytes.size() > 1 && bytes.endsWith('/'))
            bytes.chop(1);
        // At least one byte is kept, so "/a" becomes "/", which always exists and ends the loop.
        bytes.truncate(qMax<qsizetype>(bytes.lastIndexOf('/'), 1));
    }
}

Status folderWritable(const QString& path)
{
    // The system's own answer for this user: it knows read-only mounts, modes and ACLs.
    if (::access(encodeName(path).constData(), W_OK | X_OK) == 0)
        return {};
    // errno is read straight after access, before any other call can change it.
    return failed(QString::fromLocal8Bit(std::strerror(errno)));
}

Status makeFolders(const QString& path)
{
    const QByteArray bytes = encodeName(path);
    if (bytes.isEmpty() || bytes.contains('\0'))
        return failed(QString::fromLocal8Bit(std::strerror(ENOENT)));
    // Each prefix ending just before a separator, and the whole path, is made in turn from the top
    // down.
    for (qsizetype end = 1; end <= bytes.size(); ++end) {
        if (end < bytes.size() && bytes[end] != '/')
            continue;
        const QByteArray part = bytes.left(end);
        // An empty part from doubled separators, or the bare "/", is skipped.
        if (part.endsWith('/'))
            continue;
        if (::mkdir(part.constData(), 0777) == 0)
            continue;
        // errno is saved because folderExists makes system calls of its own; EEXIST counts as
        // success only when a folder, possibly through a link, is there.
        const int error = errno;
        if (error == EEXIST && folderExists(decodeName(part)))
            continue;
        return failed(QString::fromLocal8Bit(std::strerror(error)));
    }
    return {};
}

std::optional<int> attributes(const QString& path)
{
    const auto info = statPath(path, false);
    if (!info)
        return std::nullopt;
    int value = 0;
    // The link itself is described; Directory is added only when its target is a folder.
    if (S_ISLNK(info->st_mode)) {
        value |= ReparsePoint;
        if (folderExists(path))
            value |= Directory;
    } else if (S_ISDIR(info->st_mode)) {
        value |= Directory;
    } else if (S_ISREG(info->st_mode)) {
        value |= Archive;
    }
    if (!(info->st_mode & S_IWUSR))
        value |= ReadOnly;
    if (lastPart(path).startsWith(u'.'))
        value |= Hidden;
    return value;
}

} // namespace rw::fs
