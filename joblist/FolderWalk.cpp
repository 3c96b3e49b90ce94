#include "FolderWalk.h"

#include "base/ErrorReport.h"
#include "base/EventPump.h"
#include "platform/FileSystem.h"

#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <sys/stat.h>

namespace rw {

namespace {

constexpr int HiddenArchive = fs::Hidden | fs::Archive;
constexpr qsizetype NameLimit = 260;

// Closes a directory stream on every way out.
struct DirStream
{
    explicit DirStream(const QByteArray& path) : dir(::opendir(path.constData())) {}
    ~DirStream()
    {
        if (dir)
            ::closedir(dir);
    }
    DirStream(const DirStream&) = delete;
    DirStream& operator=(const DirStream&) = delete;
    DIR* dir;
};

// Errors that mean the folder cannot be listed at all: it is taken out of the walk.
bool isDeniedOrGone(int error)
{
    return error == EACCES || error == EPERM || error == ENOENT || error == ENOTDIR;
}

bool isDirectoryEntry(const dirent* entry, const QByteArray& fullPath, struct stat* info)
{
    if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return false;
    return ::stat(fullPath.constData(), info) == 0 && S_ISDIR(info->st_mode);
}

} // namespace

bool IsExistingFile(const QString& path)
{
    return fs::isRegularFile(path);
}

bool HasUnsafeChars(QByteArrayView name)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(name);
    if (decoder.hasError())
        return true;
    for (const QChar ch : text) {
        const char16_t code = ch.unicode();
        if (code < 32 || (code >= 127 && code <= 159) || code == u'?')
            return true;
    }
    return false;
}

bool matchesWildcard(QStringView name, QStringView pattern)
{
    if (pattern == u"*.*")
        return true;
    // Greedy match with one point to fall back to: the last "*" seen.
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype starAt = -1;
    qsizetype resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starAt = p++;
            resumeAt = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++p;
            ++n;
        } else if (starAt >= 0) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

QStringList ListFolderFiles(const QString& folder, const QString& pattern)
{
    return listFolder(folder, pattern).names;
}

FolderListing listFolder(const QString& folder, const QString& pattern)
{
    QString base = folder;
    if (!base.endsWith(u'/'))
        base.append(u'/');
    FolderListing listing;
    const QByteArray baseName = fs::encodeName(base);
    DirStream stream(baseName);
    if (!stream.dir)
        return listing;
    while (const dirent* entry = ::readdir(stream.dir)) {
        if (entry->d_type == DT_DIR)
            continue;
        const QByteArray bytes(entry->d_name);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString name = decoder(bytes);
        if (!matchesWildcard(name, pattern))
            continue;
        if (!decoder.hasError()) {
            if (IsExistingFile(base + name))
                listing.names.append(name);
            continue;
        }
        struct stat info = {};
        if (bytes.startsWith('~') || bytes.startsWith('.') ||
            ::stat((baseName + bytes).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        QString shown;
        for (const char byte : bytes)
            shown += static_cast<unsigned char>(byte) < 0x80
                         ? QString(QLatin1Char(byte))
                         : QStringLiteral("\\x%1").arg(static_cast<unsigned char>(byte), 2, 16,
                                                       QLatin1Char('0'));
        listing.undecodable.append(shown);
    }
    return listing;
}

bool admitFolderFile(const QString& name, const QString& path)
{
    if (name.startsWith(u'~'))
        return false;
    if (!IsExistingFile(path))
        return false;
    return fs::attributes(path).value_or(0) != HiddenArchive;
}

FolderWalk::FolderWalk(ErrorReporter& reporter, EventPump& pump)
    : m_reporter(reporter), m_pump(pump)
{
}

void FolderWalk::GetSubDirectories2016(QStringList& folders, bool recurse)
{
    Steps steps(m_reporter, location::FolderWalk);
    QStringList subFolders;

    // One pass over the entries as they are now; removals below do not disturb it.
    const QStringList pass = folders;
    for (const QString& entry : pass) {
        if (m_pump.stopRequested())
            return;
        if (!fs::folderExists(entry))
            continue;
        const QByteArray entryBytes = fs::encodeName(entry);
        if (entryBytes.size() >= PATH_MAX)
            continue;

        errno = 0;
        DirStream stream(entryBytes);
        int listingError = stream.dir ? 0 : errno;
        m_pump.yield();
        if (stream.dir) {
            struct stat own
            {
            };
            QList<FolderId> chain = m_ancestry.value(entry);
            if (::fstat(dirfd(stream.dir), &own) == 0)
                chain.append({quint64(own.st_dev), quint64(own.st_ino)});
            for (;;) {
                errno = 0;
                const dirent* item = ::readdir(stream.dir);
                if (!item) {
                    listingError = errno;
                    break;
                }
                const QByteArrayView rawName(item->d_name);
                if (rawName == "." || rawName == "..")
                    continue;
                struct stat info
                {
                };
                if (!isDirectoryEntry(item, entryBytes + rawName.toByteArray(), &info))
                    continue;
                m_pump.yield();
                if (m_pump.stopRequested())
                    return;
                const QString name = fs::decodeName(rawName.toByteArray());
                if (name.size() >= NameLimit || HasUnsafeChars(rawName))
                    continue;
                const FolderId id{quint64(info.st_dev), quint64(info.st_ino)};
                if (chain.contains(id))
                    continue; // a link back into its own ancestry would never end
                const QString sub = entry + name + u'/';
                subFolders.append(sub);
                m_ancestry.insert(sub, chain);
            }
        }
        if (isDeniedOrGone(listingError)) {
            const qsizetype at = folders.indexOf(entry);
            if (at >= 0)
                folders.removeAt(at);
        }
    }

    if (recurse && !subFolders.isEmpty())
        steps.run(150, [&] { GetSubDirectories2016(subFolders, true); });

    for (const QString& sub : subFolders) {
        if (!fs::folderExists(sub))
            continue;
        m_pump.yield();
        if (m_pump.stopRequested())
            return;
        steps.run(160, [&] { folders.append(sub); });
    }
}

} // namespace rw
