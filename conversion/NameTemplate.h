#pragma once

#include "SizeList.h"
#include "platform/Result.h"

#include <QString>

#include <optional>

namespace rw {

struct ConversionOptions;

// The template the options name files with: the one set, else {name}, or {name}-{width}
// ({name}@{scale}x for scale factors) with several sizes.
QString automaticTemplate(const ConversionOptions& options);
QString effectiveTemplate(const ConversionOptions& options);
// Where a copy of each drawing goes beside the images: the template with its first folder
// named scalable, or below scalable/ when it has none ("{width}x{height}/apps/{name}" gives
// "scalable/apps/{name}").
QString copyTemplate(const QString& nameTemplate);
// Whether the copies can be named by the template: no size can name them.
Status checkCopyTemplate(const QString& nameTemplate);

// Whether the template can be used with these entries, and why not. A template must give every
// PNG of a run a name of its own inside the output folder: it may name sub-folders ("a/b/{name}")
// but never leave the folder, so it cannot start with /, hold an empty part, . or .. .
Status checkTemplate(const QString& nameTemplate, const QList<SizeEntry>& entries);

struct NameFields
{
    QString name; // the source's name without its last extension
    QString scale;
    std::optional<int> width;
    std::optional<int> height;
    QString density = {}; // empty when the scale factor has no density
    QString suffix = {};
};
// The fields known before drawing: a width or height asked for exactly is the PNG's; with
// `square` a width or a height N is an N x N image.
NameFields nameFieldsFor(const QString& source, const SizeEntry& entry, bool square = false);
// True when the template names a size field the fields do not hold yet.
bool needsDrawnSize(const QString& nameTemplate, const NameFields& fields);
// The file name (without its extension) in one pass, so a {field} inside the source's own name
// stays as it is. A size field not known yet stays as written.
QString fillTemplate(const QString& nameTemplate, const NameFields& fields);
// Whether a filled name stays inside its folder: a field (a source named "..svg" gives {name}
// "." ) must not make a folder part ".", ".." or empty.
Status checkFilledName(const QString& filled);

} // namespace rw
