// The worker's own PNG writer. cairo's writer spends most of its time on libpng's adaptive
// row filters, which on drawings make the files larger, not smaller; this one un-premultiplies
// exactly as cairo does, writes the smallest colour type that holds the pixels without loss,
// and filters and deflates as the chosen compression says.
#include "ImageEncoding.h"

#include "FormatModule.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace rasterwell::render {

namespace {

enum ColourType : std::uint8_t
{
    Grey = 0,
    Rgb = 2,
    Indexed = 3,
    GreyAlpha = 4,
    Rgba = 6
};

// libdeflate deflates the whole image at once; above this many filtered bytes the writer
// streams through zlib instead, so that a large drawing does not need twice its memory.
constexpr std::size_t kWholeBufferLimit = std::size_t(64) << 20;
// From this many pixels on, a palette of the image's own colours makes a smaller file than
// the colours written out, whatever its size.
constexpr std::size_t kPaletteAlwaysPays = 64 * 64;
// From this many pixels on, filters are chosen by a trial.
constexpr std::size_t kFilterTrialPixels = 64 * 64;
// Above kWholeBufferLimit each filter's sample stops growing here: at 16000 pixels a side it
// picks what a sixteenth of the rows picks, at a quarter of the cost (bench_encode huge).
constexpr std::size_t kStreamedTrialBytes = std::size_t(16) << 20;
// The smallest's zlib level above kWholeBufferLimit: 9 crawls on a gradient's filtered rows
// (0.2 MB out a second); 8 is 1.6 to 3 times as fast for 1 to 9 % more (bench_encode huge).
constexpr int kSmallestStreamLevel = 8;
// The bytes of one row of pixels, before its filter byte.
std::size_t rowBytesOf(int width, int bitsPerPixel)
{
    return (std::size_t(width) * std::size_t(bitsPerPixel) + 7) / 8;
}

// IDAT chunks are cut at this size, as libpng and cairo do (at a larger one).
constexpr std::size_t kIdatBytes = std::size_t(1) << 18;

std::uint8_t alphaOf(std::uint32_t pixel)
{
    return std::uint8_t(pixel >> 24);
}
std::uint8_t redOf(std::uint32_t pixel)
{
    return std::uint8_t(pixel >> 16);
}
std::uint8_t greenOf(std::uint32_t pixel)
{
    return std::uint8_t(pixel >> 8);
}
std::uint8_t blueOf(std::uint32_t pixel)
{
    return std::uint8_t(pixel);
}

// cairo's un-premultiplication, (value * 255 + alpha / 2) / alpha, looked up rather than
// divided: kUnpremultiply[alpha][value]. Row 0 is all zeros, as cairo writes a transparent
// pixel. Made at compile time, so that a lookup is a plain load with no guard to check.
constexpr auto kUnpremultiply = [] {
    std::array<std::array<std::uint8_t, 256>, 256> table{};
    for (unsigned alpha = 1; alpha < 256; ++alpha)
        for (unsigned value = 0; value < 256; ++value)
            table[alpha][value] = std::uint8_t((value * 255 + alpha / 2) / alpha);
    return table;
}();

struct Rgba8
{
    std::uint8_t r, g, b, a;
};

inline Rgba8 unpremultiplied(std::uint32_t pixel)
{
    const auto& table = kUnpremultiply[alphaOf(pixel)];
    return {table[redOf(pixel)], table[greenOf(pixel)], table[blueOf(pixel)], alphaOf(pixel)};
}

// Whether every pixel of the row is opaque: then it needs no un-premultiplying. Drawings
// mostly start a row with a transparent pixel, so the look stops at the first translucent one.
bool opaqueRow(const std::uint32_t* row, int width)
{
    for (int x = 0; x < width; ++x)
        if (row[x] < 0xff000000u)
            return false;
    return true;
}

// An opaque pixel written in the file's order, R G B A: on a little-endian machine the same
// word with red and blue swapped, one store.
void putOpaque(std::uint32_t pixel, std::uint8_t* out)
{
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint32_t bytes =
            (pixel & 0xff00ff00u) | (pixel >> 16 & 0xffu) | (pixel & 0xffu) << 16;
        std::memcpy(out, &bytes, 4);
    } else {
        out[0] = redOf(pixel), out[1] = greenOf(pixel), out[2] = blueOf(pixel), out[3] = 255;
    }
}

void putStraight(std::uint32_t pixel, std::uint8_t* out)
{
    const Rgba8 p = unpremultiplied(pixel);
    out[0] = p.r, out[1] = p.g, out[2] = p.b, out[3] = p.a;
}

