// The image formats of rasterwell-render besides PNG, driven as the client drives the
// worker, each file read back by an independent decoder: ImageMagick's convert and identify,
// and libavif's avifdec for AVIF (ImageMagick 6 reads an AVIF without its alpha).
#include "RenderProtocol.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <optional>

using namespace rasterwell::render;

namespace {

// Two minutes for any wait on the worker or on an outside decoder; a large image under a slow
// machine needs far more than a few seconds.
constexpr int kWaitMs = 120000;

// An unreadable file gives an empty array, the same as an empty file; the checks that follow fail
// either way.
QByteArray readBytes(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool writeBytes(const QByteArray& path, const QByteArray& bytes)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Everything in a folder, hidden files too: a left-over temporary file shows here.
QByteArrayList entries(const QByteArray& folder)
{
    // readdir is used directly, so names starting with a dot are listed too. A folder that cannot
    // be opened gives an empty list.
    QByteArrayList names;
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir))
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << entry->d_name;
        ::closedir(dir);
    }
    // Sorted, so a comparison with an expected list does not depend on the directory's order.
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray svg(const QByteArray& attributes, const QByteArray& body)
{
    // The standard namespace is always given, so librsvg treats each fixture as SVG; the
    // attributes normally carry width and height.
    return "<svg xmlns='http://www.w3.org/2000/svg' " + attributes + ">" + body + "</svg>";
}

// What an ImageMagick tool prints; empty when it fails.
QByteArray imageMagick(const QString& tool, const QStringList& arguments)
{
    // The tool's error output goes to the test's own, so its message is seen when a read back
    // fails. A timeout, a crash or a non-zero exit all give an empty array.
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(tool, arguments);
    if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// The image as ImageMagick decodes it, as 8-bit RGBA; `entry` picks one image of an ICO.
QImage decoded(const QByteArray& file, int entry = -1)
{
    // ImageMagick's "[n]" after a file name selects the n-th image of a multi-image file such as
    // an ICO.
    QString name = QFile::decodeName(file);
    if (entry >= 0)
        name += QStringLiteral("[%1]").arg(entry);
    // PNG32 on standard output forces 8-bit RGBA whatever the source format was, so Qt always sees
    // one layout. A failed tool gives empty bytes and so a null image.
    return QImage::fromData(
               imageMagick(QStringLiteral("convert"), {name, QStringLiteral("PNG32:-")}), "PNG")
        .convertToFormat(QImage::Format_ARGB32);
}

// An AVIF as avifdec decodes it, through a PNG beside it, as 8-bit RGBA.
QImage decodedAvif(const QByteArray& file)
{
    // The decoded PNG is written beside the AVIF and removed once loaded, so it never shows up in
    // an output folder listing.
    const QString png = QFile::decodeName(file) + QStringLiteral(".decoded.png");
    QProcess process;
    process.start(QStringLiteral("avifdec"), {QFile::decodeName(file), png});
    if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning("avifdec: %s", process.readAllStandardError().constData());
        return {};
    }
    QImage image(png, "PNG");
    QFile::remove(png);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// How far the colours of the opaque pixels are apart on average, per channel; nullopt when the
// alpha of any pixel differs or the sizes differ.
std::optional<double> opaqueError(const QImage& actual, const QImage& expected, qint64* opaque)
{
    // Null or mismatched images give nullopt before any pixel is read.
    if (actual.isNull() || actual.size() != expected.size())
        return std::nullopt;
    qint64 error = 0;
    *opaque = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
            // Any pixel whose alpha differs ends the comparison, so a result is only ever given
            // when the alpha plane matches exactly.
            if (qAlpha(a) != qAlpha(e))
                return std::nullopt;
            if (qAlpha(e) == 255) {
                error += std::abs(qRed(a) - qRed(e)) + std::abs(qGreen(a) - qGreen(e)) +
                         std::abs(qBlue(a) - qBlue(e));
                ++*opaque;
            }
        }
    // The mean per opaque pixel and channel. One opaque pixel off by 3 in red alone gives 3 / 1 /
    // 3 = 1.0. With no opaque pixels, 0 is returned, so callers also check the count.
    return *opaque ? double(error) / double(*opaque) / 3 : 0.0;
}

// `format` uses ImageMagick's escapes. The output is trimmed, so a trailing newline or space never
// takes part in a comparison.
QString identify(const QByteArray& file, const QString& format)
{
    return QString::fromUtf8(
               imageMagick(QStringLiteral("identify"),
                           {QStringLiteral("-format"), format, QFile::decodeName(file)}))
        .trimmed();
}

// Empty when both have the same size and every pixel the same, alpha included.
QString difference(const QImage& actual, const QImage& expected)
{
    // Reports only the first differing pixel in row order, with both values as eight hex digits of
    // alpha, red, green and blue.
    if (actual.isNull() || expected.isNull())
        return QStringLiteral("an image is missing");
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixel(x, y), 8, 16, QChar('0'))
                    .arg(expected.pixel(x, y), 8, 16, QChar('0'));
    return {};
}

