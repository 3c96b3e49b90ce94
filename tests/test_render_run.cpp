/*
 * Drives the converter end to end, through the main window and through ConversionRun, to check
 * that the renderers agree pixel for pixel, that clashing output names are both kept, that hostile
 * files fail while the rest convert, that a crashed worker is replaced, that workers started ahead
 * take the run's memory limit, and that a stopped run leaves only whole PNGs. Run builds a window
 * over a temporary folder with art and out subfolders. Tests add drawings, change settings,
 * convert to the end, then inspect outputs, failures and message boxes. workerPids scans /proc for
 * live render-worker children, so most tests end by waiting until none remain.
 */
#include "app/CaptionProgressBar.h"
#include "conversion/ConversionRun.h"
#include "conversion/RenderWorkerConverter.h"
#include "joblist/JobList.h"
#include "platform/ChildProcess.h"
#include "support/Files.h"
#include "support/FormFixture.h"
#include "support/Processes.h"

#include <QColorSpace>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace rw;
using rw::test::drawing;
using rw::test::FormFixture;
using rw::test::writeFile;

namespace {

// A window over a folder of drawings, converting into a folder of its own.
struct Run
{
    explicit Run(const QString& programFolder = {})
    {
        // Both folders exist before the form loads, and Text1 is then filled with the out path, so
        // every PNG the tests look for lands in out.
        QDir(fixture.dir.path()).mkpath(QStringLiteral("art"));
        QDir(fixture.dir.path()).mkpath(QStringLiteral("out"));
        // The program folder is set before load() so the loaded form starts its workers from
        // there; the crash test relies on this.
        if (!programFolder.isEmpty())
            fixture.locations.programFolder = programFolder;
        form = &fixture.load();
        form->findChild<QRadioButton*>(QStringLiteral("Option1"))->click();
        form->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(out());
    }
    QString art(const QString& name) const { return fixture.path(QStringLiteral("art/") + name); }
    // With no name this is the out folder itself: out() gives ".../out/" and out("a.png") gives
    // ".../out/a.png".
    QString out(const QString& name = {}) const
    {
        return fixture.path(QStringLiteral("out/") + name);
    }
    // Saved into the fixture's store; tests call this before converting so the next run picks it
    // up.
    void set(const char* key, const QString& value)
    {
        fixture.store->saveSetting(QLatin1String(key), value);
    }
    // The name may hold a subfolder, as in "b/same.svg", as long as that folder was made first;
    // the file is written and then appended as a job row.
    void add(const QString& name, const QByteArray& content)
    {
        writeFile(art(name), content);
        form->jobs().append(art(name));
    }
    // Display names in the presenter's order; the hostile-files test compares this against the
    // order the files were added.
    QStringList failed() const
    {
        QStringList names;
        for (const FailedFile& file : form->runPresenter().failures())
            names << file.source.fileNameDisplay();
        return names;
    }
    // Returns the first matching failure's reason, or an empty string when the file did not fail.
    QString reasonFor(const QString& name) const
    {
        for (const FailedFile& file : form->runPresenter().failures())
            if (file.source.fileNameDisplay() == name)
                return file.reason;
        return {};
    }
    // Everything in the output folder, hidden files included.
    QStringList outputs() const
    {
        // Sorted by name, so expected lists are written in that order, e.g. "same (2).png" before
        // "same.png".
        return QDir(out()).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    FormFixture fixture;
    MainWindow* form = nullptr;
};

// Render workers that are children of this process and still alive.
QList<qint64> workerPids()
{
    // Each /proc/<pid>/stat line is read. The name sits in parentheses and may contain spaces, so
    // fields are taken after the last ')'. A process is kept when its parent is this process, it
    // is not a zombie and its name starts with "rasterwell-rend", the kernel's 15-character cut of
    // the worker's name.
    QList<qint64> pids;
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString folder = processes.next();
        QFile stat(folder + QStringLiteral("/stat"));
        // A process can exit between listing and opening; it is simply skipped.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // pid (name) state ppid ...
        const qsizetype close = line.lastIndexOf(')');
        // Skipping ") " leaves rest[0] as the state letter and rest[1] as the parent pid.
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        // The pid is the text before the first space.
        if (rest.size() > 1 && rest[1].toLongLong() == ::getpid() && rest[0] != "Z" &&
            line.contains("(rasterwell-rend"))
            pids << line.left(line.indexOf(' ')).toLongLong();
    }
    return pids;
}

// Polled with QTRY_COMPARE, so tests wait until every worker child has exited.
int runningWorkers()
{
    return int(workerPids().size());
}

// A run of `files` drawings into a folder of its own, straight on the run.
RunRequest runOf(const QTemporaryDir& dir, int files)
{
    // Files are named 0.svg, 1.svg, … with width 10+i and height 10; for files=2 that gives 10×10
    // and 11×10, both converted into dir/out.
    RunRequest request;
    QDir(dir.path()).mkpath(QStringLiteral("out"));
    for (int i = 0; i < files; ++i) {
        request.files << FilePath::fromText(dir.filePath(QStringLiteral("%1.svg").arg(i)));
        writeFile(request.files.last().toText(), drawing(10 + i, 10));
    }
    request.output =
        OutputRule::intoFolder(FilePath::fromText(dir.filePath(QStringLiteral("out"))));
    return request;
}

QImage pixels(const QString& path)
{
    // Converting to ARGB32 puts both renderers' images in one format, so QImage equality compares
    // pixels.
    QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    // ImageMagick writes gamma and chromaticity chunks that cairo does not; the pixels are
    // what counts here, not the colour space Qt reads from them.
    image.setColorSpace({});
    return image;
}

} // namespace

class TestRenderRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void bothRoutesDrawTheSamePixels()
    {
        // Every sample is converted once with librsvg and once with ImageMagick, each in a fresh
        // Run. The PNGs are keyed by name, and the two routes must give the same names, at least
        // ten of them, each pixel-identical.
        const QDir samples(QStringLiteral(RASTERWELL_SOURCE_DIR "/data/Samples"));
        QMap<QString, QImage> byRoute[2];
        for (int route = 0; route < 2; ++route) {
            Run run;
            run.set("Renderer",
                    route == 0 ? QStringLiteral("librsvg") : QStringLiteral("ImageMagick"));
            for (const QString& name : samples.entryList({QStringLiteral("*.svg")}))
                run.form->jobs().append(samples.filePath(name));
            QVERIFY(test::convertToTheEnd(*run.form));
            // The run must end with only the "Done." box.
            QCOMPARE(run.fixture.dialogs.boxTexts(), QStringList{QStringLiteral("Done.")});
            for (const QString& png : run.outputs())
                byRoute[route].insert(png, pixels(run.out(png)));
        }
        QCOMPARE(byRoute[0].keys(), byRoute[1].keys());
        QVERIFY(byRoute[0].size() >= 10);
        for (const QString& png : byRoute[0].keys())
            QVERIFY2(byRoute[0][png] == byRoute[1][png], qPrintable(png));
    }

    // Two rows that come to one PNG name both keep their PNG; the earlier row has the name
    // even when the later one finishes first.
    void rowsWithTheSameOutputAreBothKept_data()
    {
        QTest::addColumn<int>("converters");
        // One converter makes the rows run in turn; two let the small blue drawing finish before
        // the slow red one.
        QTest::newRow("one at a time") << 1;
        QTest::newRow("two at once") << 2;
    }

    // same.svg and b/same.svg both map to same.png. The row added first keeps that name (red at
    // the centre), and the other becomes "same (2).png" (blue).
    void rowsWithTheSameOutputAreBothKept()
    {
        QFETCH(int, converters);
        Run run;
        run.set("Converters", QString::number(converters));
        QDir(run.fixture.dir.path()).mkpath(QStringLiteral("art/b"));
        // A slow first drawing, so the second finishes first when they run side by side.
        run.add(QStringLiteral("same.svg"),
                "<svg xmlns='http://www.w3.org/2000/svg' width='600' height='600'>"
                "<filter id='t'><feTurbulence baseFrequency='0.02' numOctaves='6'/></filter>"
                "<rect width='600' height='600' filter='url(#t)'/>"
                "<rect width='600' height='600' fill='#ff0000'/></svg>");
        run.add(QStringLiteral("b/same.svg"), drawing(600, 600, "#0000ff"));
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.outputs(), (QStringList{"same (2).png", "same.png"}));
        QCOMPARE(pixels(run.out(QStringLiteral("same.png"))).pixel(300, 300),
                 qRgba(255, 0, 0, 255));
        QCOMPARE(pixels(run.out(QStringLiteral("same (2).png"))).pixel(300, 300),
                 qRgba(0, 0, 255, 255));
    }

    // SyncImages reaches the workers, which take it: the old images are replaced as always.
    void syncedImagesReplaceTheOldOnes()
    {
        Run run;
        run.set("SyncImages", QStringLiteral("True"));
        run.add(QStringLiteral("a.svg"), drawing(10, 10));
        run.add(QStringLiteral("b.svg"), drawing(12, 12));
        // A stale same-named file holding "old" must be replaced by a real 10×10 PNG.
        writeFile(run.out(QStringLiteral("a.png")), "old");
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.outputs(), (QStringList{"a.png", "b.png"}));
        QCOMPARE(pixels(run.out(QStringLiteral("a.png"))).size(), QSize(10, 10));
        QCOMPARE(pixels(run.out(QStringLiteral("b.png"))).size(), QSize(12, 12));
    }

    // A font family the machine lacks: the file converts and its row's tooltip warns of it.
    // A FontFolder that is not there refuses the run, naming the folder.
    void aMissingFontIsWarnedOfInTheRowAndAMissingFontFolderRefusesTheRun()
    {
        Run run;
        run.add(QStringLiteral("text.svg"),
                "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'>"
                "<text y='15' font-family='No Such Face Xq'>ab</text></svg>");
        run.add(QStringLiteral("plain.svg"), drawing(6, 6));
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.outputs(), (QStringList{"plain.png", "text.png"}));
        JobList& jobs = run.form->jobs();
        // Row 0 is text.svg; its tooltip has three lines, the last a warning naming the missing
        // family in curly quotes, while row 1's tooltip has no warning.
        const QString tip = jobs.data(jobs.index(0), Qt::ToolTipRole).toString();
        QCOMPARE(tip.split(u'\n').size(), 3);
        QVERIFY2(tip.split(u'\n').last().startsWith(QLatin1String("Warning: ")) &&
                     tip.contains(QStringLiteral("“No Such Face Xq”")),
                 qPrintable(tip));
        QVERIFY(!jobs.data(jobs.index(1), Qt::ToolTipRole).toString().contains(u"Warning"));

        // This path is never created, so setting FontFolder to it must end the run with a box that
        // names the path.
        const QString missing = run.fixture.path(QStringLiteral("no-fonts-here"));
        run.set("FontFolder", missing);
        QVERIFY(test::convertToTheEnd(*run.form));
        QVERIFY2(run.fixture.dialogs.boxTexts().last().contains(missing),
                 qPrintable(run.fixture.dialogs.boxTexts().join(u'|')));
    }

    void hostileFilesFailAndTheRestConvert()
    {
        Run run;
        // A one-second limit, which slow.svg's turbulence filter over 3000×3000 is meant to
        // exceed; its reason must say "1 second".
        run.set("ConverterTimeLimit", QStringLiteral("1"));
        run.add(QStringLiteral("good-1.svg"), drawing(10, 10));
        run.add(QStringLiteral("slow.svg"),
                "<svg xmlns='http://www.w3.org/2000/svg' width='3000' height='3000'>"
                "<filter id='t' x='0' y='0' width='1' height='1'>"
                "<feTurbulence baseFrequency='0.01' numOctaves='10'/></filter>"
                "<rect width='3000' height='3000' filter='url(#t)'/></svg>");
        // 40000×20000 pixels, an oversize canvas that must fail rather than convert.
        run.add(QStringLiteral("huge.svg"), drawing(40000, 20000));
        // 400,000,000 zero bytes gzipped at -9 make a small .svgz that expands enormously; the
        // shell gets up to 60 seconds to write it.
        QProcess gzip;
        gzip.setStandardOutputFile(run.art(QStringLiteral("bomb.svgz")));
        gzip.start(QStringLiteral("sh"),
                   {QStringLiteral("-c"), QStringLiteral("head -c 400000000 /dev/zero | gzip -9")});
        QVERIFY(gzip.waitForFinished(60000));
        run.form->jobs().append(run.art(QStringLiteral("bomb.svgz")));
        // A named pipe that no one writes to, so opening it to read would wait on a writer that
        // never comes.
        QCOMPARE(::mkfifo(QFile::encodeName(run.art(QStringLiteral("pipe.svg"))).constData(), 0600),
                 0);
        run.form->jobs().append(run.art(QStringLiteral("pipe.svg")));
        // Truncated XML that cannot parse.
        run.add(QStringLiteral("broken.svg"), "<svg xmlns='http://www.w3.org/2000/svg'><rect");
        run.add(QStringLiteral("good-2.svg"), drawing(12, 12));

        QVERIFY(test::convertToTheEnd(*run.form));
        // The five bad files fail in the order they were added, each with a non-empty reason,
        // while both good files still convert.
        QCOMPARE(run.failed(),
                 (QStringList{"slow.svg", "huge.svg", "bomb.svgz", "pipe.svg", "broken.svg"}));
        for (const QString& name : run.failed())
            QVERIFY2(!run.reasonFor(name).trimmed().isEmpty(), qPrintable(name));
        QVERIFY2(run.reasonFor(QStringLiteral("slow.svg")).contains(QLatin1String("1 second")),
                 qPrintable(run.reasonFor(QStringLiteral("slow.svg"))));
        QCOMPARE(run.outputs(), (QStringList{"good-1.png", "good-2.png"}));
        QTRY_COMPARE(runningWorkers(), 0);
    }

    void aCrashingWorkerIsReplaced()
    {
        QTemporaryDir program;
        // The crashing program is linked under the worker's own name, so the form starts it from
        // the program folder.
        QVERIFY(QFile::link(QStringLiteral(CRASHING_WORKER),
                            program.filePath(QStringLiteral("rasterwell-render"))));
        Run run(program.path());
        // With a single converter the three files pass through one worker in turn. crash.svg fails
        // as "crashed", and after.svg still converts at 11×11, so a new worker took over.
        run.set("Converters", QStringLiteral("1"));
        run.add(QStringLiteral("before.svg"), drawing(10, 10));
        run.add(QStringLiteral("crash.svg"), drawing(10, 10));
        run.add(QStringLiteral("after.svg"), drawing(11, 11));
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.failed(), QStringList{QStringLiteral("crash.svg")});
        QVERIFY2(run.reasonFor(QStringLiteral("crash.svg")).contains(QLatin1String("crashed")),
                 qPrintable(run.reasonFor(QStringLiteral("crash.svg"))));
        QCOMPARE(run.outputs(), (QStringList{"after.png", "before.png"}));
        QCOMPARE(QImage(run.out(QStringLiteral("after.png"))).size(), QSize(11, 11));
        QTRY_COMPARE(runningWorkers(), 0);
    }

    // A run starts its workers before it plans, one per converter but no more than files, and
    // takes over one started ahead of it, all with the run's own memory limit.
    void aRunsWorkersStartAheadWithItsLimit()
    {
        QTemporaryDir dir;
        const QString worker = findRenderWorker(QStringLiteral(RASTERWELL_BINARY_DIR));
        ConversionRun run({worker});
        Result<std::unique_ptr<StartedChild>> ahead =
            RenderWorkerConverter::startWorkerAhead(worker, qint64(3) << 30);
        QVERIFY2(ahead, qPrintable(ahead.reason()));
        const qint64 adopted = (*ahead)->processId();
        run.adoptWorker(std::move(*ahead));
        RunRequest request = runOf(dir, 2);
        // Three converters but only two files, so the run keeps two workers, one of them the
        // adopted one.
        request.limits.converters = 3;
        // 2<<30 = 2147483648 bytes.
        request.limits.memoryBytes = qint64(2) << 30;
        QList<QMap<qint64, qint64>> seen; // as each file ends: every worker's limit
        // At each file's end this records every live worker's address limit, keyed by pid.
        connect(&run, &ConversionRun::conversionEnded, &run, [&] {
            QMap<qint64, qint64> limits;
            for (const qint64 pid : workerPids())
                limits.insert(pid, test::addressLimit(pid));
            seen << limits;
        });
        QSignalSpy finished(&run, &ConversionRun::finished);
        run.start(request);
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().first().value<RunOutcome>().converted, 2);
        QCOMPARE(seen.size(), 2);
        for (const QMap<qint64, qint64>& limits : seen) {
            // Each snapshot holds exactly two workers, including the adopted pid, each at 2 GiB,
            // or -1 where address limits do not apply.
            QCOMPARE(limits.size(), 2);
            QVERIFY(limits.contains(adopted));
            for (const qint64 limit : limits)
                QCOMPARE(limit, test::AddressLimitsApply ? qint64(2) << 30 : -1);
        }
        QTRY_COMPARE(runningWorkers(), 0);
    }

    // A worker started ahead of a run that does not draw with it ends at once with the run.
    void aWorkerStartedAheadThatNoFileTakesEnds_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("ImageMagick") << false;
        QTest::newRow("options refused") << true;
    }

    void aWorkerStartedAheadThatNoFileTakesEnds()
    {
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const QString worker = findRenderWorker(QStringLiteral(RASTERWELL_BINARY_DIR));
        ConversionRun run({worker});
        Result<std::unique_ptr<StartedChild>> ahead =
            RenderWorkerConverter::startWorkerAhead(worker, 0);
        QVERIFY2(ahead, qPrintable(ahead.reason()));
        const qint64 pid = (*ahead)->processId();
        run.adoptWorker(std::move(*ahead));
        RunRequest request = runOf(dir, 1);
        request.renderer = Renderer::ImageMagick;
        if (refused)
            request.options.quality = 101;
        QSignalSpy finished(&run, &ConversionRun::finished);
        run.start(request);
        // Ended and reaped, not merely told to go.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)));
        // A refused run may already have emitted finished inside start(), so the count is checked
        // before waiting.
        QVERIFY(finished.count() == 1 || finished.wait(60000));
        QCOMPARE(finished.first().first().value<RunOutcome>().converted, refused ? 0 : 1);
    }

    void aStoppedRunLeavesCompleteFilesOnly()
    {
        Run run;
        run.set("Converters", QStringLiteral("2"));
        // Names run f000…f299 and widths cycle 200…206 by i%7, enough work that the run can be
        // stopped partway.
        constexpr int Files = 300;
        for (int i = 0; i < Files; ++i)
            run.add(QStringLiteral("f%1.svg").arg(i, 3, 10, QLatin1Char('0')),
                    drawing(200 + i % 7, 200));
        // The window must be shown and active for the Escape key click to reach it.
        run.form->show();
        run.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(run.form));
        auto* button = run.form->findChild<QPushButton*>(QStringLiteral("PushButton2"));
        auto* bar = run.form->findChild<CaptionProgressBar*>(QStringLiteral("ProgressBar1"));
        QString captionWhileRunning;
        connect(bar, &CaptionProgressBar::barValueChanged, run.form, [&](int value) {
            // On the first progress value of at least 30, the button caption is captured while
            // running and Escape stops the run.
            if (value >= 30 && captionWhileRunning.isEmpty()) {
                captionWhileRunning = button->text();
                QTest::keyClick(run.form, Qt::Key_Escape);
            }
        });
        QVERIFY(test::convertToTheEnd(*run.form));
        // After stopping, the button, pointer and bar caption are back to their idle state.
        QCOMPARE(captionWhileRunning, QStringLiteral("Stop Converting"));
        QCOMPARE(button->text(), QStringLiteral("Start Converting"));
        QCOMPARE(run.form->pointer(), Pointer::Default);
        QCOMPARE(bar->caption(), QStringLiteral("Progress Bar"));

        const QStringList made = run.outputs();
        // Some files but not all were made. Each is a visible .png that loads as an image, so no
        // partial or hidden temporary file was left behind.
        QVERIFY(made.size() > 0 && made.size() < Files);
        for (const QString& png : made) {
            QVERIFY2(png.endsWith(QLatin1String(".png")) && !png.startsWith(u'.'), qPrintable(png));
            QVERIFY2(!QImage(run.out(png)).isNull(), qPrintable(png));
        }
        QCOMPARE(run.fixture.dialogs.boxTexts(),
                 QStringList{QStringLiteral("Stopped. %1 of %2 files were converted.")
                                 .arg(made.size())
                                 .arg(Files)});
        QTRY_COMPARE(runningWorkers(), 0);

        // The next run starts afresh and converts everything.
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.fixture.dialogs.boxTexts().last(), QStringLiteral("Done."));
        QCOMPARE(run.outputs().size(), Files);
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test, with the _data slots
// supplying rows.
QTEST_MAIN(TestRenderRun)
#include "test_render_run.moc"