// A row with translucent pixels, straight. A drawing's translucent rows are mostly runs of
// transparent pixels and of opaque ones, with a few edge pixels between: four pixels at a
// time, a run is zeros or a swap, and only the rest goes through the table.
void straightRow(const std::uint32_t* in, int width, std::uint8_t* out)
{
    int x = 0;
    for (; x + 4 <= width; x += 4, out += 16) {
        const std::uint32_t all = in[x] & in[x + 1] & in[x + 2] & in[x + 3];
        const std::uint32_t any = in[x] | in[x + 1] | in[x + 2] | in[x + 3];
        if (all >= 0xff000000u) {
            for (int i = 0; i < 4; ++i)
                putOpaque(in[x + i], out + 4 * i);
        } else if (any < 0x01000000u) {
            std::memset(out, 0, 16);
        } else {
            for (int i = 0; i < 4; ++i)
                putStraight(in[x + i], out + 4 * i);
        }
    }
    for (; x < width; ++x, out += 4)
        putStraight(in[x], out);
}

const std::uint32_t* rowOf(const DrawnImage& image, int y)
{
    return reinterpret_cast<const std::uint32_t*>(image.pixels +
                                                  std::size_t(y) * std::size_t(image.stride));
}

// Up to 256 distinct pixels, each with its palette index: open addressing over 512 slots.
class ColourTable
{
public:
    // False when the pixel would be colour number 257.
    bool insert(std::uint32_t pixel)
    {
        std::size_t slot = find(pixel);
        if (m_used[slot])
            return true;
        if (m_colours.size() == 256)
            return false;
        m_used[slot] = true;
        m_keys[slot] = pixel;
        m_index[slot] = std::uint8_t(m_colours.size());
        m_colours.push_back(pixel);
        return true;
    }
    std::uint8_t indexOf(std::uint32_t pixel) const { return m_index[find(pixel)]; }
    void setIndex(std::uint32_t pixel, std::uint8_t index) { m_index[find(pixel)] = index; }
    const std::vector<std::uint32_t>& colours() const { return m_colours; }

private:
    std::size_t find(std::uint32_t pixel) const
    {
        std::size_t slot = (pixel * 2654435761u) >> 23;
        while (m_used[slot] && m_keys[slot] != pixel)
            slot = (slot + 1) & 511;
        return slot;
    }
    std::array<bool, 512> m_used{};
    std::array<std::uint32_t, 512> m_keys{};
    std::array<std::uint8_t, 512> m_index{};
    std::vector<std::uint32_t> m_colours;
};

// What a look at every pixel tells about the colour type the image needs.
struct Analysis
{
    bool opaque = true;
    bool grey = true;
    bool fewColours = false; // `colours` holds every pixel value
    ColourTable colours;
};

// Grey and colour counts are taken on the premultiplied values: for one alpha the
// un-premultiplication is one-to-one, so equal there means equal in the file.
void analyse(const DrawnImage& image, bool reduceColours, Analysis& result)
{
    bool opaque = true;
    bool grey = reduceColours;
    bool few = reduceColours;
    for (int y = 0; y < image.height && (opaque || grey || few); ++y) {
        const std::uint32_t* row = rowOf(image, y);
        std::uint32_t last = ~row[0];
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t pixel = row[x];
            if (pixel == last)
                continue;
            last = pixel;
            opaque = opaque && alphaOf(pixel) == 255;
            grey = grey && redOf(pixel) == greenOf(pixel) && greenOf(pixel) == blueOf(pixel);
            few = few && result.colours.insert(pixel);
        }
    }
    result.opaque = opaque;
    result.grey = grey;
    result.fewColours = few;
}

int paletteDepth(std::size_t count)
{
    return count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8;
}

// Writes chunks, with their lengths and checksums, to the sink.
class ChunkWriter
{
public:
    explicit ChunkWriter(ByteSink& sink) : m_sink(sink) {}

