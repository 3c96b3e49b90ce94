// Encoders measured on the same pixels: each corpus is drawn once by librsvg in this process,
// then every writer encodes every image, rounds interleaved so that a noisy machine weighs on
// all of them alike; the fastest round of each counts.
#pragma once

#include "BenchSupport.h"
#include "render/ImageEncoding.h"
#include "render/ImageFormats.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <cairo.h>
#include <libdeflate.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

namespace render = rasterwell::render;

struct SurfaceDeleter
{
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

// A corpus drawn: its images, and how long parsing and drawing took.
struct DrawnCorpus
{
    std::string name;
    std::vector<std::unique_ptr<cairo_surface_t, SurfaceDeleter>> surfaces;
    std::vector<render::DrawnImage> images;
    double drawMs = 0;
    long long pixels = 0;
};

// Draws each file at its own size, scaled so that its longer side is `longest` when given;
// a drawing that comes out larger than `largest` a side is left out.
inline DrawnCorpus drawCorpus(const std::string& name, const QStringList& files, int longest = 0,
                              int largest = 8000)
{
    DrawnCorpus corpus{name, {}, {}, 0, 0};
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files) {
        GError* error = nullptr;
        RsvgHandle* handle = rsvg_handle_new_from_file(QFile::encodeName(file).constData(), &error);
        if (!handle) {
            g_clear_error(&error);
            continue;
        }
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        RsvgDimensionData size{};
        rsvg_handle_get_dimensions(handle, &size);
        G_GNUC_END_IGNORE_DEPRECATIONS
        double scale = 1;
        if (longest > 0 && size.width > 0 && size.height > 0)
            scale = double(longest) / std::max(size.width, size.height);
        const int width = int(size.width * scale + 0.5);
        const int height = int(size.height * scale + 0.5);
        if (width < 1 || height < 1 || width > largest || height > largest) {
            g_object_unref(handle);
            continue;
        }
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        const RsvgRectangle viewport{0, 0, double(width), double(height)};
        const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, nullptr);
        cairo_destroy(cr);
        g_object_unref(handle);
        cairo_surface_flush(surface);
        if (!drawn) {
            cairo_surface_destroy(surface);
            continue;
        }
        corpus.images.push_back({cairo_image_surface_get_data(surface), width, height,
                                 cairo_image_surface_get_stride(surface)});
        corpus.surfaces.emplace_back(surface);
        corpus.pixels += (long long)width * height;
    }
    corpus.drawMs = timer.nsecsElapsed() / 1e6;
    return corpus;
}

// The first `wanted` drawings of the openclipart-svg package, in a fixed order.
inline QStringList clipArt(int wanted)
{
    return drawingsUnder(QStringLiteral("/usr/share/openclipart/svg")).mid(0, wanted);
}

using Encoder = std::function<bool(const render::DrawnImage&, render::ByteSink&)>;

struct Writer
{
    std::string name;
    Encoder encode;
    double ms = 1e300; // the fastest round
    long long bytes = 0;
    int failures = 0;
};

inline cairo_status_t toSink(void* closure, const unsigned char* data, unsigned int length)
{
    return static_cast<render::ByteSink*>(closure)->write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                        : CAIRO_STATUS_WRITE_ERROR;
}

// cairo's own writer, which the worker used before it wrote PNGs itself.
inline bool cairoPng(const render::DrawnImage& image, render::ByteSink& sink)
{
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(image.pixels), CAIRO_FORMAT_ARGB32, image.width, image.height,
        image.stride);
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, toSink, &sink);
    cairo_surface_destroy(surface);
    return status == CAIRO_STATUS_SUCCESS;
}

