#pragma once

#include <QString>

namespace rw {

// Paths are texts. The rules over them are written for one separator style at a time:
// the native style here, and the Windows style for texts written on Windows.
enum class PathStyle
{
    Posix,
    Windows
};
inline constexpr PathStyle NativeStyle = PathStyle::Posix;

inline QChar separator(PathStyle style)
{
    return style == PathStyle::Windows ? u'\\' : u'/';
}

// Turns each pair of separators into one in a single left-to-right pass (a run of three
// becomes two). Windows keeps a leading pair, so that a server path stays one; there
// every run of leading separators becomes exactly two.
QString CollapseBackslashes(const QString& path, PathStyle style = NativeStyle);

// The text after the last separator; the whole text when there is none.
QString FileNameOf(const QString& path, PathStyle style = NativeStyle);
// The text up to and including the last separator; empty when there is none.
QString FolderOf(const QString& path, PathStyle style = NativeStyle);

// The folder holding an absolute path, without a trailing separator ("/" at the top).
QString parentFolder(const QString& absolutePath);

} // namespace rw