    void signature()
    {
        static constexpr std::uint8_t bytes[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        put(bytes, sizeof bytes);
    }

    void chunk(const char (&type)[5], const std::uint8_t* data, std::size_t size)
    {
        std::uint8_t head[8];
        be32(head, std::uint32_t(size));
        std::memcpy(head + 4, type, 4);
        put(head, 8);
        if (size > 0)
            put(data, size);
        uLong crc = crc32(0, head + 4, 4);
        if (size > 0)
            crc = crc32_z(crc, data, size);
        std::uint8_t tail[4];
        be32(tail, std::uint32_t(crc));
        put(tail, 4);
    }

    // Image data, cut into chunks of a sensible size.
    void idat(const std::uint8_t* data, std::size_t size)
    {
        for (std::size_t done = 0; done < size; done += kIdatBytes)
            chunk("IDAT", data + done, std::min(kIdatBytes, size - done));
    }

    bool ok() const { return m_ok; }

    static void be32(std::uint8_t* out, std::uint32_t value)
    {
        out[0] = std::uint8_t(value >> 24);
        out[1] = std::uint8_t(value >> 16);
        out[2] = std::uint8_t(value >> 8);
        out[3] = std::uint8_t(value);
    }

private:
    void put(const std::uint8_t* data, std::size_t size)
    {
        if (m_ok)
            m_ok = m_sink.write(data, size);
    }

    ByteSink& m_sink;
    bool m_ok = true;
};

// Bytes in a vector register, through the compiler's vector extensions (GCC and Clang).
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Bytes8 = std::uint8_t __attribute__((vector_size(8)));
using Words8 = std::int16_t __attribute__((vector_size(16)));

template <class Vector> Vector load(const std::uint8_t* from)
{
    Vector v;
    std::memcpy(&v, from, sizeof v);
    return v;
}
template <class Vector> void store(std::uint8_t* to, Vector v)
{
    std::memcpy(to, &v, sizeof v);
}

// Eight bytes filtered by Paeth's predictor: `left`, `above` and `corner` as the filter names
// its neighbours a, b and c.
Bytes8 paeth(Bytes8 current, Bytes8 left, Bytes8 above, Bytes8 corner)
{
    const Words8 a = __builtin_convertvector(left, Words8);
    const Words8 b = __builtin_convertvector(above, Words8);
    const Words8 c = __builtin_convertvector(corner, Words8);
    auto abs = [](Words8 v) { return (v ^ (v >> 15)) - (v >> 15); };
    const Words8 pa = abs(b - c), pb = abs(a - c), pc = abs(a + b - c - c);
    const Words8 useA = (pa <= pb) & (pa <= pc);
    const Words8 useB = pb <= pc;
    const Words8 predictor = (a & useA) | (~useA & ((b & useB) | (c & ~useB)));
    return current - __builtin_convertvector(predictor, Bytes8);
}

// Makes the rows of one image in the file's colour type, straight (not premultiplied), and
// filters them.
class RowSource
{
public:
    RowSource(const DrawnImage& image, ColourType type, int depth, const Analysis* exact,
              const std::uint8_t* indices)
        : m_image(image), m_type(type), m_depth(depth), m_exact(exact), m_indices(indices)
    {
        const int channels = type == Grey || type == Indexed ? 1
                             : type == GreyAlpha             ? 2
                             : type == Rgb                   ? 3
                                                             : 4;
        m_bitsPerPixel = channels * depth;
        m_rowBytes = rowBytesOf(image.width, m_bitsPerPixel);
        m_filterStep = std::max<std::size_t>(1, std::size_t(m_bitsPerPixel) / 8);
        m_zeros.assign(m_rowBytes, 0);
        for (auto& candidate : m_candidates)
            candidate.assign(m_rowBytes + 1, 0);
    }

    PngPlan plan(const PngTuning& tuning) const
    {
        return pngPlan(tuning, m_image.width, m_image.height, m_bitsPerPixel);
    }
    std::size_t rowBytes() const { return m_rowBytes; }
    int height() const { return m_image.height; }

    // Row y, unfiltered: rowBytes() bytes.
    void makeRow(int y, std::uint8_t* out)
    {
        const std::uint32_t* in = rowOf(m_image, y);
        const int width = m_image.width;
        switch (m_type) {
        case Rgba:
            if (opaqueRow(in, width)) {
                for (int x = 0; x < width; ++x, out += 4)
                    putOpaque(in[x], out);
                break;
            }
            straightRow(in, width, out);
            break;
        case Rgb:
            for (int x = 0; x < width; ++x, out += 3)
                out[0] = redOf(in[x]), out[1] = greenOf(in[x]), out[2] = blueOf(in[x]);
            break;
        case GreyAlpha:
            if (opaqueRow(in, width)) {
                for (int x = 0; x < width; ++x, out += 2)
                    out[0] = redOf(in[x]), out[1] = 255;
                break;
            }
            for (int x = 0; x < width; ++x, out += 2) {
                const std::uint8_t alpha = alphaOf(in[x]);
                out[0] = kUnpremultiply[alpha][redOf(in[x])], out[1] = alpha;
            }
            break;
        case Grey:
            for (int x = 0; x < width; ++x)
                out[x] = redOf(in[x]);
            break;
        case Indexed:
            if (m_indices)
                packIndices(m_indices + std::size_t(y) * std::size_t(width), out);
            else
                packExact(in, out);
            break;
        }
    }

    // `cur` filtered into `out`, its filter byte first; `up` is the row above, null above the
    // first row.
    void filterRow(RowFilter filter, const std::uint8_t* cur, const std::uint8_t* up,
                   std::uint8_t* out)
    {
        if (!up)
            up = m_zeros.data();
        if (filter != RowFilter::Adaptive) {
            applyFilter(int(filter), cur, up, out);
            return;
        }
        // libpng's choice: the filter whose bytes, taken as signed, sum smallest.
        std::size_t best = 0;
        std::uint64_t bestSum = ~std::uint64_t(0);
        for (int type = 0; type < 5; ++type) {
            std::vector<std::uint8_t>& candidate = m_candidates[type];
            applyFilter(type, cur, up, candidate.data());
            std::uint64_t sum = 0;
            for (std::size_t i = 1; i < candidate.size() && sum < bestSum; ++i)
                sum += std::uint64_t(std::abs(int(std::int8_t(candidate[i]))));
            if (sum < bestSum)
                bestSum = sum, best = std::size_t(type);
        }
        std::memcpy(out, m_candidates[best].data(), m_rowBytes + 1);
    }

private:
    void packExact(const std::uint32_t* in, std::uint8_t* out)
    {
        // Runs of one colour are common in drawings: look each up once.
        std::uint32_t last = ~in[0];
        std::uint8_t index = 0;
        std::fill(out, out + m_rowBytes, 0);
        for (int x = 0; x < m_image.width; ++x) {
            if (in[x] != last) {
                last = in[x];
                index = m_exact->colours.indexOf(last);
            }
            put(out, x, index);
        }
    }

