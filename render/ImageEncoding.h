// Turning a drawn image into the bytes of a file: PNG written by the worker itself, and the
// other formats a drawing can be saved as. No librsvg here; cairo's pixel layout only.
#pragma once

#include "platform/plain/Result.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace rasterwell::render {

using rw::BasicFailed;
using rw::BasicResult;
using rw::fail;

// An image as cairo draws it: CAIRO_FORMAT_ARGB32, premultiplied alpha, one native-endian
// 32-bit word per pixel (0xAARRGGBB), `stride` bytes from one row to the next.
struct DrawnImage
{
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// The pixel at (x, y), premultiplied ARGB in native order.
inline std::uint32_t pixelAt(const DrawnImage& image, int x, int y)
{
    std::uint32_t pixel;
    std::memcpy(&pixel,
                image.pixels + std::size_t(y) * std::size_t(image.stride) + std::size_t(x) * 4, 4);
    return pixel;
}

// Where encoded bytes go: a file, or memory (an entry of an ICO).
class ByteSink
{
public:
    virtual ~ByteSink() = default;
    // False when the bytes could not be taken; error() then says why.
    virtual bool write(const std::uint8_t* data, std::size_t size) = 0;
    int error() const { return m_error; } // an errno value, 0 when none is known

protected:
    int m_error = 0;
};

class FileSink final : public ByteSink
{
public:
    explicit FileSink(int fd) : m_fd(fd) {}
    bool write(const std::uint8_t* data, std::size_t size) override
    {
        while (size > 0) {
            const ssize_t done = ::write(m_fd, data, size);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0) {
                m_error = done < 0 ? errno : EIO;
                return false;
            }
            data += done;
            size -= static_cast<std::size_t>(done);
        }
        return true;
    }

private:
    int m_fd;
};

class MemorySink final : public ByteSink
{
public:
    bool write(const std::uint8_t* data, std::size_t size) override
    {
        bytes.append(reinterpret_cast<const char*>(data), size);
        return true;
    }
    std::string bytes;
};

// cairo's un-premultiplication, as its own PNG writer rounds it: 0xAARRGGBB with straight
// alpha, a fully transparent pixel 0. Every format goes through it, so all read back alike.
std::uint32_t straightAlpha(std::uint32_t premultiplied);

enum class PngCompression
{
    Fast,
    Balanced,
    Smallest
};

struct PngSettings
{
    PngCompression compression = PngCompression::Balanced;
    bool palette = false; // 8-bit palette with alpha (libimagequant): fewer colours, smaller
    double dpi = 0;       // > 0: a pHYs chunk with this resolution
};

// Writes a PNG of the image: exact un-premultiplication (the pixels read back as cairo's own
// writer gives them), no time chunk, the same bytes on every run for the same pixels and
// settings. Without a palette the pixels are kept exactly; the colour type is free as long as
// they read back the same.
BasicResult<> encodePng(const DrawnImage& image, const PngSettings& settings, ByteSink& sink);

// How the writer filters and deflates. Each PngCompression stands for one tuning, chosen by
// measurement (bench_encode, which passes others to compare them).
enum class RowFilter
{
    None,
    Sub,
    Up,
    Average,
    Paeth,
    Adaptive
};
enum class Deflater
{
    Zlib,
    Libdeflate
};

struct PngTuning
{
    // More than one: each is tried on a sample of the rows, and the image deflated with the
    // one that did best.
    std::vector<RowFilter> filters{RowFilter::None};
    Deflater deflater = Deflater::Zlib;
    int level = 6;
    // Lossless reductions that cost a look at every pixel: grey, and a palette when the
    // drawing has no more than 256 colours. (Dropping an alpha that is opaque everywhere is
    // always done.)
    bool reduceColours = false;
    // An image too large to deflate whole is streamed through zlib: at this level when the
    // deflater is libdeflate (whose levels cost differently), and its filters tried on at most
    // this many bytes of rows each (but never fewer than 64 rows).
    int streamLevel = 6;
    std::size_t trialBytes = std::numeric_limits<std::size_t>::max();
    // The filters are tried with libdeflate at this level, or at `level` when that is lower.
    int trialLevel = 6;
};

PngTuning pngTuning(PngCompression compression);

// What a tuning comes to for an image of this shape: whether its rows are streamed through
// zlib rather than deflated whole by libdeflate, at which level, and on how many rows each
// filter is tried (0: no trial; the height: on every row).
struct PngPlan
{
    bool streamed = false;
    int level = 0;
    int trialRows = 0;
};
PngPlan pngPlan(const PngTuning& tuning, int width, int height, int bitsPerPixel);
BasicResult<> encodePng(const DrawnImage& image, const PngSettings& settings,
                        const PngTuning& tuning, ByteSink& sink);

} // namespace rasterwell::render
