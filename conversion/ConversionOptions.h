#pragma once

#include "SizeList.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QString>

#include <limits>
#include <optional>

namespace rw {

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
    // Left when it is at least as new as its drawing (as make judges it), else replaced.
    Newer,
};

// The kind of file each drawing becomes.
enum class ImageFormat
{
    Png,
    WebP,
    Jpeg,
    Ico, // one file holds every size of a file
    Avif,
};

// How hard a PNG (and the PNG entries of an ICO) is compressed: the time it takes against
// its size.
enum class PngCompression
{
    Fast,
    Balanced,
    Smallest,
};

// A colour, opaque unless its alpha says otherwise.
struct Colour
{
    quint32 rgb = 0;     // 0xRRGGBB
    quint8 alpha = 0xff; // 0 transparent to 0xff opaque

    // "#rrggbb" when opaque, else "#rrggbbaa", in lower case: how ImageMagick and the settings
    // write it (an opaque colour as the settings always held it).
    QString name() const;
    // "#rrggbbaa" in lower case, as the render worker reads it.
    QString rgbaName() const;
    bool operator==(const Colour&) const = default;
};

// What the images lie on: nothing (transparent) or a colour.
using Background = std::optional<Colour>;

// Space added around each image once it has its size: whole pixels, or a percentage of the
// image's longer side, the same on every side.
struct Margin
{
    double value = 0; // pixels (whole), or a percentage
    bool percent = false;

    bool isNone() const { return value == 0; }
    // The pixels on each side of an image whose longer side is `longerSide`.
    int pixelsFor(int longerSide) const;
    bool operator==(const Margin&) const = default;
};
// The largest margin: pixels, and a percentage of the longer side.
inline constexpr int LargestMarginPixels = 16383;
inline constexpr double LargestMarginPercent = 100;

// The bounds a run holds its numbers to. Whoever takes them from a person checks them with
// these (and the readers in OptionsText.h), so a run never refuses what was accepted.
// Pixels of a side: the widest PNG cairo can make; larger sizes are refused before drawing.
inline constexpr int LargestSide = 32767;
// Files converted at once.
inline constexpr int MostConverters = 64;
// Seconds one file may take: the converters' timers count milliseconds in an int.
inline constexpr int LongestTimeLimit = std::numeric_limits<int>::max() / 1000;
// What a run may take when nobody chose otherwise; the settings ConverterTimeLimit and
// RendererMemoryLimit have the same defaults. Seconds one file may take:
inline constexpr int DefaultTimeLimit = 300;
// MiB of address space one render worker may use:
inline constexpr int DefaultMemoryLimitMiB = 4096;
// Pixels of a side of an ICO entry.
inline constexpr int LargestIconSide = 256;
// Pixels of a side of a WebP: its header holds 14 bits.
inline constexpr int LargestWebpSide = 16383;

// The extension of the format's files, without its dot: png, webp, jpg, ico, avif.
QString formatExtension(ImageFormat format);
// How the format is named to a person: PNG, WebP, JPEG, ICO, AVIF.
QString formatName(ImageFormat format);

// The conversion options, typed. They are read from text at the edges (OptionsText.h for the
// settings and presets, the Options dialog, the command line); nothing after reads text.
struct ConversionOptions
{
    SizeMode sizeMode = SizeMode::AsDrawn;
    double scalePercent = 100;
    int width = 256;
    int height = 256;
    double dpi = 96;
    SizeList sizes{QStringLiteral("16, 24, 32, 48, 64, 128, 256")}; // Several
    QString fileNames;                                              // empty: the automatic template
    Background background;
    ExistingPng existing = ExistingPng::Replace;
    bool keepFolderTree = false;
    bool openOutputFolder = false;
    ImageFormat format = ImageFormat::Png;
    PngCompression compression = PngCompression::Balanced;
    bool palette = false; // PNG and ICO only
    int quality = 90;     // JPEG, and WebP and AVIF when not lossless
    bool lossless = true; // WebP and AVIF
    // What of each drawing is drawn and how it looks; images that are not drawings stay as
    // they are (but have no element to pick).
    QString elementId;            // just this element at its own bounds; empty for all of it
    QString stylesheet;           // a CSS file, applied as a user stylesheet; empty for none
    std::optional<Colour> colour; // the drawings' currentColor (svg { color: ... })
    bool square = false;          // centred on a square canvas
    bool trim = false;            // edges with nothing drawn (or only the background) taken off
    Margin margin;
    // Each drawing also copied as it is beside the images, into the template's folders with
    // the first one named scalable (an icon theme's scalable/apps/{name}.svg).
    bool scalableCopy = false;

    bool operator==(const ConversionOptions&) const = default;
};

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
// Whether the margin is one a run takes.
Status checkMargin(const Margin& margin);
// Whether the images of the options lie on a square canvas: asked for, or an ICO's sizes in
// pixels, which icon makers expect square.
bool squareCanvas(const ConversionOptions& options);

// The most bytes a stylesheet may have: it travels whole to every render worker.
inline constexpr qsizetype LargestStylesheet = 60 * 1024;
// The most characters of an element id.
inline constexpr qsizetype LongestElementId = 1000;

// Whether an element id (without its "#") can be looked for: no "#" within it (librsvg would
// take what comes before for another file), no control characters, at most LongestElementId
// characters.
Status checkElementId(const QString& id);
// Reads the stylesheet file once, for a whole run: UTF-8 text of at most LargestStylesheet
// bytes. The reason names the file.
Result<QByteArray> readStylesheet(const QString& path);
// The user stylesheet a drawing gets: the stylesheet's text, then the colour's rule (so that
// the colour given wins over the stylesheet's own for svg). Empty when there is neither.
QByteArray userStylesheet(const QByteArray& stylesheetText, const std::optional<Colour>& colour);

} // namespace rw
