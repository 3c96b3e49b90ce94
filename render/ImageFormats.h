// The formats a drawing can be saved as besides a plain PNG: WebP, AVIF, JPEG and ICO, each
// written from cairo's buffer to a ByteSink. A failure is a sentence for the user; when the
// sink refused the bytes, the sink's error() says why.
#pragma once

#include "ImageEncoding.h"

#include <optional>
#include <vector>

namespace rasterwell::render {

inline constexpr int kMaxWebpSide = 16383;
inline constexpr int kMaxIconSide = 256;

struct WebpSettings
{
    std::optional<int> quality; // 0 to 100: lossy at that quality; lossless when none
};

struct AvifSettings
{
    std::optional<int> quality; // 0 to 100: lossy at that quality; lossless when none
};

struct JpegSettings
{
    int quality = 90; // 0 to 100
    double dpi = 0;   // > 0: the JFIF density, in dots per inch
};

// Lossless keeps every pixel exactly as the PNG of the same image reads back, the colour
// of transparent pixels included; lossy keeps the alpha.
BasicResult<> encodeWebp(const DrawnImage& image, const WebpSettings& settings, ByteSink& sink);
// The same from a canvas that is not needed afterwards: its pixels are un-premultiplied where
// they lie, so no copy of the image is made.
BasicResult<> encodeWebpInPlace(std::uint8_t* pixels, int width, int height, int stride,
                                const WebpSettings& settings, ByteSink& sink);

// An 8-bit AVIF with its alpha. Lossless is 4:4:4 with the identity matrix and every
// quantizer at 0, so the pixels read back as the PNG of the same image does; lossy keeps the
// alpha exactly, and subsamples chroma below quality 90 as a JPEG does.
BasicResult<> encodeAvif(const DrawnImage& image, const AvifSettings& settings, ByteSink& sink);
// The same from a canvas that is not needed afterwards, un-premultiplied where it lies.
BasicResult<> encodeAvifInPlace(std::uint8_t* pixels, int width, int height, int stride,
                                const AvifSettings& settings, ByteSink& sink);

// A JPEG has no alpha: what is not opaque is composited on white. Chroma is subsampled
// 4:2:0 below quality 90 and kept whole from 90 up, as ImageMagick does; Huffman tables are
// optimised.
BasicResult<> encodeJpeg(const DrawnImage& image, const JpegSettings& settings, ByteSink& sink);

// One ICO holding every image as an entry, smallest first. An entry with a side of 256
// is a PNG written with `pngEntries`; a smaller one is a 32-bit BMP with its AND mask.
// No side may be larger than 256, and no two entries may have the same size.
BasicResult<> encodeIco(const std::vector<DrawnImage>& entries, const PngSettings& pngEntries,
                        ByteSink& sink);

// The sentence for an image too large for a format; shared with the renderer, which
// checks before it draws.
std::string tooLargeForWebp(int width, int height);
std::string tooLargeForIco(int width, int height);

} // namespace rasterwell::render
