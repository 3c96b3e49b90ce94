#include "ImageFormats.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>
#include <webp/encode.h>

namespace rasterwell::render {

namespace {

// Lossless effort, 0 to 9. Measured on 100 clip-art drawings against libwebp's suggested 6:
// level 4 takes three quarters of the time for 0.5 % more bytes, level 9 fourteen times
// the time for 4 % fewer; on icons the levels up to 7 hardly differ.
constexpr int kWebpLosslessLevel = 4;

std::uint32_t pixelAt(const DrawnImage& image, int x, int y)
{
    std::uint32_t pixel;
    std::memcpy(&pixel,
                image.pixels +
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(image.stride) +
                    static_cast<std::size_t>(x) * 4,
                4);
    return pixel;
}

std::string pixels(int width, int height)
{
    return std::to_string(width) + " × " + std::to_string(height) + " pixels";
}

// --- WebP ---

const char* webpErrorInWords(WebPEncodingError code)
{
    switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        return "there is not enough memory";
    case VP8_ENC_ERROR_BAD_DIMENSION:
        return "the image is too large for a WebP";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
        return "the image has too much detail for a lossy WebP at this quality";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
        return "the file would be larger than 4 GiB";
    case VP8_ENC_ERROR_BAD_WRITE:
        return "it could not be written";
    case VP8_ENC_ERROR_USER_ABORT:
        return "it was stopped";
    default:
        return "the WebP library refused its settings";
    }
}

int toSink(const std::uint8_t* data, std::size_t size, const WebPPicture* picture)
{
    return static_cast<ByteSink*>(picture->custom_ptr)->write(data, size) ? 1 : 0;
}

struct PictureGuard
{
    WebPPicture* picture;
    ~PictureGuard() { WebPPictureFree(picture); }
};

// --- JPEG ---

struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's default would exit the process; this jumps back to compressJpeg() instead.
[[noreturn]] void onJpegError(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Warnings are not the user's business; libjpeg would print them on stderr.
void onJpegMessage(j_common_ptr) {}

struct JpegDestination
{
    jpeg_destination_mgr manager;
    ByteSink* sink;
    bool writeFailed;
    JOCTET buffer[64 * 1024];
};

void startDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<JpegDestination*>(info->dest);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = sizeof destination->buffer;
}

void flushDestination(j_compress_ptr info, std::size_t size)
{
    auto* destination = reinterpret_cast<JpegDestination*>(info->dest);
    if (!destination->sink->write(destination->buffer, size)) {
        destination->writeFailed = true;
        ERREXIT(info, JERR_FILE_WRITE);
    }
}

boolean emptyDestination(j_compress_ptr info)
{
    // The whole buffer, whatever free_in_buffer says: libjpeg's rule for this call.
    auto* destination = reinterpret_cast<JpegDestination*>(info->dest);
    flushDestination(info, sizeof destination->buffer);
    startDestination(info);
    return TRUE;
}

void endDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<JpegDestination*>(info->dest);
    flushDestination(info, sizeof destination->buffer - destination->manager.free_in_buffer);
}

