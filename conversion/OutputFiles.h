#pragma once

#include "ConversionOptions.h"
#include "FileConverter.h"
#include "platform/Result.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace rw {

// Puts the PNG at made into place at destination: first under a fresh hidden name beside
// it, then renamed to its name, so the destination is either the old file or the whole new
// one (a link there is replaced, never written through). Skip leaves a file already there
// and removes made; keep both takes the first free "name (n).png".
Result<PlacedPng> placePng(const QString& made, const QString& destination, ExistingPng existing);

// The width and height a PNG file's header gives, or nothing when it is no PNG.
std::optional<QSize> pngSize(const QString& path);

// The deepest folder that holds every one of the absolute paths, without a trailing
// separator ("/" at the top); empty for no paths.
QString commonFolder(const QStringList& paths);

// The sub-folder of path's folder below top ("a/b"), or the empty text when path is not
// below it.
QString relativeFolder(const QString& top, const QString& path);

// Makes the folders of relative ("a/b") below top as needed. A part that is there must be a
// folder of its own: a link is refused, so nothing is written outside top.
Status makeFolders(const QString& top, const QString& relative);

} // namespace rw