// Alpha is not compared; callers that care about it check it separately.
bool near(QColor actual, QColor expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// One directory entry of an ICO, with the bytes it points at.
struct IconEntry
{
    int width = 0; // as the directory says, 0 read as 256
    int height = 0;
    // The bits per pixel the directory states, not what the image data itself says.
    int bitCount = 0;
    QByteArray data;
};

// The ICO's directory as the format lays it out; empty when it does not hold together.
QList<IconEntry> iconDirectory(const QByteArray& ico)
{
    // ICO fields are little-endian. u32 is built from two u16 reads.
    const auto u16 = [&](qsizetype at) {
        return int(quint8(ico[at])) | int(quint8(ico[at + 1])) << 8;
    };
    const auto u32 = [&](qsizetype at) {
        return qsizetype(u16(at)) | qsizetype(u16(at + 2)) << 16;
    };
    // Six header bytes: a reserved 0, the type 1 for an icon, then the entry count.
    if (ico.size() < 6 || u16(0) != 0 || u16(2) != 1)
        return {};
    QList<IconEntry> found;
    for (int i = 0; i < u16(4); ++i) {
        // Entries are 16 bytes each from offset 6: width, height, colour count and reserved bytes,
        // planes, bit count at +6, data size at +8 and data offset at +12.
        const qsizetype at = 6 + 16 * i;
        if (ico.size() < at + 16)
            return {};
        const qsizetype size = u32(at + 8);
        const qsizetype offset = u32(at + 12);
        // An entry whose data would run past the end makes the whole directory empty, so a test's
        // size check on it fails.
        if (offset + size > ico.size())
            return {};
        // A width or height byte of 0 stands for 256, the only way the format records that size.
        found.append({quint8(ico[at]) ? quint8(ico[at]) : 256,
                      quint8(ico[at + 1]) ? quint8(ico[at + 1]) : 256, u16(at + 6),
                      ico.mid(offset, size)});
    }
    return found;
}

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
// A BMP entry in an ICO starts with a BITMAPINFOHEADER, whose first field is its own size, 40
// (0x28).
const QByteArray kBitmapHeader("\x28\0\0\0", 4); // BITMAPINFOHEADER's size field

// The files a running process has mapped, by name: the libraries it has loaded.
QByteArray loadedFiles(qint64 pid)
{
    // Each mapping line that names a file ends in its path; only the part after the last slash is
    // kept. A library mapped several times appears several times, which only the contains checks
    // below read.
    QByteArray names;
    for (const QByteArray& line :
         readBytes("/proc/" + QByteArray::number(pid) + "/maps").split('\n'))
        if (const qsizetype slash = line.indexOf('/'); slash >= 0)
            names += line.mid(line.lastIndexOf('/') + 1) + '\n';
    return names;
}

} // namespace

// A fresh worker is started before each test function and data row and must exit with 0 when its
// input is closed afterwards. m_unread holds answer bytes read from it but not yet decoded.
class TestRenderFormats : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_worker;
    QByteArray m_unread;

    // Every fixture and output lives in the one temporary folder, removed with the test object.
    QByteArray path(const QByteArray& name) const
    {
        return QFile::encodeName(m_dir.path()) + "/" + name;
    }

    QByteArray folder(const QByteArray& name)
    {
        const QByteArray made = path(name);
        QDir().mkpath(QFile::decodeName(made));
        return made;
    }

    // Writing a fixture again overwrites it, so several rows can share one name (quarters.svg,
    // icon.svg).
    QByteArray fixture(const QByteArray& name, const QByteArray& content)
    {
        const QByteArray file = path(name);
        if (!writeBytes(file, content))
            qWarning("cannot write %s", file.constData());
        return file;
    }

    // Reads what the worker has written so far and decodes one framed answer. Any bytes past that
    // answer stay in m_unread for the next call.
    Answer receive()
    {
        for (;;) {
            m_unread += m_worker.readAllStandardOutput();
            Decoded decoded =
                decodeMessage(std::string_view(m_unread.constData(), size_t(m_unread.size())));
            if (decoded.status == DecodeStatus::Complete) {
                m_unread.remove(0, qsizetype(decoded.consumed));
                // An answer with the wrong number of fields, or a stream that stops making sense,
                // turns into an Answer whose status shows what went wrong, so the test's
                // comparison prints it.
                if (auto answer = answerFromFields(std::move(decoded.fields)))
                    return *answer;
                return {"<wrong field count>", {}, {}, {}};
            }
            // Invalid framing ends the wait at once; otherwise waitForReadyRead blocks until more
            // bytes arrive or kWaitMs passes.
            if (decoded.status == DecodeStatus::Invalid || !m_worker.waitForReadyRead(kWaitMs))
                return {"<no answer>", {}, {}, {}};
        }
    }

    Answer render(const QByteArray& source, const QByteArray& output, const QByteArray& options)
    {
        // One request is three fields: source path, output path and the options, which are
        // key=value lines separated by newlines.
        m_worker.write(QByteArray::fromStdString(
            encodeRequest({source.toStdString(), output.toStdString(), options.toStdString()})));
        return receive();
    }

    void startWorker(const QString& program, const QStringList& arguments)
    {
        // Bytes left from an earlier worker would be decoded as this one's answer, so they are
        // dropped first.
        m_unread.clear();
        m_worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_worker.start(program, arguments);
        QVERIFY(m_worker.waitForStarted());
    }

    // Renders and checks the answer: ok, the path asked for, and the size given.
    bool renderOk(const QByteArray& source, const QByteArray& output, const QByteArray& options,
                  const QByteArray& size)
    {
        // The size string has the form "WxH"; comparing it shows that the worker reports the
        // dimensions it actually drew.
        const Answer answer = render(source, output, options);
        if (answer.status != kStatusOk || answer.writtenPath != output.toStdString() ||
            answer.size != size.toStdString()) {
            qWarning("answer %s, %s, \"%s\": %s", answer.status.c_str(), answer.writtenPath.c_str(),
                     answer.size.c_str(), answer.reason.c_str());
            return false;
        }
        return true;
    }

    // Four flat quarters on a 64 px square, each a whole number of JPEG blocks: clear
    // (top left), opaque red, half-transparent black, opaque blue.
    QByteArray quarters()
    {
        // The top left quarter has no rectangle drawn on it, which is how it stays clear.
        return fixture("quarters.svg",
                       svg("width='64' height='64'",
                           "<rect x='32' width='32' height='32' fill='#c03020'/>"
                           "<rect y='32' width='32' height='32' fill='#000' fill-opacity='0.5'/>"
                           "<rect x='32' y='32' width='32' height='32' fill='#2080f0'/>"));
    }

    // An icon with soft edges, a transparent surround and a gradient: every kind of alpha.
    QByteArray icon()
    {
        return fixture(
            "icon.svg",
            svg("width='24' height='24'",
                "<defs><linearGradient id='g' x1='0' x2='1'><stop offset='0' stop-color='#f80'/>"
                "<stop offset='1' stop-color='#08f' stop-opacity='0.4'/></linearGradient></defs>"
                "<circle cx='12' cy='12' r='10' fill='url(#g)' stroke='#246' "
                "stroke-width='1.5'/>"));
    }

