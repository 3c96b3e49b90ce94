#pragma once

#include "ConversionOptions.h"
#include "FileConverter.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QHash>
#include <QSize>

#include <optional>

namespace rw {

// Puts the image at made into place at destination: first under a fresh hidden name beside
// it, then renamed to its name, so the destination is either the old file or the whole new
// one (a link there is replaced, never written through). Skip leaves a file already there
// and removes made; keep both takes the first free "name (n).png". newer leaves an image up to date
// with a drawing modified at drawingModified (see isUpToDate) and removes made. `format` names
// the image in a failure's sentence.
Result<PlacedPng> placePng(const FilePath& made, const FilePath& destination, ExistingPng existing,
                           ImageFormat format,
                           std::optional<FileTime> drawingModified = std::nullopt);

// When the file at path (a link followed) was last modified; nothing when it is not there.
std::optional<FileTime> modifiedTime(const FilePath& path);
// Whether the image at `image` is up to date with a drawing modified at `drawing`, as make
// judges a target: a regular file (a link followed) modified no earlier than the drawing.
bool isUpToDate(const FilePath& image, const FileTime& drawing);

// Puts a copy of the file at source at destination as placePng() puts an image: whole or not
// at all, as `existing` says (newer: left when up to date with a drawing modified at
// drawingModified).
Result<PlacedPng> placeCopy(const FilePath& source, const FilePath& destination,
                            ExistingPng existing,
                            std::optional<FileTime> drawingModified = std::nullopt);

// The width and height a PNG file's header gives, or nothing when it is no PNG.
std::optional<QSize> pngSize(const FilePath& path);

// Makes the folders of relative ("a/b") below top as needed. A part that is there must be a
// folder of its own: a link is refused, so nothing is written outside top.
Status makeFolders(const FilePath& top, QByteArrayView relative, ImageFormat format);

// What stands for a file: the same for two paths to one file (its device and inode), else
// the path's bytes.
using FileIdentity = QByteArray;

// The files of one run, which no PNG of it may land on.
class RunSources
{
public:
    // Notes a source: the file it names, and the file a link there leads to.
    void add(const FilePath& source);
    // The source a PNG at `png` would land on (the file there, or the one a link there leads
    // to, so hard and symbolic links count), or an empty path.
    FilePath landsOn(const FilePath& png) const;
    FileIdentity identity(const FilePath& source) const;

private:
    QHash<FileIdentity, FilePath> m_byIdentity;
    QHash<FilePath, FileIdentity> m_identityOf;
};

// Whether the PNG at `png` may be written for `source`, and why not.
Status checkOverwrite(const RunSources& sources, const FilePath& source, const FilePath& png,
                      ImageFormat format);

// The PNG names of one run: a name belongs to the first file that asks for it; another file
// that comes to it later gets the first "name (n).png" no other file of the run has. The same
// file asking again gets the same name.
class PngNames
{
public:
    // The name `owner` gets for `png`.
    FilePath claim(const FilePath& png, const FileIdentity& owner);
    // The owner of a name, or nothing.
    FileIdentity ownerOf(const FilePath& png) const { return m_owners.value(png); }

private:
    QHash<FilePath, FileIdentity> m_owners;
};

} // namespace rw