    void packIndices(const std::uint8_t* in, std::uint8_t* out)
    {
        if (m_depth == 8) {
            std::memcpy(out, in, std::size_t(m_image.width));
            return;
        }
        std::fill(out, out + m_rowBytes, 0);
        for (int x = 0; x < m_image.width; ++x)
            put(out, x, in[x]);
    }

    // Sub-byte indices are packed from the high bits down.
    void put(std::uint8_t* out, int x, std::uint8_t index) const
    {
        if (m_depth == 8) {
            out[x] = index;
            return;
        }
        const int perByte = 8 / m_depth;
        const int shift = 8 - m_depth * (x % perByte + 1);
        out[x / perByte] |= std::uint8_t(index << shift);
    }

    // The first `step` bytes have no left neighbour. The filters read the rows as made, never
    // their own output, so every byte is independent of the others: the bulk goes sixteen (or,
    // for Paeth, eight widened) at a time, as the compiler does not vectorise these loops at
    // our optimisation level.
    void applyFilter(int type, const std::uint8_t* cur, const std::uint8_t* up,
                     std::uint8_t* out) const
    {
        const std::size_t n = m_rowBytes;
        const std::size_t step = std::min(m_filterStep, n);
        std::uint8_t* o = out + 1;
        out[0] = std::uint8_t(type);
        std::size_t i = 0;
        switch (type) {
        case 0:
            std::memcpy(o, cur, n);
            break;
        case 1:
            std::memcpy(o, cur, step);
            for (i = step; i + 16 <= n; i += 16)
                store(o + i, load<Bytes16>(cur + i) - load<Bytes16>(cur + i - step));
            for (; i < n; ++i)
                o[i] = std::uint8_t(cur[i] - cur[i - step]);
            break;
        case 2:
            for (; i + 16 <= n; i += 16)
                store(o + i, load<Bytes16>(cur + i) - load<Bytes16>(up + i));
            for (; i < n; ++i)
                o[i] = std::uint8_t(cur[i] - up[i]);
            break;
        case 3:
            for (std::size_t i = 0; i < step; ++i)
                o[i] = std::uint8_t(cur[i] - up[i] / 2);
            for (std::size_t i = step; i < n; ++i)
                o[i] = std::uint8_t(cur[i] - (cur[i - step] + up[i]) / 2);
            break;
        default:
            // With no left neighbour Paeth's predictor is the byte above.
            for (; i < step; ++i)
                o[i] = std::uint8_t(cur[i] - up[i]);
            for (; i + 8 <= n; i += 8)
                store(o + i, paeth(load<Bytes8>(cur + i), load<Bytes8>(cur + i - step),
                                   load<Bytes8>(up + i), load<Bytes8>(up + i - step)));
            for (; i < n; ++i) {
                const int a = cur[i - step];
                const int b = up[i];
                const int c = up[i - step];
                const int p = a + b - c;
                const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                const int predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                o[i] = std::uint8_t(cur[i] - predictor);
            }
            break;
        }
    }

    const DrawnImage& m_image;
    ColourType m_type;
    int m_depth;
    const Analysis* m_exact;
    const std::uint8_t* m_indices;
    int m_bitsPerPixel = 8;
    std::size_t m_rowBytes = 0;
    std::size_t m_filterStep = 1;
    std::vector<std::uint8_t> m_zeros;
    std::array<std::vector<std::uint8_t>, 5> m_candidates;
};

// The rows a filter trial deflates: about `sampleRows` rows in bands spread over the image,
// each band with the row above it, which its filters look at. Each row is made once for all
// the filters tried: read from the image's straight rows when they are held whole, else made
// here.
class Sample
{
public:
    // `straight`, when given: row y at straight + y * stride.
    Sample(RowSource& rows, int sampleRows, const std::uint8_t* straight, std::size_t stride)
        : m_rowBytes(rows.rowBytes())
    {
        const int height = rows.height();
        const int band = sampleRows >= height ? height : 8;
        const int every = sampleRows >= height ? height : 8 * height / sampleRows;
        std::vector<int> made; // rows to make, above rows first in each band
        for (int first = 0; first < height; first += every) {
            const int last = std::min(first + band, height);
            if (first > 0)
                made.push_back(first - 1);
            for (int y = first; y < last; ++y) {
                made.push_back(y);
                m_rows.push_back({y, y - 1});
            }
        }
        if (straight) {
            m_straight = straight;
            m_stride = stride;
            return;
        }
        m_made.resize(made.size() * m_rowBytes);
        m_slot.assign(std::size_t(height), 0);
        for (std::size_t i = 0; i < made.size(); ++i) {
            rows.makeRow(made[i], m_made.data() + i * m_rowBytes);
            m_slot[std::size_t(made[i])] = i;
        }
        m_straight = m_made.data();
        m_stride = m_rowBytes;
    }