// No object with a destructor lives in this frame, so libjpeg may jump out of it.
bool compressJpeg(jpeg_compress_struct* info, JpegError* error, JpegDestination* destination,
                  const DrawnImage& image, const JpegSettings& settings, JSAMPLE* row)
{
    if (setjmp(error->jump) != 0)
        return false;
    jpeg_create_compress(info);
    info->dest = &destination->manager;
    destination->manager.init_destination = startDestination;
    destination->manager.empty_output_buffer = emptyDestination;
    destination->manager.term_destination = endDestination;

    info->image_width = static_cast<JDIMENSION>(image.width);
    info->image_height = static_cast<JDIMENSION>(image.height);
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, settings.quality, TRUE);
    info->optimize_coding = TRUE;
    // At a high quality, full-resolution colour: halving it smears thin coloured lines and
    // edges against the background, which is what a drawing is made of. ImageMagick's writer
    // makes the same choice, so both routes give the same kind of JPEG.
    if (settings.quality >= 90)
        for (int c = 0; c < info->num_components; ++c)
            info->comp_info[c].h_samp_factor = info->comp_info[c].v_samp_factor = 1;
    if (settings.dpi > 0) {
        const double dpi = std::clamp(settings.dpi + 0.5, 1.0, 65535.0);
        info->density_unit = 1; // dots per inch
        info->X_density = static_cast<UINT16>(dpi);
        info->Y_density = static_cast<UINT16>(dpi);
    }
    jpeg_start_compress(info, TRUE);
    for (int y = 0; y < image.height; ++y) {
        JSAMPLE* out = row;
        for (int x = 0; x < image.width; ++x) {
            // Premultiplied over white: c + (255 - a), exact and never above 255.
            const std::uint32_t pixel = pixelAt(image, x, y);
            const std::uint32_t clear = 255 - (pixel >> 24);
            *out++ = static_cast<JSAMPLE>(((pixel >> 16) & 0xff) + clear);
            *out++ = static_cast<JSAMPLE>(((pixel >> 8) & 0xff) + clear);
            *out++ = static_cast<JSAMPLE>((pixel & 0xff) + clear);
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(info, rows, 1);
    }
    jpeg_finish_compress(info);
    return true;
}

// --- ICO ---

void appendU16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void appendU32(std::string& out, std::uint32_t value)
{
    appendU16(out, value & 0xffff);
    appendU16(out, value >> 16);
}

// BITMAPINFOHEADER with the height doubled (colour rows, then mask rows), the colour
// rows bottom-up as straight BGRA, then the AND mask, 1 where fully transparent, each
// mask row padded to 4 bytes.
std::string bmpEntry(const DrawnImage& image)
{
    const auto width = static_cast<std::uint32_t>(image.width);
    const auto height = static_cast<std::uint32_t>(image.height);
    const std::uint32_t maskStride = (width + 31) / 32 * 4;
    const std::uint32_t imageBytes = width * height * 4 + maskStride * height;
    std::string out;
    out.reserve(40 + imageBytes);
    appendU32(out, 40);
    appendU32(out, width);
    appendU32(out, height * 2);
    appendU16(out, 1);  // planes
    appendU16(out, 32); // bits per pixel
    appendU32(out, 0);  // BI_RGB
    appendU32(out, imageBytes);
    appendU32(out, 0); // no resolution
    appendU32(out, 0);
    appendU32(out, 0); // no colour table
    appendU32(out, 0);
    for (int y = image.height - 1; y >= 0; --y)
        for (int x = 0; x < image.width; ++x)
            appendU32(out, straightAlpha(pixelAt(image, x, y))); // little-endian: B, G, R, A
    for (int y = image.height - 1; y >= 0; --y) {
        std::string mask(maskStride, '\0');
        for (int x = 0; x < image.width; ++x)
            if (pixelAt(image, x, y) >> 24 == 0)
                mask[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        out += mask;
    }
    return out;
}

} // namespace

std::string tooLargeForWebp(int width, int height)
{
    return "The image would be " + pixels(width, height) + "; a WebP holds at most 16383 × " +
           "16383.";
}

std::string tooLargeForIco(int width, int height)
{
    return "The icon would be " + pixels(width, height) + "; an ICO holds at most 256 × 256.";
}

BasicResult<> encodeWebp(const DrawnImage& image, const WebpSettings& settings, ByteSink& sink)
{
    if (image.width > kMaxWebpSide || image.height > kMaxWebpSide)
        return fail(tooLargeForWebp(image.width, image.height));
    WebPConfig config;
    if (!WebPConfigInit(&config))
        return fail("The WebP cannot be made: the WebP library is not the one it was built for.");
    if (settings.quality) {
        config.quality = static_cast<float>(*settings.quality);
    } else {
        WebPConfigLosslessPreset(&config, kWebpLosslessLevel);
        config.exact = 1; // transparent pixels keep their colour, as in the PNG
    }

    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        return fail("The WebP cannot be made: the WebP library is not the one it was built for.");
    picture.use_argb = 1;
    picture.width = image.width;
    picture.height = image.height;
    if (!WebPPictureAlloc(&picture))
        return fail("There is not enough memory to make the WebP.");
    const PictureGuard guard{&picture};
    for (int y = 0; y < image.height; ++y) {
        std::uint32_t* out = picture.argb + static_cast<std::size_t>(y) *
                                                static_cast<std::size_t>(picture.argb_stride);
        for (int x = 0; x < image.width; ++x)
            out[x] = straightAlpha(pixelAt(image, x, y));
    }
    picture.writer = toSink;
    picture.custom_ptr = &sink;
    if (!WebPEncode(&config, &picture))
        return fail(std::string("The WebP cannot be made: ") +
                    webpErrorInWords(picture.error_code) + ".");
    return {};
}

