#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <limits>
#include <optional>
#include <utility>

namespace rw {

class Settings;

// How big each PNG is drawn. Several: one PNG per entry of a list of widths or scale factors.
enum class SizeMode
{
    AsDrawn,
    Scale,
    Width,
    Height,
    Fit,
    Dpi,
    Several,
};

// What happens when the PNG is there already.
enum class ExistingPng
{
    Replace,
    Skip,
    KeepBoth,
};

// The kind of file each drawing becomes.
enum class ImageFormat
{
    Png,
    WebP,
    Jpeg,
    Ico, // one file holds every size of a file
};

// How hard a PNG (and the PNG entries of an ICO) is compressed: the time it takes against
// its size.
enum class PngCompression
{
    Fast,
    Balanced,
    Smallest,
};

// The bounds a run holds its numbers to. Whoever takes them from a person checks them with
// these (and the readers below), so a run never refuses what was accepted.
// Pixels of a side: the widest PNG cairo can make; larger sizes are refused before drawing.
inline constexpr int LargestSide = 32767;
// Files converted at once.
inline constexpr int MostConverters = 64;
// Seconds one file may take: the converters' timers count milliseconds in an int.
inline constexpr int LongestTimeLimit = std::numeric_limits<int>::max() / 1000;
// Pixels of a side of an ICO entry.
inline constexpr int LargestIconSide = 256;
// Pixels of a side of a WebP: its header holds 14 bits.
inline constexpr int LargestWebpSide = 16383;

// The readers a run reads the options' numbers with: a side in pixels, from 1 to LargestSide;
// a finite number above 0 (a percentage, dots per inch). Nothing when the text is refused.
std::optional<int> pixelsFromText(const QString& text);
std::optional<double> positiveFromText(const QString& text);

// A background as the settings and the command line give it: "#rrggbb" in any case, or
// "transparent" or nothing for none; the colour in lower case, empty for none.
std::optional<QString> backgroundColour(const QString& text);
// "replace", "skip", "keep both" or "keep-both", in any case.
std::optional<ExistingPng> existingPng(const QString& text);
// "png", "webp", "jpeg" (or "jpg") or "ico", in any case.
std::optional<ImageFormat> imageFormat(const QString& text);
// "fast", "balanced" or "smallest", in any case.
std::optional<PngCompression> pngCompression(const QString& text);
// A quality from 0 to 100.
std::optional<int> qualityFromText(const QString& text);
// The extension of the format's files, without its dot: png, webp, jpg, ico.
QString formatExtension(ImageFormat format);
// How the format is named to a person: PNG, WebP, JPEG, ICO.
QString formatName(ImageFormat format);

// The conversion options as the settings hold them (their text forms are in Settings).
struct ConversionOptions
{
    SizeMode sizeMode = SizeMode::AsDrawn;
    double scalePercent = 100;
    int width = 256;
    int height = 256;
    double dpi = 96;
    QString sizes = QStringLiteral("16, 24, 32, 48, 64, 128, 256");
    QString fileNames;  // empty: the automatic template
    QString background; // empty: transparent, else "#rrggbb"
    ExistingPng existing = ExistingPng::Replace;
    bool keepFolderTree = false;
    bool openOutputFolder = false;
    ImageFormat format = ImageFormat::Png;
    PngCompression compression = PngCompression::Balanced;
    bool palette = false; // PNG and ICO only
    int quality = 90;     // JPEG, and WebP when not lossless
    bool lossless = true; // WebP

