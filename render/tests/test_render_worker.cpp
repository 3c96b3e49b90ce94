// rasterwell-render driven as the client drives it: the real executable over a pipe,
// real files in a temporary folder, and the real rsvg-convert as the measure of what
// the pixels must be.
#include "RenderProtocol.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rasterwell::render;

namespace {

// Two minutes. This bounds every wait on the worker, on a helper process or on a polled condition,
// so a stalled worker fails the case instead of hanging it.
constexpr int kWaitMs = 120000;

// Paths travel as bytes; these helpers keep them bytes (no QString round trip).
bool writeBytes(const QByteArray& path, const QByteArray& bytes)
{
    // Creates or truncates the file. The 0644 mode is still narrowed by the process umask.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // One write call only: a short count is reported as failure and is not retried.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // close runs even when the write fell short, so the descriptor is not leaked. Both must
    // succeed for true.
    return ::close(fd) == 0 && written;
}

QByteArray readBytes(const QByteArray& path)
{
    // A path that cannot be opened and an empty file both give an empty array, so callers cannot
    // tell them apart.
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char chunk[65536];
    ssize_t got = 0;
    // Reads until end of file (0) or an error (-1). Either ends the loop, and whatever arrived so
    // far is returned.
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, got);
    ::close(fd);
    return bytes;
}

bool exists(const QByteArray& path)
{
    struct stat info
    {
    };
    // lstat, not stat: a symbolic link counts as existing even when its target does not.
    // existingOutput relies on this for its dangling link.
    return ::lstat(path.constData(), &info) == 0;
}

// Everything in a folder, hidden files and names of any bytes too: a left-over temporary
// file shows here.
QByteArrayList entries(const QByteArray& folder)
{
    QByteArrayList names;
    // A folder that cannot be opened gives an empty list, the same as an empty folder.
    if (DIR* dir = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(dir))
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << entry->d_name;
        ::closedir(dir);
    }
    // Sorted so cases can compare against a fixed list whatever order readdir returns.
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray svg(const QByteArray& attributes, const QByteArray& body)
{
    // Both namespaces are always declared, so bodies may use xlink:href on image elements without
    // declaring it themselves.
    return "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' " +
           attributes + ">" + body + "</svg>";
}

QByteArray gzip(const QByteArray& bytes)
{
    QProcess process;
    // -n keeps the original name and time out of the header, so the same input packs to the same
    // bytes on every run.
    process.start(QStringLiteral("gzip"), {QStringLiteral("-c"), QStringLiteral("-n")});
    process.write(bytes);
    process.closeWriteChannel();
    // The result of the wait is not checked: a gzip that fails or times out gives whatever it
    // wrote, possibly nothing.
    process.waitForFinished(kWaitMs);
    return process.readAllStandardOutput();
}

