// The worker's PNG writer on images drawn by cairo, each read back by Qt's PNG reader and
// compared with what cairo's own writer makes of the same pixels.
#include "render/ImageEncoding.h"

#include <QImage>
#include <QTest>

#include <cairo.h>

#include <functional>
#include <memory>

using namespace rasterwell::render;

namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Painter = std::function<void(cairo_t*, int width, int height)>;

// Draws with the given painter on a fresh ARGB32 surface and hands back the surface, which owns
// the pixels and frees them when it goes out of scope. Every helper below that reads pixels takes
// the raw pointer from this Surface, so the Surface has to outlive the helper's result.
Surface drawn(int width, int height, const Painter& paint)
{
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height),
                    cairo_surface_destroy);
    // The context is destroyed before the pixels are read, so each painter's drawing is finished
    // by the time the surface is returned.
    cairo_t* cr = cairo_create(surface.get());
    paint(cr, width, height);
    cairo_destroy(cr);
    // Cairo may still be holding drawing back from the image memory; flushing makes
    // cairo_image_surface_get_data below see every pixel, for cairo's writer and ours alike.
    cairo_surface_flush(surface.get());
    return surface;
}

// Describes the surface's own memory to the encoder by pointer, width, height and stride. The
// stride can be larger than width × 4, so the encoder has to step rows by it, not by the width.
DrawnImage imageOf(cairo_surface_t* surface)
{
    return {cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
            cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface)};
}

// Runs the worker's encoder into memory. On failure it prints the encoder's sentence and returns
// an empty array, which is why every caller checks isEmpty before comparing.
QByteArray encoded(cairo_surface_t* surface, const PngSettings& settings)
{
    MemorySink sink;
    // No resolution is passed here, so the 0 in the settings is the only thing that decides
    // whether a pHYs chunk is written (see resolutionIsWrittenWhenGiven).
    const BasicResult<> done = encodePng(imageOf(surface), settings, sink);
    if (!done) {
        qWarning("%s", done.reason().c_str());
        return {};
    }
    return QByteArray::fromStdString(sink.bytes);
}

// Cairo's stream callback: the closure is the QByteArray that byCairo passes in, and the bytes are
// appended in the order cairo gives them. It always reports success, so cairo never stops the
// write early.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<QByteArray*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The reference encoding. Its status is not checked: a failed write leaves the array empty,
// readBack then gives a null image, and the isNull checks on `expected` catch that.
QByteArray byCairo(cairo_surface_t* surface)
{
    QByteArray bytes;
    cairo_surface_write_to_png_stream(surface, append, &bytes);
    return bytes;
}

// Both files are decoded and brought to one pixel format, so a palette, grey or RGB file compares
// pixel for pixel with cairo's RGBA file. A decode failure gives a null image, and that compares
// unequal to any real image.
QImage readBack(const QByteArray& png)
{
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
}

// The chunk types of a PNG, in order.
QByteArrayList chunks(const QByteArray& png)
{
    // Starts after the 8-byte signature. Each chunk is a 4-byte big-endian length, a 4-byte type,
    // the data and a 4-byte CRC, hence the step of 12 + length. For example, an IHDR with 13 bytes
    // of data moves `at` from 8 to 33.
    QByteArrayList types;
    // Stops when fewer than 8 bytes remain, so a truncated length or type is never read past the
    // end.
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const quint32 length = (quint32(quint8(png[at])) << 24) |
                               (quint32(quint8(png[at + 1])) << 16) |
                               (quint32(quint8(png[at + 2])) << 8) | quint32(quint8(png[at + 3]));
        types << png.mid(at + 4, 4);
        at += 12 + qsizetype(length);
    }
    return types;
}

// In IHDR, the signature (8), length (4), type (4), width (4) and height (4) come first, so byte
// 24 is the bit depth and byte 25 the colour type. PNG's types are 0 grey, 2 RGB, 3 palette, 4
// grey with alpha and 6 RGB with alpha.
int colourType(const QByteArray& png)
{
    return quint8(png.at(25));
}
int bitDepth(const QByteArray& png)
{
    return quint8(png.at(24));
}

// A diagonal gradient, opaque at its start, with the given alpha at its end. With alphaAtEnd 1
// every pixel is opaque but the colours are far too many for a palette, which is why the "opaque
// colours" row expects RGB.
void gradient(cairo_t* cr, int width, int height, double alphaAtEnd)
{
    cairo_pattern_t* pattern = cairo_pattern_create_linear(0, 0, width, height);
    cairo_pattern_add_color_stop_rgba(pattern, 0, 1, 0.5, 0, 1);
    cairo_pattern_add_color_stop_rgba(pattern, 1, 0, 0.3, 1, alphaAtEnd);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
}

