#pragma once

#include "FilePath.h"
#include "Result.h"

#include <QString>

#include <optional>

// File-system queries the logic needs, answered by POSIX calls. None of them throws and
// none of them opens a file, so a FIFO or a device can never block the caller.
namespace rw::fs {

// The attribute bits that the job rules are written in.
enum Attribute : int
{
    ReadOnly = 1, // the owner may not write
    Hidden = 2,   // the name starts with "."
    System = 4,   // never set here
    Directory = 16,
    Archive = 32,        // a regular file
    ReparsePoint = 1024, // a symbolic link
};

// True when the path's modification time can be read: an existing file or folder.
bool fileExists(const QString& path);
// True when the path (after following links) is a folder.
bool folderExists(const QString& path);
bool folderExists(const FilePath& path);
// True when the path (after following links) is an existing regular file.
bool isRegularFile(const QString& path);
// True when nothing is at the path yet and the nearest part of it that exists is a folder
// (or cannot be looked into), so making the folder is worth a try. False for a relative path.
bool folderCouldBeMade(const QString& path);
// Makes the folder and every missing folder above it; the system's reason when it cannot.
Status makeFolders(const QString& path);
// Whether files can be made in the folder; the system's reason when not ("Read-only file
// system", "Permission denied").
Status folderWritable(const QString& path);
// The attribute value of the path itself (a link is not followed), or nothing when it
// cannot be read.
std::optional<int> attributes(const QString& path);

// The bytes that name a path on disk, and back, without loss: a name that is not UTF-8 comes
// back as the very bytes it was read as (see FilePath::textFromBytes).
QByteArray encodeName(const QString& path);
QString decodeName(const QByteArray& bytes);

} // namespace rw::fs