BasicResult<> encodeJpeg(const DrawnImage& image, const JpegSettings& settings, ByteSink& sink)
{
    std::vector<JSAMPLE> row(static_cast<std::size_t>(image.width) * 3);
    jpeg_compress_struct info{};
    JpegError error{};
    JpegDestination destination{};
    destination.sink = &sink;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = onJpegError;
    error.manager.output_message = onJpegMessage;

    const bool done = compressJpeg(&info, &error, &destination, image, settings, row.data());
    jpeg_destroy_compress(&info);
    if (done)
        return {};
    if (destination.writeFailed)
        return fail("The JPEG cannot be written.");
    return fail(std::string("The JPEG cannot be made: ") + error.message + ".");
}

BasicResult<> encodeIco(const std::vector<DrawnImage>& entries, const PngSettings& pngEntries,
                        ByteSink& sink)
{
    if (entries.empty())
        return fail("The icon has no entries.");
    if (entries.size() > 0xffff)
        return fail("The icon has more entries than an ICO holds.");
    std::vector<const DrawnImage*> order;
    for (const DrawnImage& entry : entries) {
        if (entry.width > kMaxIconSide || entry.height > kMaxIconSide)
            return fail(tooLargeForIco(entry.width, entry.height));
        order.push_back(&entry);
    }
    const auto bySize = [](const DrawnImage* a, const DrawnImage* b) {
        return std::pair(a->width, a->height) < std::pair(b->width, b->height);
    };
    std::sort(order.begin(), order.end(), bySize);
    for (std::size_t i = 1; i < order.size(); ++i)
        if (!bySize(order[i - 1], order[i]))
            return fail("The icon has two entries of " + pixels(order[i]->width, order[i]->height) +
                        ".");

    std::vector<std::string> data;
    for (const DrawnImage* entry : order) {
        if (entry->width == kMaxIconSide || entry->height == kMaxIconSide) {
            MemorySink png;
            if (BasicResult<> made = encodePng(*entry, pngEntries, png); !made)
                return made;
            data.push_back(std::move(png.bytes));
        } else {
            data.push_back(bmpEntry(*entry));
        }
    }

    // ICONDIR, then one ICONDIRENTRY of 16 bytes per entry, then the entries' bytes.
    std::string head;
    appendU16(head, 0);
    appendU16(head, 1); // an icon, not a cursor
    appendU16(head, static_cast<std::uint32_t>(order.size()));
    std::uint64_t offset = 6 + 16 * order.size();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (offset + data[i].size() > 0xffffffffu)
            return fail("The icon would be larger than 4 GiB.");
        head.push_back(static_cast<char>(order[i]->width & 0xff)); // 256 is written as 0
        head.push_back(static_cast<char>(order[i]->height & 0xff));
        head.push_back(0); // no colour table
        head.push_back(0);
        appendU16(head, 1);  // planes
        appendU16(head, 32); // bits per pixel
        appendU32(head, static_cast<std::uint32_t>(data[i].size()));
        appendU32(head, static_cast<std::uint32_t>(offset));
        offset += data[i].size();
    }
    const auto put = [&](const std::string& bytes) {
        return sink.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    };
    if (!put(head))
        return fail("The ICO cannot be written.");
    for (const std::string& bytes : data)
        if (!put(bytes))
            return fail("The ICO cannot be written.");
    return {};
}

} // namespace rasterwell::render
