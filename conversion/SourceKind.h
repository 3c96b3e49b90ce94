#pragma once

#include "platform/FilePath.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

namespace rw {

// What a source file holds, told by its first bytes rather than its name: a drawing is drawn
// by librsvg whatever it is called, and anything else never reaches librsvg by its name alone.
struct SourceKind
{
    bool drawing = false;    // SVG, plain or gzip-compressed: librsvg draws it
    bool compressed = false; // gzip-compressed (a drawing staged as .svgz)
    // For any other image, the pixel size its header declares, when it is a format whose header
    // is read here (PNG, JPEG, GIF, BMP, WebP, PSD; an ICO's largest entry); nothing otherwise.
    std::optional<QSize> declaredSize;
};

// Reads the start of the file. A file that is not a regular file, or cannot be read, is judged
// by its name (.svg, .svgz) and its converter tells what is wrong with it; a FIFO or a device is
// never opened.
SourceKind sourceKind(const FilePath& path);
SourceKind sourceKind(const QString& path);

// The same, judged from the first bytes of a file (as many as there are, up to a few KiB) and
// its name.
SourceKind sourceKindOf(const QByteArray& head, const QString& name);

// Whether an image of this size is converted, and why not (the render workers' own bounds:
// 32767 pixels a side, 4 bytes a pixel within 1 GiB).
Status checkImageSize(QSize size);

} // namespace rw