// The least a PNG writer can do, the floor the worker's writer is measured against: every
// image straight RGBA (cairo's rounding, looked up), filter none, deflated whole by
// libdeflate at level 6, in one IDAT.
inline bool minimalPng(const render::DrawnImage& image, render::ByteSink& sink)
{
    static const auto straight = [] {
        std::array<std::array<std::uint8_t, 256>, 256> table{};
        for (unsigned alpha = 1; alpha < 256; ++alpha)
            for (unsigned value = 0; value < 256; ++value)
                table[alpha][value] = std::uint8_t((value * 255 + alpha / 2) / alpha);
        return table;
    }();
    const std::size_t stride = std::size_t(image.width) * 4 + 1;
    std::vector<std::uint8_t> raw(stride * std::size_t(image.height));
    for (int y = 0; y < image.height; ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(
            image.pixels + std::size_t(y) * std::size_t(image.stride));
        std::uint8_t* out = raw.data() + std::size_t(y) * stride;
        *out++ = 0;
        for (int x = 0; x < image.width; ++x, out += 4) {
            const std::uint32_t p = in[x];
            const auto& row = straight[p >> 24];
            out[0] = row[p >> 16 & 0xff], out[1] = row[p >> 8 & 0xff], out[2] = row[p & 0xff];
            out[3] = std::uint8_t(p >> 24);
        }
    }
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    if (!compressor)
        return false;
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, raw.size());
    std::vector<std::uint8_t> idat(bound + 8);
    const std::size_t deflated =
        libdeflate_zlib_compress(compressor, raw.data(), raw.size(), idat.data() + 8, bound);
    libdeflate_free_compressor(compressor);

    auto be32 = [](std::uint8_t* out, std::uint32_t value) {
        out[0] = std::uint8_t(value >> 24), out[1] = std::uint8_t(value >> 16);
        out[2] = std::uint8_t(value >> 8), out[3] = std::uint8_t(value);
    };
    bool ok = true;
    // `chunk` holds the length and type first, then the data; the checksum follows.
    auto put = [&](std::uint8_t* chunk, std::size_t size) {
        be32(chunk, std::uint32_t(size));
        std::uint8_t crc[4];
        be32(crc, libdeflate_crc32(0, chunk + 4, size + 4));
        ok = ok && sink.write(chunk, size + 8) && sink.write(crc, 4);
    };
    static const std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    ok = sink.write(signature, sizeof signature);
    std::uint8_t ihdr[8 + 13] = {0, 0, 0, 0, 'I', 'H', 'D', 'R'};
    be32(ihdr + 8, std::uint32_t(image.width));
    be32(ihdr + 12, std::uint32_t(image.height));
    ihdr[16] = 8, ihdr[17] = 6;
    put(ihdr, 13);
    std::memcpy(idat.data() + 4, "IDAT", 4);
    put(idat.data(), deflated);
    std::uint8_t iend[8] = {0, 0, 0, 0, 'I', 'E', 'N', 'D'};
    put(iend, 0);
    return ok && deflated > 0;
}

inline Encoder pngWith(render::PngTuning tuning, render::PngSettings settings = {})
{
    return [tuning, settings](const render::DrawnImage& image, render::ByteSink& sink) {
        return bool(render::encodePng(image, settings, tuning, sink));
    };
}

inline void measure(const DrawnCorpus& corpus, std::vector<Writer>& writers, int rounds)
{
    for (int round = 0; round < rounds; ++round)
        for (Writer& writer : writers) {
            long long bytes = 0;
            int failures = 0;
            QElapsedTimer timer;
            timer.start();
            for (const render::DrawnImage& image : corpus.images) {
                render::MemorySink sink;
                if (!writer.encode(image, sink))
                    ++failures;
                bytes += (long long)sink.bytes.size();
            }
            writer.ms = std::min(writer.ms, timer.nsecsElapsed() / 1e6);
            writer.bytes = bytes;
            writer.failures = failures;
        }
}

// One line a writer: time and bytes, and both against the writer named `against`.
inline void printWriters(const std::vector<Writer>& writers, const std::string& against)
{
    const auto base = std::find_if(writers.begin(), writers.end(),
                                   [&](const Writer& w) { return w.name == against; });
    std::printf("  %-40s %9s %12s %8s %8s\n", "writer", "ms", "bytes", "time", "size");
    for (const Writer& writer : writers)
        std::printf("  %-40s %9.0f %12lld %7.2fx %7.3fx%s\n", writer.name.c_str(), writer.ms,
                    writer.bytes, writer.ms / base->ms, double(writer.bytes) / base->bytes,
                    writer.failures ? "  (some failed)" : "");
    std::fflush(stdout);
}

inline void print(const DrawnCorpus& corpus, const std::vector<Writer>& writers,
                  const std::string& against)
{
    std::printf("%s: %zu images, %.1f Mpixel, parsed and drawn in %.0f ms\n", corpus.name.c_str(),
                corpus.images.size(), corpus.pixels / 1e6, corpus.drawMs);
    printWriters(writers, against);
}

// The peer a user runs for smaller files: optipng -o2 over the PNGs of the tuning given, in
// place, timed with the tuning's own encoding; printed against `base`.
inline void optipngAfter(const DrawnCorpus& corpus, const render::PngTuning& tuning,
                         const Writer& base)
{
    if (QStandardPaths::findExecutable(QStringLiteral("optipng")).isEmpty()) {
        std::printf("  (no optipng to compare with)\n");
        return;
    }
    QTemporaryDir folder;
    QStringList files;
    QElapsedTimer timer;
    timer.start();
    for (std::size_t i = 0; i < corpus.images.size(); ++i) {
        render::MemorySink sink;
        if (!render::encodePng(corpus.images[i], {}, tuning, sink))
            continue;
        files << folder.filePath(QString::number(i) + QStringLiteral(".png"));
        QFile file(files.last());
        if (file.open(QIODevice::WriteOnly))
            file.write(sink.bytes.data(), qint64(sink.bytes.size()));
    }
    QProcess optipng;
    optipng.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    optipng.start(QStringLiteral("optipng"),
                  QStringList{QStringLiteral("-o2"), QStringLiteral("-quiet")} + files);
    optipng.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    long long bytes = 0;
    for (const QString& file : files)
        bytes += QFileInfo(file).size();
    std::printf("  %-40s %9.0f %12lld %7.2fx %7.3fx\n", "optipng -o2 after balanced", ms, bytes,
                ms / base.ms, double(bytes) / base.bytes);
}

} // namespace bench
