/*
 * Path helpers that work on text alone: they cut at the last separator of the given style or
 * collapse doubled separators.
 */
#include "PathText.h"

namespace rw {

namespace {

QString collapsePairs(QStringView text, QChar sep)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        result.append(text[i]);
        // Because the second half is skipped, "a///b" becomes "a//b": the third slash is compared
        // only with what follows it.
        if (text[i] == sep && i + 1 < text.size() && text[i + 1] == sep)
            ++i; // the pair's second half goes; what follows is not looked at again
    }
    return result;
}

} // namespace

QString CollapseBackslashes(const QString& path, PathStyle style)
{
    const QChar sep = separator(style);
    if (style == PathStyle::Posix || !path.startsWith(sep))
        return collapsePairs(path, sep);
    qsizetype rest = 1;
    // In the Windows style, a run of any length of leading backslashes is skipped here and
    // replaced by exactly two.
    while (rest < path.size() && path[rest] == sep)
        ++rest;
    return QString(2, sep) + collapsePairs(QStringView(path).mid(rest), sep);
}

QString FileNameOf(const QString& path, PathStyle style)
{
    return path.mid(path.lastIndexOf(separator(style)) + 1);
}

QString FolderOf(const QString& path, PathStyle style)
{
    return path.left(path.lastIndexOf(separator(style)) + 1);
}

QString parentFolder(const QString& absolutePath)
{
    // A path with its only slash first, such as "/etc", gives "/" too.
    const qsizetype slash = absolutePath.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : absolutePath.left(slash);
}

} // namespace rw
