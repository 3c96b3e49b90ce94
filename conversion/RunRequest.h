#pragma once

#include "ConversionOptions.h"
#include "OutputPath.h"
#include "platform/FilePath.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace rw {

// Which program draws the drawings; images that are not drawings always go to ImageMagick.
enum class Renderer
{
    Librsvg,     // the render workers
    ImageMagick, // convert, with librsvg as its SVG delegate
};

// How much a run may take of the machine.
struct RunLimits
{
    int converters = 1;       // files converted at once, 1 to MostConverters
    int timeLimitSeconds = 0; // one file's wall-clock time, up to LongestTimeLimit; 0: none
    qint64 memoryBytes = 0;   // one converter's address space
};

// Whether a fonts folder can be drawn with: empty (none), or a folder that is there.
Status checkFontFolder(const FilePath& folder);

// The limits a run has when nobody chose others: the settings' defaults, one converter per
// processor core.
RunLimits defaultLimits();

// Everything a run needs, checked and typed: what the window's controls and settings say, or
// what the command line's flags say.
struct RunRequest
{
    QList<FilePath> files; // in the order they are converted
    OutputRule output;     // where the images go
    ConversionOptions options;
    Renderer renderer = Renderer::Librsvg;
    QString converterProgram; // ImageMagick's convert; empty for the one on PATH
    RunLimits limits = defaultLimits();
    // Each image flushed to disk before it takes its name; without, the renames alone keep a
    // stopped run from leaving half an image.
    bool syncImages = false;
    // The text of options.stylesheet as read where the request was made, so that every file
    // of the run gets the same; unset, the run reads the file itself when it starts.
    std::optional<QByteArray> stylesheetText;
    // A folder of fonts the render workers draw with besides the machine's; empty for none.
    FilePath fontFolder;
};

} // namespace rw
