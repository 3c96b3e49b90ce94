#pragma once

#include "base/UnreadPath.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace rw {

class ErrorReporter;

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

// The folder walk, one folder at a time, so that whoever drives it can let other work in
// between. Entries are folder paths that end with a separator.
class FolderWalk
{
public:
    explicit FolderWalk(ErrorReporter& reporter);

    // Starts a walk below `folders`: with `recurse`, through the whole tree; without, the
    // entries are listed and their sub-folders added, no deeper.
    void begin(const QStringList& folders, bool recurse);
    // Does the next piece of the walk (one folder looked at); false once the walk has ended.
    bool next();
    bool atEnd() const { return m_phase == Phase::Ended; }
    // Once the walk has ended: its entries, then every folder below them, level by level:
    // first the folders one level down, grouped by parent in the parents' order and by
    // sortByName within a parent, then the next level.
    // An entry whose listing is denied (or that can be listed but not entered) or has
    // vanished is taken out. A linked folder that leads back into its own ancestry is not
    // followed.
    const QStringList& folders() const { return m_folders; }

    // The whole walk at once: appends to `folders` every folder below its entries, as
    // folders() gives them.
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
    enum class Phase
    {
        Listing, // the folders of one level are looked at, one by one
        Adding,  // the folders found below the entries are added, one by one
        Ended,
    };

    // Looks at one folder of the level: its sub-folders go to the next level; when it cannot
    // be listed it is taken out of `level`.
    void listEntry(const QString& entry, QStringList& level);

    ErrorReporter& m_reporter;
    Phase m_phase = Phase::Ended;
    bool m_recurse = true;
    // The entries (less those taken out), and once the walk has ended every folder below.
    QStringList m_folders;
    // The levels below the entries found so far, each less the folders taken out.
    QList<QStringList> m_below;
    // The level being looked at, as it was when its turn came; removals do not disturb it.
    QStringList m_pass;
    qsizetype m_at = 0;
    // The sub-folders the level being looked at has given so far.
    QStringList m_next;
    qsizetype m_level = 0; // in m_below, while adding
    // The folders each walked entry was reached through, for spotting link loops.
    QHash<QString, QList<FolderId>> m_ancestry;
    QList<UnreadPath> m_unread;
};

} // namespace rw
