/*
 * Writes a drawn image as WebP, AVIF, JPEG or ICO into a ByteSink. For WebP and AVIF, the pixels
 * are first turned from premultiplied to straight alpha, either into a packed copy or in the
 * caller's buffer. They are then handed to the encoders that formatFunctions() supplies; JPEG goes
 * to those encoders as drawn. ICO is built here: entries are checked and sorted by size, each
 * becomes PNG or BMP bytes, and all are written after a directory whose offsets follow the sorted
 * order. Every failure returns a sentence for the user.
 */
#include "ImageFormats.h"

#include "FormatModule.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace rasterwell::render {

namespace {

// Formats a size for the failure sentences: 300 and 20 give "300 × 20 pixels".
std::string pixels(int width, int height)
{
    return std::to_string(width) + " × " + std::to_string(height) + " pixels";
}

// --- ICO ---

void appendU16(std::string& out, std::uint32_t value)
{
    // Little-endian, as ICO and BMP fields are: the low byte goes first, so 0x0120 is written as
    // 20 01.
    out.push_back(static_cast<char>(value & 0xff));
    out.push_back(static_cast<char>((value >> 8) & 0xff));
}

// Writes the low half first, which keeps the whole word little-endian: 40 becomes 28 00 00 00.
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
    // Each mask row holds one bit per pixel, rounded up to whole 32-bit words: width 16 gives 4
    // bytes, and width 33 gives 8.
    const std::uint32_t maskStride = (width + 31) / 32 * 4;
    // Colour rows take 4 bytes a pixel, plus the mask rows: a 16 × 16 entry is 1024 + 64 = 1088
    // bytes.
    const std::uint32_t imageBytes = width * height * 4 + maskStride * height;
    std::string out;
    out.reserve(40 + imageBytes);
    appendU32(out, 40);
    appendU32(out, width);
    // The doubled height counts the colour rows and the mask rows together.
    appendU32(out, height * 2);
    appendU16(out, 1);  // planes
    appendU16(out, 32); // bits per pixel
    appendU32(out, 0);  // BI_RGB
    appendU32(out, imageBytes);
    appendU32(out, 0); // no resolution
    appendU32(out, 0);
    appendU32(out, 0); // no colour table
    appendU32(out, 0);
    // Rows go out from the bottom one up, as a BMP stores them.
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

BasicResult<> encodeStraightWebp(std::uint32_t* argb, int width, int height, int stride,
                                 const WebpSettings& settings, ByteSink& sink)
{
    // The encoders come from formatFunctions(); when that fails, its reason becomes part of the
    // sentence for the user.
    const BasicResult<const FormatFunctions*> formats = formatFunctions();
    if (!formats)
        return fail("The WebP cannot be made: " + formats.reason() + ".");
    return (*formats)->encodeWebp(argb, width, height, stride, settings, sink);
}

BasicResult<> encodeStraightAvif(const std::uint32_t* argb, int width, int height, int stride,
                                 const AvifSettings& settings, ByteSink& sink)
{
    const BasicResult<const FormatFunctions*> formats = formatFunctions();
    if (!formats)
        return fail("The AVIF cannot be made: " + formats.reason() + ".");
    return (*formats)->encodeAvif(argb, width, height, stride, settings, sink);
}

// Turns premultiplied words into straight ones where they lie.
void straighten(std::uint8_t* pixels, int width, int height, int stride)
{
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes, so each row's start is found in bytes before its words are read.
        auto* row = reinterpret_cast<std::uint32_t*>(pixels + std::size_t(y) * std::size_t(stride));
        for (int x = 0; x < width; ++x)
            row[x] = straightAlpha(row[x]);
    }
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
    // Checked before any copy is made, with the same sentence the renderer uses.
    if (image.width > kMaxWebpSide || image.height > kMaxWebpSide)
        return fail(tooLargeForWebp(image.width, image.height));
    std::vector<std::uint32_t> argb;
    try {
        // One word per pixel with no padding, so the stride handed on is the width. A failed
        // allocation becomes a sentence rather than an exception.
        argb.resize(std::size_t(image.width) * std::size_t(image.height));
    } catch (const std::bad_alloc&) {
        return fail("There is not enough memory to make the WebP.");
    }
    for (int y = 0; y < image.height; ++y) {
        std::uint32_t* out = argb.data() + std::size_t(y) * std::size_t(image.width);
        for (int x = 0; x < image.width; ++x)
            out[x] = straightAlpha(pixelAt(image, x, y));
    }
    return encodeStraightWebp(argb.data(), image.width, image.height, image.width, settings, sink);
}