    std::size_t filteredSize() const { return m_rows.size() * (m_rowBytes + 1); }

    // The sample's rows filtered, one after another, into `out` (filteredSize() bytes).
    void filter(RowSource& rows, RowFilter filter, std::uint8_t* out) const
    {
        for (const auto& [y, above] : m_rows) {
            rows.filterRow(filter, row(y), above >= 0 ? row(above) : nullptr, out);
            out += m_rowBytes + 1;
        }
    }

private:
    struct Row
    {
        int y;
        int above; // -1 above the first row
    };
    const std::uint8_t* row(int y) const
    {
        return m_straight + (m_slot.empty() ? std::size_t(y) : m_slot[std::size_t(y)]) * m_stride;
    }
    std::size_t m_rowBytes;
    std::vector<Row> m_rows;
    std::vector<std::uint8_t> m_made;
    std::vector<std::size_t> m_slot; // row y's place in m_made
    const std::uint8_t* m_straight = nullptr;
    std::size_t m_stride = 0;
};

struct Compressor
{
    ~Compressor() { libdeflate_free_compressor(handle); }
    libdeflate_compressor* handle = nullptr;
};

// The zlib stream of `size` filtered bytes through libdeflate, into `out`; its size.
std::size_t deflateWhole(libdeflate_compressor* compressor, const std::uint8_t* data,
                         std::size_t size, std::unique_ptr<std::uint8_t[]>& out)
{
    // Not zeroed first: the bound is as large as the image, and libdeflate writes what it uses.
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, size);
    out = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
    return libdeflate_zlib_compress(compressor, data, size, out.get(), bound);
}

