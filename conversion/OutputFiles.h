#pragma once

#include "ConversionOptions.h"
#include "FileConverter.h"
#include "platform/Result.h"

#include <QHash>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace rw {

// Puts the PNG at made into place at destination: first under a fresh hidden name beside
// it, then renamed to its name, so the destination is either the old file or the whole new
// one (a link there is replaced, never written through). Skip leaves a file already there
// and removes made; keep both takes the first free "name (n).png".
Result<PlacedPng> placePng(const FilePath& made, const FilePath& destination, ExistingPng existing);

// The width and height a PNG file's header gives, or nothing when it is no PNG.
std::optional<QSize> pngSize(const FilePath& path);

// The deepest folder that holds every one of the absolute paths, without a trailing
// separator ("/" at the top); empty for no paths.
QString commonFolder(const QStringList& paths);

// The sub-folder of path's folder below top ("a/b"), or the empty text when path is not
// below it.
QString relativeFolder(const QString& top, const QString& path);

// Makes the folders of relative ("a/b") below top as needed. A part that is there must be a
// folder of its own: a link is refused, so nothing is written outside top.
Status makeFolders(const QString& top, const QString& relative);

// The files of one run, which no PNG of it may land on.
class RunSources
{
public:
    // Notes an absolute source path: the file it names, and the file a link there leads to.
    void add(const QString& source);
    // The source a PNG at `png` would land on (the file there, or the one a link there leads
    // to, so hard and symbolic links count), or the empty text.
    QString landsOn(const QString& png) const;
    // The text that stands for a source's file: the same for two paths to one file.
    QString identity(const QString& source) const;

private:
    QHash<QString, QString> m_byIdentity; // "device:inode" -> the source as listed
    QHash<QString, QString> m_identityOf; // the source as listed -> "device:inode"
};

// Whether the PNG at `png` may be written for `source`, and why not.
Status checkOverwrite(const RunSources& sources, const QString& source, const QString& png);

// The PNG names of one run: a name belongs to the first file that asks for it; another file
// that comes to it later gets the first "name (n).png" no other file of the run has. The same
// file asking again gets the same name.
class PngNames
{
public:
    // The name `owner` (a source's identity) gets for `png`.
    QString claim(const QString& png, const QString& owner);
    // The owner of a name, or the empty text.
    QString ownerOf(const QString& png) const { return m_owners.value(png); }

private:
    QHash<QString, QString> m_owners;
};

} // namespace rw
