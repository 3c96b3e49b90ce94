#pragma once

#include <QCursor>
#include <QString>

#include <optional>

namespace rw {

// Reads a Windows cursor (.cur) or icon (.ico) file as a pointer. A cursor keeps the
// hotspot written in the file; an icon points with its top-left corner. Nothing comes
// back when the file is missing or is not such a picture.
std::optional<QCursor> loadCursorFile(const QString& path);

} // namespace rw
