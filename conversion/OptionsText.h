#pragma once

#include "ConversionOptions.h"
#include "platform/Result.h"

#include <QString>

#include <optional>

namespace rw {

class Settings;

// The readers every edge reads the options' values with (the settings, a preset, the Options
// dialog, the command line), so a run takes whatever one of them accepted. Each gives nothing
// when the text is refused.
// A side in pixels, from 1 to LargestSide.
std::optional<int> pixelsFromText(const QString& text);
// A finite number above 0 (a percentage, dots per inch).
std::optional<double> positiveFromText(const QString& text);
// A background as the settings, the Options dialog and the command line give it, in any case:
// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" or a CSS colour name ("red"); "transparent" or nothing
// for none.
std::optional<Background> backgroundColour(const QString& text);
// "transparent", "#rrggbb" or (not opaque) "#rrggbbaa" in lower case, as the settings hold it.
QString backgroundText(const Background& background);
// "replace", "skip", "keep both" or "keep-both", in any case.
std::optional<ExistingPng> existingPng(const QString& text);
// "png", "webp", "jpeg" (or "jpg") or "ico", in any case.
std::optional<ImageFormat> imageFormat(const QString& text);
// "fast", "balanced" or "smallest", in any case.
std::optional<PngCompression> pngCompression(const QString& text);
// A quality from 0 to 100.
std::optional<int> qualityFromText(const QString& text);
// An element's id as the SVG has it in id="...", given with or without the "#" that points at
// it, blanks around it dropped; the empty text for none. Refused: a "#" within it (librsvg
// would take the part before it for another file), control characters, more than
// LongestElementId characters.
std::optional<QString> elementIdFromText(const QString& text);
// The drawings' current colour: what backgroundColour reads, but a colour, not none.
std::optional<Colour> colourFromText(const QString& text);
// A margin: whole pixels ("8", "8px") or a percentage of the longer side ("10%", "2.5%"),
// within the bounds of checkMargin.
std::optional<Margin> marginFromText(const QString& text);
// "8" or "10%", as the settings hold it.
QString marginText(const Margin& margin);

// The options in the settings. An option whose text is not understood is a failure naming
// the key, so a run never guesses. A list of sizes is kept as written even when it does not
// read; the run refuses it when the size mode needs it.
Result<ConversionOptions> readOptions(const Settings& settings);
void saveOptions(Settings& settings, const ConversionOptions& options);

// One line of "Key=value; Key=value" (the settings' keys and texts), for presets.
QString optionsText(const ConversionOptions& options);
Result<ConversionOptions> optionsFromText(const QString& text);

// A preset's texts stay readable: only what would end a field or a line (or, in a preset's
// name, the name) is written as a %-code.
QString escapedPresetText(QString text, bool name = false);
QString unescapedPresetText(const QString& text);

} // namespace rw
