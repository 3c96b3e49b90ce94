#pragma once

#include "SizeList.h"
#include "platform/Result.h"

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

// The extension of the format's files, without its dot: png, webp, jpg, ico.
QString formatExtension(ImageFormat format);
// How the format is named to a person: PNG, WebP, JPEG, ICO.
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
    int quality = 90;     // JPEG, and WebP when not lossless
    bool lossless = true; // WebP
    bool square = false;  // centred on a square canvas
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

} // namespace rw
