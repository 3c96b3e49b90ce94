// The encoders that need libwebp, libavif, libjpeg and libimagequant: built into the worker's
// format module, and linked in by the benchmarks and tests. Only the entry point leaves the module.
#include "FormatModule.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

// jpeglib.h needs size_t and FILE declared before it.
#include <avif/avif.h>
#include <jerror.h>
#include <jpeglib.h>
#include <libimagequant.h>
#include <webp/encode.h>

namespace rasterwell::render {

namespace {

// Lossless effort, 0 to 9. Measured on 100 clip-art drawings against libwebp's suggested 6:
// level 4 takes three quarters of the time for 0.5 % more bytes, level 9 fourteen times
// the time for 4 % fewer; on icons the levels up to 7 hardly differ.
constexpr int kWebpLosslessLevel = 4;
// Above a megapixel, level 1. On 30 drawings at 2000 px level 4 took 7.0 times the balanced
// PNG's encoding time, level 1 3.9 times, for files 18 % larger (still 28 % smaller than the
// PNG's); below it only level 0, whose files are larger than the PNG's, is faster. Level 1's
// quality also keeps libwebp from its cost-model search, whose arrays take some 6 bytes a
// pixel more.
constexpr int kLargeWebpLosslessLevel = 1;
constexpr std::int64_t kLargeWebpPixels = 1024 * 1024;

int webpLosslessLevel(int width, int height)
{
    return std::int64_t(width) * std::int64_t(height) > kLargeWebpPixels ? kLargeWebpLosslessLevel
                                                                         : kWebpLosslessLevel;
}

// libaom's effort for an AVIF, 0 (slowest) to 10. See kAvifSpeed's measurements in
// bench/bench_formats.sh.
constexpr int kAvifSpeed = 8;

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

// --- AVIF ---

struct AvifImageGuard
{
    avifImage* image;
    ~AvifImageGuard() { avifImageDestroy(image); }
};

struct AvifEncoderGuard
{
    avifEncoder* encoder;
    ~AvifEncoderGuard() { avifEncoderDestroy(encoder); }
};

struct AvifDataGuard
{
    avifRWData* data;
    ~AvifDataGuard() { avifRWDataFree(data); }
};

std::string avifErrorInWords(avifResult result)
{
    switch (result) {
    case AVIF_RESULT_OUT_OF_MEMORY:
        return "there is not enough memory";
    case AVIF_RESULT_NO_CODEC_AVAILABLE:
        return "the AVIF library has no AV1 encoder";
    default:
        return std::string("the AVIF library says: ") + avifResultToString(result);
    }
}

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

// --- The table ---

BasicResult<> encodeWebpStraight(std::uint32_t* argb, int width, int height, int stride,
                                 const WebpSettings& settings, ByteSink& sink)
{
    WebPConfig config;
    if (!WebPConfigInit(&config))
        return fail("The WebP cannot be made: the WebP library is not the one it was built for.");
    if (settings.quality) {
        config.quality = static_cast<float>(*settings.quality);
    } else {
        WebPConfigLosslessPreset(&config, webpLosslessLevel(width, height));
        config.exact = 1; // transparent pixels keep their colour, as in the PNG
    }

    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        return fail("The WebP cannot be made: the WebP library is not the one it was built for.");
    // The caller's pixels as they are: no copy of the canvas. WebPPictureFree leaves
    // memory it did not allocate alone.
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    picture.argb = argb;
    picture.argb_stride = stride;
    const PictureGuard guard{&picture};
    picture.writer = toSink;
    picture.custom_ptr = &sink;
    if (!WebPEncode(&config, &picture))
        return fail(std::string("The WebP cannot be made: ") +
                    webpErrorInWords(picture.error_code) + ".");
    return {};
}

BasicResult<> encodeAvifStraight(const std::uint32_t* argb, int width, int height, int stride,
                                 const AvifSettings& settings, ByteSink& sink)
{
    const bool lossless = !settings.quality;
    // Full colour resolution where the quality asks for it, as for a JPEG: thin coloured
    // lines lose their colour at half resolution.
    const avifPixelFormat layout =
        lossless || *settings.quality >= 90 ? AVIF_PIXEL_FORMAT_YUV444 : AVIF_PIXEL_FORMAT_YUV420;
    avifImage* image = avifImageCreate(std::uint32_t(width), std::uint32_t(height), 8, layout);
    if (!image)
        return fail("The AVIF cannot be made: there is not enough memory.");
    const AvifImageGuard imageGuard{image};
    image->yuvRange = AVIF_RANGE_FULL;
    image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709; // sRGB, as the PNG is read
    image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    // The identity matrix keeps R, G and B as they are: lossless needs it.
    image->matrixCoefficients =
        lossless ? AVIF_MATRIX_COEFFICIENTS_IDENTITY : AVIF_MATRIX_COEFFICIENTS_BT601;

    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image);
    rgb.depth = 8;
    // 0xAARRGGBB words as they lie in memory.
    rgb.format =
        std::endian::native == std::endian::little ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_ARGB;
    rgb.pixels = const_cast<std::uint8_t*>(reinterpret_cast<const std::uint8_t*>(argb));
    rgb.rowBytes = std::uint32_t(stride) * 4;
    if (const avifResult converted = avifImageRGBToYUV(image, &rgb); converted != AVIF_RESULT_OK)
        return fail("The AVIF cannot be made: " + avifErrorInWords(converted) + ".");

