// The options of one render request and the rule that turns a drawing's natural size
// into the pixel size of the image. No librsvg here, so the rule reads on its own.
#pragma once

#include "ImageEncoding.h"
#include "platform/plain/Result.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rasterwell::render {

using rw::BasicFailed;
using rw::BasicResult;
using rw::fail;

enum class SizeMode
{
    Natural,
    Scale,
    Width,
    Height,
    Fit,
    Exact
};
enum class ExistingOutput
{
    Replace,
    Skip,
    KeepBoth
};
enum class ImageFormat
{
    Png,
    Webp,
    Jpeg,
    Ico,
    Avif
};

// How the format is named to a person: "PNG", "WebP", "JPEG", "ICO", "AVIF".
inline const char* formatName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png:
        break;
    case ImageFormat::Webp:
        return "WebP";
    case ImageFormat::Jpeg:
        return "JPEG";
    case ImageFormat::Ico:
        return "ICO";
    case ImageFormat::Avif:
        return "AVIF";
    }
    return "PNG";
}

// The entries of an ICO: each a width in pixels (its height follows the drawing's
// proportions), or each a scale factor; never both in one list.
struct IconSizes
{
    enum Kind
    {
        Widths,
        Factors
    } kind = Widths;
    std::vector<double> values; // whole numbers for Widths; not empty, no repeats
};

struct RenderOptions
{
    SizeMode sizeMode = SizeMode::Natural;
    double scale = 1.0;       // Scale
    std::uint32_t width = 0;  // Width, Fit, Exact
    std::uint32_t height = 0; // Height, Fit, Exact
    double dpi = 96.0;
    bool dpiGiven = false; // only then does the file carry its resolution
    std::optional<std::array<std::uint8_t, 4>> background; // r, g, b, a
    ExistingOutput existing = ExistingOutput::Replace;
    ImageFormat format = ImageFormat::Png;
    PngCompression compression = PngCompression::Balanced;
    bool palette = false;
    bool sync = false;                  // the image reaches the disk before it takes its name
    std::optional<int> quality;         // 0 to 100; WebP, AVIF and JPEG only
    std::optional<IconSizes> iconSizes; // ICO only, in place of the size mode
    // The canvas, in this order once drawn at the size: edges with nothing drawn (or only the
    // background) taken off, the size then applying to what is left; centred on a square
    // (fitted into N × N for a width N); the margin around it. An ICO's margin lies inside its
    // size.
    bool trim = false;
    bool square = false;
    double margin = 0; // whole pixels, or a percentage of the longer side
    bool marginPercent = false;

    bool shaped() const { return trim || square || margin > 0; }
};

// Either the options, or a sentence saying what is wrong with the text.
BasicResult<RenderOptions> parseOptions(std::string_view text);

struct SizeF
{
    double width = 0;
    double height = 0;
};

// The drawing's size in pixels before rounding, as rsvg-convert 2.54 computes it from the
// natural size and its -z / -w / -h / -a options. nullopt when the natural size is empty.
std::optional<SizeF> requestedSize(SizeF natural, const RenderOptions& options);

struct PixelSize
{
    int width = 0;
    int height = 0;
};

inline constexpr int kMaxSide = 32767;                      // cairo's image limit
inline constexpr std::uint64_t kMaxImageBytes = 1ull << 30; // one ARGB32 surface

// Rounds up to whole pixels (a partly covered last row or column is kept) and refuses
// what cairo cannot make or what would take an unreasonable amount of memory.
BasicResult<PixelSize> pixelSize(SizeF size);

} // namespace rasterwell::render
