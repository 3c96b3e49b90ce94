#include "UnreadPath.h"

#include <climits>

namespace rw {

void noteUnread(QList<UnreadPath>& list, const UnreadPath& place)
{
    for (const UnreadPath& known : std::as_const(list))
        if (known.path == place.path)
            return;
    list.append(place);
}

void noteUnread(QList<UnreadPath>& list, const QList<UnreadPath>& places)
{
    for (const UnreadPath& place : places)
        noteUnread(list, place);
}

QStringList unreadCounts(const QList<UnreadPath>& places)
{
    qsizetype folders = 0;
    qsizetype tooLong = 0;
    for (const UnreadPath& place : places)
        ++(place.kind == UnreadPath::TooLong ? tooLong : folders);
    QStringList counts;
    if (folders > 0)
        counts << (folders == 1 ? QStringLiteral("1 folder could not be read")
                                : QStringLiteral("%1 folders could not be read").arg(folders));
    if (tooLong > 0)
        counts << (tooLong == 1 ? QStringLiteral("1 path was too long")
                                : QStringLiteral("%1 paths were too long").arg(tooLong));
    return counts;
}

QString unreadListing(const QList<UnreadPath>& places)
{
    QStringList lines;
    for (const UnreadPath& place : places)
        lines << place.path + QStringLiteral(": ") + place.reason;
    return lines.join(u'\n');
}

QString unreadReason(const UnreadPath& place)
{
    if (place.kind == UnreadPath::TooLong)
        return QStringLiteral("The path is too long: the system takes paths of less than %1 "
                              "bytes.")
            .arg(PATH_MAX);
    return QStringLiteral("The folder could not be read: %1.").arg(place.reason);
}

} // namespace rw