// The filtered rows streamed through zlib into IDAT chunks as they come.
void deflateStreaming(RowSource& rows, RowFilter filter, int level, ChunkWriter& chunks)
{
    struct Stream : z_stream
    {
        Stream() : z_stream{} {}
        ~Stream() { deflateEnd(this); }
    } stream;
    if (deflateInit2(&stream, std::clamp(level, 0, 9), Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::bad_alloc();
    std::vector<std::uint8_t> buffer(kIdatBytes);
    auto drain = [&](int flush) {
        do {
            stream.next_out = buffer.data();
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, flush);
            const std::size_t made = buffer.size() - stream.avail_out;
            if (made > 0)
                chunks.idat(buffer.data(), made);
        } while (stream.avail_out == 0);
    };
    std::vector<std::uint8_t> current(rows.rowBytes()), previous(rows.rowBytes());
    std::vector<std::uint8_t> filtered(rows.rowBytes() + 1);
    for (int y = 0; y < rows.height(); ++y) {
        rows.makeRow(y, current.data());
        rows.filterRow(filter, current.data(), y > 0 ? previous.data() : nullptr, filtered.data());
        stream.next_in = filtered.data();
        stream.avail_in = uInt(filtered.size());
        drain(Z_NO_FLUSH);
        current.swap(previous);
    }
    stream.next_in = nullptr;
    stream.avail_in = 0;
    drain(Z_FINISH);
}

void writeHeader(ChunkWriter& chunks, const DrawnImage& image, ColourType type, int depth,
                 const std::vector<Rgba8>* palette, double dpi)
{
    chunks.signature();
    std::uint8_t ihdr[13] = {};
    ChunkWriter::be32(ihdr, std::uint32_t(image.width));
    ChunkWriter::be32(ihdr + 4, std::uint32_t(image.height));
    ihdr[8] = std::uint8_t(depth);
    ihdr[9] = type;
    chunks.chunk("IHDR", ihdr, sizeof ihdr);
    if (palette) {
        std::vector<std::uint8_t> plte, trns;
        for (const Rgba8& entry : *palette) {
            plte.insert(plte.end(), {entry.r, entry.g, entry.b});
            if (entry.a != 255)
                trns.push_back(entry.a);
        }
        chunks.chunk("PLTE", plte.data(), plte.size());
        if (!trns.empty())
            chunks.chunk("tRNS", trns.data(), trns.size());
    }
    if (dpi > 0) {
        // Pixels per metre, unit 1 (the metre).
        const auto perMetre = std::uint32_t(std::lround(dpi / 0.0254));
        std::uint8_t phys[9] = {};
        ChunkWriter::be32(phys, perMetre);
        ChunkWriter::be32(phys + 4, perMetre);
        phys[8] = 1;
        chunks.chunk("pHYs", phys, sizeof phys);
    }
}

// An indexed image in the palette order the file uses: translucent entries first.
struct IndexedImage
{
    std::vector<Rgba8> palette;
    std::vector<std::uint8_t> indices; // empty: looked up in the analysis's colour table
};

void translucentFirst(std::vector<Rgba8>& palette, std::vector<std::uint8_t>& newIndex)
{
    std::vector<std::uint8_t> order(palette.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = std::uint8_t(i);
    std::stable_partition(order.begin(), order.end(),
                          [&](std::uint8_t i) { return palette[i].a != 255; });
    std::vector<Rgba8> sorted;
    newIndex.assign(palette.size(), 0);
    for (std::size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(palette[order[i]]);
        newIndex[order[i]] = std::uint8_t(i);
    }
    palette.swap(sorted);
}

// libimagequant's palette of at most 256 colours, dithered; the pixels change.
BasicResult<IndexedImage> quantize(const DrawnImage& image)
{
    const BasicResult<const FormatFunctions*> formats = formatFunctions();
    if (!formats)
        return fail("The palette cannot be made: " + formats.reason() + ".");
    std::vector<Rgba8> rgba(std::size_t(image.width) * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        const std::uint32_t* row = rowOf(image, y);
        Rgba8* out = rgba.data() + std::size_t(y) * std::size_t(image.width);
        for (int x = 0; x < image.width; ++x)
            out[x] = unpremultiplied(row[x]);
    }
    BasicResult<QuantizedImage> quantized = (*formats)->quantize(
        reinterpret_cast<const std::uint8_t*>(rgba.data()), image.width, image.height);
    if (!quantized)
        return fail(quantized.reason());

    IndexedImage indexed;
    indexed.indices = std::move(quantized->indices);
    for (const auto& [r, g, b, a] : quantized->palette) {
        // A transparent entry is written as cairo writes a transparent pixel.
        indexed.palette.push_back(a == 0 ? Rgba8{0, 0, 0, 0} : Rgba8{r, g, b, a});
    }
    std::vector<std::uint8_t> newIndex;
    translucentFirst(indexed.palette, newIndex);
    for (std::uint8_t& index : indexed.indices)
        index = newIndex[index];
    return indexed;
}

// With more than one filter, each is tried on a sample of the rows at a moderate level, and
// the one that did best is chosen: nearly as small as deflating the image every way, at a
// fraction of the time. `straight`: the image's rows, when they are held whole.
RowFilter chooseFilter(RowSource& rows, const PngTuning& tuning, const PngPlan& plan,
                       const std::uint8_t* straight, std::size_t stride)
{
    RowFilter chosen = tuning.filters.front();
    if (plan.trialRows <= 0)
        return chosen;
    Compressor trial{libdeflate_alloc_compressor(std::min(tuning.level, tuning.trialLevel))};
    if (!trial.handle)
        throw std::bad_alloc();
    const Sample sample(rows, plan.trialRows, straight, stride);
    const auto filtered = std::make_unique_for_overwrite<std::uint8_t[]>(sample.filteredSize());
    std::unique_ptr<std::uint8_t[]> out;
    std::size_t best = 0;
    for (const RowFilter filter : tuning.filters) {
        sample.filter(rows, filter, filtered.get());
        const std::size_t size =
            deflateWhole(trial.handle, filtered.get(), sample.filteredSize(), out);
        if (best == 0 || size < best)
            best = size, chosen = filter;
    }
    return chosen;
}

// Filters and deflates the rows. Held whole, each row is made once, straight, in the place
// its filtered bytes go (after a filter byte); the trial reads those rows, and the chosen
// filter then runs from the bottom up, so that each row still sees the straight row above.
void writeImageData(RowSource& rows, const PngTuning& tuning, ChunkWriter& chunks)
{
    const PngPlan plan = rows.plan(tuning);
    if (plan.streamed) {
        deflateStreaming(rows, chooseFilter(rows, tuning, plan, nullptr, 0), plan.level, chunks);
        return;
    }
    const std::size_t stride = rows.rowBytes() + 1;
    const std::size_t size = stride * std::size_t(rows.height());
    const auto image = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    for (int y = 0; y < rows.height(); ++y)
        rows.makeRow(y, image.get() + std::size_t(y) * stride + 1);
    const RowFilter chosen = chooseFilter(rows, tuning, plan, image.get() + 1, stride);
    if (chosen == RowFilter::None) {
        for (int y = 0; y < rows.height(); ++y)
            image[std::size_t(y) * stride] = 0;
    } else {
        std::vector<std::uint8_t> filtered(stride);
        for (int y = rows.height() - 1; y >= 0; --y) {
            std::uint8_t* row = image.get() + std::size_t(y) * stride;
            rows.filterRow(chosen, row + 1, y > 0 ? row + 1 - stride : nullptr, filtered.data());
            std::memcpy(row, filtered.data(), stride);
        }
    }
    Compressor compressor{libdeflate_alloc_compressor(plan.level)};
    if (!compressor.handle)
        throw std::bad_alloc();
    std::unique_ptr<std::uint8_t[]> deflated;
    const std::size_t deflatedSize = deflateWhole(compressor.handle, image.get(), size, deflated);
    chunks.idat(deflated.get(), deflatedSize);
}

// The colour type of the file, and its palette when it has one.
struct Layout
{
    ColourType type = Rgba;
    int depth = 8;
    IndexedImage indexed;
};

BasicResult<> write(const DrawnImage& image, const PngSettings& settings, const PngTuning& tuning,
                    const Layout& layout, const Analysis& analysis, ByteSink& sink)
{
    ChunkWriter chunks(sink);
    writeHeader(chunks, image, layout.type, layout.depth,
                layout.type == Indexed ? &layout.indexed.palette : nullptr, settings.dpi);
    RowSource rows(image, layout.type, layout.depth, &analysis,
                   layout.indexed.indices.empty() ? nullptr : layout.indexed.indices.data());
    writeImageData(rows, tuning, chunks);
    chunks.chunk("IEND", nullptr, 0);
    if (!chunks.ok())
        return fail("The PNG cannot be written.");
    return {};
}

// Whether a small image written with its palette could come out smaller than `directBytes`,
// its file without one. The palette's chunks cost their bytes; the indices deflate to a part
// of what the colours written out did, and that part is never less than this, over Adwaita's
// icons and clip art drawn at 16 to 63 pixels (bench_encode): half the indices' files lost
// to the direct ones, and none that this rules out would have won.
bool paletteMayPay(std::size_t directBytes, ColourType direct, const std::vector<Rgba8>& palette,
                   double dpi)
{
    const double leastPart = direct == Rgba        ? 0.36
                             : direct == GreyAlpha ? 0.55
                             : direct == Rgb       ? 0.4
                                                   : 0.3;
    // Signature, IHDR, one IDAT's frame, IEND and pHYs: the same in both files.
    const std::size_t shared = 8 + 25 + 12 + 12 + (dpi > 0 ? 21 : 0);
    const std::size_t translucent = std::size_t(
        std::count_if(palette.begin(), palette.end(), [](const Rgba8& e) { return e.a != 255; }));
    const std::size_t chunks = 12 + 3 * palette.size() + (translucent > 0 ? 12 + translucent : 0);
    if (directBytes <= shared + chunks)
        return false;
    return double(shared + chunks) + leastPart * double(directBytes - shared) < double(directBytes);
}

BasicResult<> copy(const MemorySink& encoded, ByteSink& sink)
{
    if (!sink.write(reinterpret_cast<const std::uint8_t*>(encoded.bytes.data()),
                    encoded.bytes.size()))
        return fail("The PNG cannot be written.");
    return {};
}

// Writes the smaller of two encodings, the first when they are the same size.
BasicResult<> keepSmaller(const MemorySink& first, const MemorySink& second, ByteSink& sink)
{
    return copy(first.bytes.size() <= second.bytes.size() ? first : second, sink);
}

BasicResult<> encode(const DrawnImage& image, const PngSettings& settings, const PngTuning& tuning,
                     ByteSink& sink)
{
    Analysis analysis;
    if (settings.palette) {
        BasicResult<IndexedImage> quantized = quantize(image);
        if (!quantized)
            return fail(quantized.reason());
        Layout layout{Indexed, paletteDepth(quantized->palette.size()), std::move(*quantized)};
        // A palette is asked for to make the file smaller. Where the exact pixels come out
        // smaller still (small icons, drawings of few colours), those are written instead.
        MemorySink fewer, exact;
        if (BasicResult<> done = write(image, settings, tuning, layout, analysis, fewer); !done)
            return done;
        PngSettings lossless = settings;
        lossless.palette = false;
        if (BasicResult<> done = encode(image, lossless, tuning, exact); !done)
            return done;
        return keepSmaller(fewer, exact, sink);
    }

    analyse(image, tuning.reduceColours, analysis);
    Layout direct;
    direct.type =
        analysis.grey ? (analysis.opaque ? Grey : GreyAlpha) : (analysis.opaque ? Rgb : Rgba);
    const std::vector<std::uint32_t>& colours = analysis.colours.colours();
    // A grey image needs no palette unless a few colours allow fewer bits a pixel.
    if (!analysis.fewColours || (analysis.grey && analysis.opaque && colours.size() > 16))
        return write(image, settings, tuning, direct, analysis, sink);

    Layout indexed{Indexed, paletteDepth(colours.size()), {}};
    for (const std::uint32_t pixel : colours)
        indexed.indexed.palette.push_back(unpremultiplied(pixel));
    std::vector<std::uint8_t> newIndex;
    translucentFirst(indexed.indexed.palette, newIndex);
    for (std::size_t i = 0; i < colours.size(); ++i)
        analysis.colours.setIndex(colours[i], newIndex[i]);
    // A palette costs up to a kilobyte of its own, more than a small image may save. A larger
    // image saves far more than that; a small one is written without first, and with a
    // palette too only where that could come out smaller.
    if (std::size_t(image.width) * std::size_t(image.height) >= kPaletteAlwaysPays)
        return write(image, settings, tuning, indexed, analysis, sink);
    MemorySink withPalette, without;
    if (BasicResult<> done = write(image, settings, tuning, direct, analysis, without); !done)
        return done;
    if (!paletteMayPay(without.bytes.size(), direct.type, indexed.indexed.palette, settings.dpi))
        return copy(without, sink);
    if (BasicResult<> done = write(image, settings, tuning, indexed, analysis, withPalette); !done)
        return done;
    return keepSmaller(withPalette, without, sink);
}

} // namespace

std::uint32_t straightAlpha(std::uint32_t premultiplied)
{
    const Rgba8 p = unpremultiplied(premultiplied);
    return std::uint32_t(p.a) << 24 | std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b;
}

// Chosen by bench_encode over icons, clip art and large drawings. Filter "none" made the
// smallest files of any single filter on all three, at the least cost, but a drawing of
// gradients or a skyline wants another (sub, up): the balanced choice tries the simple ones
// on a sample, the smallest every one. libdeflate's level 6 is about as fast as zlib's
// level 1 and smaller than cairo's writer; its level 10 is the first to come out smaller
// than optipng -o2.
// The fast choice is filter none and libdeflate's level 3, with nothing tried and no colours
// counted. Writer time (processor) and bytes against balanced, icons / clip art / large
// drawings: level 1 0.33x 1.10, 0.70x 1.19, 0.91x 1.23 (slower than 2 and 3 on these, and
// larger than cairo's on the large); level 2 0.39x 1.08, 0.53x 1.13, 0.73x 1.16; level 3
// 0.42x 1.07, 0.54x 1.11, 0.73x 1.13; level 4 0.39x 1.05, 0.56x 1.09, 0.75x 1.11; level 6
// 0.49x 1.02, 0.73x 1.03, 0.85x 1.04. cairo's writer: 1.10x 1.47, 2.41x 1.22, 2.98x 1.18.
// zlib's level 1, fast's choice before, was as slow as balanced and larger than cairo's.
// Balanced tries its filters at level 5: the same choices as at 6 on clip art and large
// drawings, to the byte, for less time; on the smallest's filters 5 came out 0.1 % larger.
PngTuning pngTuning(PngCompression compression)
{
    switch (compression) {
    case PngCompression::Fast:
        return {{RowFilter::None}, Deflater::Libdeflate, 3, false, 1};
    case PngCompression::Balanced:
        return {{RowFilter::None, RowFilter::Sub, RowFilter::Up, RowFilter::Paeth},
                Deflater::Libdeflate,
                6,
                true,
                6,
                kStreamedTrialBytes,
                5};
    case PngCompression::Smallest:
        break;
    }
    return {{RowFilter::None, RowFilter::Sub, RowFilter::Up, RowFilter::Average, RowFilter::Paeth,
             RowFilter::Adaptive},
            Deflater::Libdeflate,
            10,
            true,
            kSmallestStreamLevel,
            kStreamedTrialBytes};
}

PngPlan pngPlan(const PngTuning& tuning, int width, int height, int bitsPerPixel)
{
    const std::size_t rowBytes = rowBytesOf(width, bitsPerPixel);
    const bool large = (rowBytes + 1) * std::size_t(height) > kWholeBufferLimit;
    PngPlan plan;
    // Row by row through zlib, a large image is not held twice.
    plan.streamed = tuning.deflater == Deflater::Zlib || large;
    plan.level = tuning.deflater == Deflater::Zlib ? std::clamp(tuning.level, 0, 9)
                 : plan.streamed                   ? std::clamp(tuning.streamLevel, 0, 9)
                                                   : std::clamp(tuning.level, 1, 12);
    // On a small image the filter makes little difference, and the trial would cost more
    // than the writing. Otherwise a sixteenth of the rows, but at least 64.
    if (tuning.filters.size() < 2 || std::size_t(width) * std::size_t(height) < kFilterTrialPixels)
        return plan;
    std::size_t rows = std::max(height / 16, 64);
    if (large)
        rows = std::min(rows, std::max<std::size_t>(tuning.trialBytes / (rowBytes + 1), 64));
    plan.trialRows = rows * 2 <= std::size_t(height) ? int(rows) : height;
    return plan;
}

BasicResult<> encodePng(const DrawnImage& image, const PngSettings& settings,
                        const PngTuning& tuning, ByteSink& sink)
{
    try {
        return encode(image, settings, tuning, sink);
    } catch (const std::bad_alloc&) {
        return fail(std::string("There is not enough memory to write the image."));
    }
}

BasicResult<> encodePng(const DrawnImage& image, const PngSettings& settings, ByteSink& sink)
{
    return encodePng(image, settings, pngTuning(settings.compression), sink);
}

} // namespace rasterwell::render
