#include "FolderWalk.h"

#include "base/ErrorReport.h"
#include "base/PathText.h"
#include "platform/FilePath.h"
#include "platform/FileSystem.h"

#include <QCollator>
#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Looked up beside the folder's own stream, so a name is found whatever the length of the
// path that leads to it.
bool isDirectoryEntry(DIR* folder, const dirent* entry, struct stat* info)
{
    if (entry->d_type != DT_DIR && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
        return false;
    return ::fstatat(dirfd(folder), entry->d_name, info, 0) == 0 && S_ISDIR(info->st_mode);
}

bool isRegularEntry(DIR* folder, const char* name)
{
    struct stat info
    {
    };
    return ::fstatat(dirfd(folder), name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

// A folder that may be listed but not searched shows its names and gives nothing behind them.
bool isSearchable(DIR* folder)
{
    return ::faccessat(dirfd(folder), ".", X_OK, AT_EACCESS) == 0;
}

// A folder's path as the user is shown it: no trailing separator, no doubled ones.
QString shownFolder(const QString& folder)
{
    QString shown = CollapseBackslashes(folder);
    if (shown.size() > 1 && shown.endsWith(u'/'))
        shown.chop(1);
    return shown;
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Notes why a folder could not be listed; a folder that has vanished meanwhile is no error.
void noteListingError(QList<UnreadPath>& unread, const QString& folder, int error)
{
    if (error == 0 || error == ENOENT || error == ENOTDIR)
        return;
    noteUnread(unread, {shownFolder(folder),
                        error == ENAMETOOLONG ? UnreadPath::TooLong : UnreadPath::Unreadable,
                        systemText(error)});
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

void sortByName(QStringList& names)
{
    // Most folders of a tree hold no sub-folder, or one: no collator for them.
    if (names.size() < 2)
        return;
    // Made once: a tree may hold thousands of folders. The C locale's collator compares code
    // points, digits and case included; a file manager puts "icon-2" before "icon-10" whatever
    // the locale.
    static thread_local const QCollator collator = [] {
        QCollator made(QLocale().language() == QLocale::C
                           ? QLocale(QLocale::English, QLocale::UnitedStates)
                           : QLocale());
        made.setNumericMode(true);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        return made;
    }();
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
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
    if (baseName.size() >= PATH_MAX) {
        noteListingError(listing.unread, base, ENAMETOOLONG);
        return listing;
    }
    errno = 0;
    DirStream stream(baseName);
    if (!stream.dir) {
        noteListingError(listing.unread, base, errno);
        return listing;
    }
    if (!isSearchable(stream.dir)) {
        noteListingError(listing.unread, base, EACCES);
        return listing;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream.dir);
        if (!entry) {
            noteListingError(listing.unread, base, errno);
            break;
        }
        if (entry->d_type == DT_DIR)
            continue;
        const QByteArray bytes(entry->d_name);
        // Carried without loss, so a name that is not UTF-8 converts like any other.
        const QString name = fs::decodeName(bytes);
        if (!matchesWildcard(name, pattern))
            continue;
        // The whole path is what the converters are given, so a file below the limit of its
        // folder may still be out of reach.
        if (baseName.size() + bytes.size() >= PATH_MAX) {
            if (!bytes.startsWith('~') && !bytes.startsWith('.') &&
                isRegularEntry(stream.dir, entry->d_name))
                listing.unread.append(
                    {FilePath::displayText(fs::encodeName(CollapseBackslashes(base + name))),
                     UnreadPath::TooLong, systemText(ENAMETOOLONG)});
            continue;
        }
        if (IsExistingFile(base + name))
            listing.names.append(name);
    }
    sortByName(listing.names);
    return listing;
}

bool admitFolderFile(const QString& name, const QString& path)
{
    if (name.startsWith(u'~'))
        return false;
    if (!IsExistingFile(path))
        return false;
    // Only a dot-file is hidden, so only one can be exactly hidden and archive: the others
    // cost no further look at the disk, which a large tree notices.
    return !name.startsWith(u'.') || fs::attributes(path).value_or(0) != HiddenArchive;
}

FolderWalk::FolderWalk(ErrorReporter& reporter) : m_reporter(reporter) {}

void FolderWalk::begin(const QStringList& folders, bool recurse)
{
    m_recurse = recurse;
    m_folders = folders;
    m_below.clear();
    m_pass = folders;
    m_at = 0;
    m_next.clear();
    m_level = 0;
    m_phase = Phase::Listing;
}

bool FolderWalk::next()
{
    Steps steps(m_reporter, location::FolderWalk);
    switch (m_phase) {
    case Phase::Listing:
        if (m_at < m_pass.size()) {
            const QString entry = m_pass.at(m_at++);
            // The levels below the entries are the walk's own descent, numbered as such.
            if (m_below.isEmpty())
                listEntry(entry, m_folders);
            else
                steps.run(150, [&] { listEntry(entry, m_below.last()); });
            return true;
        }
        if (!m_next.isEmpty()) {
            m_below.append(m_next);
            m_pass = std::exchange(m_next, {});
            m_at = 0;
            // Without recursion only the entries are looked at; what they hold is added.
            if (m_recurse)
                return true;
        }
        m_phase = Phase::Adding;
        m_level = 0;
        m_at = 0;
        return true;
    case Phase::Adding:
        while (m_level < m_below.size() && m_at >= m_below.at(m_level).size()) {
            ++m_level;
            m_at = 0;
        }
        if (m_level == m_below.size()) {
            m_below.clear();
            m_pass.clear();
            m_phase = Phase::Ended;
            return false;
        }
        {
            const QString& sub = m_below.at(m_level).at(m_at++);
            if (fs::folderExists(sub))
                steps.run(160, [&] { m_folders.append(sub); });
        }
        return true;
    case Phase::Ended:
        break;
    }
    return false;
}

void FolderWalk::GetSubDirectories2016(QStringList& folders, bool recurse)
{
    begin(folders, recurse);
    while (next()) {
    }
    folders = m_folders;
}

void FolderWalk::listEntry(const QString& entry, QStringList& level)
{
    const QByteArray entryBytes = fs::encodeName(entry);
    // Measured before the folder is looked at: the system refuses to look at it at all.
    if (entryBytes.size() >= PATH_MAX) {
        noteListingError(m_unread, entry, ENAMETOOLONG);
        return;
    }
    if (!fs::folderExists(entry))
        return;

    errno = 0;
    DirStream stream(entryBytes);
    int listingError = stream.dir ? 0 : errno;
    if (stream.dir && !isSearchable(stream.dir))
        listingError = EACCES;
    if (listingError == 0) {
        struct stat own
        {
        };
        QStringList names;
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
            if (!isDirectoryEntry(stream.dir, item, &info))
                continue;
            const QString name = fs::decodeName(rawName.toByteArray());
            if (name.size() >= NameLimit || HasUnsafeChars(rawName))
                continue;
            const FolderId id{quint64(info.st_dev), quint64(info.st_ino)};
            if (chain.contains(id))
                continue; // a link back into its own ancestry would never end
            names.append(name);
        }
        sortByName(names);
        for (const QString& name : std::as_const(names)) {
            const QString sub = entry + name + u'/';
            if (fs::encodeName(sub).size() >= PATH_MAX) {
                noteListingError(m_unread, sub, ENAMETOOLONG);
                continue;
            }
            m_next.append(sub);
            m_ancestry.insert(sub, chain);
        }
    }
    noteListingError(m_unread, entry, listingError);
    if (isDeniedOrGone(listingError)) {
        const qsizetype at = level.indexOf(entry);
        if (at >= 0)
            level.removeAt(at);
    }
}

} // namespace rw