// Black to white, left to right, opaque.
void greyRamp(cairo_t* cr, int width)
{
    // Equal red, green and blue in every pixel. Across 300 pixels the levels are far more than 16,
    // so a reduction can only go to 8-bit grey, never to a palette of grey levels.
    cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, width, 0);
    cairo_pattern_add_color_stop_rgb(ramp, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgb(ramp, 1, 1, 1, 1);
    cairo_set_source(cr, ramp);
    cairo_paint(cr);
    cairo_pattern_destroy(ramp);
}

// `count` flat colours in vertical bands, each with the alpha given.
Painter bands(int count, double alpha)
{
    // Antialiasing is off and the operator is SOURCE, so each band is exactly one colour with
    // exactly the given alpha, replacing what is under it instead of blending. The +1 on the width
    // covers the fractional band edges, so no column stays transparent between bands.
    return [count, alpha](cairo_t* cr, int width, int height) {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        for (int i = 0; i < count; ++i) {
            cairo_set_source_rgba(cr, i / double(count), 1 - i / double(count), (i % 3) / 2.0,
                                  alpha);
            cairo_rectangle(cr, width * i / double(count), 0, width / double(count) + 1, height);
            cairo_fill(cr);
        }
    };
}

// Pixels picked at random from `count` flat colours: a palette is clearly the smaller file.
Painter scattered(int count, double alpha)
{
    // The same seed on every call gives the same pixels in every run and every compression, so
    // file sizes and colour counts are repeatable.
    return [count, alpha](cairo_t* cr, int width, int height) {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        quint32 seed = 12345;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                seed = seed * 1103515245u + 12345u;
                // The index comes from the upper bits because the lowest bits of this kind of
                // generator repeat with a short period; `count` 2 on the low bit would make a
                // regular pattern.
                const int i = int((seed >> 16) % quint32(count));
                cairo_set_source_rgba(cr, i / double(count), 1 - i / double(count), (i % 3) / 2.0,
                                      alpha);
                cairo_rectangle(cr, x, y, 1, 1);
                cairo_fill(cr);
            }
    };
}

// The order matters: largeImageIsStreamed reads its sizes by index as fast, balanced and smallest.
const PngCompression kCompressions[] = {PngCompression::Fast, PngCompression::Balanced,
                                        PngCompression::Smallest};

} // namespace