BasicResult<> encodeWebpInPlace(std::uint8_t* pixels, int width, int height, int stride,
                                const WebpSettings& settings, ByteSink& sink)
{
    // Checked before straighten(), so a canvas that is too large is left as drawn.
    if (width > kMaxWebpSide || height > kMaxWebpSide)
        return fail(tooLargeForWebp(width, height));
    // The caller's pixels stay straight from here on, whether or not the encoding then succeeds.
    straighten(pixels, width, height, stride);
    // The stride is passed on in words: a byte stride of 1024 becomes 256.
    return encodeStraightWebp(reinterpret_cast<std::uint32_t*>(pixels), width, height, stride / 4,
                              settings, sink);
}

BasicResult<> encodeAvif(const DrawnImage& image, const AvifSettings& settings, ByteSink& sink)
{
    std::vector<std::uint32_t> argb;
    try {
        argb.resize(std::size_t(image.width) * std::size_t(image.height));
    } catch (const std::bad_alloc&) {
        return fail("There is not enough memory to make the AVIF.");
    }
    for (int y = 0; y < image.height; ++y) {
        std::uint32_t* out = argb.data() + std::size_t(y) * std::size_t(image.width);
        for (int x = 0; x < image.width; ++x)
            out[x] = straightAlpha(pixelAt(image, x, y));
    }
    return encodeStraightAvif(argb.data(), image.width, image.height, image.width, settings, sink);
}

BasicResult<> encodeAvifInPlace(std::uint8_t* pixels, int width, int height, int stride,
                                const AvifSettings& settings, ByteSink& sink)
{
    // Changes the caller's buffer before encoding, as encodeWebpInPlace does.
    straighten(pixels, width, height, stride);
    return encodeStraightAvif(reinterpret_cast<const std::uint32_t*>(pixels), width, height,
                              stride / 4, settings, sink);
}

BasicResult<> encodeJpeg(const DrawnImage& image, const JpegSettings& settings, ByteSink& sink)
{
    const BasicResult<const FormatFunctions*> formats = formatFunctions();
    if (!formats)
        return fail("The JPEG cannot be made: " + formats.reason() + ".");
    // The drawn image goes to the encoder unchanged; no straightening happens here.
    return (*formats)->encodeJpeg(image, settings, sink);
}

BasicResult<> encodeIco(const std::vector<DrawnImage>& entries, const PngSettings& pngEntries,
                        ByteSink& sink)
{
    if (entries.empty())
        return fail("The icon has no entries.");
    // The directory's entry count is a 16-bit field.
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
    // Sorting by width, then by height, puts the smallest entry first.
    std::sort(order.begin(), order.end(), bySize);
    // After sorting, equal sizes sit next to each other, so any pair that is not strictly ordered
    // is a duplicate: two 32 × 32 entries fail here.
    for (std::size_t i = 1; i < order.size(); ++i)
        if (!bySize(order[i - 1], order[i]))
            return fail("The icon has two entries of " + pixels(order[i]->width, order[i]->height) +
                        ".");

    std::vector<std::string> data;
    for (const DrawnImage* entry : order) {
        // An entry with either side at 256 is stored as PNG bytes, and a smaller one as a BMP.
        // Data follows the sorted order, so each index matches order.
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
    // The first entry's bytes begin after the 6-byte header and the 16-byte directory entries:
    // with three entries, at 54. Using 64 bits keeps the sum from wrapping before the 4 GiB check.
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
        // Size and offset are both 32-bit fields, and the check above keeps them in range.
        appendU32(head, static_cast<std::uint32_t>(data[i].size()));
        appendU32(head, static_cast<std::uint32_t>(offset));
        offset += data[i].size();
    }
    const auto put = [&](const std::string& bytes) {
        return sink.write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    };
    // The header goes first, then each entry's bytes in the order the directory lists them. The
    // first refused write ends the encoding.
    if (!put(head))
        return fail("The ICO cannot be written.");
    for (const std::string& bytes : data)
        if (!put(bytes))
            return fail("The ICO cannot be written.");
    return {};
}

} // namespace rasterwell::render
