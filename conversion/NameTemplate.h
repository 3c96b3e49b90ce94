#pragma once

#include "ConversionOptions.h"
#include "SizeList.h"
#include "platform/Result.h"

#include <QString>

#include <optional>

namespace rw {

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
// image of a run a name of its own inside the output folder: it may name sub-folders ("a/b/{name}")
// but never leave the folder, so it cannot start with /, hold an empty part, . or .. .
// `format` names the images in the reason.
Status checkTemplate(const QString& nameTemplate, const QList<SizeEntry>& entries,
                     ImageFormat format = ImageFormat::Png);

struct NameFields
{
    QString name; // the source's name without its last extension
    QString scale;
    std::optional<int> width;
    std::optional<int> height;
    QString density = {}; // empty when the scale factor has no density
    QString suffix = {};
};
// The fields known before drawing: a width or height asked for exactly is the PNG's.
NameFields nameFieldsFor(const QString& source, const SizeEntry& entry);
// The same for the canvas the options shape: a square of a width N is N × N, and a margin adds
// to each side.
NameFields nameFieldsFor(const QString& source, const SizeEntry& entry,
                         const ConversionOptions& options);
// True when the template names a size field the fields do not hold yet.
bool needsDrawnSize(const QString& nameTemplate, const NameFields& fields);
// The file name (without its extension) in one pass, so a {field} inside the source's own name
// stays as it is. A size field not known yet stays as written.
QString fillTemplate(const QString& nameTemplate, const NameFields& fields);
// Whether a filled name stays inside its folder: a field (a source named "..svg" gives {name}
// "." ) must not make a folder part ".", ".." or empty.
Status checkFilledName(const QString& filled);

} // namespace rw
