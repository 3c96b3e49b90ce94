// The conversion run on its own, as any front end drives it: a request in, signals out. No
// window is linked here.
#include "conversion/ConversionRun.h"
#include "conversion/RenderWorkerConverter.h"
#include "support/Doubles.h"
#include "support/Files.h"

#include <QDir>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rw;
using rw::test::drawing;
using rw::test::writeFile;

namespace {

// A run over a temporary folder, recording everything it tells.
struct Engine
{
    Engine()
    {
        QDir(dir.path()).mkpath(QStringLiteral("art"));
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        QObject::connect(&run, &ConversionRun::fileStarted,
                         [this](const FileStart& file) { started << file.index; });
        QObject::connect(&run, &ConversionRun::conversionStarted,
                         [this](const RunningFile& file) { converting << file.index; });
        QObject::connect(&run, &ConversionRun::fileReported,
                         [this](const FileReport& report) { reports << report; });
        QObject::connect(&run, &ConversionRun::progressed,
                         [this](const RunProgress& progress) { snapshots << progress; });
        QObject::connect(&run, &ConversionRun::finished, [this](const RunOutcome& ended) {
            outcome = ended;
            ++finished;
        });
    }
    QString art(const QString& name) const { return dir.filePath(QStringLiteral("art/") + name); }
    QString out(const QString& name = {}) const
    {
        return dir.filePath(QStringLiteral("out/") + name);
    }
    // A request for drawings named in art/, into out/.
    RunRequest request(const QStringList& names, int converters = 1) const
    {
        RunRequest request;
        for (const QString& name : names)
            request.files << FilePath::fromText(art(name));
        request.output = OutputRule::intoFolder(FilePath::fromText(out()));
        request.limits.converters = converters;
        return request;
    }
    // Starts the run and waits for its end, however long the machine takes.
    bool runToTheEnd(const RunRequest& request)
    {
        const int before = finished;
        run.start(request);
        return finished > before || QTest::qWaitFor([&] { return finished > before; }, 120000);
    }

    QTemporaryDir dir;
    test::FixedClock clock;
    ConversionRun run{{findRenderWorker(QStringLiteral(RASTERWELL_BINARY_DIR)), &clock}};
    QList<int> started;
    QList<int> converting;
    QList<FileReport> reports;
    QList<RunProgress> snapshots;
    RunOutcome outcome;
    int finished = 0;
};

// A 24-bit BMP of that size: an image that only convert converts.
QByteArray bitmap(int width, int height)
{
    const int row = (width * 3 + 3) / 4 * 4;
    auto le = [](QByteArray& out, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((value >> (8 * i)) & 0xff));
    };
    QByteArray bmp("BM");
    le(bmp, 54 + row * height, 4);
    le(bmp, 0, 4);
    le(bmp, 54, 4);
    for (const auto& [value, bytes] : {std::pair{40, 4},
                                       {width, 4},
                                       {height, 4},
                                       {1, 2},
                                       {24, 2},
                                       {0, 4},
                                       {row * height, 4},
                                       {2835, 4},
                                       {2835, 4},
                                       {0, 4},
                                       {0, 4}})
        le(bmp, quint32(value), bytes);
    bmp.append(QByteArray(row * height, '\x40'));
    return bmp;
}

