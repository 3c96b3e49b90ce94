// The encoders that need libwebp, libavif, libjpeg or libimagequant, as one table of functions. The
// worker loads them from a module of their own on the first request that needs one, so that
// a PNG run never loads those libraries; benchmarks and tests link them in.
#pragma once

#include "ImageEncoding.h"
#include "ImageFormats.h"

#include <array>
#include <cstdint>
#include <vector>

namespace rasterwell::render {

// Raised whenever a function of the table, or a type it takes, changes.
inline constexpr int kFormatFunctionsVersion = 2;

// The module's file name, beside the worker's executable, and its one entry point.
inline constexpr char kFormatModuleName[] = "rasterwell-formats.so";
inline constexpr char kFormatEntryPoint[] = "rasterwell_format_functions";

// A palette of at most 256 straight RGBA colours and one index a pixel, row after row.
struct QuantizedImage
{
    std::vector<std::array<std::uint8_t, 4>> palette;
    std::vector<std::uint8_t> indices;
};

struct FormatFunctions
{
    int version; // first, so that a module of another version is told apart before use
    // Straight 0xAARRGGBB words, `stride` words a row; the encoder may change them.
    BasicResult<> (*encodeWebp)(std::uint32_t* argb, int width, int height, int stride,
                                const WebpSettings& settings, ByteSink& sink);
    // Straight 0xAARRGGBB words, `stride` words a row, left as they are.
    BasicResult<> (*encodeAvif)(const std::uint32_t* argb, int width, int height, int stride,
                                const AvifSettings& settings, ByteSink& sink);
    BasicResult<> (*encodeJpeg)(const DrawnImage& image, const JpegSettings& settings,
                                ByteSink& sink);
    // Straight RGBA bytes, no gaps between rows; dithered.
    BasicResult<QuantizedImage> (*quantize)(const std::uint8_t* rgba, int width, int height);
};

// The table, or why it cannot be had (the module's path and the loader's words), which a
// caller puts after "The WebP cannot be made: " and the like. Loaded once; a failure is
// kept, and every later call gives the same reason.
BasicResult<const FormatFunctions*> formatFunctions();

} // namespace rasterwell::render

extern "C" {
// The module's entry point: its table, whose version the caller checks before anything else.
__attribute__((visibility("default"))) const rasterwell::render::FormatFunctions*
rasterwell_format_functions();
}
