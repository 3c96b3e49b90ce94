// The worker's PNG writer on any image: read back by libpng, every pixel is the one drawn
// (as straight alpha); with a palette, the image still reads back whole at its size.
#include "FuzzInput.h"
#include "render/ImageEncoding.h"

#include <png.h>

#include <cstring>

using namespace rasterwell::render;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Settings, width, height and a palette size; then the pixels, repeated to fill the image.
    if (size < 9)
        return 0;
    const std::uint8_t how = data[0];
    const int width = 1 + data[1] % 128;
    const int height = 1 + data[2] % 128;
    const unsigned colours = data[3]; // 0: every pixel from the input; else at most this many
    const std::uint8_t* bytes = data + 4;
    const std::size_t count = size - 4;

    // cairo's pixels are premultiplied: no colour above its alpha.
    const auto pixelAt = [&](std::size_t i) {
        const std::uint8_t* p = bytes + (i % (count / 4)) * 4;
        const std::uint32_t alpha = p[0];
        return alpha << 24 | std::min<std::uint32_t>(p[1], alpha) << 16 |
               std::min<std::uint32_t>(p[2], alpha) << 8 | std::min<std::uint32_t>(p[3], alpha);
    };
    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = colours == 0 ? pixelAt(i) : pixelAt(bytes[i % count] % colours);

    const DrawnImage image{reinterpret_cast<const std::uint8_t*>(pixels.data()), width, height,
                           width * 4};
    PngSettings settings;
    settings.compression = PngCompression(how % 3);
    settings.palette = how & 0x04;
    settings.dpi = how & 0x08 ? 300 : 0;
    PngTuning tuning = pngTuning(settings.compression);
    if (how & 0x80) { // any tuning, as the benchmark passes them
        tuning.filters.clear();
        for (int filter = 0; filter < 6; ++filter)
            if (data[4 + filter % 4] & (1 << filter))
                tuning.filters.push_back(RowFilter(filter));
        if (tuning.filters.empty())
            tuning.filters.push_back(RowFilter::None);
        tuning.deflater = how & 0x10 ? Deflater::Libdeflate : Deflater::Zlib;
        tuning.level = (how >> 5 & 0x03) * 4;
        tuning.reduceColours = how & 0x40;
    }
    MemorySink sink;
    const BasicResult<> written = encodePng(image, settings, tuning, sink);
    RW_FUZZ_CHECK(written, "not written: %s", written.reason().c_str());

    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    RW_FUZZ_CHECK(png_image_begin_read_from_memory(&read, sink.bytes.data(), sink.bytes.size()),
                  "libpng cannot read it: %s", read.message);
    RW_FUZZ_CHECK(int(read.width) == width && int(read.height) == height, "%ux%u, not %dx%d",
                  read.width, read.height, width, height);
    read.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(read));
    RW_FUZZ_CHECK(png_image_finish_read(&read, nullptr, back.data(), 0, nullptr),
                  "libpng cannot read it: %s", read.message);
    if (settings.palette)
        return 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t expected = straightAlpha(pixels[i]);
        const std::uint8_t* got = back.data() + i * 4;
        const std::uint32_t actual = std::uint32_t(got[3]) << 24 | std::uint32_t(got[0]) << 16 |
                                     std::uint32_t(got[1]) << 8 | got[2];
        RW_FUZZ_CHECK(actual == expected, "pixel %zu is %08x, not %08x", i, actual, expected);
    }
    return 0;
}
