#pragma once

#include "base/UnreadPath.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace rw {

class ErrorReporter;
class EventPump;

// True when a path is, after following links, an existing regular file. It never opens
// the path, so a FIFO or a device cannot block it.
bool IsExistingFile(const QString& path);

// True when a folder name holds a control character, a code from 127 to 159, "?", or
// bytes that are not UTF-8; the walk does not enter such folders.
bool HasUnsafeChars(QByteArrayView name);

// Wildcard match without regard to case: "*" any run of characters, "?" one character;
// "*.*" matches every name, with or without a dot.
bool matchesWildcard(QStringView name, QStringView pattern);

// Sorts names as a file manager shows them: numbers by their value ("icon-2" before
// "icon-10"), letters without regard to case first, then by the exact text so that the
// order never depends on the order the names came in.
void sortByName(QStringList& names);

// The names (not paths) of the regular files in one folder that match the pattern, hidden
// ones included, sorted by sortByName. No names when the folder has none or
// cannot be read. The folder may end with a separator or not.
QStringList ListFolderFiles(const QString& folder, const QString& pattern);

// One folder's listing as ListFolderFiles gives it. Names that are not UTF-8 are carried as
// fs::decodeName gives them, so they reach the file system as the bytes they were read as.
// `unread` names the folder when it could not be listed or entered (one that has vanished is
// no error), and the matching files whose paths are too long to reach, by the same rules.
struct FolderListing
{
    QStringList names;
    QList<UnreadPath> unread;
};
FolderListing listFolder(const QString& folder, const QString& pattern);

// Whether a listed file becomes a job: its name does not start with "~", it is an
// existing file, and it is not a plain writable hidden file (attributes exactly 34).
bool admitFolderFile(const QString& name, const QString& path);

// The folder walk. Entries are folder paths that end with a separator.
class FolderWalk
{
public:
    FolderWalk(ErrorReporter& reporter, EventPump& pump);

    // Appends to `folders` every folder below its entries, level by level: first the
    // folders one level down, grouped by parent in the parents' order and by sortByName
    // within a parent, then the next level.
    // An entry whose listing is denied (or that can be listed but not entered) or has
    // vanished is taken out. A linked folder that leads back into its own ancestry is not
    // followed. Yields to the event loop as it goes and stops early when the program is
    // closing.
    void GetSubDirectories2016(QStringList& folders, bool recurse);
    // What the walks so far could not read: each folder it could not enter or list, and
    // each folder whose path is too long to enter, in the order met.
    const QList<UnreadPath>& unread() const { return m_unread; }

private:
    struct FolderId
    {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FolderId&) const = default;
    };

    ErrorReporter& m_reporter;
    EventPump& m_pump;
    // The folders each walked entry was reached through, for spotting link loops.
    QHash<QString, QList<FolderId>> m_ancestry;
    QList<UnreadPath> m_unread;
};

} // namespace rw
