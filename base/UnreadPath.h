#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace rw {

// A place the folder walk could not reach, so whatever files it holds are missing from the
// list: a folder it could not enter or list, or a folder or file whose path is too long for
// the system (PATH_MAX bytes or more).
struct UnreadPath
{
    enum Kind
    {
        Unreadable,
        TooLong,
    };
    QString path; // without a trailing separator
    Kind kind = Unreadable;
    QString reason; // the system's words, as `find` gives them: "Permission denied"
    bool operator==(const UnreadPath&) const = default;
};

// Adds a place unless its path is named already: the walk and the listing of files may both
// stumble on one folder.
void noteUnread(QList<UnreadPath>& list, const UnreadPath& place);
void noteUnread(QList<UnreadPath>& list, const QList<UnreadPath>& places);

// "2 folders could not be read", "1 path was too long": one text for each kind there is.
QStringList unreadCounts(const QList<UnreadPath>& places);

// Each place with the system's words, one a line, as the command line names them:
// "/art/private: Permission denied".
QString unreadListing(const QList<UnreadPath>& places);

// Why a place's files are missing, as a sentence for a list of files:
// "The folder could not be read: Permission denied."
QString unreadReason(const UnreadPath& place);

} // namespace rw