// The PNG rsvg-convert makes of the file with these flags, written to its standard output.
QByteArray referenceBytes(const QByteArray& source, const QStringList& flags)
{
    QProcess process;
    // Forwarded so rsvg-convert's own messages reach the test log while its stdout stays pure PNG.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The source path goes last, after the flags, decoded from bytes by the platform's file-name
    // rules.
    process.start(QStringLiteral("rsvg-convert"), flags + QStringList{QFile::decodeName(source)});
    // A timeout or a non-zero exit gives an empty array. reference() turns that into a null image,
    // which difference() then reports as missing.
    if (!process.waitForFinished(kWaitMs) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

QImage reference(const QByteArray& source, const QStringList& flags)
{
    return QImage::fromData(referenceBytes(source, flags), "PNG");
}

// Empty when the images are the same size with the same pixels, alpha included.
QString difference(const QImage& actual, const QImage& expected)
{
    // Checked first because two null images have the same 0×0 size and an empty pixel loop, so
    // they would otherwise pass as equal.
    if (actual.isNull() || expected.isNull())
        return QStringLiteral("an image is missing (actual %1, expected %2)")
            .arg(actual.isNull() ? "none" : "present", expected.isNull() ? "none" : "present");
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    // Both images are brought to one format so a difference in storage format is not counted. Only
    // colour and alpha values are compared.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    // Scans row by row and reports only the first differing pixel, each as eight hex digits of
    // ARGB, for example ff0088ff against ff0088fe.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != e.pixel(x, y))
                return QStringLiteral("pixel (%1, %2) is %3, expected %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16, QChar('0'))
                    .arg(e.pixel(x, y), 8, 16, QChar('0'));
    return {};
}

bool blank(const QImage& image)
{
    // A null image converts to a null one and the loops never run, so it also counts as blank.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) != 0)
                return false;
    return true;
}

} // namespace

// One worker process per test function: init() starts it, the test talks to it through render() or
// raw writes, and cleanup() closes its input and requires a clean exit. All files live under
// m_dir, which every test shares. Cases that list folder contents make their own subfolder so
// other tests' files do not show.
class TestRenderWorker : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Reused across all test functions. init() resets its channel mode, error file and environment
    // because some tests change them.
    QProcess m_worker;
    // Bytes read from the worker's stdout that do not yet form a whole message, or that follow the
    // message just decoded. They must carry over to the next receive().
    QByteArray m_unread;

    QByteArray path(const QByteArray& name) const
    {
        // The result stays bytes, so names that are not valid UTF-8 pass through unaltered.
        return QFile::encodeName(m_dir.path()) + "/" + name;
    }

    // A folder for output, made if missing; each case that checks its contents has its own.
    QByteArray folder(const QByteArray& name)
    {
        const QByteArray made = path(name);
        // Any failure to create the folder is ignored here.
        QDir().mkpath(QFile::decodeName(made));
        return made;
    }

    QByteArray fixture(const QByteArray& name, const QByteArray& content)
    {
        const QByteArray file = path(name);
        // A failed write only warns. The path is still returned, so the case fails at the render
        // instead.
        if (!writeBytes(file, content))
            qWarning("cannot write %s", file.constData());
        return file;
    }

    // Quick to draw and slow to write: noise, scaled up.
    QByteArray slowToWrite()
    {
        // The picture is made once and reused by later calls, since m_dir lives as long as the
        // test object.
        if (!exists(path("noise.png"))) {
            // Noise compresses poorly, so after tenfold scaling the PNG is large and slow enough
            // to write that the tests can catch the worker mid-write.
            QImage noise(500, 500, QImage::Format_RGB32);
            // A fixed seed with a linear congruential step gives the same noise on every run.
            quint32 seed = 1;
            for (int y = 0; y < noise.height(); ++y)
                for (int x = 0; x < noise.width(); ++x)
                    noise.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) >> 8);
            if (!noise.save(QFile::decodeName(path("noise.png"))))
                return {};
        }
        // The picture is referenced by a relative name, so it resolves beside noisy.svg in m_dir.
        // preserveAspectRatio='none' stretches the 500×500 picture over the full 5000×5000.
        return fixture("noisy.svg", svg("width='5000' height='5000'",
                                        "<image width='5000' height='5000' "
                                        "preserveAspectRatio='none' xlink:href='noise.png'/>"));
    }

    // The next answer. A worker that dies or stalls gives an answer nobody sends.
    Answer receive()
    {
        // Loops until one whole message is in m_unread, appending whatever the worker has written
        // each time round.
        for (;;) {
            m_unread += m_worker.readAllStandardOutput();
            Decoded decoded =
                decodeMessage(std::string_view(m_unread.constData(), size_t(m_unread.size())));
            // Only the consumed bytes are removed; any bytes of a following message stay in
            // m_unread.
            if (decoded.status == DecodeStatus::Complete) {
                m_unread.remove(0, qsizetype(decoded.consumed));
                if (auto answer = answerFromFields(std::move(decoded.fields)))
                    return *answer;
                // A message that decodes but whose field count is not an answer's becomes an
                // answer carrying a text no worker sends, so the caller's comparison fails
                // visibly.
                return {"<wrong field count>", {}, {}, {}};
            }
            // Invalid framing cannot be cured by more bytes. waitForReadyRead returns false on
            // timeout or once the worker has exited, so a dead or stalled worker also ends the
            // loop instead of blocking.
            if (decoded.status == DecodeStatus::Invalid || !m_worker.waitForReadyRead(kWaitMs))
                return {"<no answer>", {}, {}, {}};
        }
    }

    Answer render(const QByteArray& source, const QByteArray& output,
                  const QByteArray& options = {})
    {
        // QProcess buffers the write; the waiting in receive() gives it the chance to be sent.
        m_worker.write(QByteArray::fromStdString(
            encodeRequest({source.toStdString(), output.toStdString(), options.toStdString()})));
        return receive();
    }

    // Renders and reads the PNG back; a null image when the answer is not ok.
    QImage renderImage(const QByteArray& source, const QByteArray& output,
                       const QByteArray& options = {})
    {
        const Answer answer = render(source, output, options);
        // The reason is logged so the failure of a check on the null image also shows why.
        if (answer.status != kStatusOk) {
            qWarning("render failed: %s", answer.reason.c_str());
            return {};
        }
        // The size in the answer must match the decoded PNG in the form WIDTHxHEIGHT, for example
        // "48x48" for a 48 by 48 image. A mismatch is treated like a failed render.
        const QImage image = QImage::fromData(readBytes(output), "PNG");
        if (answer.size !=
            QStringLiteral("%1x%2").arg(image.width()).arg(image.height()).toStdString()) {
            qWarning("the answer says %s", answer.size.c_str());
            return {};
        }
        return image;
    }

    // Replaces the worker that init() started.
    void
    restartWorker(const QString& program, const QStringList& arguments,
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        // Closing input is how the current worker is asked to end. Unlike in cleanup(), its exit
        // status is not checked here.
        m_worker.closeWriteChannel();
        m_worker.waitForFinished(kWaitMs);
        // Bytes left from the old worker must not be read as the new one's answers.
        m_unread.clear();
        m_worker.setProcessEnvironment(environment);
        m_worker.start(program, arguments);
        // QVERIFY returns only from this helper, so the caller carries on after a failed start.
        // Its next render then gets "<no answer>".
        QVERIFY(m_worker.waitForStarted());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every path() and fixture depends on this folder.
        QVERIFY(m_dir.isValid());
        // Without the reference tool the pixel tests have nothing to compare against, so the whole
        // run stops here.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("rsvg-convert")).isEmpty(),
                 "rsvg-convert is needed as the reference");
        // Shared by several tests: a small good drawing, and a picture for <image>.
        fixture("good.svg", svg("width='8' height='8'", "<rect width='4' height='4'/>"));
        // Four by two with one half-transparent corner pixel, so pictures drawn through <image>
        // test alpha as well as colour. namesAreBytes reads the opaque fill back at the far
        // corner.
        QImage picture(4, 2, QImage::Format_ARGB32);
        picture.fill(QColor(200, 30, 90, 255));
        picture.setPixelColor(0, 0, QColor(20, 200, 40, 128));
        QVERIFY(picture.save(QFile::decodeName(path("pic.png"))));
    }

    void init()
    {
        // Leftover bytes from the previous test's worker are dropped.
        m_unread.clear();
        m_worker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // An empty name undoes the null-device redirection that libraryChatterStaysOffTheAnswers
        // sets, since every test shares m_worker.
        m_worker.setStandardErrorFile(QString());
        // Likewise undoes that test's G_MESSAGES_DEBUG environment.
        m_worker.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        // The worker program named by RASTERWELL_RENDER_WORKER, started with no arguments.
        m_worker.start(QStringLiteral(RASTERWELL_RENDER_WORKER), {});
        QVERIFY(m_worker.waitForStarted());
    }

    // Every test ends the way the client ends a batch: input closed, exit status 0.
    void cleanup()
    {
        m_worker.closeWriteChannel();
        QVERIFY(m_worker.waitForFinished(kWaitMs));
        // A worker ended by a signal would show as CrashExit, so tests that kill it start a new
        // one before returning.
        QCOMPARE(m_worker.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_worker.exitCode(), 0);
        // Bytes still unread here mean the worker sent an answer that no request was waiting for.
        QVERIFY(m_worker.readAllStandardOutput().isEmpty());
    }

    void framing()
    {
        // The explicit length 9 keeps the zero byte and everything after it. The fields also hold
        // 0xff, a space, newlines and a trailing newline, all of which framing must carry
        // unchanged.
        const Request request{std::string("a\0\xff b.svg", 9), "out/\n.png", "scale=2\n"};
        const std::string bytes = encodeRequest(request);
        // Every proper prefix, down to zero bytes, must be reported as incomplete, never as
        // invalid or complete.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut)
            QCOMPARE(int(decodeMessage(std::string_view(bytes).substr(0, cut)).status),
                     int(DecodeStatus::NeedMore));
        // Bytes of a next message must be left alone: consumed is exactly the request's own
        // length.
        Decoded whole = decodeMessage(bytes + "next");
        QCOMPARE(int(whole.status), int(DecodeStatus::Complete));
        QCOMPARE(whole.consumed, bytes.size());
        const auto back = requestFromFields(std::move(whole.fields));
        QVERIFY(back);
        QCOMPARE(back->source, request.source);
        QCOMPARE(back->output, request.output);
        // Three fields unless more is asked for; then up to the last one that holds something.
        QCOMPARE(decodeMessage(bytes).fields.size(), kRequestFields);
        Request styled = request;
        styled.elementId = "gear";
        styled.stylesheet = "svg { color: red }\n";
        // Setting elementId and stylesheet grows the message to five fields.
        Decoded five = decodeMessage(encodeRequest(styled));
        QCOMPARE(five.fields.size(), std::size_t(5));
        const auto styledBack = requestFromFields(std::move(five.fields));
        QVERIFY(styledBack);
        QCOMPARE(styledBack->elementId, styled.elementId);
        QCOMPARE(styledBack->stylesheet, styled.stylesheet);
        QVERIFY(styledBack->fontFolder.empty());
        Request withFonts = request;
        withFonts.fontFolder = "/fonts";
        // With only fontFolder set, the empty fields before it are still sent so it keeps its
        // place, and the count reaches kMostRequestFields.
        Decoded six = decodeMessage(encodeRequest(withFonts));
        QCOMPARE(six.fields.size(), kMostRequestFields);
        const auto fontsBack = requestFromFields(std::move(six.fields));
        QVERIFY(fontsBack);
        QVERIFY(fontsBack->elementId.empty());
        QCOMPARE(fontsBack->fontFolder, withFonts.fontFolder);
        // Too few fields and more than the most allowed are both refused by requestFromFields.
        QVERIFY(!requestFromFields({"a.svg", "b.png"}));
        QVERIFY(!requestFromFields({"a.svg", "b.png", "", "", "", "", "extra"}));

        // A hostile length is refused as soon as it is read, not waited on.
        const std::string huge("\x03\0\0\0\xff\xff\xff\x7f", 8);
        QCOMPARE(int(decodeMessage(huge).status), int(DecodeStatus::Invalid));
        // Both strings are refused from their first bytes alone, without the data they announce. A
        // NeedMore here would leave the worker waiting for bytes that never come.
        const std::string many("\xff\0\0\0", 4);
        QCOMPARE(int(decodeMessage(many).status), int(DecodeStatus::Invalid));
        // The encoder throws rather than build a field one byte over kMaxFieldBytes.
        QVERIFY_THROWS_EXCEPTION(std::length_error,
                                 encodeMessage({std::string(kMaxFieldBytes + 1, 'x')}));
    }

    void samePixelsAsRsvgConvert_data()
    {
        // Each row is a path to an SVG that both the worker and rsvg-convert render.
        QTest::addColumn<QByteArray>("source");
        const QByteArray gradient =
            svg("width='120' height='80'",
                "<defs><linearGradient id='g' x1='0' x2='1'><stop offset='0' stop-color='#f80'/>"
                "<stop offset='1' stop-color='#08f' stop-opacity='0.3'/></linearGradient></defs>"
                "<rect width='120' height='80' rx='12' fill='url(#g)'/>");
        QTest::newRow("gradient") << fixture("gradient.svg", gradient);
        QTest::newRow("partial opacity") << fixture(
            "opacity.svg",
            svg("width='50' height='50'",
                "<circle cx='25' cy='25' r='20' fill='#3a6' opacity='0.45'/>"
                "<rect x='5' y='5' width='20' height='20' fill='#f00' fill-opacity='0.2'/>"));
        QTest::newRow("text") << fixture(
            "text.svg", svg("width='160' height='40'", "<text x='4' y='28' font-family='Liberation "
                                                       "Sans' font-size='22'>Kestrel 42</text>"));
        QTest::newRow("image beside the source")
            << fixture("image.svg", svg("width='40' height='20'",
                                        "<image xlink:href='pic.png' width='40' height='20'/>"));
        // The same gradient is packed with gzip, once under .svgz and once under a plain .svg
        // name; the worker must read both.
        QTest::newRow("svgz") << fixture("packed.svgz", gzip(gradient));
        QTest::newRow("gzip named .svg") << fixture("packed-plain-name.svg", gzip(gradient));
        // With no width, height or viewBox, the size has to come from what is drawn, the same way
        // rsvg-convert finds it.
        QTest::newRow("no size, only content") << fixture(
            "extent.svg", svg("", "<rect x='10' y='10' width='30' height='20' fill='blue'/>"));
        QTest::newRow("viewBox only") << fixture(
            "viewbox.svg", svg("viewBox='0 0 100 50'", "<circle cx='50' cy='25' r='25'/>"));
        // A percentage height against a viewBox; whatever rsvg-convert makes of it, the worker
        // must agree.
        QTest::newRow("width, height in %")
            << fixture("percent.svg", svg("width='200' height='50%' viewBox='0 0 100 50'",
                                          "<circle cx='50' cy='25' r='25'/>"));

        // Every .svg in the source tree's sample folder becomes a row, and an empty folder fails
        // the data function.
        const QDir samples(QStringLiteral(RASTERWELL_SOURCE_DIR "/data/Samples"));
        const QStringList names = samples.entryList({QStringLiteral("*.svg")}, QDir::Files);
        QVERIFY(!names.isEmpty());
        for (const QString& name : names)
            QTest::newRow(qPrintable("sample " + name))
                << QFile::encodeName(samples.filePath(name));
    }

    // Every compression writes librsvg's pixels exactly; only the bytes differ, and on the
    // real drawings by default they are fewer than rsvg-convert's. (On a drawing of a few
    // hundred bytes libpng's zlib settings can come out ahead by some tens of bytes.)
    void samePixelsAsRsvgConvert()
    {
        QFETCH(QByteArray, source);
        const QByteArray out = folder("same-pixels") + "/out.png";
        // The reference is made once per row with no flags and reused for all three compressions.
        const QByteArray expectedBytes = referenceBytes(source, {});
        const QImage expected = QImage::fromData(expectedBytes, "PNG");
        // The empty option string is the default compression.
        for (const QByteArray compression : {"", "compression=fast\n", "compression=smallest\n"}) {
            const QImage actual = renderImage(source, out, compression);
            const QString diff = difference(actual, expected);
            QVERIFY2(diff.isEmpty(), qPrintable(compression + diff));
            QVERIFY2(!blank(actual), "both drew nothing");
            // Sizes are compared only at the default compression and only on the sample drawings.
            // The small fixtures are exempt because of the zlib case noted above.
            if (compression.isEmpty() && QByteArray(QTest::currentDataTag()).startsWith("sample "))
                QVERIFY2(readBytes(out).size() <= expectedBytes.size(),
                         qPrintable(QStringLiteral("%1 bytes, rsvg-convert %2")
                                        .arg(readBytes(out).size())
                                        .arg(expectedBytes.size())));
        }
    }

    // The desktop's whole icon set, at the default and the smallest compression.
    void iconSetHasRsvgConvertsPixels()
    {
        // The installed Adwaita theme, searched through every subfolder.
        QDirIterator it(QStringLiteral("/usr/share/icons/Adwaita/scalable"),
                        {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
        QStringList icons;
        while (it.hasNext())
            icons << it.next();
        // Fewer than 101 icons means the theme is missing or partial, and the test fails rather
        // than passing on nothing.
        QVERIFY2(icons.size() > 100, "the Adwaita icon theme is needed");
        // One output file is overwritten for every icon and compression.
        const QByteArray out = folder("icons") + "/out.png";
        for (const QString& icon : std::as_const(icons)) {
            const QByteArray source = QFile::encodeName(icon);
            const QImage expected = reference(source, {});
            for (const QByteArray compression : {"", "compression=smallest\n"}) {
                const QString diff = difference(renderImage(source, out, compression), expected);
                QVERIFY2(diff.isEmpty(), qPrintable(icon + u' ' + compression + diff));
            }
        }
    }

    void sameBytesEveryTime()
    {
        // One worker renders the same file twice, and the two PNGs must be byte-identical.
        const QByteArray source(RASTERWELL_SOURCE_DIR "/data/Samples/sunset-gradients.svg");
        const QByteArray out = folder("twice");
        QCOMPARE(render(source, out + "/1.png").status, kStatusOk);
        QCOMPARE(render(source, out + "/2.png").status, kStatusOk);
        QCOMPARE(readBytes(out + "/1.png"), readBytes(out + "/2.png"));
    }

    // Each row gives the worker's option string, the rsvg-convert flags meant to draw the same
    // image, and the expected size.
    void sizeOptions_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QSize>("size");

        const QByteArray icon = fixture(
            "icon.svg",
            svg("width='24' height='24'",
                "<circle cx='12' cy='12' r='9' fill='none' stroke='#246' stroke-width='2'/>"));
        const QByteArray wide = fixture(
            "wide.svg",
            svg("width='200' height='100'",
                "<ellipse cx='100' cy='50' rx='95' ry='45' fill='#c33' fill-opacity='0.6'/>"));
        const QByteArray mm =
            fixture("mm.svg", svg("width='10mm' height='5mm' viewBox='0 0 10 5'",
                                  "<rect x='1' y='1' width='8' height='3' fill='#393'/>"));
        const QByteArray odd =
            fixture("odd.svg", svg("width='10.2' height='5.5'",
                                   "<rect width='10.2' height='5.5' fill='#339'/>"));

        // 24×24 doubled is 48×48.
        QTest::newRow("scale 200 %")
            << icon << QByteArray("scale=2") << QStringList{"-z", "2"} << QSize(48, 48);
        QTest::newRow("scale 50 %")
            << wide << QByteArray("scale=0.5") << QStringList{"-z", "0.5"} << QSize(100, 50);
        QTest::newRow("width") << wide << QByteArray("width=100") << QStringList{"-w", "100"}
                               << QSize(100, 50);
        // wide is 200×100. Height 30 keeps the ratio, so the width is 200 × 30 / 100 = 60.
        QTest::newRow("height") << wide << QByteArray("height=30") << QStringList{"-h", "30"}
                                << QSize(60, 30);
        // Fitting 200×100 into 64×64 scales by 64/200, giving 64×32, so the width is the tighter
        // bound. -a makes rsvg-convert keep the ratio too.
        QTest::newRow("fit, width limits")
            << wide << QByteArray("fit=64x64") << QStringList{"-w", "64", "-h", "64", "-a"}
            << QSize(64, 32);
        QTest::newRow("fit, height limits")
            << wide << QByteArray("fit=100x30") << QStringList{"-w", "100", "-h", "30", "-a"}
            << QSize(60, 30);
        // Fit also enlarges: the 24×24 icon grows until the height of 50 stops it, giving 50×50.
        QTest::newRow("fit grows") << icon << QByteArray("fit=100x50")
                                   << QStringList{"-w", "100", "-h", "50", "-a"} << QSize(50, 50);
        // Without keeping the ratio, 200×100 is stretched to exactly 50×50.
        QTest::newRow("exact stretches") << wide << QByteArray("exact=50x50")
                                         << QStringList{"-w", "50", "-h", "50"} << QSize(50, 50);
        // 10 mm at 192 dpi is 10 / 25.4 × 192 ≈ 75.6, rounded up to 76. 5 mm gives ≈ 37.8, so 38.
        QTest::newRow("dpi 192, mm")
            << mm << QByteArray("dpi=192") << QStringList{"--dpi-x", "192", "--dpi-y", "192"}
            << QSize(76, 38);
        // The row passes rsvg-convert no flags at all. 10 mm at 96 dpi is ≈ 37.8 → 38, and 5 mm is
        // ≈ 18.9 → 19.
        QTest::newRow("dpi 96, mm") << mm << QByteArray("dpi=96") << QStringList{} << QSize(38, 19);
        // Sizes given in px do not change with dpi: 200×100 stays 200×100.
        QTest::newRow("dpi 192, px")
            << wide << QByteArray("dpi=192") << QStringList{"--dpi-x", "192", "--dpi-y", "192"}
            << QSize(200, 100);
        // dpi and scale multiply. 10 mm at 150 dpi is ≈ 59.1 px, and times 1.5 that is ≈ 88.6 →
        // 89. 5 mm gives ≈ 44.3 → 45.
        QTest::newRow("dpi and scale")
            << mm << QByteArray("dpi=150\nscale=1.5")
            << QStringList{"--dpi-x", "150", "--dpi-y", "150", "-z", "1.5"} << QSize(89, 45);
        // 10.2×5.5 has no whole size, so partial pixels round up to 11×6.
        QTest::newRow("odd natural size rounds up")
            << odd << QByteArray() << QStringList{} << QSize(11, 6);
        // 200 × 0.333 = 66.6 → 67 and 100 × 0.333 = 33.3 → 34, both rounded up.
        QTest::newRow("odd scale rounds up")
            << wide << QByteArray("scale=0.333") << QStringList{"-z", "0.333"} << QSize(67, 34);
        // The height follows the ratio: 7 × 5.5 / 10.2 ≈ 3.77, rounded up to 4.
        QTest::newRow("odd width rounds up")
            << odd << QByteArray("width=7") << QStringList{"-w", "7"} << QSize(7, 4);
        // A background colour with alpha; the pixel comparison covers the alpha channel too.
        QTest::newRow("background") << wide << QByteArray("background=#3366997f")
                                    << QStringList{"-b", "#3366997f"} << QSize(200, 100);
        // A very small alpha combined with scaling: 200×100 × 0.7 gives 140×70.
        QTest::newRow("background, odd alpha, scaled")
            << wide << QByteArray("background=#ff00ff03\nscale=0.7")
            << QStringList{"-b", "#ff00ff03", "-z", "0.7"} << QSize(140, 70);
    }

    void sizeOptions()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, options);
        QFETCH(QStringList, flags);
        QFETCH(QSize, size);
        // Every row writes to the same file in "sizes", each render replacing the last.
        const QImage actual = renderImage(source, folder("sizes") + "/out.png", options);
        // The size is checked on its own first, so a wrong size reads clearly before any pixel
        // comparison.
        QCOMPARE(actual.size(), size);
        // The flags only feed rsvg-convert; the expected size comes from the row, not from the
        // reference image.
        const QString diff = difference(actual, reference(source, flags));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
    }

    void refusedRequests_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("output"); // absolute, or relative to the case's own folder
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QString>("reason"); // words the reason contains

        // Made here because the data function runs once for this test; mkfifo refuses a path that
        // already exists.
        const QByteArray fifo = path("pipe.svg");
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
        const QByteArray good = path("good.svg");

        QTest::newRow("FIFO") << fifo << QByteArray("out.png") << QByteArray()
                              << "not a regular file";
        // folder() makes a real directory whose name looks like a drawing.
        QTest::newRow("folder") << folder("a-folder.svg") << QByteArray("out.png") << QByteArray()
                                << "folder";
        QTest::newRow("missing") << path("missing.svg") << QByteArray("out.png") << QByteArray()
                                 << "does not exist";
        // The reason must state the drawing's size in pixels and the largest size allowed.
        QTest::newRow("huge") << fixture("huge.svg", svg("width='40000' height='20000'", ""))
                              << QByteArray("out.png") << QByteArray()
                              << "40000 × 20000 pixels; the largest";
        // good.svg is 8×8, and scale 5000 makes it 40000×40000, over the limit the reason names.
        QTest::newRow("too big with a size option")
            << good << QByteArray("out.png") << QByteArray("scale=5000")
            << "the largest image is 32767";
        QTest::newRow("broken XML")
            << fixture("broken.svg", "<svg xmlns='http://www.w3.org/2000/svg'><rect")
            << QByteArray("out.png") << QByteArray() << "librsvg could not read";
        QTest::newRow("not SVG") << fixture("plain.svg", "just words") << QByteArray("out.png")
                                 << QByteArray() << "librsvg could not read";
        QTest::newRow("empty file") << fixture("nothing.svg", "") << QByteArray("out.png")
                                    << QByteArray() << "The file is empty.";
        QTest::newRow("a picture, not a drawing")
            << fixture("photo.svg", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16))
            << QByteArray("out.png") << QByteArray() << "The file is not an SVG drawing. ";
        // A zero width in the viewBox leaves the drawing with no size.
        QTest::newRow("empty drawing") << fixture("empty.svg", svg("viewBox='0 0 0 10'", ""))
                                       << QByteArray("out.png") << QByteArray() << "no size";
        // Only the first 20 bytes of a gzip stream, so decompression breaks off part way.
        QTest::newRow("damaged gzip") << fixture("cut.svgz", gzip(svg("", "<rect/>")).left(20))
                                      << QByteArray("out.png") << QByteArray() << "compressed";
        QTest::newRow("gzip inside gzip")
            << fixture("twice.svgz", gzip(gzip(svg("", "<rect/>")))) << QByteArray("out.png")
            << QByteArray() << "another compressed";
        // Relative outputs are joined to the row's own folder, and "gone" does not exist there.
        QTest::newRow("output folder missing") << good << QByteArray("gone/out.png") << QByteArray()
                                               << "The output folder does not exist.";
        // An empty output becomes the row folder followed by "/", a path that ends in a slash.
        QTest::newRow("output ends in a slash")
            << good << QByteArray("") << QByteArray() << "names a folder";
        // An absolute output naming a folder made to look like a PNG.
        QTest::newRow("output is a folder")
            << good << folder("a-folder.png") << QByteArray() << "The output path is a folder.";
        QTest::newRow("unknown option")
            << good << QByteArray("out.png") << QByteArray("colour=9") << "not known";
        QTest::newRow("bad value")
            << good << QByteArray("out.png") << QByteArray("scale=-1") << "not understood";
        QTest::newRow("not a number")
            << good << QByteArray("out.png") << QByteArray("width=12px") << "not understood";
        QTest::newRow("bad colour")
            << good << QByteArray("out.png") << QByteArray("background=red") << "not understood";
        QTest::newRow("sync other than yes")
            << good << QByteArray("out.png") << QByteArray("sync=no") << "not understood";
        QTest::newRow("two sizes")
            << good << QByteArray("out.png") << QByteArray("width=5\nheight=5") << "Only one";
        QTest::newRow("twice") << good << QByteArray("out.png") << QByteArray("dpi=90\ndpi=96")
                               << "twice";
        QTest::newRow("not key=value")
            << good << QByteArray("out.png") << QByteArray("scale") << "key=value";
        // Seven bytes with a zero byte in the middle, which a C path string cannot hold.
        QTest::newRow("zero byte in path")
            << QByteArray("a\0b.svg", 7) << QByteArray("out.png") << QByteArray() << "zero byte";
    }

    // Each refused request gets its reason, and the same worker then does a good one.
    void refusedRequests()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, output);
        QFETCH(QByteArray, options);
        QFETCH(QString, reason);
        // The data tag names the folder, so each row inspects an empty folder of its own.
        const QByteArray out = folder(QByteArray("refused-") + QTest::currentDataTag());

        const Answer answer =
            render(source, output.startsWith('/') ? output : out + "/" + output, options);
        QCOMPARE(answer.status, kStatusFailed);
        QVERIFY2(QString::fromStdString(answer.reason).contains(reason), answer.reason.c_str());
        // A refused request names no written file.
        QVERIFY(answer.writtenPath.empty());
        // Nothing is left in the folder, not even a hidden temporary file.
        QCOMPARE(entries(out), QByteArrayList());

        // The same worker must still serve after a refusal, and only after.png may then appear.
        QCOMPARE(render(path("good.svg"), out + "/after.png").status, kStatusOk);
        QCOMPARE(entries(out), QByteArrayList{"after.png"});
    }

    void gzipBomb()
    {
        // 300 MiB of spaces after an opening tag, packed to a few hundred KiB.
        const QByteArray bomb = path("bomb.svgz");
        // The shell pipeline makes the file without holding its content in memory here. gzip -1 is
        // enough because runs of spaces pack very well.
        QProcess make;
        make.start(QStringLiteral("sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("{ printf '<svg xmlns=\"http://www.w3.org/2000/svg\">'; "
                                   "head -c 314572800 /dev/zero | tr '\\0' ' '; } | gzip -1 > '%1'")
                        .arg(QFile::decodeName(bomb))});
        QVERIFY(make.waitForFinished(kWaitMs));
        QCOMPARE(make.exitCode(), 0);
        // Shift binds tighter than <, so the bound is 4 << 20 bytes, that is 4 MiB. This confirms
        // the file is small while its content is not.
        QVERIFY(QFileInfo(QFile::decodeName(bomb)).size() < 4 << 20);

        const QByteArray out = folder("bomb");
        const Answer answer = render(bomb, out + "/bomb.png");
        QCOMPARE(answer.status, kStatusFailed);
        // The refusal must name the limit on decompressed size.
        QVERIFY2(QString::fromStdString(answer.reason).contains("256 MiB"), answer.reason.c_str());
        QCOMPARE(entries(out), QByteArrayList());
        // After refusing the bomb, the same worker still renders.
        QCOMPARE(
            render(QByteArray(RASTERWELL_SOURCE_DIR "/data/Samples/app-icon.svg"), out + "/ok.png")
                .status,
            kStatusOk);
    }

    // GLib prints debug lines on stdout when asked to; they must not reach the answers.
    void libraryChatterStaysOffTheAnswers()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("G_MESSAGES_DEBUG"), QStringLiteral("all"));
        // Separate channels keep the worker's stderr out of the test log; it goes to the null
        // device instead. init() restores both for later tests.
        m_worker.setProcessChannelMode(QProcess::SeparateChannels);
        m_worker.setStandardErrorFile(QProcess::nullDevice());
        // The new environment asks GLib for every debug message. restartWorker replaces the worker
        // init() started.
        restartWorker(QStringLiteral(RASTERWELL_RENDER_WORKER), {}, environment);
        const QByteArray out = folder("chatter");
        // Both answers must still decode with the debug output turned on.
        QCOMPARE(render(QByteArray(RASTERWELL_SOURCE_DIR "/data/Samples/city skyline.svg"),
                        out + "/1.png")
                     .status,
                 kStatusOk);
        QCOMPARE(render(path("good.svg"), out + "/2.png").status, kStatusOk);
    }

    // A write that fails half way (here a file size limit) leaves neither half a
    // file nor a temporary one, and the PNG that was there stays.
    void failedWriteLeavesNothing()
    {
        // prlimit runs the worker under a file size limit of 2048 bytes. The sample's PNG then
        // cannot be written in full, while good.svg's small one can.
        restartWorker(QStringLiteral("prlimit"),
                      {QStringLiteral("--fsize=2048"), QStringLiteral("--"),
                       QStringLiteral(RASTERWELL_RENDER_WORKER)});
        const QByteArray out = folder("file-size-limit");
        // The existing content "old" must survive the failed replacement.
        QVERIFY(writeBytes(out + "/a.png", "old"));
        const Answer answer = render(
            QByteArray(RASTERWELL_SOURCE_DIR "/data/Samples/city skyline.svg"), out + "/a.png");
        QCOMPARE(answer.status, kStatusFailed);
        QVERIFY2(QString::fromStdString(answer.reason).contains("cannot be written"),
                 answer.reason.c_str());
        // Only the old file remains: no partial PNG and no temporary file.
        QCOMPARE(entries(out), QByteArrayList{"a.png"});
        QCOMPARE(readBytes(out + "/a.png"), QByteArray("old"));
        // A small image still fits under the limit, showing the worker carries on after the
        // failure.
        QCOMPARE(render(path("good.svg"), out + "/small.png").status, kStatusOk);
    }

    void destinationIsReplacedNotWrittenThrough()
    {
        const QByteArray out = folder("link");
        const QByteArray target = fixture("link-target.txt", "keep me");
        // a.png starts as a link to a file outside the folder. Writing through the link would
        // overwrite "keep me".
        QVERIFY(::symlink(target.constData(), (out + "/a.png").constData()) == 0);
        const QImage image = renderImage(
            QByteArray(RASTERWELL_SOURCE_DIR "/data/Samples/app-icon.svg"), out + "/a.png");
        QVERIFY(!image.isNull());
        QCOMPARE(readBytes(target), QByteArray("keep me"));
        struct stat info
        {
        };
        QVERIFY(::lstat((out + "/a.png").constData(), &info) == 0);
        // The link itself has been replaced by a regular file.
        QVERIFY(S_ISREG(info.st_mode));
        // Permissions as any new file gets, not mkstemp's private 0600.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        // With a umask of 022, this expects 0644.
        QCOMPARE(info.st_mode & 0777, 0666 & ~mask);
    }

    void failureKeepsTheExistingPng()
    {
        const QByteArray out = folder("keep");
        const QByteArray source =
            fixture("keep.svg", svg("width='6' height='6'", "<rect width='3' height='3'/>"));
        QCOMPARE(render(source, out + "/a.png").status, kStatusOk);
        const QByteArray before = readBytes(out + "/a.png");
        QVERIFY(writeBytes(source, "<svg xmlns='http://www.w3.org/2000/svg'><oops"));
        QCOMPARE(render(source, out + "/a.png").status, kStatusFailed);
        QCOMPARE(readBytes(out + "/a.png"), before);
        QCOMPARE(entries(out), QByteArrayList{"a.png"});
    }

    // The old file that an image replaces is let go soon after, while the worker waits for
    // its next request: no descriptor, and so no disk space, stays held for it.
    void replacedImagesAreLetGo()
    {
        const QByteArray out = folder("let-go");
        // Two hundred replacements of one name leave only a.png.
        for (int i = 0; i < 200; ++i)
            QCOMPARE(render(path("good.svg"), out + "/a.png").status, kStatusOk);
        QCOMPARE(entries(out), QByteArrayList{"a.png"});
        // Each entry under /proc/PID/fd is a link naming what that descriptor refers to.
        const QString fds = QStringLiteral("/proc/%1/fd").arg(m_worker.processId());
        const auto heldGone = [&] {
            // QDir::System also lists links whose targets no longer resolve, which is what a
            // descriptor on a deleted file looks like.
            for (const QFileInfo& fd : QDir(fds).entryInfoList(QDir::System | QDir::Files))
                if (fd.symLinkTarget().endsWith(QStringLiteral(" (deleted)")) ||
                    fd.symLinkTarget().startsWith(QFile::decodeName(out)))
                    return false;
            return true;
        };
        // Polled until it holds, since letting go may come a while after the last answer.
        QTRY_VERIFY_WITH_TIMEOUT(heldGone(), kWaitMs);
    }

    void outputOverTheSourceIsRefused()
    {
        const QByteArray source =
            fixture("self.svg", svg("width='6' height='6'", "<rect width='3' height='3'/>"));
        const QByteArray before = readBytes(source);
        // Source and output are the same path, and the source must come through unchanged.
        QCOMPARE(render(source, source).status, kStatusFailed);
        QCOMPARE(readBytes(source), before);
    }

    void namesAreBytes_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("space") << QByteArray("city skyline");
        QTest::newRow("brackets") << QByteArray("[1]");
        QTest::newRow("percent") << QByteArray("%d%s");
        QTest::newRow("star") << QByteArray("*");
        // A name that starts like a command-line option.
        QTest::newRow("leading dash") << QByteArray("-o out");
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe caf\xe9");
        // A name containing a newline.
        QTest::newRow("new line") << QByteArray("two\nlines");
    }

    void namesAreBytes()
    {
        QFETCH(QByteArray, name);
        // Each row's folder is named after its tag, not after the name under test.
        const QByteArray dir = folder(QByteArray("names-") + QTest::currentDataTag());
        const QByteArray source = dir + "/" + name + ".svg";
        // QTemporaryDir removes by QString and cannot name a file that is not UTF-8.
        const auto removeByBytes = qScopeGuard([&] {
            ::unlink(source.constData());
            ::unlink((dir + "/" + name + ".png").constData());
        });
        // The drawing refers to a picture beside it, so the base must be the raw path too.
        QVERIFY(writeBytes(dir + "/pic.png", readBytes(path("pic.png"))));
        // The picture is referenced by a relative name, so it resolves only if the source's own
        // folder, byte for byte, is used as the base.
        QVERIFY(writeBytes(source, svg("width='40' height='20'",
                                       "<image xlink:href='pic.png' width='40' height='20'/>")));
        const Answer answer = render(source, dir + "/" + name + ".png");
        QCOMPARE(answer.status, kStatusOk);
        // The answer must give back the output path exactly as sent, bytes included.
        QCOMPARE(QByteArray::fromStdString(answer.writtenPath), dir + "/" + name + ".png");
        const QImage image = QImage::fromData(readBytes(dir + "/" + name + ".png"), "PNG");
        QCOMPARE(image.size(), QSize(40, 20));
        // pic.png's fill colour. Only its top-left pixel differs, so the bottom-right corner of
        // the stretched image shows the fill.
        QCOMPARE(image.pixelColor(39, 19), QColor(200, 30, 90));
        // Only the source, its PNG and the picture, sorted as entries() sorts them.
        QByteArrayList expected{name + ".png", name + ".svg", "pic.png"};
        std::sort(expected.begin(), expected.end());
        QCOMPARE(entries(dir), expected);
    }

    void existingOutput_data()
    {
        QTest::addColumn<bool>("link"); // a.png is a link to nowhere, else a file "old"
        QTest::addColumn<QByteArray>("options");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<bool>("oldKept");
        QTest::newRow("replace") << false << QByteArray("existing=replace") << QByteArray("ok")
                                 << QByteArray("a.png") << false;
        QTest::newRow("by default")
            << false << QByteArray() << QByteArray("ok") << QByteArray("a.png") << false;
        // Skip answers "skipped", names the existing file and leaves it alone.
        QTest::newRow("skip") << false << QByteArray("existing=skip") << QByteArray("skipped")
                              << QByteArray("a.png") << true;
        // Keep-both writes a new file beside the old one, named "a (2).png".
        QTest::newRow("keep both") << false << QByteArray("existing=keep-both") << QByteArray("ok")
                                   << QByteArray("a (2).png") << true;
        QTest::newRow("replace a link")
            << true << QByteArray() << QByteArray("ok") << QByteArray("a.png") << false;
        QTest::newRow("skip a link") << true << QByteArray("existing=skip") << QByteArray("skipped")
                                     << QByteArray("a.png") << true;
        QTest::newRow("keep a link") << true << QByteArray("existing=keep-both") << QByteArray("ok")
                                     << QByteArray("a (2).png") << true;
        QTest::newRow("replace, synced") << false << QByteArray("existing=replace\nsync=yes")
                                         << QByteArray("ok") << QByteArray("a.png") << false;
        QTest::newRow("keep both, synced") << false << QByteArray("existing=keep-both\nsync=yes")
                                           << QByteArray("ok") << QByteArray("a (2).png") << true;
    }

    void existingOutput()
    {
        QFETCH(bool, link);
        QFETCH(QByteArray, options);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, written);
        QFETCH(bool, oldKept);
        const QByteArray out = folder(QByteArray("existing-") + QTest::currentDataTag());
        const QByteArray old = out + "/a.png";
        // Either a dangling link to nowhere.png or a regular file holding "old".
        QVERIFY(link ? ::symlink("nowhere.png", old.constData()) == 0 : writeBytes(old, "old"));

        const Answer answer = render(path("good.svg"), old, options);
        QCOMPARE(QByteArray::fromStdString(answer.status), status);
        QCOMPARE(QByteArray::fromStdString(answer.writtenPath), out + "/" + written);
        struct stat info
        {
        };
        QVERIFY(::lstat(old.constData(), &info) == 0);
        // For a link, kept means a.png is still a link; for a file, it means the file still reads
        // "old".
        const bool kept = link ? S_ISLNK(info.st_mode) : readBytes(old) == "old";
        QCOMPARE(kept, oldKept);
        // The link's target must never be created, since nothing is written through a link.
        QVERIFY(!exists(out + "/nowhere.png"));
        if (status == "ok")
            QCOMPARE(QImage::fromData(readBytes(out + "/" + written), "PNG").size(), QSize(8, 8));
    }

    void keepBothCounts()
    {
        const QByteArray out = folder("keep-both");
        const QByteArray source(RASTERWELL_SOURCE_DIR "/data/Samples/app-icon.svg");
        QStringList written;
        // Three renders to a.png and two to .hidden, each asking to keep both.
        for (const QByteArray& name :
             {QByteArray("a.png"), QByteArray("a.png"), QByteArray("a.png"), QByteArray(".hidden"),
              QByteArray(".hidden")}) {
            const Answer answer = render(source, out + "/" + name, "existing=keep-both");
            QCOMPARE(answer.status, kStatusOk);
            written << QFile::decodeName(QByteArray::fromStdString(answer.writtenPath))
                           .section('/', -1);
        }
        // Numbering starts at 2 for the first copy. A name that starts with a dot takes the number
        // after the whole name.
        QCOMPARE(written,
                 (QStringList{"a.png", "a (2).png", "a (3).png", ".hidden", ".hidden (2)"}));
        // All five files exist side by side.
        QCOMPARE(entries(out).size(), 5);
    }

    // SIGTERM is what the worker gets when the program that drives it dies, however it
    // dies: it goes at once and takes the file it was writing with it.
    void endedWhileWritingLeavesNothing()
    {
        // A drawing slow enough to write that its temporary file can be seen.
        const QByteArray drawing = slowToWrite();
        QVERIFY(!drawing.isEmpty());
        const QByteArray out = folder("ended");
        // Written without waiting for an answer, since the worker is killed before it would send
        // one.
        m_worker.write(QByteArray::fromStdString(
            encodeRequest({drawing.toStdString(), (out + "/noisy.png").toStdString(), ""})));
        // The hidden temporary file beside the PNG to be.
        QTRY_VERIFY_WITH_TIMEOUT(
            entries(out).size() == 1 && entries(out).first().startsWith(".noisy.png."), kWaitMs);
        ::kill(pid_t(m_worker.processId()), SIGTERM);
        // The SIGTERM above is sent only after the temporary file has been seen.
        QVERIFY(m_worker.waitForFinished(kWaitMs));
        // Qt reports a process ended by a signal as CrashExit.
        QCOMPARE(m_worker.exitStatus(), QProcess::CrashExit);
        // The worker took its temporary file with it as it ended.
        QCOMPARE(entries(out), QByteArrayList());
        // A fresh worker is started so cleanup() has one to close.
        init(); // cleanup() checks a worker that ends well
    }

    // Replacing takes no sync by default: whenever the worker is ended, the old image stays
    // whole under its name and nothing else is left, synced or not.
    void endedWhileReplacingKeepsTheOldImage_data()
    {
        QTest::addColumn<QByteArray>("options");
        QTest::newRow("renamed only") << QByteArray();
        QTest::newRow("synced") << QByteArray("sync=yes");
    }

    void endedWhileReplacingKeepsTheOldImage()
    {
        QFETCH(QByteArray, options);
        const QByteArray out = folder(QByteArray("replacing-") + QTest::currentDataTag());
        const QByteArray target = out + "/noisy.png";
        // An image from good.svg is already at the target before the slow replacement starts.
        QCOMPARE(render(path("good.svg"), target).status, kStatusOk);
        const QByteArray old = readBytes(target);
        const QByteArray drawing = slowToWrite();
        QVERIFY(!drawing.isEmpty());
        m_worker.write(QByteArray::fromStdString(
            encodeRequest({drawing.toStdString(), target.toStdString(), options.toStdString()})));
        // Two entries: the old PNG and the temporary file being written beside it.
        QTRY_VERIFY_WITH_TIMEOUT(entries(out).size() == 2, kWaitMs);
        ::kill(pid_t(m_worker.processId()), SIGTERM);
        QVERIFY(m_worker.waitForFinished(kWaitMs));
        // The temporary file is gone, and the name still holds the old bytes.
        QCOMPARE(entries(out), QByteArrayList{"noisy.png"});
        QCOMPARE(readBytes(target), old);
        init(); // cleanup() checks a worker that ends well
    }

    void requestOfTheWrongShapeIsAnswered()
    {
        // A message with valid framing but a single field, which cannot be a request.
        m_worker.write(QByteArray::fromStdString(encodeMessage({"only one field"})));
        // The worker answers it as failed and keeps running.
        QCOMPARE(receive().status, kStatusFailed);
        QCOMPARE(render(path("good.svg"), folder("shape") + "/y.png").status, kStatusOk);
    }

    void brokenStreamsEndTheWorker_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Only part of the count.
        QTest::newRow("cut in the count") << QByteArray("\x03\x00", 2);
        // The last three bytes of a valid request are removed, cutting its final field short.
        QTest::newRow("cut in a field")
            << QByteArray::fromStdString(encodeRequest({"a.svg", "b.png", ""})).chopped(3);
        // The same length header that the framing test refuses.
        QTest::newRow("length of 2 GiB") << QByteArray("\x03\0\0\0\xff\xff\xff\x7f", 8);
    }

    // The client closes or breaks the stream mid-message: the worker ends with an error
    // status and says nothing on stdout.
    void brokenStreamsEndTheWorker()
    {
        QFETCH(QByteArray, bytes);
        m_worker.write(bytes);
        // Input is closed right after the broken bytes, so the worker meets end of stream
        // mid-message.
        m_worker.closeWriteChannel();
        QVERIFY(m_worker.waitForFinished(kWaitMs));
        QCOMPARE(m_worker.exitStatus(), QProcess::NormalExit);
        // The worker returns a non-zero code through a normal exit, not by being killed with a
        // signal.
        QVERIFY(m_worker.exitCode() != 0);
        // No answer is sent for a broken stream.
        QVERIFY(m_worker.readAllStandardOutput().isEmpty());
        init(); // cleanup() checks a worker that ends well
    }
};

// QTEST_GUILESS_MAIN creates only a QCoreApplication; these tests open no windows.
QTEST_GUILESS_MAIN(TestRenderWorker)
#include "test_render_worker.moc"