// A convert that writes each of its argument lists into `log`, one line a run, and then is
// ImageMagick's own; asked for its version it may hang instead.
QString recordingConvert(const QString& folder, const QString& log, bool hangOnVersion = false)
{
    const QString script = folder + QStringLiteral("/recording-convert");
    writeFile(script,
              QStringLiteral("#!/bin/sh\n"
                             "echo \"$$ $*\" >> '%1'\n"
                             "if [ \"$1\" = -version ] && [ %2 = 1 ]; then exec sleep 600; fi\n"
                             "exec convert \"$@\"\n")
                  .arg(log)
                  .arg(hangOnVersion ? 1 : 0)
                  .toUtf8(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// The lines of the log that asked for the version.
QList<QByteArray> versionRunsIn(const QString& log)
{
    QList<QByteArray> runs;
    if (!QFile::exists(log))
        return runs;
    for (const QByteArray& line : test::readFile(log).split('\n'))
        if (line.endsWith(" -version"))
            runs << line;
    return runs;
}

// Sets when the file was last modified, to the nanosecond.
void setModified(const QString& path, qint64 seconds, long nanoseconds)
{
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// When the drawings of the up-to-date tests were last modified.
constexpr qint64 DrawnAt = 1'700'000'000;
constexpr long DrawnAtNs = 500;

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Only when the drawing is newer: an image at least as new as its drawing (to the
    // nanosecond) is left as it is and told as up to date without a converter started for it;
    // an older one is replaced and a missing one made, by either route.
    void onlyImagesOlderThanTheirDrawingsAreConverted_data()
    {
        QTest::addColumn<int>("converters");
        QTest::addColumn<bool>("imageMagick");
        QTest::newRow("render worker") << 1 << false;
        QTest::newRow("three render workers") << 3 << false;
        QTest::newRow("ImageMagick") << 1 << true;
    }

    void onlyImagesOlderThanTheirDrawingsAreConverted()
    {
        QFETCH(int, converters);
        QFETCH(bool, imageMagick);
        Engine engine;
        // The image's time against the drawing's, in nanoseconds; none: no image.
        const QList<std::pair<QString, std::optional<long>>> files{
            {"older", -1}, {"same", 0}, {"newer", 1'000'000'000}, {"missing", std::nullopt}};
        QStringList names;
        for (const auto& [name, offset] : files) {
            writeFile(engine.art(name + ".svg"), drawing(6, 4));
            setModified(engine.art(name + ".svg"), DrawnAt, DrawnAtNs);
            names << name + ".svg";
            if (!offset)
                continue;
            writeFile(engine.out(name + ".png"), "there already");
            const long ns = DrawnAtNs + *offset;
            setModified(engine.out(name + ".png"), DrawnAt + ns / 1'000'000'000,
                        ns % 1'000'000'000);
        }
        RunRequest request = engine.request(names, converters);
        request.options.existing = ExistingPng::Newer;
        if (imageMagick)
            request.renderer = Renderer::ImageMagick;
        QVERIFY(engine.runToTheEnd(request));

        QMap<int, FileReport::Status> statuses;
        for (const FileReport& report : std::as_const(engine.reports))
            statuses.insert(report.index, report.status);
        QCOMPARE(statuses, (QMap<int, FileReport::Status>{{1, FileReport::Converted},
                                                          {2, FileReport::UpToDate},
                                                          {3, FileReport::UpToDate},
                                                          {4, FileReport::Converted}}));
        std::sort(engine.converting.begin(), engine.converting.end());
        QCOMPARE(engine.converting, (QList<int>{1, 4}));
        for (const char* kept : {"same.png", "newer.png"})
            QCOMPARE(test::readFile(engine.out(QLatin1String(kept))), QByteArray("there already"));
        for (const char* made : {"older.png", "missing.png"})
            QCOMPARE(test::pngSizeAt(QFile::encodeName(engine.out(QLatin1String(made)))),
                     QSize(6, 4));
        const FileReport same = *std::find_if(engine.reports.cbegin(), engine.reports.cend(),
                                              [](const FileReport& r) { return r.index == 2; });
        QCOMPARE(same.outputs,
                 QList<FilePath>{FilePath::fromText(engine.out(QStringLiteral("same.png")))});

        const RunOutcome& outcome = engine.outcome;
        QCOMPARE(outcome.converted, 2);
        QCOMPARE(outcome.upToDate, 2);
        QVERIFY(outcome.skipped.isEmpty());
        QVERIFY(outcome.failures.isEmpty());
        QCOMPARE(outcome.written.size(), 4);
        const RunProgress last = engine.run.progress();
        QCOMPARE(last.done, 4);
        QCOMPARE(last.upToDate, 2);
        QCOMPARE(last.converted, 2);
    }

    // Each image of a file is compared alone: one older than the drawing is made again and
    // the other left. An ICO is one image, whatever sizes it holds.
    void eachImageOfAFileIsComparedAlone()
    {
        Engine engine;
        writeFile(engine.art(QStringLiteral("a.svg")), drawing(8, 8));
        writeFile(engine.art(QStringLiteral("b.svg")), drawing(8, 8));
        for (const char* name : {"a.svg", "b.svg"})
            setModified(engine.art(QLatin1String(name)), DrawnAt, DrawnAtNs);
        const QList<std::pair<const char*, qint64>> images{{"a-8.png", DrawnAt},
                                                           {"a-16.png", DrawnAt - 1},
                                                           {"b-8.png", DrawnAt},
                                                           {"b-16.png", DrawnAt + 1},
                                                           {"a.ico", DrawnAt}};
        for (const auto& [name, at] : images) {
            writeFile(engine.out(QLatin1String(name)), "there already");
            setModified(engine.out(QLatin1String(name)), at, DrawnAtNs);
        }
        RunRequest request = engine.request({"a.svg", "b.svg"});
        request.options.existing = ExistingPng::Newer;
        request.options.sizeMode = SizeMode::Several;
        request.options.sizes = SizeList(QStringLiteral("8, 16"));
        QVERIFY(engine.runToTheEnd(request));
        QCOMPARE(engine.reports.size(), 2);
        QCOMPARE(engine.reports[0].status, FileReport::Converted);
        QCOMPARE(engine.reports[0].outputs.size(), 2);
        QCOMPARE(engine.reports[1].status, FileReport::UpToDate);
        QCOMPARE(engine.reports[1].outputs.size(), 2);
        QCOMPARE(engine.converting, QList<int>{1});
        QCOMPARE(test::readFile(engine.out(QStringLiteral("a-8.png"))),
                 QByteArray("there already"));
        QCOMPARE(test::pngSizeAt(QFile::encodeName(engine.out(QStringLiteral("a-16.png")))),
                 QSize(16, 16));
        QCOMPARE(engine.outcome.converted, 1);
        QCOMPARE(engine.outcome.upToDate, 1);

        engine.reports.clear();
        engine.converting.clear();
        request.options.format = ImageFormat::Ico;
        QVERIFY(engine.runToTheEnd(request));
        QCOMPARE(engine.converting, QList<int>{2});
        QCOMPARE(engine.reports.size(), 2);
        QCOMPARE(engine.reports[0].status, FileReport::UpToDate);
        QCOMPARE(test::readFile(engine.out(QStringLiteral("a.ico"))), QByteArray("there already"));
        QCOMPARE(engine.reports[1].status, FileReport::Converted);
    }

    // A name that needs the size the file is drawn at is known once it is drawn: the image is
    // compared then, and left or replaced as any other.
    void anImageNamedByItsDrawnSizeIsComparedOnceDrawn_data()
    {
        QTest::addColumn<bool>("imageMagick");
        QTest::newRow("render worker") << false;
        QTest::newRow("ImageMagick") << true;
    }

    void anImageNamedByItsDrawnSizeIsComparedOnceDrawn()
    {
        QFETCH(bool, imageMagick);
        Engine engine;
        for (const char* name : {"kept.svg", "stale.svg"}) {
            writeFile(engine.art(QLatin1String(name)), drawing(20, 10));
            setModified(engine.art(QLatin1String(name)), DrawnAt, DrawnAtNs);
        }
        writeFile(engine.out(QStringLiteral("kept-5.png")), "there already");
        setModified(engine.out(QStringLiteral("kept-5.png")), DrawnAt, DrawnAtNs);
        writeFile(engine.out(QStringLiteral("stale-5.png")), "there already");
        setModified(engine.out(QStringLiteral("stale-5.png")), DrawnAt, DrawnAtNs - 1);
        RunRequest request = engine.request({"kept.svg", "stale.svg"});
        request.options.existing = ExistingPng::Newer;
        request.options.sizeMode = SizeMode::Width;
        request.options.width = 10;
        request.options.fileNames = QStringLiteral("{name}-{height}");
        if (imageMagick)
            request.renderer = Renderer::ImageMagick;
        QVERIFY(engine.runToTheEnd(request));
        QCOMPARE(engine.reports.size(), 2);
        QCOMPARE(engine.reports[0].status, FileReport::UpToDate);
        QCOMPARE(engine.reports[1].status, FileReport::Converted);
        QCOMPARE(test::readFile(engine.out(QStringLiteral("kept-5.png"))),
                 QByteArray("there already"));
        QCOMPARE(test::pngSizeAt(QFile::encodeName(engine.out(QStringLiteral("stale-5.png")))),
                 QSize(10, 5));
        // Nothing drawn for the image kept is left behind.
        QCOMPARE(QDir(engine.out()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"kept-5.png", "stale-5.png"}));
        QCOMPARE(engine.outcome.upToDate, 1);
    }

    // Each file is taken up once and reported once with what became of it and the PNGs it
    // really wrote, whatever the number of converters; the outcome adds them up.
    void eachFileIsReportedWithItsOutcome_data()
    {
        QTest::addColumn<int>("converters");
        QTest::newRow("one converter") << 1;
        QTest::newRow("three converters") << 3;
    }

    void eachFileIsReportedWithItsOutcome()
    {
        QFETCH(int, converters);
        Engine engine;
        writeFile(engine.art(QStringLiteral("a.svg")), drawing(10, 12));
        writeFile(engine.art(QStringLiteral("broken.svg")), "<svg");
        writeFile(engine.art(QStringLiteral("c.svg")), drawing(7, 5));
        writeFile(engine.out(QStringLiteral("c.png")), "there already");
        RunRequest request = engine.request({"a.svg", "broken.svg", "c.svg"}, converters);
        request.options.existing = ExistingPng::Skip;
        QVERIFY(engine.runToTheEnd(request));

        std::sort(engine.started.begin(), engine.started.end());
        QCOMPARE(engine.started, (QList<int>{1, 2, 3}));
        QCOMPARE(engine.reports.size(), 3);
        std::sort(engine.reports.begin(), engine.reports.end(),
                  [](const FileReport& a, const FileReport& b) { return a.index < b.index; });
        const FileReport& a = engine.reports[0];
        QCOMPARE(a.status, FileReport::Converted);
        QCOMPARE(a.source, FilePath::fromText(engine.art(QStringLiteral("a.svg"))));
        QCOMPARE(a.outputs,
                 QList<FilePath>{FilePath::fromText(engine.out(QStringLiteral("a.png")))});
        QCOMPARE(test::pngSizeAt(a.outputs.first().bytes()), QSize(10, 12));
        QCOMPARE(engine.reports[1].status, FileReport::Failed);
        QVERIFY(!engine.reports[1].reason.isEmpty());
        QVERIFY(engine.reports[1].outputs.isEmpty());
        QCOMPARE(engine.reports[2].status, FileReport::Skipped);
        QCOMPARE(test::readFile(engine.out(QStringLiteral("c.png"))), QByteArray("there already"));

        const RunOutcome& outcome = engine.outcome;
        QVERIFY(outcome.ran.ok());
        QVERIFY(!outcome.stopped);
        QCOMPARE(outcome.total, 3);
        QCOMPARE(outcome.attempted, 3);
        QCOMPARE(outcome.converted, 2);
        QCOMPARE(outcome.failures.size(), 1);
        QCOMPARE(outcome.failures.first().source.toText(),
                 engine.art(QStringLiteral("broken.svg")));
        QCOMPARE(outcome.skipped.size(), 1);
        QCOMPARE(outcome.outputFolder, FilePath::fromText(engine.out()));
        QCOMPARE(engine.finished, 1);
        const RunProgress last = engine.run.progress();
        QCOMPARE(last.done, 3);
        QCOMPARE(last.failed, 1);
        QVERIFY(last.running.isEmpty());
        QVERIFY(!engine.run.isRunning());
    }

    // The files under way count the beats of the run's clock, and only those: a test (or a
    // slow machine) decides when time passes. A stop ends the file under way, leaves no
    // half-written PNG, and says the run was stopped.
    void beatsCountForTheFilesUnderWayAndAStopEndsThem()
    {
        Engine engine;
        writeFile(engine.art(QStringLiteral("slow.svg")), test::slowDrawing());
        writeFile(engine.art(QStringLiteral("next.svg")), drawing(4, 4));
        engine.run.start(engine.request({"slow.svg", "next.svg"}));
        QTRY_COMPARE_WITH_TIMEOUT(engine.converting.size(), 1, 60000);
        engine.clock.tick(7);
        QCOMPARE(engine.snapshots.size(), 7);
        const RunProgress& seventh = engine.snapshots.last();
        QCOMPARE(seventh.total, 2);
        QCOMPARE(seventh.done, 0);
        QCOMPARE(seventh.running.size(), 1);
        QCOMPARE(seventh.running.first().index, 1);
        QCOMPARE(seventh.running.first().ticks, 7);

        engine.run.stop();
        QTRY_COMPARE_WITH_TIMEOUT(engine.finished, 1, 60000);
        QVERIFY(engine.outcome.stopped);
        QCOMPARE(engine.outcome.attempted, 1);
        QCOMPARE(engine.outcome.converted, 0);
        QCOMPARE(QDir(engine.out()).entryList(QDir::Files), QStringList());
        // No beat reaches a run that has ended.
        engine.clock.tick(3);
        QCOMPARE(engine.snapshots.size(), 7);
    }

    // What the run cannot do at all ends it at once with the reason, and nothing is written.
    void aRequestTheRunCannotServeEndsWithTheReason_data()
    {
        QTest::addColumn<QString>("fileNames");
        QTest::addColumn<QString>("converter");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a name template that names every PNG alike")
            << "same"
            << ""
            << "The file name template needs {name}";
        QTest::newRow("no ImageMagick when it is asked for") << ""
                                                             << "/nonexistent/convert"
                                                             << "/nonexistent/convert";
    }

    void aRequestTheRunCannotServeEndsWithTheReason()
    {
        QFETCH(QString, fileNames);
        QFETCH(QString, converter);
        QFETCH(QString, reason);
        Engine engine;
        writeFile(engine.art(QStringLiteral("a.svg")), drawing(4, 4));
        writeFile(engine.art(QStringLiteral("b.svg")), drawing(4, 4));
        RunRequest request = engine.request({"a.svg", "b.svg"});
        if (!converter.isEmpty()) {
            request.renderer = Renderer::ImageMagick;
            request.converterProgram = converter;
        }
        if (!fileNames.isEmpty()) {
            request.options.sizeMode = SizeMode::Several;
            request.options.sizes = SizeList(QStringLiteral("16, 32"));
            request.options.fileNames = fileNames;
        }
        QVERIFY(engine.runToTheEnd(request));
        QVERIFY(!engine.outcome.ran.ok());
        QVERIFY2(engine.outcome.ran.reason().contains(reason),
                 qPrintable(engine.outcome.ran.reason()));
        QVERIFY(engine.started.isEmpty());
        QVERIFY(engine.reports.isEmpty());
        QCOMPARE(QDir(engine.out()).entryList(QDir::Files), QStringList());
    }

    // convert is found when the first file that needs it comes up, and only then: a run of
    // drawings for the render workers never starts it; a run with an image starts it once.
    void convertIsRunOnlyForTheFilesThatNeedIt_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("versionRuns");
        QTest::newRow("drawings only") << QStringList{"a.svg", "b.svg", "c.svg"} << 0;
        QTest::newRow("a drawing and images")
            << QStringList{"a.svg", "photo.bmp", "b.svg", "scan.bmp"} << 1;
    }

    void convertIsRunOnlyForTheFilesThatNeedIt()
    {
        QFETCH(QStringList, files);
        QFETCH(int, versionRuns);
        Engine engine;
        for (const QString& file : files)
            writeFile(engine.art(file),
                      file.endsWith(QLatin1String(".bmp")) ? bitmap(6, 4) : drawing(5, 7));
        const QString log = engine.dir.filePath(QStringLiteral("convert.log"));
        RunRequest request = engine.request(files, 2);
        request.converterProgram = recordingConvert(engine.dir.path(), log);
        QVERIFY(engine.runToTheEnd(request));
        QVERIFY(engine.outcome.ran.ok());
        QCOMPARE(engine.outcome.failures.size(), 0);
        QCOMPARE(engine.outcome.converted, int(files.size()));
        QCOMPARE(versionRunsIn(log).size(), versionRuns);
        QCOMPARE(QFile::exists(log), versionRuns > 0);
        QCOMPARE(test::pngSizeAt(QFile::encodeName(engine.out(QStringLiteral("a.png")))),
                 QSize(5, 7));
        if (versionRuns)
            QCOMPARE(test::pngSizeAt(QFile::encodeName(engine.out(QStringLiteral("photo.png")))),
                     QSize(6, 4));
    }

    // Without convert, only the files that need it fail, each with the reason.
    void aMissingConvertFailsOnlyTheImages()
    {
        Engine engine;
        writeFile(engine.art(QStringLiteral("a.svg")), drawing(5, 7));
        writeFile(engine.art(QStringLiteral("photo.bmp")), bitmap(6, 4));
        writeFile(engine.art(QStringLiteral("b.svg")), drawing(3, 3));
        RunRequest request = engine.request({"a.svg", "photo.bmp", "b.svg"}, 2);
        request.converterProgram = QStringLiteral("/nonexistent/convert");
        QVERIFY(engine.runToTheEnd(request));
        QVERIFY(engine.outcome.ran.ok());
        QCOMPARE(engine.outcome.converted, 2);
        QCOMPARE(engine.outcome.failures.size(), 1);
        QCOMPARE(engine.outcome.failures.first().source.toText(),
                 engine.art(QStringLiteral("photo.bmp")));
        QVERIFY2(engine.outcome.failures.first().reason.contains(
                     QLatin1String("/nonexistent/convert was not found")),
                 qPrintable(engine.outcome.failures.first().reason));
        QCOMPARE(QDir(engine.out()).entryList(QDir::Files), (QStringList{"a.png", "b.png"}));
    }

    // An image waits for convert to be found; the drawings after it go on meanwhile. A stop
    // then ends the search too, and the image is not converted.
    void drawingsGoOnWhileConvertIsFound()
    {
        Engine engine;
        writeFile(engine.art(QStringLiteral("photo.bmp")), bitmap(6, 4));
        writeFile(engine.art(QStringLiteral("a.svg")), drawing(5, 7));
        writeFile(engine.art(QStringLiteral("b.svg")), drawing(3, 3));
        const QString log = engine.dir.filePath(QStringLiteral("convert.log"));
        RunRequest request = engine.request({"photo.bmp", "a.svg", "b.svg"}, 2);
        request.converterProgram = recordingConvert(engine.dir.path(), log, true);
        engine.run.start(request);
        QTRY_COMPARE_WITH_TIMEOUT(engine.reports.size(), 2, 60000);
        QCOMPARE(engine.reports[0].source, FilePath::fromText(engine.art(QStringLiteral("a.svg"))));
        QCOMPARE(engine.reports[1].source, FilePath::fromText(engine.art(QStringLiteral("b.svg"))));
        QCOMPARE(engine.finished, 0);
        const QList<QByteArray> asked = versionRunsIn(log);
        QCOMPARE(asked.size(), 1);
        const pid_t searching = pid_t(asked.first().split(' ').first().toInt());
        QVERIFY(searching > 0);

        engine.run.stop();
        QTRY_COMPARE_WITH_TIMEOUT(engine.finished, 1, 60000);
        QVERIFY(engine.outcome.stopped);
        QCOMPARE(engine.reports.size(), 2);
        QCOMPARE(engine.outcome.converted, 2);
        QCOMPARE(QDir(engine.out()).entryList(QDir::Files), (QStringList{"a.png", "b.png"}));
        // The hanging search is ended with the run.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(searching, 0) != 0, 30000);
    }

    // A path keeps its bytes from the request to the PNG.
    void aNameThatIsNotUtf8KeepsItsBytes()
    {
        Engine engine;
        const QByteArray art = QFile::encodeName(engine.art({}));
        QVERIFY(test::writeFileAt(art + "caf\xe9.svg", drawing(9, 3)));
        RunRequest request;
        request.files << FilePath::fromBytes(art + "caf\xe9.svg");
        request.output = OutputRule::besideSource();
        QVERIFY(engine.runToTheEnd(request));
        QCOMPARE(engine.outcome.converted, 1);
        QCOMPARE(test::pngSizeAt(art + "caf\xe9.png"), QSize(9, 3));
        QCOMPARE(engine.reports.first().outputs.first().bytes(), art + "caf\xe9.png");
        // QTemporaryDir cannot remove what Qt cannot name.
        ::unlink(art + "caf\xe9.svg");
        ::unlink(art + "caf\xe9.png");
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "test_engine.moc"
