/*
 * Drives the main window end to end through conversion runs with different settings, then checks
 * the files, messages and outcomes each run leaves. Each test builds a Run, which makes an art
 * folder for sources and an out folder chosen as the output folder. It then writes settings
 * through the fixture's store, queues sources on the window's job list, calls
 * test::convertToTheEnd, and inspects the out folder, the recorded message boxes and the
 * RunPresenter's last outcome. Settings must be stored before the run they should affect. Many
 * tests repeat each row for the librsvg and ImageMagick renderers and compare pixels with what the
 * rsvg-convert tool draws from the same file.
 */
#include "conversion/ConversionRun.h"
#include "joblist/JobList.h"
#include "support/Files.h"
#include "support/FormFixture.h"

#include <QColorSpace>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>

#include <unistd.h>

using namespace rw;
using rw::test::drawing;
using rw::test::FormFixture;
using rw::test::readFile;
using rw::test::writeFile;

namespace {

using Keys = QList<std::pair<QString, QString>>;

// A window over a folder of drawings, converting into a folder of its own with the options
// a test sets in the settings file.
struct Run
{
    // Creates the art and out folders inside the fixture's directory before loading the window. It
    // then picks Option1 with Text1 naming the out folder, so every run writes there unless a test
    // unchecks the options. The renderer is stored as the Renderer setting, librsvg when none is
    // given.
    explicit Run(const QString& renderer = QStringLiteral("librsvg"))
    {
        QDir(fixture.dir.path()).mkpath(QStringLiteral("art"));
        QDir(fixture.dir.path()).mkpath(QStringLiteral("out"));
        form = &fixture.load();
        form->findChild<QRadioButton*>(QStringLiteral("Option1"))->click();
        form->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(out());
        set(QStringLiteral("Renderer"), renderer);
    }
    // Paths under art/ in the fixture; a name may hold subfolders, which add() creates before
    // writing.
    QString art(const QString& name) const { return fixture.path(QStringLiteral("art/") + name); }
    // With the default empty name this is the output folder itself, the path Text1 was set to and
    // the one that status lines and outcomes are compared against.
    QString out(const QString& name = {}) const
    {
        return fixture.path(QStringLiteral("out/") + name);
    }
    // Writes straight into the fixture's settings store; tests change options between runs this
    // way, and a later value for a key replaces an earlier one for the next run.
    void set(const QString& key, const QString& value) { fixture.store->saveSetting(key, value); }
    // Applies the pairs in order, so a key given twice ends with its last value; an empty list
    // changes nothing.
    void set(const Keys& settings)
    {
        for (const auto& [key, value] : settings)
            set(key, value);
    }
    // Creates any subfolder in the name first, e.g. set/x/y z for set/x/y z/a.svg, since writeFile
    // gets a path whose folder may not exist yet, then queues the source on the window's job list.
    void add(const QString& name, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(art(name)).path());
        writeFile(art(name), content);
        form->jobs().append(art(name));
    }
    // Every file below the output folder, by its path there.
    QStringList outputs() const
    {
        QStringList found;
        // Hidden and system files count too, so an unexpected dot file left in out/ makes a
        // comparison fail; subfolders are walked for the folder-tree tests.
        QDirIterator it(out(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << QDir(out()).relativeFilePath(it.next());
        // Sorted so lists compare regardless of walk order; a space sorts before a dot and '2'
        // before '3', so 'a (2).png' comes before 'a.png' and 'd-256.png' before 'd-32.png'.
        found.sort();
        return found;
    }
    // The most recent recorded message box; at least one box must have been recorded, as last() is
    // not allowed on an empty list.
    const test::RecordingDialogs::Box& lastBox() const { return fixture.dialogs.boxes.last(); }
    RunPresenter& run() { return form->runPresenter(); }

    // Holds the temporary directory, the settings store and the recorded dialogs that every helper
    // here goes through.
    FormFixture fixture;
    // Points at the window fixture.load() returned; set in the constructor and usable only while
    // fixture lives.
    MainWindow* form = nullptr;
};

QImage pixels(const QString& path)
{
    // Converting every image to one format lets QImage's == compare pixel values whatever format
    // each file was loaded as.
    QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    // ImageMagick writes gamma and chromaticity chunks that cairo does not; the pixels are
    // what counts here.
    image.setColorSpace({});
    return image;
}

// What rsvg-convert makes of the drawing with those options.
QImage rsvgConvert(const QString& svg, const QStringList& options, const QString& png)
{
    QProcess rsvg;
    // Options come first, then -o with the output path, with the SVG last, e.g. -w 100 -o
    // expected.png d.svg.
    rsvg.start(QStringLiteral("rsvg-convert"), options + QStringList{"-o", png, svg});
    // Waits up to 60 s; on a timeout or a non-zero exit only a warning is printed, and the image
    // read back then makes the caller's comparison fail instead.
    if (!rsvg.waitForFinished(60000) || rsvg.exitCode() != 0)
        qWarning("rsvg-convert: %s", rsvg.readAllStandardError().constData());
    return pixels(png);
}

// The render worker learns the formats' lines in its own time; until it does, it names the line
// it does not take, and a test of the worker's side has nothing to show yet.
// The format's name as Qt's readers give it, the sizes of each image in the file, and its
// bytes.
struct ReadBack
{
    QByteArray format;
    // One entry per image the reader could decode, in file order; an ICO gives several.
    QList<QSize> sizes;
    QByteArray bytes;
};

ReadBack readBack(const QString& path)
{
    ReadBack back;
    QImageReader reader(path);
    back.format = reader.format();
    // The do-while reads the first image even for single-image formats; reading stops at the first
    // image that fails to decode or when jumpToNextImage finds no further image.
    do {
        const QImage image = reader.read();
        if (image.isNull())
            break;
        back.sizes << image.size();
    } while (reader.jumpToNextImage());
    // The raw bytes are read separately so icoEntries can look at the ICO directory.
    back.bytes = readFile(path);
    return back;
}

// The start of each entry's data in an ICO file: a PNG signature or a bitmap's header.
QByteArrayList icoEntries(const QByteArray& ico)
{
    QByteArrayList entries;
    // Reads a little-endian unsigned number of the given byte count at offset at, taking the
    // highest byte first into the shift; e.g. bytes 03 00 at offset 4 give 3.
    const auto number = [&](int at, int bytes) {
        quint32 value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | quint8(ico[at + i]);
        return value;
    };
    // An ICO starts with a six-byte header whose image count sits at offset 4, followed by one
    // 16-byte directory entry per image whose data offset is its four bytes at 12. Entry 1's
    // offset is therefore read at 6 + 16 + 12 = 34. Files shorter than six bytes give no entries.
    for (quint32 i = 0; ico.size() >= 6 && i < number(4, 2); ++i)
        entries << ico.mid(int(number(6 + 16 * int(i) + 12, 4)), 4);
    return entries;
}

// A drawing with edges and colours of every transparency.
const QByteArray Gradient =
    "<svg xmlns='http://www.w3.org/2000/svg' width='160' height='120'><defs><linearGradient "
    "id='g'><stop offset='0' stop-color='#f00' stop-opacity='0.2'/><stop offset='1' "
    "stop-color='#00f'/></linearGradient></defs><circle cx='80' cy='60' r='55' "
    "fill='url(#g)'/></svg>";

// Its viewBox matches the size in millimetres, so one user unit is a millimetre and the size in
// pixels depends on the DPI the run uses.
const QByteArray MillimetreDrawing =
    "<svg xmlns='http://www.w3.org/2000/svg' width='50mm' height='25mm' viewBox='0 0 50 25'>"
    "<circle cx='25' cy='12.5' r='10' fill='#c03070'/></svg>";

} // namespace

// Each private slot is a test; a slot with a _data twin runs once for every row that twin adds.
class TestOptionsRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode points QStandardPaths at test locations, so nothing reads or writes the user's own
    // configuration or data folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Drawn at the size asked for by the renderer itself, pixel for pixel what rsvg-convert
    // draws with the same options, through either route.
    void sizesAreDrawnAsRsvgConvertDrawsThem_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QByteArray>("svg");
        QTest::addColumn<Keys>("settings");
        QTest::addColumn<QStringList>("rsvgOptions");
        QTest::addColumn<QSize>("size");
        // icon is 24 by 24 and wide is 200 by 100. The expected sizes follow from these: fitting
        // into 64x64 scales wide by 64 / 200 to 64 by 32, and height 25 gives width 200 * 25 / 100
        // = 50.
        const QByteArray icon = drawing(24, 24);
        const QByteArray wide = drawing(200, 100);
        // Every row is added once per renderer, so both routes must give the same size and pixels
        // as rsvg-convert. Sizes round up: 25 * 1.5 = 37.5 gives 38, and width 33 on wide gives
        // height 16.5, hence 17.
        for (const QString renderer : {"librsvg", "ImageMagick"}) {
            auto row = [&](const char* name) {
                // Adds a row named after the case and the renderer with its renderer column
                // filled, and hands the row back so the caller appends the other four columns in
                // order.
                return &(QTest::addRow("%s, %s", name, qPrintable(renderer)) << renderer);
            };
            *row("scale 200 %") << icon << Keys{{"SizeMode", "Scale"}, {"ScalePercent", "200"}}
                                << QStringList{"-z", "2"} << QSize(48, 48);
            *row("width 100") << wide << Keys{{"SizeMode", "Width"}, {"SizeWidth", "100"}}
                              << QStringList{"-w", "100"} << QSize(100, 50);
            *row("height 25") << wide << Keys{{"SizeMode", "Height"}, {"SizeHeight", "25"}}
                              << QStringList{"-h", "25"} << QSize(50, 25);
            *row("fit 64x64") << wide
                              << Keys{{"SizeMode", "Fit"},
                                      {"SizeWidth", "64"},
                                      {"SizeHeight", "64"}}
                              << QStringList{"-w", "64", "-h", "64", "-a"} << QSize(64, 32);
            // 50 mm at 96 DPI is 188.98 px, at 192 DPI 377.95 px.
            *row("DPI 192, millimetres")
                << MillimetreDrawing << Keys{{"SizeMode", "DPI"}, {"SizeDpi", "192"}}
                << QStringList{"-d", "192", "-p", "192"} << QSize(378, 189);
            *row("DPI 192, pixels") << wide << Keys{{"SizeMode", "DPI"}, {"SizeDpi", "192"}}
                                    << QStringList{"-d", "192", "-p", "192"} << QSize(200, 100);
            *row("odd scale rounds up")
                << drawing(25, 25) << Keys{{"SizeMode", "Scale"}, {"ScalePercent", "150"}}
                << QStringList{"-z", "1.5"} << QSize(38, 38);
            *row("odd width rounds the height up")
                << wide << Keys{{"SizeMode", "Width"}, {"SizeWidth", "33"}}
                << QStringList{"-w", "33"} << QSize(33, 17);
            *row("background") << icon << Keys{{"Background", "#ff8000"}}
                               << QStringList{"-b", "#ff8000"} << QSize(24, 24);
        }
    }

    void sizesAreDrawnAsRsvgConvertDrawsThem()
    {
        QFETCH(QString, renderer);
        QFETCH(QByteArray, svg);
        QFETCH(Keys, settings);
        QFETCH(QStringList, rsvgOptions);
        QFETCH(QSize, size);
        // Settings and the source must be in place before the run starts.
        Run run(renderer);
        run.set(settings);
        run.add(QStringLiteral("d.svg"), svg);
        // A false result stops this test before any output is inspected.
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.fixture.dialogs.boxTexts(), QStringList{"Done."});
        // Exactly one output, with no extra file beside d.png, hidden ones included.
        QCOMPARE(run.outputs(), QStringList{"d.png"});
        const QImage made = pixels(run.out(QStringLiteral("d.png")));
        QCOMPARE(made.size(), size);
        // rsvg-convert gets the same source and the row's own options and writes beside the art
        // and out folders, not into out/.
        const QImage expected = rsvgConvert(run.art(QStringLiteral("d.svg")), rsvgOptions,
                                            run.fixture.path(QStringLiteral("expected.png")));
        // Exact equality with no tolerance: both routes must match rsvg-convert pixel for pixel.
        QVERIFY(made == expected);
    }

    void aBackgroundLeavesNoTransparentPixel_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QString>("file");
        QTest::newRow("SVG, render worker") << "librsvg"
                                            << "d.svg";
        QTest::newRow("SVG, ImageMagick") << "ImageMagick"
                                          << "d.svg";
        QTest::newRow("PNG, ImageMagick") << "librsvg"
                                          << "d.png";
    }

    void aBackgroundLeavesNoTransparentPixel()
    {
        QFETCH(QString, renderer);
        QFETCH(QString, file);
        Run run(renderer);
        run.set(QStringLiteral("Background"), QStringLiteral("#20a040"));
        if (file.endsWith(QLatin1String(".png"))) {
            // A transparent PNG with an opaque square in the middle.
            QImage source(30, 20, QImage::Format_ARGB32);
            source.fill(Qt::transparent);
            // The square covers x 10 to 19 and y 5 to 14, so the point (15, 10) checked below lies
            // inside it and (0, 0) outside.
            for (int y = 5; y < 15; ++y)
                for (int x = 10; x < 20; ++x)
                    source.setPixel(x, y, qRgba(0, 0, 255, 255));
            QVERIFY(source.save(run.art(file)));
            // Appended directly because the file already exists; add() would overwrite it with the
            // bytes it is given.
            run.form->jobs().append(run.art(file));
        } else {
            run.add(file, drawing(30, 20));
        }
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.fixture.dialogs.boxTexts(), QStringList{"Done."});
        const QImage made = pixels(run.out(QStringLiteral("d.png")));
        QCOMPARE(made.size(), QSize(30, 20));
        // Every pixel must be fully opaque: the background replaces transparency everywhere, not
        // only behind the drawn parts.
        for (int y = 0; y < made.height(); ++y)
            for (int x = 0; x < made.width(); ++x)
                QVERIFY2(qAlpha(made.pixel(x, y)) == 255,
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        QCOMPARE(made.pixel(0, 0), qRgba(0x20, 0xa0, 0x40, 255)); // where nothing is drawn
        // Where something is drawn the background must not show through, so this pixel differs
        // from it.
        QVERIFY(made.pixel(15, 10) != qRgba(0x20, 0xa0, 0x40, 255));
    }

    // Only drawings are drawn at their size; other images are resized by convert.
    void otherImagesAreResizedByConvert()
    {
        Run run;
        // Sizes in this mode are widths. On a 30 by 20 image, 60 and 15 keep its 3:2 shape, giving
        // 60 by 40 and 15 by 10, and each output is named after its width.
        run.set({{"SizeMode", "Several"}, {"Sizes", "60, 15"}});
        QImage source(30, 20, QImage::Format_ARGB32);
        source.fill(qRgba(200, 40, 40, 255));
        QVERIFY(source.save(run.art(QStringLiteral("photo.png"))));
        run.form->jobs().append(run.art(QStringLiteral("photo.png")));
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.fixture.dialogs.boxTexts(), QStringList{"Done."});
        // Sorted order puts photo-15 before photo-60, whatever the order in the Sizes setting.
        QCOMPARE(run.outputs(), (QStringList{"photo-15.png", "photo-60.png"}));
        QCOMPARE(QImage(run.out(QStringLiteral("photo-60.png"))).size(), QSize(60, 40));
        QCOMPARE(QImage(run.out(QStringLiteral("photo-15.png"))).size(), QSize(15, 10));
    }

    void severalSizesGiveOnePngEach_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<Keys>("settings");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<QSize>>("sizes");
        // The Sizes value '16, 24 32,256' mixes commas, spaces and both, and still yields four
        // widths; these names are in sorted order, not the order of the setting.
        const QStringList icons{"d-16.png", "d-24.png", "d-256.png", "d-32.png"};
        // Paired with icons by index, so it follows the same sorted order.
        const QList<QSize> iconSizes{{16, 16}, {24, 24}, {256, 256}, {32, 32}};
        for (const QString renderer : {"librsvg", "ImageMagick"}) {
            QTest::addRow("widths, %s", qPrintable(renderer))
                << renderer << Keys{{"SizeMode", "Several"}, {"Sizes", "16, 24 32,256"}} << icons
                << iconSizes;
            // Scale factors multiply the 48 by 48 drawing: 1x gives 48, 1.5x gives 72 and 2x gives
            // 96, named with an @ suffix; sorting puts 1.5x first.
            QTest::addRow("scale factors, %s", qPrintable(renderer))
                << renderer << Keys{{"SizeMode", "Several"}, {"Sizes", "1x, 1.5x, 2x"}}
                << QStringList{"d@1.5x.png", "d@1x.png", "d@2x.png"}
                << QList<QSize>{{72, 72}, {48, 48}, {96, 96}};
            // The height is known only once drawn.
            QTest::addRow("width and height in the name, %s", qPrintable(renderer))
                << renderer
                << Keys{{"SizeMode", "Several"},
                        {"Sizes", "16, 24"},
                        {"FileNames", "{name}_{width}x{height}"}}
                << QStringList{"d_16x16.png", "d_24x24.png"} << QList<QSize>{{16, 16}, {24, 24}};
        }
    }

    void severalSizesGiveOnePngEach()
    {
        QFETCH(QString, renderer);
        QFETCH(Keys, settings);
        QFETCH(QStringList, names);
        QFETCH(QList<QSize>, sizes);
        Run run(renderer);
        run.set(settings);
        // Every row draws from this one 48 by 48 drawing, which is where the scale-factor sizes
        // come from.
        run.add(QStringLiteral("d.svg"), drawing(48, 48));
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.fixture.dialogs.boxTexts(), QStringList{"Done."});
        QCOMPARE(run.outputs(), names);
        // names and sizes are paired by index, both in sorted order.
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(QImage(run.out(names[i])).size(), sizes[i]);
        // Several outputs from one source still count as one converted file and one step of
        // progress.
        QCOMPARE(run.run().lastOutcome().converted, 1);
        QCOMPARE(run.run().progress().done, 1);
    }

    // A name that only the drawn size decides, through the renderer's answer.
    void aNameCanHoldTheDrawnHeight_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::newRow("render worker") << "librsvg";
        QTest::newRow("ImageMagick") << "ImageMagick";
    }

    void aNameCanHoldTheDrawnHeight()
    {
        QFETCH(QString, renderer);
        Run run(renderer);
        // Fitting into 64 by 64 makes the 200 by 100 drawing 64 by 32, so {width}x{height} can
        // only become 64x32 once it has been drawn.
        run.set({{"SizeMode", "Fit"},
                 {"SizeWidth", "64"},
                 {"SizeHeight", "64"},
                 {"FileNames", "{width}x{height} {name}"}});
        // The braces here are part of the source's file name, not of the template.
        run.add(QStringLiteral("wide {height}.svg"), drawing(200, 100));
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.fixture.dialogs.boxTexts(), QStringList{"Done."});
        // A field in the source's own name stays as it is; no stand-in is left behind.
        QCOMPARE(run.outputs(), QStringList{"64x32 wide {height}.png"});
    }

    void templatesThatWouldLoseFilesAreRefused_data()
    {
        QTest::addColumn<Keys>("settings");
        QTest::addColumn<QString>("reason");
        // Two widths written to one name would overwrite each other, so the reason must mention
        // {width}.
        QTest::newRow("several widths without {width}")
            << Keys{{"SizeMode", "Several"}, {"Sizes", "16, 32"}, {"FileNames", "{name}"}}
            << "needs {width}";
        // Each reason is a fragment that the refusal message must contain, not the whole message.
        QTest::newRow("a folder in the name") << Keys{{"FileNames", "../{name}"}} << "folder ..";
        // A name without {name} would give every source the same output.
        QTest::newRow("no {name}") << Keys{{"FileNames", "icon"}} << "needs {name}";
        // {size} is not a field the template takes, so the message names it.
        QTest::newRow("unknown field") << Keys{{"FileNames", "{name}-{size}"}} << "{size}";
        // Widths and scale factors in one list are refused together.
        QTest::newRow("size list that mixes")
            << Keys{{"SizeMode", "Several"}, {"Sizes", "16, 2x"}} << "mixes";
    }

    void templatesThatWouldLoseFilesAreRefused()
    {
        QFETCH(Keys, settings);
        QFETCH(QString, reason);
        Run run;
        run.set(settings);
        run.add(QStringLiteral("d.svg"), drawing(10, 10));
        QVERIFY(test::convertToTheEnd(*run.form));
        const QStringList boxes = run.fixture.dialogs.boxTexts();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().startsWith(QLatin1String("Nothing was converted.")) &&
                     boxes.first().contains(reason),
                 qPrintable(boxes.first()));
        // No file reaches out/, and the art folder holds only the source, so a refused template
        // writes nothing beside it either.
        QCOMPARE(run.outputs(), QStringList{});
        QCOMPARE(QDir(run.fixture.path(QStringLiteral("art"))).entryList(QDir::Files),
                 QStringList{"d.svg"});
    }

    void existingPngs_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QStringList>("outputs");
        QTest::addColumn<bool>("oldKept");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("skipped");
        for (const QString renderer : {"librsvg", "ImageMagick"}) {
            // replace overwrites a.png, so its old text is gone and nothing counts as skipped.
            QTest::addRow("replace, %s", qPrintable(renderer))
                << renderer << "replace" << QStringList{"a.png", "b.png"} << false << "Done." << 0;
            // skip leaves a.png untouched and reports one skipped file, and the test still expects
            // converted to be 2.
            QTest::addRow("skip, %s", qPrintable(renderer))
                << renderer << "skip" << QStringList{"a.png", "b.png"} << true
                << "Done. 1 file was skipped because its PNG already existed." << 1;
            // keep both writes the new a as 'a (2).png' beside the old one.
            QTest::addRow("keep both, %s", qPrintable(renderer))
                << renderer << "keep both" << QStringList{"a (2).png", "a.png", "b.png"} << true
                << "Done." << 0;
            // The name waits for the drawn size; the rule holds all the same.
            QTest::addRow("skip, name after the size, %s", qPrintable(renderer))
                << renderer << "skip" << QStringList{"a-10.png", "b-12.png"} << true
                << "Done. 1 file was skipped because its PNG already existed." << 1;
        }
    }

    void existingPngs()
    {
        QFETCH(QString, renderer);
        QFETCH(QString, existing);
        QFETCH(QStringList, outputs);
        QFETCH(bool, oldKept);
        QFETCH(QString, message);
        QFETCH(int, skipped);
        Run run(renderer);
        run.set(QStringLiteral("ExistingPng"), existing);
        // Only the row tagged 'skip, name after the size' contains 'size'. It names outputs
        // {name}-{height}, so the 10 by 10 drawing targets a-10.png and the 12 by 12 one b-12.png.
        const bool sizeInName = QString::fromLatin1(QTest::currentDataTag()).contains("size");
        if (sizeInName)
            run.set(QStringLiteral("FileNames"), QStringLiteral("{name}-{height}"));
        const QString old = sizeInName ? QStringLiteral("a-10.png") : QStringLiteral("a.png");
        // The old file holds text, not an image, so reading it back tells whether it was replaced.
        writeFile(run.out(old), "an older PNG");
        run.add(QStringLiteral("a.svg"), drawing(10, 10));
        run.add(QStringLiteral("b.svg"), drawing(12, 12));
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.outputs(), outputs);
        // oldKept true means the text survived; false means the run overwrote it.
        QCOMPARE(readFile(run.out(old)) == "an older PNG", oldKept);
        // Every listed output must load as an image, except an old file that was kept and is still
        // text.
        for (const QString& png : outputs)
            if (png != old || !oldKept)
                QVERIFY2(!QImage(run.out(png)).isNull(), qPrintable(png));
        QCOMPARE(run.lastBox().text, message);
        QCOMPARE(int(run.run().lastOutcome().skipped.size()), skipped);
        // converted is expected to be 2 in every row, skip rows included.
        QCOMPARE(run.run().lastOutcome().converted, 2);
        // When a file is skipped, the box details name both the skipped source and the existing
        // file it would have replaced.
        if (skipped) {
            QVERIFY(run.lastBox().details.contains(run.art(QStringLiteral("a.svg"))));
            QVERIFY(run.lastBox().details.contains(run.out(old)));
        }
    }

    // The status bar's line after a run says what was drawn, what was left and what failed.
    void theStatusLineSaysWhatHappened_data()
    {
        // "old " before a name: its PNG is there already; "broken": no drawing at all.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("told"); // %1: the output folder
        QTest::newRow("one") << QStringList{"a"} << "Converted 1 file into %1";
        QTest::newRow("all") << QStringList{"a", "b"} << "Converted 2 files into %1";
        // With every file skipped nothing went into the folder, and the expected line has no %1 to
        // fill.
        QTest::newRow("all skipped")
            << QStringList{"old a", "old b"} << "Skipped 2 files: their PNGs were there already";
        QTest::newRow("one skipped")
            << QStringList{"old a"} << "Skipped 1 file: their PNGs were there already";
        QTest::newRow("some skipped")
            << QStringList{"old a", "b", "c"} << "Converted 2 of 3 files into %1; 1 skipped";
        // Counts come in the order converted, failed, skipped, and 'of 3' counts the skipped file
        // too.
        QTest::newRow("skipped and failed") << QStringList{"old a", "broken", "b"}
                                            << "Converted 1 of 3 files into %1; 1 failed; "
                                               "1 skipped";
        // A run where nothing converts still names the folder and says 0 of 1.
        QTest::newRow("only failed")
            << QStringList{"broken"} << "Converted 0 of 1 file into %1; 1 failed";
    }

    void theStatusLineSaysWhatHappened()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, told);
        Run run;
        run.set(QStringLiteral("ExistingPng"), QStringLiteral("skip"));
        for (const QString& file : files) {
            // The last space-separated word is the base name: 'old a' gives 'a', 'b' gives 'b'.
            const QString name = file.section(u' ', -1);
            // An older PNG under the same name makes the skip rule apply to that source.
            if (file.startsWith(QLatin1String("old ")))
                writeFile(run.out(name + QStringLiteral(".png")), "an older PNG");
            // 'broken' gets a truncated '<svg' that cannot be drawn, which produces the failures
            // counted above.
            run.add(name + QStringLiteral(".svg"),
                    name == u"broken" ? QByteArray("<svg") : drawing(8, 8));
        }
        QVERIFY(test::convertToTheEnd(*run.form));
        // %1 is filled with the out folder exactly as Run::out() returns it.
        QCOMPARE(run.form->statusBar()->currentMessage(), told.arg(run.out()));
    }

    // Failures keep their own text; what was skipped follows, in the same details list.
    void skippedFilesAreToldWithTheFailures()
    {
        Run run;
        run.set(QStringLiteral("ExistingPng"), QStringLiteral("skip"));
        writeFile(run.out(QStringLiteral("a.png")), "an older PNG");
        run.add(QStringLiteral("a.svg"), drawing(10, 10));
        // This source breaks off inside a rect element, so it cannot be parsed.
        run.add(QStringLiteral("broken.svg"), "<svg xmlns='http://www.w3.org/2000/svg'><rect");
        QVERIFY(test::convertToTheEnd(*run.form));
        // The reason comes from the run itself, so the test pins only the message layout and not
        // the renderer's wording; value(0) yields an empty reason rather than reading out of
        // range.
        const QString reason = run.run().failures().value(0).reason;
        // The box text separates lines with \r: the heading, then the failing path and its reason,
        // then the skipped summary.
        QCOMPARE(run.lastBox().text,
                 QStringLiteral("Done, but 1 of 2 files could not be converted:\r\r%1\r%2\r\r"
                                "1 file was skipped because its PNG already existed.")
                     .arg(run.art(QStringLiteral("broken.svg")), reason));
        // The details use \n instead: the failure's path opens them, and the skipped entry with
        // its four-space indented line closes them.
        const QString& details = run.lastBox().details;
        QVERIFY(details.startsWith(run.art(QStringLiteral("broken.svg")) + u'\n'));
        QVERIFY(details.endsWith(
            u'\n' + run.art(QStringLiteral("a.svg")) + QStringLiteral("\n    Skipped: ") +
            run.out(QStringLiteral("a.png")) + QStringLiteral(" already existed.")));
        QCOMPARE(int(run.run().lastOutcome().failures.size()), 1);
        QCOMPARE(int(run.run().lastOutcome().skipped.size()), 1);
    }

    void keepingTheFolderTree_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::newRow("render worker") << "librsvg";
        QTest::newRow("ImageMagick") << "ImageMagick";
    }

    void keepingTheFolderTree()
    {
        QFETCH(QString, renderer);
        Run run(renderer);
        // The expected outputs drop the shared set/ prefix and keep x and 'x/y z', a folder name
        // with a space.
        run.set(QStringLiteral("KeepFolderTree"), QStringLiteral("True"));
        run.add(QStringLiteral("set/a.svg"), drawing(10, 10));
        run.add(QStringLiteral("set/x/a.svg"), drawing(11, 11));
        run.add(QStringLiteral("set/x/y z/a.svg"), drawing(12, 12));
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.fixture.dialogs.boxTexts(), QStringList{"Done."});
        QCOMPARE(run.outputs(), (QStringList{"a.png", "x/a.png", "x/y z/a.png"}));
        // The sizes show which source ended up where, since all three sources share the name a.
        QCOMPARE(QImage(run.out(QStringLiteral("x/y z/a.png"))).size(), QSize(12, 12));
        QCOMPARE(QImage(run.out(QStringLiteral("x/a.png"))).size(), QSize(11, 11));
    }

    void aLinkInTheTreeIsNotWrittenThrough()
    {
        Run run;
        run.set(QStringLiteral("KeepFolderTree"), QStringLiteral("True"));
        QDir(run.fixture.dir.path()).mkpath(QStringLiteral("elsewhere"));
        // out/x is a symbolic link to a folder outside out/, so writing x/a.png would go through
        // it into elsewhere.
        QVERIFY(QFile::link(run.fixture.path(QStringLiteral("elsewhere")), run.out("x")));
        run.add(QStringLiteral("a.svg"), drawing(10, 10));
        run.add(QStringLiteral("x/a.svg"), drawing(11, 11));
        QVERIFY(test::convertToTheEnd(*run.form));
        // Only the source under x fails, with a reason mentioning the link; nothing lands in
        // elsewhere and a.png is still written, so one failure does not stop the others.
        QCOMPARE(run.run().failures().size(), 1);
        QCOMPARE(run.run().failures().first().source.toText(), run.art(QStringLiteral("x/a.svg")));
        QVERIFY2(run.run().failures().first().reason.contains(QLatin1String("link")),
                 qPrintable(run.run().failures().first().reason));
        QVERIFY(QDir(run.fixture.path(QStringLiteral("elsewhere"))).isEmpty());
        QVERIFY(QFileInfo::exists(run.out(QStringLiteral("a.png"))));
    }

    // A name that is not UTF-8 keeps its bytes through the run, a numbered name included, and
    // the closing message shows each odd byte as a replacement mark.
    void aNameThatIsNotUtf8IsToldInTheClosingMessage()
    {
        Run run;
        QDir().mkpath(run.art(QStringLiteral("x")));
        // Paths are kept as bytes through QFile::encodeName so that byte 0xE9 or 0xFF reaches the
        // file system unchanged.
        const QByteArray art = QFile::encodeName(run.art({}));
        const QByteArray out = QFile::encodeName(run.out());
        // The first two share a base name in different folders, so the second is expected as '
        // (2)'; the third is truncated and fails.
        const QByteArrayList sources{art + "caf\xe9.svg", art + "x/caf\xe9.svg",
                                     art + "bad\xff.svg"};
        const QByteArrayList pngs{out + "caf\xe9.png", out + "caf\xe9 (2).png"};
        // Removes every source and PNG by its raw bytes with unlink on each exit from the test,
        // skips and failed checks included.
        const auto remove = qScopeGuard([&] {
            for (const QByteArray& file : sources + pngs)
                ::unlink(file.constData());
        });
        // If the first file cannot be written the test is skipped, not failed.
        if (!test::writeFileAt(sources[0], drawing(10, 10)))
            QSKIP("this file system does not take names that are not UTF-8");
        QVERIFY(test::writeFileAt(sources[1], drawing(11, 11)));
        QVERIFY(test::writeFileAt(sources[2], "<svg"));
        // Jobs are queued by byte path through FilePath::fromBytes, not through add(), which takes
        // a QString.
        for (const QByteArray& source : sources)
            run.form->jobs().append(FilePath::fromBytes(source));
        QVERIFY(test::convertToTheEnd(*run.form));

        // pngSizeAt reads by byte path, so these checks show both that the names kept their bytes
        // and which source went where.
        QCOMPARE(test::pngSizeAt(pngs[0]), QSize(10, 10));
        QCOMPARE(test::pngSizeAt(pngs[1]), QSize(11, 11));
        QCOMPARE(run.run().failures().size(), 1);
        QCOMPARE(run.run().failures().first().source.bytes(), sources[2]);
        // displayText gives the form the messages use for a byte path, which is the form compared
        // below.
        const auto shown = [](const QByteArray& path) { return FilePath::displayText(path); };
        QVERIFY2(run.lastBox().text.startsWith(
                     QStringLiteral("Done, but 1 of 3 files could not be converted:\r\r") +
                     shown(sources[2]) + u'\r'),
                 qPrintable(run.lastBox().text));
        // The details tie the later same-named source to the first one and to the numbered PNG it
        // was written as.
        QVERIFY2(run.lastBox().details.contains(
                     shown(sources[1]) + QStringLiteral("\n    Same name as ") + shown(sources[0]) +
                     QStringLiteral(": written as ") + shown(pngs[1]) + u'.'),
                 qPrintable(run.lastBox().details));
    }

    // With neither output option selected no image could go anywhere: the window says so and
    // starts nothing.
    void neitherOutputOptionStartsNoRun()
    {
        Run run;
        run.add(QStringLiteral("a.svg"), drawing(10, 10));
        for (const char* name : {"Option1", "Option2"}) {
            auto* option = run.form->findChild<QRadioButton*>(QLatin1String(name));
            // A checked radio button in an auto-exclusive group cannot be unchecked, so
            // exclusivity is turned off for the change and back on afterwards.
            option->setAutoExclusive(false);
            option->setChecked(false);
            option->setAutoExclusive(true);
        }
        // The spy on started shows that no run began at all, beyond no file being written.
        QSignalSpy started(&run.run(), &RunPresenter::started);
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.fixture.dialogs.boxTexts(), QStringList{"No output option is selected."});
        QCOMPARE(started.size(), 0);
        QVERIFY(run.outputs().isEmpty());
    }

    void sameNamesFromSeveralFoldersAreTold()
    {
        Run run;
        run.add(QStringLiteral("a.svg"), drawing(10, 10));
        run.add(QStringLiteral("x/a.svg"), drawing(11, 11));
        run.add(QStringLiteral("x/y/a.svg"), drawing(12, 12));
        QVERIFY(test::convertToTheEnd(*run.form));
        // Every drawing keeps its PNG: the later ones get a number.
        QCOMPARE(run.outputs(), (QStringList{"a (2).png", "a (3).png", "a.png"}));
        QCOMPARE(QImage(run.out(QStringLiteral("a.png"))).size(), QSize(10, 10));
        QCOMPARE(QImage(run.out(QStringLiteral("a (2).png"))).size(), QSize(11, 11));
        QCOMPARE(QImage(run.out(QStringLiteral("a (3).png"))).size(), QSize(12, 12));
        // Two collisions: the sources in x and x/y, not the first a.svg.
        QCOMPARE(int(run.run().lastOutcome().collisions.size()), 2);
        const auto& box = run.lastBox();
        QCOMPARE(box.text, QStringLiteral("Done. 2 files shared a name with another file; their "
                                          "PNGs got a number."));
        // Each later source's path appears in the details, followed by a line break.
        for (const char* later : {"x/a.svg", "x/y/a.svg"})
            QVERIFY(box.details.contains(run.art(QLatin1String(later)) + u'\n'));
        QVERIFY(box.details.contains(run.out(QStringLiteral("a (3).png"))));
    }

    void theOutputFolderIsOfferedAfterTheMessage_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<bool>("offered");
        // An empty value leaves the setting unset, which tests the default.
        QTest::newRow("off by default") << "" << false;
        QTest::newRow("on") << "True" << true;
    }

    void theOutputFolderIsOfferedAfterTheMessage()
    {
        QFETCH(QString, open);
        QFETCH(bool, offered);
        Run run;
        if (!open.isEmpty())
            run.set(QStringLiteral("OpenOutputFolder"), open);
        run.add(QStringLiteral("a.svg"), drawing(10, 10));
        QStringList folders;
        // Stays -1 if the signal never fires.
        qsizetype boxesBefore = -1;
        // Records how many message boxes exist when the folder is offered; 1 means the closing
        // message was already shown.
        connect(&run.run(), &RunPresenter::outputFolderToOpen, this, [&](const QString& folder) {
            folders << folder;
            boxesBefore = run.fixture.dialogs.boxes.size();
        });
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(folders, offered ? QStringList{run.out()} : QStringList{});
        if (offered)
            QCOMPARE(boxesBefore, 1);
        // The outcome names the output folder whether or not it is offered.
        QCOMPARE(run.run().lastOutcome().outputFolder, FilePath::fromText(run.out()));
    }

    // Each format is written under its own extension by either route, reads back as that
    // format with an independent reader, and keeps an image of its name that was there.
    void eachFormatReadsBack_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<Keys>("settings");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("format"); // as QImageReader names it
        for (const QString renderer : {"librsvg", "ImageMagick"}) {
            auto row = [&](const char* name) {
                return &(QTest::addRow("%s, %s", name, qPrintable(renderer)) << renderer);
            };
            *row("png") << Keys{} << "png" << QByteArray("png");
            *row("webp, lossless") << Keys{{"Format", "webp"}} << "webp" << QByteArray("webp");
            *row("webp at a loss")
                << Keys{{"Format", "webp"}, {"Lossless", "False"}} << "webp" << QByteArray("webp");
            *row("jpeg") << Keys{{"Format", "jpeg"}, {"Quality", "95"}} << "jpg"
                         << QByteArray("jpeg");
            *row("ico") << Keys{{"Format", "ico"}} << "ico" << QByteArray("ico");
        }
    }

    void eachFormatReadsBack()
    {
        QFETCH(QString, renderer);
        QFETCH(Keys, settings);
        QFETCH(QString, extension);
        QFETCH(QByteArray, format);
        Run run(renderer);
        run.set(settings);
        // keep both makes the new image 'd (2).ext' beside an older file with the same extension,
        // so the rule covers every format, not only PNG.
        run.set(QStringLiteral("ExistingPng"), QStringLiteral("keep both"));
        const QString name = QStringLiteral("d.") + extension;
        writeFile(run.out(name), "an older image");
        run.add(QStringLiteral("d.svg"), drawing(30, 20));
        QVERIFY(test::convertToTheEnd(*run.form));
        const QStringList boxes = run.fixture.dialogs.boxTexts();
        QCOMPARE(boxes, QStringList{"Done."});
        const QString made = QStringLiteral("d (2).") + extension;
        QCOMPARE(run.outputs(), (QStringList{made, name}));
        QCOMPARE(readFile(run.out(name)), QByteArray("an older image"));
        const ReadBack back = readBack(run.out(made));
        QCOMPARE(back.format, format);
        // Exactly one 30 by 20 image, ICO included, as no sizes were asked for.
        QCOMPARE(back.sizes, QList<QSize>{QSize(30, 20)});
        QImage image = pixels(run.out(made));
        const QImage expected = rsvgConvert(run.art(QStringLiteral("d.svg")), {},
                                            run.fixture.path(QStringLiteral("expected.png")));
        // For JPEG the corner must be near white, and (15, 10) within 8 of 0x30 red and 0xc0 blue,
        // which allows for compression loss.
        if (format == "jpeg") {
            // No transparency: what is transparent in the drawing is white.
            QVERIFY(!QImage(run.out(made)).hasAlphaChannel());
            const QRgb corner = image.pixel(0, 0);
            QVERIFY2(qRed(corner) > 250 && qGreen(corner) > 250 && qBlue(corner) > 250,
                     qPrintable(QString::number(corner, 16)));
            const QRgb inside = image.pixel(15, 10);
            QVERIFY2(qAbs(qRed(inside) - 0x30) < 8 && qAbs(qBlue(inside) - 0xc0) < 8,
                     qPrintable(QString::number(inside, 16)));
        } else if (QString::fromLatin1(QTest::currentDataTag()).contains("loss")) {
            // Lossy WebP is not compared pixel for pixel; only the fully transparent corner is
            // checked.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        } else {
            QVERIFY(image == expected); // without loss: librsvg's own pixels
        }
    }

    // One ICO holds every size of a file, each drawn from the drawing: the small ones as
    // bitmaps, the one of 256 pixels as a PNG. Other images go into an ICO too.
    void oneIcoHoldsEverySize_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("sizes");
        QTest::addColumn<QList<QSize>>("expected");
        // Square sizes, since both the drawing and the PNG source are 48 by 48.
        const QList<QSize> widths{{16, 16}, {32, 32}, {256, 256}};
        QTest::newRow("widths, render worker") << "librsvg"
                                               << "d.svg"
                                               << "16, 32, 256" << widths;
        QTest::newRow("widths, ImageMagick") << "ImageMagick"
                                             << "d.svg"
                                             << "16, 32, 256" << widths;
        // 1x and 2x of the 48 by 48 drawing give 48 and 96.
        QTest::newRow("scale factors, render worker")
            << "librsvg"
            << "d.svg"
            << "1x, 2x" << QList<QSize>{{48, 48}, {96, 96}};
        QTest::newRow("scale factors, ImageMagick") << "ImageMagick"
                                                    << "d.svg"
                                                    << "1x, 2x" << QList<QSize>{{48, 48}, {96, 96}};
        // This row's source is a raster PNG written by the test, not a drawing.
        QTest::newRow("a PNG image") << "librsvg"
                                     << "d.png"
                                     << "16, 32, 256" << widths;
    }

    void oneIcoHoldsEverySize()
    {
        QFETCH(QString, renderer);
        QFETCH(QString, source);
        QFETCH(QString, sizes);
        QFETCH(QList<QSize>, expected);
        Run run(renderer);
        // With the ico format, several sizes go into one file rather than one file per size.
        run.set({{"Format", "ico"}, {"SizeMode", "Several"}, {"Sizes", sizes}});
        if (source.endsWith(QLatin1String(".png"))) {
            QImage image(48, 48, QImage::Format_ARGB32);
            // The half-transparent fill means the ICO has to carry alpha.
            image.fill(qRgba(200, 40, 40, 128));
            QVERIFY(image.save(run.art(source)));
            run.form->jobs().append(run.art(source));
        } else {
            run.add(source, drawing(48, 48));
        }
        QVERIFY(test::convertToTheEnd(*run.form));
        const QStringList boxes = run.fixture.dialogs.boxTexts();
        QCOMPARE(boxes, QStringList{"Done."});
        QCOMPARE(run.outputs(), QStringList{"d.ico"});
        const ReadBack back = readBack(run.out(QStringLiteral("d.ico")));
        QCOMPARE(back.format, QByteArray("ico"));
        // The sizes read back in the order they were given in the settings.
        QCOMPARE(back.sizes, expected);
        const QByteArrayList entries = icoEntries(back.bytes);
        QCOMPARE(entries.size(), expected.size());
        // Entries of 256 pixels or more must start with the PNG signature, the rest with the first
        // four bytes of a bitmap header.
        for (int i = 0; i < expected.size(); ++i)
            QCOMPARE(entries[i],
                     expected[i].width() >= 256 ? QByteArray("\x89PNG") : QByteArray("(\0\0\0", 4));
        // One ICO from one source counts as one converted file.
        QCOMPARE(run.run().lastOutcome().converted, 1);
    }

    // Each compression gives librsvg's pixels, smallest the smallest file; a palette keeps
    // the edges' transparency in fewer colours.
    void compressionAndPalette_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::newRow("render worker") << "librsvg";
        QTest::newRow("ImageMagick") << "ImageMagick";
    }

    void compressionAndPalette()
    {
        QFETCH(QString, renderer);
        Run run(renderer);
        // The drawing is queued once; each later convertToTheEnd converts it again with the
        // settings then in force.
        run.add(QStringLiteral("g.svg"), Gradient);
        const QImage expected = rsvgConvert(run.art(QStringLiteral("g.svg")), {},
                                            run.fixture.path(QStringLiteral("expected.png")));
        QMap<QString, qint64> bytes;
        for (const QString compression : {"fast", "balanced", "smallest"}) {
            // A name per compression keeps each pass's PNG apart, so later passes do not meet an
            // earlier pass's file.
            run.set({{"PngCompression", compression}, {"FileNames", "{name}-" + compression}});
            // Clearing the recorded boxes lets each pass see only its own message.
            run.fixture.dialogs.boxes.clear();
            QVERIFY(test::convertToTheEnd(*run.form));
            const QStringList boxes = run.fixture.dialogs.boxTexts();
            QCOMPARE(boxes, QStringList{"Done."});
            const QString png = run.out(QStringLiteral("g-%1.png").arg(compression));
            // Compression may change only the size of the file, never its pixels.
            QVERIFY2(pixels(png) == expected, qPrintable(compression));
            bytes[compression] = QFileInfo(png).size();
        }
        // Only smallest against fast is required; balanced is not ordered against either.
        QVERIFY2(bytes["smallest"] < bytes["fast"],
                 qPrintable(QStringLiteral("%1 < %2").arg(bytes["smallest"]).arg(bytes["fast"])));

        run.set({{"Palette", "True"}, {"FileNames", "{name}-palette"}});
        run.fixture.dialogs.boxes.clear();
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.fixture.dialogs.boxTexts(), QStringList{"Done."});
        const QString palette = run.out(QStringLiteral("g-palette.png"));
        // The first 26 bytes hold the 8-byte signature and the IHDR chunk: length and type take 4
        // bytes each, width and height 4 each, so the bit depth is at 24 and the colour type at
        // 25.
        const QByteArray head = readFile(palette).left(26);
        QCOMPARE(int(head[25]), 3); // IHDR's colour type: indexed
        const QImage image = pixels(palette);
        QCOMPARE(image.size(), expected.size());
        QSet<int> alphas;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                alphas.insert(qAlpha(image.pixel(x, y)));
        // More than 16 distinct alpha levels show that the palette keeps partial transparency, not
        // just on and off.
        QVERIFY2(alphas.size() > 16, qPrintable(QString::number(alphas.size())));
        // The palette file must be smaller even than the one from fast compression.
        QVERIFY(QFileInfo(palette).size() < bytes["fast"]);
    }

    // With the DPI size the resolution goes into the file: a PNG's pHYs, a JPEG's density.
    void theResolutionIsWrittenIntoTheFile_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QString>("format");
        // Four rows: png and jpeg for each renderer.
        for (const QString renderer : {"librsvg", "ImageMagick"})
            for (const QString format : {"png", "jpeg"})
                QTest::addRow("%s, %s", qPrintable(format), qPrintable(renderer))
                    << renderer << format;
    }

    void theResolutionIsWrittenIntoTheFile()
    {
        QFETCH(QString, renderer);
        QFETCH(QString, format);
        Run run(renderer);
        run.set({{"SizeMode", "DPI"}, {"SizeDpi", "192"}, {"Format", format}});
        run.add(QStringLiteral("d.svg"), MillimetreDrawing);
        QVERIFY(test::convertToTheEnd(*run.form));
        const QStringList boxes = run.fixture.dialogs.boxTexts();
        QCOMPARE(boxes, QStringList{"Done."});
        // JPEG is written under .jpg.
        const QString made =
            run.out(format == u"png" ? QStringLiteral("d.png") : QStringLiteral("d.jpg"));
        const QImage image(made);
        // 50 mm and 25 mm at 192 DPI are 377.95 and 188.98 pixels, which round to 378 and 189.
        QCOMPARE(image.size(), QSize(378, 189));
        // Dots per metre times 0.0254 gives dots per inch; 192 DPI is about 7559 per metre, which
        // rounds back to 192.
        QCOMPARE(qRound(image.dotsPerMeterX() * 0.0254), 192);
        QCOMPARE(qRound(image.dotsPerMeterY() * 0.0254), 192);
    }

    // With the defaults convert gets the two names and the rule that keeps dates out of the
    // PNG, nothing else, and the SVG delegate none of the run's variables, even when the
    // user's environment has them.
    void theDefaultsAddNothingToConvert_data()
    {
        // arguments is the line the script logs: the argument count, then the last path part of
        // each argument.
        QTest::addColumn<Keys>("settings");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("delegate");
        QTest::newRow("defaults") << Keys{}
                                  << "4 in.svg -define png:exclude-chunks=date,time out.png"
                                  << "zoom=";
        // Scale 50 % reaches the SVG delegate as zoom 0.5 through the environment, not as an
        // argument, so the argument line matches the defaults row.
        QTest::newRow("scale") << Keys{{"SizeMode", "Scale"}, {"ScalePercent", "50"}}
                               << "4 in.svg -define png:exclude-chunks=date,time out.png"
                               << "zoom=0.5";
    }

    void theDefaultsAddNothingToConvert()
    {
        QFETCH(Keys, settings);
        QFETCH(QString, arguments);
        QFETCH(QString, delegate);
        Run run(QStringLiteral("ImageMagick"));
        run.set(settings);
        const QString log = run.fixture.path(QStringLiteral("convert.log"));
        const QString script = run.fixture.path(QStringLiteral("fake-convert"));
        // The script passes -version straight on. Otherwise it logs its argument count, its
        // arguments' base names and the RASTERWELL_SVG_ZOOM value it sees, then runs the real
        // convert with the same arguments.
        writeFile(script, QStringLiteral("#!/bin/sh\n"
                                         "case \"$1\" in -version) exec convert -version;; esac\n"
                                         "n=$#; for a; do n=\"$n ${a##*/}\"; done\n"
                                         "echo \"$n\" >> '%1'\n"
                                         "echo \"zoom=$RASTERWELL_SVG_ZOOM\" >> '%1'\n"
                                         "exec convert \"$@\"\n")
                              .arg(log)
                              .toUtf8());
        // Owner read, write and execute only; without the execute bit the run could not start the
        // script.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The Converter setting points the run at the script in place of convert.
        run.set(QStringLiteral("Converter"), script);
        // A value set in the test process's environment; the defaults row expects the delegate to
        // see it empty, so the run must not pass it on.
        qputenv("RASTERWELL_SVG_ZOOM", "7");
        run.add(QStringLiteral("a.svg"), drawing(10, 10));
        const bool ended = test::convertToTheEnd(*run.form);
        // Unset before QVERIFY, which returns on failure, so the variable never carries into later
        // tests.
        qunsetenv("RASTERWELL_SVG_ZOOM");
        QVERIFY(ended);
        QCOMPARE(run.fixture.dialogs.boxTexts(), QStringList{"Done."});
        // Exactly two lines, for the one convert call on the one drawing; a -version call logs
        // nothing, since it execs before logging.
        QCOMPARE(QString::fromUtf8(readFile(log)).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{arguments, delegate}));
    }
};

// QTEST_MAIN supplies main(), and the moc include is needed because the Q_OBJECT class is defined
// in this .cpp file.
QTEST_MAIN(TestOptionsRun)
#include "test_options_run.moc"