    avifEncoder* encoder = avifEncoderCreate();
    if (!encoder)
        return fail("The AVIF cannot be made: there is not enough memory.");
    const AvifEncoderGuard encoderGuard{encoder};
    // libaom is the encoder that can be lossless; without it, whichever there is.
    if (avifCodecName(AVIF_CODEC_CHOICE_AOM, AVIF_CODEC_FLAG_CAN_ENCODE))
        encoder->codecChoice = AVIF_CODEC_CHOICE_AOM;
    // One thread: the run keeps one worker busy for each core already.
    encoder->maxThreads = 1;
    encoder->speed = kAvifSpeed;
    // Quality 100 is quantizer 0 and 0 is 63, as libavif's own quality setting maps them.
    const int quantizer =
        lossless ? AVIF_QUANTIZER_LOSSLESS
                 : ((100 - *settings.quality) * AVIF_QUANTIZER_WORST_QUALITY + 50) / 100;
    encoder->minQuantizer = encoder->maxQuantizer = quantizer;
    // The alpha is kept exactly, as a lossy WebP keeps it.
    encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = AVIF_QUANTIZER_LOSSLESS;

    avifRWData output = AVIF_DATA_EMPTY;
    const AvifDataGuard outputGuard{&output};
    if (const avifResult written = avifEncoderWrite(encoder, image, &output);
        written != AVIF_RESULT_OK)
        return fail("The AVIF cannot be made: " + avifErrorInWords(written) + ".");
    if (!sink.write(output.data, output.size))
        return fail("The AVIF cannot be written.");
    return {};
}

BasicResult<> encodeJpegImage(const DrawnImage& image, const JpegSettings& settings, ByteSink& sink)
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

BasicResult<QuantizedImage> quantizeRgba(const std::uint8_t* rgba, int width, int height)
{
    std::unique_ptr<liq_attr, void (*)(liq_attr*)> attr(liq_attr_create(), liq_attr_destroy);
    if (!attr)
        throw std::bad_alloc();
    std::unique_ptr<liq_image, void (*)(liq_image*)> input(
        liq_image_create_rgba(attr.get(), rgba, width, height, 0), liq_image_destroy);
    if (!input)
        throw std::bad_alloc();
    liq_result* raw = nullptr;
    if (liq_image_quantize(input.get(), attr.get(), &raw) != LIQ_OK || !raw)
        return fail(std::string("The palette cannot be made."));
    std::unique_ptr<liq_result, void (*)(liq_result*)> result(raw, liq_result_destroy);
    liq_set_dithering_level(result.get(), 1.0f);

    QuantizedImage quantized;
    quantized.indices.resize(std::size_t(width) * std::size_t(height));
    if (liq_write_remapped_image(result.get(), input.get(), quantized.indices.data(),
                                 quantized.indices.size()) != LIQ_OK)
        return fail(std::string("The palette cannot be made."));
    const liq_palette* palette = liq_get_palette(result.get());
    for (unsigned i = 0; i < palette->count; ++i) {
        const liq_color& c = palette->entries[i];
        quantized.palette.push_back({c.r, c.g, c.b, c.a});
    }
    return quantized;
}

constexpr FormatFunctions kFunctions{kFormatFunctionsVersion, encodeWebpStraight,
                                     encodeAvifStraight, encodeJpegImage, quantizeRgba};

} // namespace

} // namespace rasterwell::render

const rasterwell::render::FormatFunctions* rasterwell_format_functions()
{
    return &rasterwell::render::kFunctions;
}