    bool operator==(const ConversionOptions&) const = default;
};

// The options in the settings. An option whose text is not understood is a failure naming
// the key, so a run never guesses.
Result<ConversionOptions> readOptions(const Settings& settings);
void saveOptions(Settings& settings, const ConversionOptions& options);

// One line of "Key=value; Key=value" (the settings' keys and texts), for presets.
QString optionsText(const ConversionOptions& options);
Result<ConversionOptions> optionsFromText(const QString& text);

// Presets: named option sets, kept in one setting as one line per preset ("Name: options").
QStringList presetNames(const Settings& settings);
Result<ConversionOptions> preset(const Settings& settings, const QString& name);
Status savePreset(Settings& settings, const QString& name, const ConversionOptions& options);
void deletePreset(Settings& settings, const QString& name);

// One image to draw from each file.
struct SizeEntry
{
    enum Kind
    {
        AsDrawn,
        Scale,
        Width,
        Height,
        Fit,
        Dpi,
        Icons, // one ICO holding every size of the list
    } kind = AsDrawn;
    double factor = 1; // Scale: the factor; Dpi: the DPI
    int width = 0;     // Width, Fit
    int height = 0;    // Height, Fit
    QString scaleText; // what {scale} becomes
    // Icons: the widths in pixels, or the scale factors when iconScales.
    QList<double> icons;
    bool iconScales = false;
};

// The images each file gives: one entry, or one per item of the list of several sizes.
Result<QList<SizeEntry>> sizeEntries(const ConversionOptions& options);
// What a run draws from each file: the entries above, save that an ICO of several sizes is
// one entry that holds them all.
Result<QList<SizeEntry>> outputEntries(const ConversionOptions& options);
// A list of widths ("16, 24 32") or of scale factors ("1x, 2x, 1.5x").
Result<QList<SizeEntry>> parseSizeList(const QString& text);

// The template the options name files with: the one set, else {name}, or {name}-{width}
// ({name}@{scale}x for scale factors) with several sizes.
QString automaticTemplate(const ConversionOptions& options);
QString effectiveTemplate(const ConversionOptions& options);
// Whether the template can be used with these entries, and why not. A template must give every
// PNG of a run a name of its own inside the output folder.
Status checkTemplate(const QString& nameTemplate, const QList<SizeEntry>& entries);
// Whether a run would take the options, and what it would refuse.
Status checkOptions(const ConversionOptions& options);
// Whether the format can hold the sizes the options ask for (an ICO, a WebP), as far as they
// are known before drawing (widths and heights asked for; scale factors and drawn sizes are
// not).
Status checkFormatSizes(const ConversionOptions& options);
// The largest side an image of the format can have.
int largestSide(ImageFormat format);
// Whether the format takes the palette the options ask for.
Status checkPalette(const ConversionOptions& options);

struct NameFields
{
    QString name; // the source's name without its last extension
    QString scale;
    std::optional<int> width;
    std::optional<int> height;
};
// The fields known before drawing: a width or height asked for exactly is the PNG's.
NameFields nameFieldsFor(const QString& source, const SizeEntry& entry);
// True when the template names a size field the fields do not hold yet.
bool needsDrawnSize(const QString& nameTemplate, const NameFields& fields);
// The file name (without its extension) in one pass, so a {field} inside the source's own name
// stays as it is. A size field not known yet stays as written.
QString fillTemplate(const QString& nameTemplate, const NameFields& fields);

// The render worker's size and background lines for one entry; empty for the defaults.
QByteArray workerOptions(const SizeEntry& entry, const QString& background);
// The same with the lines of the format the options write; empty for the defaults.
QByteArray workerOptionsFor(const SizeEntry& entry, const ConversionOptions& options);
QByteArray existingOption(ExistingPng existing);

// What ImageMagick's convert gets for one entry. A drawing is drawn at its size by the SVG
// delegate (rsvg-convert), which finds its options in its environment; any other image is
// resized by convert's own arguments before and after the input. All empty for the defaults.
struct MagickOptions
{
    QList<std::pair<QString, QString>> delegateEnvironment; // for SVG
    QStringList beforeInput;                                // for other images
    QStringList afterInput;
    QStringList afterDrawing; // for SVG, after the delegate has drawn it
    QStringList beforeOutput; // for every image: how the format is written
    ImageFormat format = ImageFormat::Png;
};
MagickOptions magickOptions(const SizeEntry& entry, const QString& background);
// The same, written as the options' format says.
MagickOptions magickOptionsFor(const SizeEntry& entry, const ConversionOptions& options);
// The environment variables the SVG delegate reads.
QStringList delegateVariables();

} // namespace rw