private Q_SLOTS:
    // Both decoders are required up front, so a missing tool fails once here instead of in every
    // test. good.svg is shared by the tests that only need some valid drawing.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty(),
                 "ImageMagick's convert reads the files back");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("avifdec")).isEmpty(),
                 "libavif's avifdec reads the AVIF files back");
        fixture("good.svg", svg("width='8' height='8'", "<rect width='4' height='4'/>"));
    }

    void init() { startWorker(QStringLiteral(RASTERWELL_RENDER_WORKER), {}); }

    // Closing the worker's input ends its loop between requests, which is its 0 exit. A request
    // cut short or a broken stream would give another code and fail here.
    void cleanup()
    {
        m_worker.closeWriteChannel();
        QVERIFY(m_worker.waitForFinished(kWaitMs));
        QCOMPARE(m_worker.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_worker.exitCode(), 0);
    }

    void losslessWebpHasThePngsPixels_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::newRow("flat quarters") << quarters();
        QTest::newRow("soft edges and a fading gradient") << icon();
        QTest::newRow("sample, transparent overlay")
            << QByteArray(RASTERWELL_SOURCE_DIR "/data/Samples/transparent-overlay.svg");
        QTest::newRow("sample, city skyline")
            << QByteArray(RASTERWELL_SOURCE_DIR "/data/Samples/city skyline.svg");
        // Large images are encoded with less effort; they stay exact all the same.
        QTest::newRow("over a megapixel, soft edges on clear") << fixture(
            "large.svg", svg("width='1100' height='1000'",
                             "<defs><radialGradient id='g'><stop offset='0' stop-color='#fd4'/>"
                             "<stop offset='1' stop-color='#30c' stop-opacity='0.2'/>"
                             "</radialGradient></defs><ellipse cx='550' cy='500' rx='520' "
                             "ry='470' fill='url(#g)' stroke='#123' stroke-width='9'/>"));
    }

    // The PNG is drawn first so its reported size can be required of the WebP. VP8L is WebP's
    // lossless chunk, and both files are read by ImageMagick so one decoder judges both.
    void losslessWebpHasThePngsPixels()
    {
        QFETCH(QByteArray, source);
        const QByteArray out = folder("lossless");
        const Answer png = render(source, out + "/a.png", "");
        QCOMPARE(png.status, kStatusOk);
        QVERIFY(
            renderOk(source, out + "/a.webp", "format=webp", QByteArray::fromStdString(png.size)));
        QVERIFY(readBytes(out + "/a.webp").contains("VP8L"));
        const QString diff = difference(decoded(out + "/a.webp"), decoded(out + "/a.png"));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // transparent-overlay.svg is drawn at 512 × 512 here. "VP8 " is WebP's lossy chunk and ALPH
    // its separate alpha chunk: colours lossy and alpha present, with no lossless bitstream.
    void lossyWebpKeepsAlphaAndIsClose()
    {
        const QByteArray source(RASTERWELL_SOURCE_DIR "/data/Samples/transparent-overlay.svg");
        const QByteArray out = folder("lossy");
        QVERIFY(renderOk(source, out + "/a.png", "", "512x512"));
        QVERIFY(renderOk(source, out + "/a.webp", "format=webp\nquality=75", "512x512"));
        QVERIFY(renderOk(source, out + "/low.webp", "format=webp\nquality=5", "512x512"));
        const QByteArray bytes = readBytes(out + "/a.webp");
        QVERIFY(bytes.contains("VP8 ") && bytes.contains("ALPH") && !bytes.contains("VP8L"));
        QVERIFY(readBytes(out + "/low.webp").size() < bytes.size());

        const QImage lossy = decoded(out + "/a.webp");
        const QImage exact = decoded(out + "/a.png");
        QCOMPARE(lossy.size(), exact.size());
        qint64 error = 0, opaque = 0;
        for (int y = 0; y < exact.height(); ++y)
            for (int x = 0; x < exact.width(); ++x) {
                const QRgb a = lossy.pixel(x, y), e = exact.pixel(x, y);
                QCOMPARE(qAlpha(a), qAlpha(e)); // the alpha plane is kept losslessly
                if (qAlpha(e) == 255) {
                    error += std::abs(qRed(a) - qRed(e)) + std::abs(qGreen(a) - qGreen(e)) +
                             std::abs(qBlue(a) - qBlue(e));
                    ++opaque;
                }
            }
        QVERIFY(opaque > 1000);
        // The bound means an average error under 4 per channel over the opaque pixels.
        QVERIFY2(error < opaque * 3 * 4, qPrintable(QString::number(double(error) / opaque / 3)));
    }

    void losslessAvifHasThePngsPixels_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::newRow("flat quarters") << quarters();
        QTest::newRow("soft edges and a fading gradient") << icon();
        QTest::newRow("sample, transparent overlay")
            << QByteArray(RASTERWELL_SOURCE_DIR "/data/Samples/transparent-overlay.svg");
        QTest::newRow("opaque, on a background") << fixture(
            "opaque.svg", svg("width='40' height='30'",
                              "<rect width='40' height='30' fill='#fff'/><path d='M2 28 L20 2 L38 "
                              "28 Z' fill='#3a7' stroke='#e21' stroke-width='0.7'/>"));
    }

    // Read back by libavif's own decoder, every pixel is the PNG's, the alpha and the colour of
    // clear pixels included.
    void losslessAvifHasThePngsPixels()
    {
        QFETCH(QByteArray, source);
        const QByteArray out = folder("lossless-avif");
        const Answer png = render(source, out + "/a.png", "");
        QCOMPARE(png.status, kStatusOk);
        QVERIFY(
            renderOk(source, out + "/a.avif", "format=avif", QByteArray::fromStdString(png.size)));
        // An AVIF starts with an ISO BMFF ftyp box: a 4-byte size, the type "ftyp", then the major
        // brand "avif".
        QCOMPARE(readBytes(out + "/a.avif").mid(4, 8), QByteArray("ftypavif"));
        const QString diff = difference(decodedAvif(out + "/a.avif"), decoded(out + "/a.png"));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    // A lossy AVIF keeps its alpha exactly and its colours close; a lower quality is smaller.
    void lossyAvifKeepsAlphaAndIsClose()
    {
        const QByteArray source(RASTERWELL_SOURCE_DIR "/data/Samples/transparent-overlay.svg");
        const QByteArray out = folder("lossy-avif");
        QVERIFY(renderOk(source, out + "/a.png", "", "512x512"));
        QVERIFY(renderOk(source, out + "/a.avif", "format=avif\nquality=75", "512x512"));
        QVERIFY(renderOk(source, out + "/high.avif", "format=avif\nquality=95", "512x512"));
        QVERIFY(renderOk(source, out + "/low.avif", "format=avif\nquality=5", "512x512"));
        const qint64 bytes = readBytes(out + "/a.avif").size();
        QVERIFY(readBytes(out + "/low.avif").size() < bytes);
        QVERIFY(bytes < readBytes(out + "/high.avif").size());

        const QImage exact = decoded(out + "/a.png");
        qint64 opaque = 0;
        // opaqueError returns nullopt on any alpha difference, so the first QVERIFY2 checks the
        // exact alpha plane.
        const std::optional<double> error =
            opaqueError(decodedAvif(out + "/a.avif"), exact, &opaque);
        QVERIFY2(error, "the alpha differs");
        QVERIFY(opaque > 1000);
        QVERIFY2(*error < 4, qPrintable(QString::number(*error)));
        const std::optional<double> high =
            opaqueError(decodedAvif(out + "/high.avif"), exact, &opaque);
        // Higher quality must bring the colours strictly closer. `opaque` is simply overwritten by
        // this second call.
        QVERIFY2(high && *high < *error, qPrintable(QString::number(high.value_or(-1))));
        // The PNG it would be otherwise is lossless: not what was asked for.
        QVERIFY(!difference(decodedAvif(out + "/a.avif"), exact).isEmpty());
    }

    // With no background the clear quarter comes out white, and half black over white gives 255 ×
    // 0.5 = 127.5, about 127.
    void jpegOnItsBackground_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QColor>("clear"); // the top-left quarter
        QTest::addColumn<QColor>("halfBlack");
        QTest::newRow("no background: white")
            << QByteArray() << QColor(255, 255, 255) << QColor(127, 127, 127);
        // Half black over #336699 halves each channel: 51 / 2 ≈ 26, 102 / 2 = 51, 153 / 2 ≈ 77.
        QTest::newRow("opaque background")
            << QByteArray("background=#336699ff") << QColor(0x33, 0x66, 0x99) << QColor(26, 51, 77);
        // The background itself half transparent: what still shows through is white.
        QTest::newRow("half-transparent background")
            << QByteArray("background=#33669980") << QColor(153, 178, 204) << QColor(76, 89, 102);
    }

    void jpegOnItsBackground()
    {
        QFETCH(QByteArray, options);
        QFETCH(QColor, clear);
        QFETCH(QColor, halfBlack);
        // Each row writes to its own folder, named from the row's tag with the spaces replaced.
        const QByteArray out =
            folder("jpeg-" + QByteArray(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(
            renderOk(quarters(), out + "/a.jpg", "format=jpeg\nquality=100\n" + options, "64x64"));
        // "srgb" with no alpha channel: a JPEG stores three colour channels, which is why clear
        // pixels need a background at all.
        QCOMPARE(identify(out + "/a.jpg", QStringLiteral("%m %[channels]")),
                 QStringLiteral("JPEG srgb"));
        const QImage image = decoded(out + "/a.jpg");
        QCOMPARE(image.size(), QSize(64, 64));
        const auto check = [&](int x, int y, QColor expected) {
            const QColor actual = image.pixelColor(x, y);
            if (!near(actual, expected, 3))
                qWarning("(%d, %d) is %s, expected %s", x, y, qPrintable(actual.name()),
                         qPrintable(expected.name()));
            // Three levels either way allows for JPEG's colour conversion even at quality 100.
            return near(actual, expected, 3);
        };
        // The two points in the clear quarter, one in the half-black quarter, and one each in the
        // red and blue quarters; every point lies away from the quarter edges.
        QVERIFY(check(0, 0, clear));
        QVERIFY(check(16, 16, clear));
        QVERIFY(check(16, 48, halfBlack));
        QVERIFY(check(48, 16, QColor(0xc0, 0x30, 0x20)));
        QVERIFY(check(63, 63, QColor(0x20, 0x80, 0xf0)));
    }

    void jpegQualityAndDensity_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QString>("expected"); // identify: quality, density and its unit
        // With no quality given, a JPEG is written at 90. With no dpi, no density unit is written.
        QTest::newRow("defaults") << QByteArray() << "90 Undefined";
        QTest::newRow("quality 40") << QByteArray("quality=40") << "40 Undefined";
        QTest::newRow("300 dpi") << QByteArray("dpi=300") << "90 300x300 PixelsPerInch";
        // The density is stored as whole dots per inch, so 71.6 comes out as 72.
        QTest::newRow("fractional dpi")
            << QByteArray("dpi=71.6\nquality=75") << "75 72x72 PixelsPerInch";
    }

    void jpegQualityAndDensity()
    {
        QFETCH(QByteArray, options);
        QFETCH(QString, expected);
        const QByteArray out = folder("jpeg-quality");
        const QByteArray source(RASTERWELL_SOURCE_DIR "/data/Samples/sunset-gradients.svg");
        const Answer answer = render(source, out + "/a.jpg", "format=jpeg\n" + options);
        QCOMPARE(answer.status, kStatusOk);
        // %Q is the quality ImageMagick estimates from the tables, %x and %y the density, %U its
        // unit.
        QString seen = identify(out + "/a.jpg", QStringLiteral("%Q %xx%y %U"));
        // Without a density ImageMagick shows its own default in place of one; only the unit tells.
        if (seen.endsWith(QLatin1String("Undefined")))
            seen = seen.section(' ', 0, 0) + QStringLiteral(" Undefined");
        QCOMPARE(seen, expected);
        // The size the worker reports must be the size the file really has.
        QCOMPARE(QByteArray::fromStdString(answer.size),
                 identify(out + "/a.jpg", QStringLiteral("%wx%h")).toUtf8());
    }

    void iconHoldsEverySize_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QList<QSize>>("sizes");        // smallest first
        // Each entry's pixels are compared with a PNG drawn with these options. A null entry is
        // not compared, only its size is checked.
        QTest::addColumn<QByteArrayList>("asPngAlone"); // options of the PNG like each entry
        QTest::newRow("widths, out of order")
            << QByteArray("icon-sizes=48,16,256,32")
            << QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {256, 256}}
            << QByteArrayList{"width=16", "width=32", "width=48", "width=256"};
        // The icon is 24 px wide, so the factors give 24, 36 and 48. The entries are sorted
        // smallest first, whatever order the list gave.
        QTest::newRow("scale factors")
            << QByteArray("icon-sizes=1x,2x,1.5x") << QList<QSize>{{24, 24}, {36, 36}, {48, 48}}
            << QByteArrayList{"scale=1", "scale=1.5", "scale=2"};
        // 0.99 × 24 = 23.76 rounds to 24, the same as 1x, so only one entry is made. Its pixels
        // equal a PNG drawn at scale 0.99, not at 1.
        QTest::newRow("factors that round to one size")
            << QByteArray("icon-sizes=0.99x,1x") << QList<QSize>{{24, 24}}
            << QByteArrayList{"scale=0.99"};
        QTest::newRow("no icon sizes: the size keys")
            << QByteArray("width=40") << QList<QSize>{{40, 40}} << QByteArrayList{"width=40"};
        // The 16 px entry is still compared exactly with a plain PNG: only the 256 px entry,
        // stored as PNG, carries a palette.
        QTest::newRow("palette and compression")
            << QByteArray("icon-sizes=16,256\npalette=yes\n"
                          "compression=smallest")
            << QList<QSize>{{16, 16}, {256, 256}} << QByteArrayList{"width=16", QByteArray()};
    }

    // Each entry is drawn at its own size: it has exactly the pixels of a PNG drawn at that
    // size, never a resampled copy of another entry.
    void iconHoldsEverySize()
    {
        QFETCH(QByteArray, options);
        QFETCH(QList<QSize>, sizes);
        QFETCH(QByteArrayList, asPngAlone);
        const QByteArray out =
            folder("ico-" + QByteArray(QTest::currentDataTag()).replace(' ', '-'));
        const QSize largest = sizes.last();
        // The worker answers with the size of the largest entry.
        QVERIFY(
            renderOk(icon(), out + "/a.ico", "format=ico\n" + options,
                     QStringLiteral("%1x%2").arg(largest.width()).arg(largest.height()).toUtf8()));

        const QList<IconEntry> directory = iconDirectory(readBytes(out + "/a.ico"));
        QCOMPARE(directory.size(), sizes.size());
        QStringList listed;
        for (const QSize& size : sizes)
            listed << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        // identify lists the entries in file order, so this checks their order as well as their
        // sizes.
        QCOMPARE(identify(out + "/a.ico", QStringLiteral("%wx%h ")).split(' ', Qt::SkipEmptyParts),
                 listed);
        for (int i = 0; i < sizes.size(); ++i) {
            const IconEntry& entry = directory[i];
            QCOMPARE(QSize(entry.width, entry.height), sizes[i]);
            QCOMPARE(entry.bitCount, 32);
            // A 256 px entry is stored as a PNG; smaller ones are stored as a BMP.
            if (sizes[i].width() == 256) {
                QVERIFY(entry.data.startsWith(kPngSignature));
            } else {
                QVERIFY(entry.data.startsWith(kBitmapHeader));
                // Bytes 14–15 of the BITMAPINFOHEADER are its bit count.
                QCOMPARE(entry.data.mid(14, 2), QByteArray("\x20\0", 2)); // 32 bits a pixel
            }
            const QImage read = decoded(out + "/a.ico", i);
            // The icon's corner lies outside the circle, so every entry must keep it fully
            // transparent.
            QCOMPARE(qAlpha(read.pixel(0, 0)), 0);
            if (asPngAlone[i].isNull()) {
                QCOMPARE(read.size(), sizes[i]); // a palette changes the colours
                continue;
            }
            // alone.png is overwritten on each pass, so every entry is compared with its own
            // freshly drawn PNG.
            QVERIFY(renderOk(
                icon(), out + "/alone.png", asPngAlone[i],
                QStringLiteral("%1x%2").arg(sizes[i].width()).arg(sizes[i].height()).toUtf8()));
            const QString diff = difference(read, decoded(out + "/alone.png"));
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("entry %1: %2").arg(i).arg(diff)));
        }
    }

    // A drawing twice as tall as it is wide: icon sizes give widths, and the heights follow the
    // aspect ratio.
    void iconOfATallDrawing()
    {
        const QByteArray tall = fixture(
            "tall.svg",
            svg("width='100' height='200'",
                "<ellipse cx='50' cy='100' rx='45' ry='95' fill='#c33' fill-opacity='0.6'/>"));
        const QByteArray out = folder("ico-tall");
        // 128 and 10 give 128 × 256 and 10 × 20; the answer reports the larger one.
        QVERIFY(renderOk(tall, out + "/a.ico", "format=ico\nicon-sizes=128,10", "128x256"));
        const QList<IconEntry> directory = iconDirectory(readBytes(out + "/a.ico"));
        QCOMPARE(directory.size(), 2);
        QCOMPARE(QSize(directory[0].width, directory[0].height), QSize(10, 20));
        QCOMPARE(QSize(directory[1].width, directory[1].height), QSize(128, 256));
        QVERIFY(directory[1].data.startsWith(kPngSignature)); // one side of 256 is enough
        QCOMPARE(decoded(out + "/a.ico", 0).size(), QSize(10, 20));
        QCOMPARE(decoded(out + "/a.ico", 1).size(), QSize(128, 256));

        // The AND mask for readers that ignore alpha: after the bottom-up colour rows, one
        // bit a pixel, 1 where clear, each row padded to 4 bytes.
        const QByteArray& small = directory[0].data;
        // A 40-byte header, then 10 × 20 pixels of 4 bytes, then the mask. A mask row of 10 bits
        // takes 2 bytes, padded to 4, and there are 20 rows, giving 80 bytes.
        QCOMPARE(small.size(), 40 + 10 * 20 * 4 + 4 * 20);
        const auto masked = [&](int x, int y) {
            // Rows are stored bottom-up, so picture row y is stored row 19 − y. Bits run from the
            // most significant, eight pixels a byte.
            const char byte = small[40 + 10 * 20 * 4 + (19 - y) * 4 + x / 8];
            return (quint8(byte) >> (7 - x % 8) & 1) == 1;
        };
        // The corners lie outside the ellipse and must be masked. The centre and a point near the
        // left edge at mid height lie inside and must not be.
        QVERIFY(masked(0, 0));
        QVERIFY(masked(9, 19));
        QVERIFY(!masked(5, 10));
        QVERIFY(!masked(1, 10));
    }

    void otherFormatsStillWritePng()
    {
        const QByteArray out = folder("png");
        // PNG options given with an explicit format=png are accepted and still give a PNG.
        QVERIFY(renderOk(icon(), out + "/a.png",
                         "format=png\ncompression=fast\npalette=yes\ndpi=300", "24x24"));
        QVERIFY(readBytes(out + "/a.png").startsWith(kPngSignature));
        QCOMPARE(decoded(out + "/a.png").size(), QSize(24, 24));
    }

    // A PNG run never loads the WebP or palette libraries; the first request that needs one
    // loads the encoders' module, and its images are right. (libjpeg is not checked: the
    // image loader librsvg links brings it along in any case.)
    void formatLibrariesLoadWhenFirstNeeded()
    {
        const QByteArray source(RASTERWELL_SOURCE_DIR "/data/Samples/transparent-overlay.svg");
        const QByteArray out = folder("lazily");
        // The process id stays the same for the whole test, so each loadedFiles call shows what
        // that one worker has loaded so far.
        const qint64 pid = m_worker.processId();
        QVERIFY(renderOk(source, out + "/a.png", "", "512x512"));
        // The smallest compression is also part of the PNG writer and must not load any encoder
        // module either.
        QVERIFY(renderOk(quarters(), out + "/q.png", "compression=smallest", "64x64"));
        const QByteArray afterPng = loadedFiles(pid);
        QVERIFY(afterPng.contains("librsvg"));
        for (const char* library : {"rasterwell-formats", "libwebp", "libimagequant", "libavif"})
            QVERIFY2(!afterPng.contains(library), library);

        QVERIFY(renderOk(source, out + "/fewer.png", "palette=yes", "512x512"));
        QVERIFY(loadedFiles(pid).contains("rasterwell-formats.so"));
        QVERIFY(loadedFiles(pid).contains("libimagequant"));
        // A palette PNG's colour type is 3; byte 25 is that field of IHDR.
        QCOMPARE(int(readBytes(out + "/fewer.png").at(25)), 3); // IHDR: indexed colour
        const QImage fewer = decoded(out + "/fewer.png"), exact = decoded(out + "/a.png");
        QCOMPARE(fewer.size(), exact.size());
        // Three points compared: alpha may move by 8 and colour by 24 under quantising.
        for (const QPoint at : {QPoint(5, 5), QPoint(256, 256), QPoint(100, 400)})
            QVERIFY2(std::abs(qAlpha(fewer.pixel(at)) - qAlpha(exact.pixel(at))) <= 8 &&
                         near(fewer.pixelColor(at), exact.pixelColor(at), 24),
                     qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));

        QVERIFY(renderOk(source, out + "/a.webp", "format=webp", "512x512"));
        QVERIFY(loadedFiles(pid).contains("libwebp"));
        const QString diff = difference(decoded(out + "/a.webp"), exact);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QVERIFY(renderOk(quarters(), out + "/q.avif", "format=avif", "64x64"));
        QVERIFY(loadedFiles(pid).contains("libavif"));
        QVERIFY(renderOk(quarters(), out + "/q.jpg", "format=jpeg", "64x64"));
        QVERIFY(near(decoded(out + "/q.jpg").pixelColor(48, 16), QColor(0xc0, 0x30, 0x20), 3));
    }

    void unusableModuleFailsOnlyItsFiles_data()
    {
        QTest::addColumn<QString>("module"); // what lies beside the worker under the name
        QTest::addColumn<QString>("words");  // the loader's words in the reason
        // The loader's own error text is expected inside the worker's reason for each case: no
        // file, a file that is not a library, and a real library without the expected symbol.
        QTest::newRow("missing") << QString() << "cannot open shared object file";
        QTest::newRow("not a library") << QStringLiteral("text") << "file too short";
        QTest::newRow("another library")
            << QStringLiteral("libz.so.1") << "undefined symbol: rasterwell_format_functions";
    }

    // A copy of the worker looks for the module beside itself only, not in the folder it is
    // started in (which holds the real one): each file that needs the module fails saying
    // why, the worker goes on, and a PNG is written after.
    void unusableModuleFailsOnlyItsFiles()
    {
        QFETCH(QString, module);
        QFETCH(QString, words);
        const QByteArray here =
            folder("alone-" + QByteArray(QTest::currentDataTag()).replace(' ', '-'));
        // The copied worker has only what is put beside it: nothing, a text file, or an unrelated
        // library.
        const QString worker = QFile::decodeName(here) + QStringLiteral("/rasterwell-render");
        QVERIFY(QFile::copy(QStringLiteral(RASTERWELL_RENDER_WORKER), worker));
        const QByteArray modulePath = here + "/rasterwell-formats.so";
        if (module == QLatin1String("text"))
            QVERIFY(writeBytes(modulePath, "not a library\n"));
        else if (!module.isEmpty())
            QVERIFY(QFile::copy(QStringLiteral("/lib/x86_64-linux-gnu/") + module,
                                QFile::decodeName(modulePath)));
        // The worker that init started is closed first, so the copy replaces it in m_worker and
        // cleanup checks the copy's exit.
        m_worker.closeWriteChannel();
        QVERIFY(m_worker.waitForFinished(kWaitMs));
        // The real module's folder is the working directory only while the copy starts, so finding
        // it there would show up as a success. It is reset so later starts use the default.
        m_worker.setWorkingDirectory(QFileInfo(QStringLiteral(RASTERWELL_RENDER_WORKER)).path());
        startWorker(worker, {});
        m_worker.setWorkingDirectory(QString());

        // The output folder is separate from the worker's, so the empty check below sees only what
        // the requests wrote.
        const QByteArray out = folder(here.mid(here.lastIndexOf('/') + 1) + "-out");
        const struct
        {
            const char* options;
            const char* made;
        } needing[] = {{"format=webp", "The WebP cannot be made: "},
                       {"format=jpeg", "The JPEG cannot be made: "},
                       {"format=avif", "The AVIF cannot be made: "},
                       {"palette=yes", "The palette cannot be made: "}};
        // Each format and the palette all go through the module, so each has to fail on its own
        // with the module's path and the loader's words.
        for (const auto& request : needing) {
            const Answer answer = render(icon(), out + "/a.out", request.options);
            QCOMPARE(answer.status, kStatusFailed);
            const QString reason = QString::fromStdString(answer.reason);
            QVERIFY2(reason.startsWith(QLatin1String(request.made) + "the module " +
                                       QString::fromUtf8(modulePath) + " cannot "),
                     qPrintable(reason));
            QVERIFY2(reason.contains(words), qPrintable(reason));
        }
        // No request left a file or a temporary behind.
        QCOMPARE(entries(out), QByteArrayList());
        // A plain PNG needs no module, so the same worker still succeeds after four failures.
        QVERIFY(renderOk(icon(), out + "/a.png", "", "24x24"));
        QCOMPARE(decoded(out + "/a.png").size(), QSize(24, 24));
    }

    void tooLargeForTheFormat_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QString>("reason");
        // The drawing is 200 × 100, so a width of 300 gives 300 × 150, too wide for an ICO.
        QTest::newRow("an icon entry of 300")
            << QByteArray("format=ico\nicon-sizes=16,300")
            << "The icon would be 300 × 150 pixels; an ICO holds at "
               "most 256 × 256.";
        // A height of 129 gives a width of 258, which also passes 256.
        QTest::newRow("an icon of the size keys")
            << QByteArray("format=ico\nheight=129")
            << "The icon would be 258 × 129 pixels; an ICO holds at "
               "most 256 × 256.";
        // 1.3 × 200 = 260 wide.
        QTest::newRow("a factor")
            << QByteArray("format=ico\nicon-sizes=1x,1.3x")
            << "The icon would be 260 × 130 pixels; an ICO holds at most 256 × 256.";
        // A width of 17000 gives a height of 8500; the width alone passes WebP's 16383.
        QTest::newRow("a WebP") << QByteArray("format=webp\nwidth=17000")
                                << "The image would be 17000 × 8500 pixels; a WebP holds at most "
                                   "16383 × 16383.";
    }

    void tooLargeForTheFormat()
    {
        QFETCH(QByteArray, options);
        QFETCH(QString, reason);
        // The shared source for every row; its 2:1 ratio is what the numbers in the reasons come
        // from.
        const QByteArray wide =
            fixture("wide.svg", svg("width='200' height='100'",
                                    "<ellipse cx='100' cy='50' rx='95' ry='45' fill='#c33'/>"));
        const QByteArray out =
            folder("too-large-" + QByteArray(QTest::currentDataTag()).replace(' ', '-'));
        const Answer answer = render(wide, out + "/a.out", options);
        QCOMPARE(answer.status, kStatusFailed);
        QCOMPARE(QString::fromStdString(answer.reason), reason);
        QCOMPARE(entries(out), QByteArrayList());
    }

    void refusedOptions_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QString>("reason"); // words the reason contains
        QTest::newRow("unknown format") << QByteArray("format=gif") << "not understood";
        QTest::newRow("format in capitals") << QByteArray("format=PNG") << "not understood";
        QTest::newRow("unknown compression") << QByteArray("compression=best") << "not understood";
        QTest::newRow("palette=no") << QByteArray("palette=no") << "not understood";
        // Quality must be a whole number from 0 to 100, so 101, -1, 9.5 and an empty value are all
        // refused with the same words.
        QTest::newRow("quality 101") << QByteArray("format=jpeg\nquality=101") << "from 0 to 100";
        QTest::newRow("quality -1") << QByteArray("format=webp\nquality=-1") << "from 0 to 100";
        QTest::newRow("quality 9.5") << QByteArray("format=jpeg\nquality=9.5") << "from 0 to 100";
        QTest::newRow("quality empty") << QByteArray("format=jpeg\nquality=") << "from 0 to 100";
        QTest::newRow("quality 101 for AVIF")
            << QByteArray("format=avif\nquality=101") << "from 0 to 100";
        QTest::newRow("quality for PNG")
            << QByteArray("quality=80") << "only for a WebP, AVIF or JPEG";
        // The option's order does not matter: the format given after quality still decides what
        // quality is allowed for.
        QTest::newRow("quality for ICO, given first")
            << QByteArray("quality=80\nformat=ico") << "only for a WebP, AVIF or JPEG";
        QTest::newRow("palette for WebP")
            << QByteArray("format=webp\npalette=yes") << "only for a PNG or ICO";
        QTest::newRow("palette for AVIF")
            << QByteArray("format=avif\npalette=yes") << "only for a PNG or ICO";
        QTest::newRow("compression for AVIF")
            << QByteArray("compression=smallest\nformat=avif") << "only for a PNG or ICO";
        QTest::newRow("format in capitals, AVIF") << QByteArray("format=AVIF") << "not understood";
        QTest::newRow("palette for JPEG")
            << QByteArray("palette=yes\nformat=jpeg") << "only for a PNG or ICO";
        QTest::newRow("compression for JPEG")
            << QByteArray("format=jpeg\ncompression=fast") << "only for a PNG or ICO";
        QTest::newRow("icon sizes for PNG") << QByteArray("icon-sizes=16,32") << "only for an ICO";
        QTest::newRow("icon sizes for WebP")
            << QByteArray("format=webp\nicon-sizes=16") << "only for an ICO";
        // Icon sizes replace the size options, so giving any of them together with icon sizes is
        // refused.
        QTest::newRow("icon sizes and a width")
            << QByteArray("format=ico\nicon-sizes=16\nwidth=16") << "take the place of";
        QTest::newRow("icon sizes and size=natural")
            << QByteArray("size=natural\nformat=ico\nicon-sizes=16") << "take the place of";
        QTest::newRow("empty list") << QByteArray("format=ico\nicon-sizes=") << "is empty";
        QTest::newRow("empty item")
            << QByteArray("format=ico\nicon-sizes=16,,32") << "\"\" is not understood";
        QTest::newRow("trailing comma")
            << QByteArray("format=ico\nicon-sizes=16,") << "is not understood";
        QTest::newRow("zero") << QByteArray("format=ico\nicon-sizes=0")
                              << "\"0\" is not understood";
        QTest::newRow("zero factor")
            << QByteArray("format=ico\nicon-sizes=0x") << "\"0x\" is not understood";
        QTest::newRow("negative factor")
            << QByteArray("format=ico\nicon-sizes=-1x") << "not understood";
        QTest::newRow("width with a unit")
            << QByteArray("format=ico\nicon-sizes=16px") << "not understood";
        QTest::newRow("spaces") << QByteArray("format=ico\nicon-sizes=16, 32") << "not understood";
        // Duplicates are found by value as written: "16" twice, or the factors 1x and 1.0x, which
        // are equal.
        QTest::newRow("a width twice")
            << QByteArray("format=ico\nicon-sizes=16,32,16") << "\"16\" is given twice";
        QTest::newRow("a factor twice")
            << QByteArray("format=ico\nicon-sizes=1x,1.0x") << "given twice";
        QTest::newRow("widths and factors") << QByteArray("format=ico\nicon-sizes=16,2x") << "mix";
        QTest::newRow("factors and widths") << QByteArray("format=ico\nicon-sizes=2x,16") << "mix";
        QTest::newRow("format twice") << QByteArray("format=png\nformat=webp") << "twice";
    }

    // Each refused request gets its sentence and writes nothing; the same worker goes on.
    void refusedOptions()
    {
        QFETCH(QByteArray, options);
        QFETCH(QString, reason);
        const QByteArray out =
            folder("refused-" + QByteArray(QTest::currentDataTag()).replace(' ', '-'));
        // good.svg is valid, so only the options can cause the failure.
        const Answer answer = render(path("good.svg"), out + "/a.out", options);
        QCOMPARE(answer.status, kStatusFailed);
        QVERIFY2(QString::fromStdString(answer.reason).contains(reason), answer.reason.c_str());
        // A refused request reports no written path.
        QVERIFY(answer.writtenPath.empty());
        QCOMPARE(entries(out), QByteArrayList());
        QVERIFY(renderOk(path("good.svg"), out + "/after.png", "", "8x8"));
    }

    // The reasons are checked as prefixes; the write error's own words follow them.
    void failedWriteLeavesNothing_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QString>("reason");
        QTest::newRow("JPEG") << QByteArray("format=jpeg\nquality=100")
                              << "The JPEG cannot be written";
        QTest::newRow("lossless WebP") << QByteArray("format=webp") << "The WebP cannot be written";
        QTest::newRow("lossy WebP")
            << QByteArray("format=webp\nquality=100") << "The WebP cannot be written";
        QTest::newRow("lossless AVIF") << QByteArray("format=avif") << "The AVIF cannot be written";
        QTest::newRow("lossy AVIF")
            << QByteArray("format=avif\nquality=90") << "The AVIF cannot be written";
        QTest::newRow("ICO") << QByteArray("format=ico\nicon-sizes=128,256")
                             << "The ICO cannot be written";
    }

    // A write that fails part way (a file size limit) goes through each encoder's own error
    // path: the file fails with a sentence, nothing is left, and the worker carries on.
    void failedWriteLeavesNothing()
    {
        QFETCH(QByteArray, options);
        QFETCH(QString, reason);
        // The worker init started has to end first; this row's worker runs under prlimit, so any
        // write past 4096 bytes in a file fails. main.cpp ignores SIGXFSZ, so the write returns an
        // error instead of the worker dying.
        m_worker.closeWriteChannel();
        QVERIFY(m_worker.waitForFinished(kWaitMs));
        startWorker(QStringLiteral("prlimit"),
                    {QStringLiteral("--fsize=4096"), QStringLiteral("--"),
                     QStringLiteral(RASTERWELL_RENDER_WORKER)});
        // Noise does not compress: every format is far over the limit.
        QImage noise(256, 256, QImage::Format_RGB32);
        quint32 seed = 1;
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) >> 8);
        QVERIFY(noise.save(QFile::decodeName(path("noise.png"))));
        // The image is referenced by a relative name, resolved beside noisy.svg in the same
        // folder.
        const QByteArray drawing = fixture(
            "noisy.svg", svg("xmlns:xlink='http://www.w3.org/1999/xlink' width='256' height='256'",
                             "<image width='256' height='256' xlink:href='noise.png'/>"));
        const QByteArray out =
            folder("write-fails-" + QByteArray(QTest::currentDataTag()).replace(' ', '-'));
        // An existing file at the output path must come through a failed write byte for byte
        // unchanged.
        QVERIFY(writeBytes(out + "/a.out", "old"));

        const Answer answer = render(drawing, out + "/a.out", options);
        QCOMPARE(answer.status, kStatusFailed);
        QVERIFY2(QString::fromStdString(answer.reason).startsWith(reason), answer.reason.c_str());
        // Only the old file remains: whatever was half written has been removed.
        QCOMPARE(entries(out), QByteArrayList{"a.out"});
        QCOMPARE(readBytes(out + "/a.out"), QByteArray("old"));
        // After the failure the worker still answers, and a small PNG fits under the limit.
        QVERIFY(renderOk(path("good.svg"), out + "/small.png", "", "8x8"));
    }
};

QTEST_GUILESS_MAIN(TestRenderFormats)
#include "test_render_formats.moc"