// Each test encodes cairo-drawn pixels with the worker's PNG writer and reads them back, so the
// pixel checks never depend on how the writer lays out its bytes.
class TestPngWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every compression gives cairo's pixels; the colour type is the smallest that holds
    // them (the reductions beyond dropping an opaque alpha cost a look at every pixel, which
    // the fast compression does not take). -1: whichever file is smaller, palette or not.
    void samePixelsAsCairo_data()
    {
        // fastType is checked only for the fast compression. reducedType and reducedDepth are
        // checked for balanced and smallest, unless reducedType is -1.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<Painter>("paint");
        QTest::addColumn<int>("fastType");
        QTest::addColumn<int>("reducedType");
        QTest::addColumn<int>("reducedDepth");

        // Opaque pixels: every compression drops the alpha and writes RGB, at 8 bits.
        QTest::newRow("opaque colours")
            << 37 << 23 << Painter([](cairo_t* cr, int w, int h) { gradient(cr, w, h, 1); }) << 2
            << 2 << 8;
        QTest::newRow("translucent colours")
            << 64 << 90 << Painter([](cairo_t* cr, int w, int h) { gradient(cr, w, h, 0.2); }) << 6
            << 6 << 8;
        // The fast compression looks no further than the alpha, so it writes RGB (2). The others
        // find that every pixel is grey and write 8-bit grey (0).
        QTest::newRow("opaque grey, many levels")
            << 300 << 3 << Painter([](cairo_t* cr, int w, int) { greyRamp(cr, w); }) << 2 << 0 << 8;
        // Grey with alpha in every pixel: fast stays at RGBA (6), the others write grey with alpha
        // (4).
        QTest::newRow("translucent grey, many levels")
            << 300 << 5 << Painter([](cairo_t* cr, int w, int) {
                   cairo_pattern_t* ramp = cairo_pattern_create_linear(0, 0, w, 0);
                   cairo_pattern_add_color_stop_rgba(ramp, 0, 0.2, 0.2, 0.2, 0);
                   cairo_pattern_add_color_stop_rgba(ramp, 1, 0.9, 0.9, 0.9, 1);
                   cairo_set_source(cr, ramp);
                   cairo_paint(cr);
                   cairo_pattern_destroy(ramp);
               })
            << 6 << 4 << 8;
        // Two colours fit a 1-bit palette. At a width of 101, each row ends in a partly filled
        // byte, which has to decode exactly.
        QTest::newRow("two colours, odd width") << 101 << 37 << scattered(2, 1) << 2 << 3 << 1;
        // Four colours at half alpha make a 2-bit palette: a palette PNG carries the alpha of its
        // entries, so translucency does not rule a palette out.
        QTest::newRow("four translucent colours") << 67 << 30 << scattered(4, 0.5) << 6 << 3 << 2;
        // Sixteen colours are the most a 4-bit palette holds.
        QTest::newRow("sixteen colours") << 150 << 20 << scattered(16, 1) << 2 << 3 << 4;
        // Seventeen colours plus the translucent blue over the first three pixels make at most
        // eighteen: too many for 4 bits, so the palette is 8 bits deep.
        QTest::newRow("seventeen colours, some translucent")
            << 153 << 20 << Painter([](cairo_t* cr, int w, int h) {
                   scattered(17, 1)(cr, w, h);
                   cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
                   cairo_set_source_rgba(cr, 0, 0, 1, 0.3);
                   cairo_rectangle(cr, 0, 0, 3, 1);
                   cairo_fill(cr);
               })
            << 6 << 3 << 8;
        // Translucent rows that are runs of transparent and opaque pixels with a few edge
        // pixels between, at an odd width.
        QTest::newRow("opaque shape on transparent")
            << 151 << 101 << Painter([](cairo_t* cr, int w, int h) {
                   cairo_arc(cr, w / 2.0, h / 2.0, h / 2.5, 0, 6.3);
                   cairo_clip(cr);
                   gradient(cr, w, h, 1);
               })
            << 6 << 6 << 8;
        // With no pixel drawn, every pixel is transparent black. Both a palette and RGBA are
        // acceptable here, so only the pixels and the fast type are checked.
        QTest::newRow("all transparent")
            << 9 << 9 << Painter([](cairo_t*, int, int) {}) << 6 << -1 << -1;
        QTest::newRow("one pixel") << 1 << 1 << Painter([](cairo_t* cr, int, int) {
            cairo_set_source_rgba(cr, 0.4, 0.1, 0.9, 0.6);
            cairo_paint(cr);
        }) << 6 << -1 << -1;
    }

    // The settings pass palette=false, so any palette seen here comes from an exact reduction of
    // the colours, never from quantising them.
    void samePixelsAsCairo()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(Painter, paint);
        QFETCH(int, fastType);
        QFETCH(int, reducedType);
        QFETCH(int, reducedDepth);

        const Surface surface = drawn(width, height, paint);
        const QImage expected = readBack(byCairo(surface.get()));
        QVERIFY(!expected.isNull());
        for (const PngCompression compression : kCompressions) {
            const QByteArray png = encoded(surface.get(), {compression, false, 0});
            QVERIFY(!png.isEmpty());
            // Compares with what Qt reads from cairo's file, not with the surface itself, so both
            // sides go through the same reader.
            QCOMPARE(readBack(png), expected);
            if (compression == PngCompression::Fast) {
                QCOMPARE(colourType(png), fastType);
            } else if (reducedType >= 0) {
                QCOMPARE(colourType(png), reducedType);
                QCOMPARE(bitDepth(png), reducedDepth);
            }
        }
    }

    // Each filter alone, and all of them tried on a sample, give cairo's pixels for every
    // colour type, deflated whole (filtered in place, from the bottom row up) and streamed
    // through zlib. The drawings mix opaque rows with translucent ones, and are large enough
    // for a trial.
    void everyFilterIsExact_data()
    {
        // translucentBelow repaints the lower half with SOURCE, so the top rows stay opaque and
        // the bottom rows have alpha 0.4. A single image then mixes both kinds of row.
        QTest::addColumn<Painter>("paint");
        const auto translucentBelow = [](cairo_t* cr, int w, int h) {
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_rgba(cr, 0.3, 0.3, 0.3, 0.4);
            // `h - h / 2` covers the odd last row too: at h = 75 the fill starts at row 37 and is
            // 38 rows tall.
            cairo_rectangle(cr, 0, h / 2, w, h - h / 2);
            cairo_fill(cr);
        };
        QTest::newRow("colours") << Painter([=](cairo_t* cr, int w, int h) {
            gradient(cr, w, h, 1);
            translucentBelow(cr, w, h);
        });
        QTest::newRow("opaque colours")
            << Painter([](cairo_t* cr, int w, int h) { gradient(cr, w, h, 1); });
        QTest::newRow("grey") << Painter([=](cairo_t* cr, int w, int h) {
            greyRamp(cr, w);
            translucentBelow(cr, w, h);
        });
        QTest::newRow("four colours") << scattered(4, 0.5);
    }

    // 71 × 75 pixels gives odd rows and enough of them for the filter trial. Seven filter choices
    // (all six at once, then each alone) times two deflaters gives fourteen encodings, each
    // checked against cairo.
    void everyFilterIsExact()
    {
        QFETCH(Painter, paint);
        const Surface surface = drawn(71, 75, paint);
        const QImage expected = readBack(byCairo(surface.get()));
        const std::vector<RowFilter> all{RowFilter::None,    RowFilter::Sub,   RowFilter::Up,
                                         RowFilter::Average, RowFilter::Paeth, RowFilter::Adaptive};
        std::vector<std::vector<RowFilter>> choices{all};
        for (const RowFilter filter : all)
            choices.push_back({filter});
        for (const Deflater deflater : {Deflater::Libdeflate, Deflater::Zlib})
            for (const std::vector<RowFilter>& filters : choices) {
                MemorySink sink;
                // This overload takes default settings plus an explicit tuning, so the filters and
                // the deflater are fixed here instead of being derived from a compression.
                QVERIFY(encodePng(imageOf(surface.get()), {}, {filters, deflater, 6, true}, sink));
                QCOMPARE(readBack(QByteArray::fromStdString(sink.bytes)), expected);
            }
    }

    // Bytes depend on the pixels and settings only: no time, nothing left over from before.
    void sameBytesEveryTimeAndNoTimeChunk()
    {
        // The image is half translucent, so the palette runs quantise it; the byte equality below
        // shows that quantising is also repeatable.
        const Surface surface =
            drawn(120, 80, [](cairo_t* cr, int w, int h) { gradient(cr, w, h, 0.5); });
        for (const PngCompression compression : kCompressions)
            for (const bool palette : {false, true}) {
                const PngSettings settings{compression, palette, 0};
                const QByteArray first = encoded(surface.get(), settings);
                QVERIFY(!first.isEmpty());
                QCOMPARE(encoded(surface.get(), settings), first);
                const QByteArrayList types = chunks(first);
                // Only the chunk types listed may appear, so a time stamp, text or gamma chunk
                // would fail this test.
                QCOMPARE(types.first(), QByteArray("IHDR"));
                QCOMPARE(types.last(), QByteArray("IEND"));
                for (const QByteArray& type : types)
                    QVERIFY2(
                        QByteArrayList({"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}).contains(type),
                        type.constData());
            }
    }

    // At 300 dpi, 300 / 0.0254 = 11811.02 dots per metre, written as the integer 11811. The
    // palette run checks that the quantised path writes it too.
    void resolutionIsWrittenWhenGiven()
    {
        const Surface surface = drawn(10, 10, bands(3, 1));
        for (const bool palette : {false, true}) {
            const QByteArray png = encoded(surface.get(), {PngCompression::Balanced, palette, 300});
            QVERIFY(chunks(png).contains("pHYs"));
            const QImage image = QImage::fromData(png, "PNG");
            QCOMPARE(image.dotsPerMeterX(), 11811); // 300 dpi
            QCOMPARE(image.dotsPerMeterY(), 11811);
        }
        // Default settings carry a resolution of 0, and then no pHYs chunk is written.
        QVERIFY(!chunks(encoded(surface.get(), {})).contains("pHYs"));
    }

    // A palette changes the pixels, a little: fewer colours, dithered, transparency kept.
    void paletteIsSmallerAndClose()
    {
        // The cleared 20 × 20 corner gives fully transparent pixels beside translucent ones, so
        // the palette has to keep both.
        const Surface surface = drawn(200, 120, [](cairo_t* cr, int w, int h) {
            gradient(cr, w, h, 0.4);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_rectangle(cr, 0, 0, 20, 20);
            cairo_fill(cr);
        });
        const QByteArray full = encoded(surface.get(), {});
        const QByteArray palette = encoded(surface.get(), {PngCompression::Balanced, true, 0});
        QCOMPARE(colourType(palette), 3);
        QVERIFY2(
            palette.size() < full.size(),
            qPrintable(QStringLiteral("%1 against %2 bytes").arg(palette.size()).arg(full.size())));
        const QImage exact = readBack(full);
        const QImage fewer = readBack(palette);
        QCOMPARE(fewer.size(), exact.size());
        // A pixel inside the cleared corner must stay exactly transparent black after quantising.
        QCOMPARE(fewer.pixel(5, 5), 0u);
        int worst = 0;
        for (int y = 0; y < exact.height(); ++y)
            for (int x = 0; x < exact.width(); ++x) {
                const QRgb a = exact.pixel(x, y), b = fewer.pixel(x, y);
                worst =
                    std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        // 24 is the most any channel of any pixel may move under quantising and dithering.
        QVERIFY2(worst <= 24, qPrintable(QString::number(worst)));

        // Never larger than the exact pixels: on a small icon those are often smaller.
        for (const Painter& paint : {scattered(3, 0.8), Painter([](cairo_t*cr, int w, int h) {
                                         gradient(cr, w, h, 0.3);
                                     })}) {
            // At 16 × 16, the palette and the transparency chunks can outweigh the saved pixel
            // bytes. The writer has to notice this and keep the file no larger than the exact one.
            const Surface icon = drawn(16, 16, paint);
            const QByteArray exactIcon = encoded(icon.get(), {});
            const QByteArray small = encoded(icon.get(), {PngCompression::Balanced, true, 0});
            QVERIFY2(small.size() <= exactIcon.size(),
                     qPrintable(QStringLiteral("%1 > %2").arg(small.size()).arg(exactIcon.size())));
        }
    }

    // A sink that refuses its bytes ends the writing with a failure, not a short file
    // reported as written.
    void refusedBytesFail()
    {
        // Accepts bytes until 100 have been taken in total, then refuses every further write with
        // ENOSPC. A 300 × 300 gradient encodes to far more than 100 bytes, so every compression
        // hits the refusal.
        class FullDisk final : public ByteSink
        {
        public:
            bool write(const std::uint8_t*, std::size_t size) override
            {
                if (taken + size > 100) {
                    m_error = ENOSPC;
                    return false;
                }
                taken += size;
                return true;
            }
            std::size_t taken = 0;
        };
        const Surface surface =
            drawn(300, 300, [](cairo_t* cr, int w, int h) { gradient(cr, w, h, 0.5); });
        for (const PngCompression compression : kCompressions) {
            FullDisk sink;
            const BasicResult<> done =
                encodePng(imageOf(surface.get()), {compression, false, 0}, sink);
            QVERIFY(!done);
            // The sink's own error is what the worker turns into its sentence, so it must survive
            // the failed encode unchanged.
            QCOMPARE(sink.error(), ENOSPC);
        }
    }

    // What a tuning comes to at an image's size. Up to 64 MiB of rows libdeflate deflates the
    // image whole, the fast compression included. Above that it is streamed through zlib, at
    // a level that keeps the smallest within reach of the balanced time, and the filter
    // trial's sample stops growing at 16 MiB; up to there nothing changes.
    void planFollowsTheImageSize_data()
    {
        // Each row gives the plan expected at one size. The rows count one filter byte per row:
        // width × bytes per pixel + 1.
        QTest::addColumn<PngCompression>("compression");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bitsPerPixel");
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("trialRows");

        using C = PngCompression;
        // 48 × 48 is small enough that no rows are sampled for a filter trial, even at the
        // smallest compression.
        QTest::newRow("icon: no trial") << C::Smallest << 48 << 48 << 32 << false << 10 << 0;
        QTest::newRow("drawing, fast: whole, no trial")
            << C::Fast << 2000 << 2000 << 32 << false << 3 << 0;
        // 2000 rows of 8001 bytes are about 15 MiB, under the 64 MiB limit, so the image is
        // deflated whole. The trial takes a sixteenth of the rows: 2000 / 16 = 125.
        QTest::newRow("drawing, balanced")
            << C::Balanced << 2000 << 2000 << 32 << false << 6 << 125;
        QTest::newRow("drawing, smallest")
            << C::Smallest << 2000 << 2000 << 32 << false << 10 << 125;
        QTest::newRow("short: every row tried")
            << C::Smallest << 4000 << 100 << 32 << false << 10 << 100;
        // 8192 rows of 8191 + 1 bytes are exactly 64 MiB, still deflated whole. A trial of 8192 /
        // 16 = 512 rows.
        QTest::newRow("64 MiB of rows") << C::Smallest << 8191 << 8192 << 8 << false << 10 << 512;
        // One row more passes 64 MiB, so the image is streamed. The level drops from 10 to 8, and
        // 8193 / 16 still gives 512 rows.
        QTest::newRow("a row more, smallest")
            << C::Smallest << 8191 << 8193 << 8 << true << 8 << 512;
        QTest::newRow("a row more, balanced")
            << C::Balanced << 8191 << 8193 << 8 << true << 6 << 512;
        QTest::newRow("16000 square, fast") << C::Fast << 16000 << 16000 << 32 << true << 1 << 0;
        // Rows of 64001 bytes: a sixteenth would be 1000 rows, but the 16 MiB cap (16777216 /
        // 64001 = 262.1) allows 262.
        QTest::newRow("16000 square, balanced")
            << C::Balanced << 16000 << 16000 << 32 << true << 6 << 262;
        QTest::newRow("16000 square, smallest")
            << C::Smallest << 16000 << 16000 << 32 << true << 8 << 262;
        // A sixteenth of these grey rows is less than 16 MiB.
        QTest::newRow("16000 square grey")
            << C::Smallest << 16000 << 16000 << 8 << true << 8 << 1000;
    }

    void planFollowsTheImageSize()
    {
        QFETCH(PngCompression, compression);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bitsPerPixel);
        QFETCH(bool, streamed);
        QFETCH(int, level);
        QFETCH(int, trialRows);

        // Only the plan is computed; nothing is drawn or encoded, so sizes far beyond memory can
        // be checked.
        const PngPlan plan = pngPlan(pngTuning(compression), width, height, bitsPerPixel);
        QCOMPARE(plan.streamed, streamed);
        QCOMPARE(plan.level, level);
        QCOMPARE(plan.trialRows, trialRows);
    }

    // An image too large to hold twice in memory is streamed, exact with every compression,
    // the smallest still the smallest; exact too with the trial on the fewest rows.
    void largeImageIsStreamed()
    {
        // Rows of 4200 × 4 + 1 = 16801 bytes, times 4100 rows, come to about 68.9 MB, just over 64
        // MiB. That is why every compression is expected to stream.
        const int width = 4200, height = 4100;
        // More colours than a palette holds, and translucent: 64 MiB of rows and more.
        const Surface surface = drawn(width, height, [](cairo_t* cr, int w, int h) {
            gradient(cr, w, h, 0.4);
            cairo_set_source_rgba(cr, 0.1, 0.6, 0.2, 0.5);
            cairo_arc(cr, w / 2.0, h / 2.0, h / 3.0, 0, 6.3);
            cairo_fill(cr);
        });
        const QImage expected = readBack(byCairo(surface.get()));
        QList<qsizetype> sizes;
        for (const PngCompression compression : kCompressions) {
            QVERIFY(pngPlan(pngTuning(compression), width, height, 32).streamed);
            const QByteArray png = encoded(surface.get(), {compression, false, 0});
            QCOMPARE(colourType(png), 6);
            QCOMPARE(readBack(png), expected);
            sizes << png.size();
        }
        // Streaming must not erase the difference between compressions: each step up has to give a
        // strictly smaller file.
        QVERIFY2(sizes[2] < sizes[1] && sizes[1] < sizes[0],
                 qPrintable(QStringLiteral("fast %1, balanced %2, smallest %3 bytes")
                                .arg(sizes[0])
                                .arg(sizes[1])
                                .arg(sizes[2])));

        PngTuning fewestRows = pngTuning(PngCompression::Smallest);
        // A trial budget of one byte drives the sample down to its smallest size. 64 rows is the
        // floor this test expects.
        fewestRows.trialBytes = 1;
        QCOMPARE(pngPlan(fewestRows, width, height, 32).trialRows, 64);
        MemorySink sink;
        QVERIFY(encodePng(imageOf(surface.get()), {}, fewestRows, sink));
        QCOMPARE(readBack(QByteArray::fromStdString(sink.bytes)), expected);
    }
};

QTEST_GUILESS_MAIN(TestPngWriter)
#include "test_png_writer.moc"
