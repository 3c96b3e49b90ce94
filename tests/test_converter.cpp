/*
 * Tests the conversion path end to end against a real ImageMagick 6 convert. Each conversion test
 * asks the shared ConverterWorkspace to prepare a staged job, runs its ProcessRequest in a
 * ChildProcess awaited by an event loop, and then passes the exit code, crash flag and error
 * output to finish, which places the result or returns a reason. initTestCase locates the tool,
 * creates the workspace once and records how many entries its folder holds. cleanup demands that
 * count after every test, so any staged file left behind fails the test, and cleanupTestCase
 * checks that the folder disappears with the workspace. Other tests call the helpers directly:
 * header sniffing, signature checks, tool lookup, error-line picking and a RenderWorkerConverter
 * whose worker crashes.
 */
#include "conversion/ConverterWorkspace.h"
#include "conversion/ImageMagick.h"
#include "conversion/RenderWorkerConverter.h"
#include "conversion/SourceKind.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"
#include "support/Files.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace rw;
using rw::test::drawing;
using rw::test::readFile;
using rw::test::writeFile;

namespace {

// Outcome of one converter run. Failures before or after the child runs are folded into the same
// shape, so callers handle them like any failed conversion.
struct Ran
{
    // Stays -1 when the child never started or was still running at the deadline.
    int exitCode = -1;
    bool crashed = false;
    // Holds the child's stderr, or this file's own reason text when the child never started or
    // timed out.
    QByteArray errorOutput;
};

// Runs the prepared converter the way the program does: started, then awaited in an event loop.
Ran run(const ProcessRequest& request)
{
    ChildProcess child;
    // A start failure carries its reason in errorOutput, so finish and the assertions still see
    // why nothing ran.
    if (const Status started = child.start(request); !started)
        return {-1, false, started.reason().toUtf8()};
    QEventLoop loop;
    QObject::connect(&child, &ChildProcess::finished, &loop, &QEventLoop::quit);
    // The loop quits on either the finished signal or this one-minute timer, whichever comes
    // first.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    // The loop cannot tell which signal ended it, so a child still running means the timer fired.
    if (child.isRunning())
        return {-1, false, "still running after a minute"};
    return {child.exitCode(), child.crashed(), child.errorOutput()};
}

// Walks only a's width and height, so callers compare the two sizes first, as pixelsAreLibrsvgsOwn
// does.
int differingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    }
    return count;
}

// Counts every entry below folder, recursing into subfolders and including hidden and system files
// but not . and .., so a stray temporary file anywhere in the tree changes the count.
int entryCount(const QString& folder)
{
    int count = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

} // namespace

// QtTest fixture whose private slots run in declaration order. The tool and the workspace are set
// up once, and every test shares them.
class TestConverter : public QObject
{
    Q_OBJECT

    std::optional<ConverterTool> m_tool;
    // Owned here for the whole run. Destroying it in cleanupTestCase must take its folder with it.
    std::unique_ptr<ConverterWorkspace> m_workspace;
    // Entry count of the work folder right after creation; cleanup compares against it after each
    // test.
    int m_cleanEntries = 0;

    // The whole path for one file; the empty text on success, else the reason.
    QString convert(const QString& source, const QString& output)
    {
        // Text overload for tests whose names are valid Unicode; the FilePath overload below also
        // serves byte-only names.
        return convert(FilePath::fromText(source), FilePath::fromText(output));
    }
    QString convert(const FilePath& source, const FilePath& output)
    {
        // A refusal by prepare returns here before any process starts, and its reason goes back
        // unchanged.
        Result<StagedFile> staged = m_workspace->prepare(*m_tool, source, output, 60);
        if (!staged)
            return staged.reason();
        const Ran ran = run(staged->request);
        // finish runs whenever prepare succeeded, even after a failed start or a timeout. An empty
        // reason means the output was placed.
        return m_workspace->finish(*staged, ran.exitCode, ran.crashed, ran.errorOutput).reason();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // An empty override makes the lookup consult RASTERWELL_CONVERT and the environment, as
        // anOverrideComesBeforeTheEnvironment shows.
        const Result<ConverterTool> tool = locateConverter({});
        QVERIFY2(tool, qPrintable(tool.reason()));
        m_tool = *tool;
        // Only a version beginning with "6." is accepted; the ImageMagick 7 row below is refused
        // by locateConverter itself.
        QVERIFY2(m_tool->version.startsWith(QLatin1String("6.")), qPrintable(m_tool->version));
        Result<std::unique_ptr<ConverterWorkspace>> workspace = ConverterWorkspace::create();
        QVERIFY2(workspace, qPrintable(workspace.reason()));
        m_workspace = std::move(*workspace);
        // Counted after create, so whatever the workspace puts in its folder at the start counts
        // as the clean state.
        m_cleanEntries = entryCount(m_workspace->folder());
    }

    // Whatever happened, the next file finds the work folder as it was at the start.
    void cleanup() { QCOMPARE(entryCount(m_workspace->folder()), m_cleanEntries); }

    void cleanupTestCase()
    {
        // The path is read before reset, because the accessor is gone once the workspace is
        // destroyed.
        const QString folder = m_workspace->folder();
        m_workspace.reset();
        // The workspace's destructor must remove its whole folder.
        QVERIFY(!QFileInfo::exists(folder));
    }

    // Each row is a name that ImageMagick could read as something other than a literal file name:
    // a glob, a scene template, a coder prefix or an option.
    void namesReachTheConverterAsTheyAre_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("output");
        // Files that the name would match as a pattern or template; .svg ones are drawings
        // of another size, so reading one instead shows in the result.
        QTest::addColumn<QStringList>("decoys");
        QTest::newRow("space") << "a b.svg"
                               << "a b.png" << QStringList{};
        QTest::newRow("brackets") << "a[1].svg"
                                  << "a[1].png" << QStringList{"a1.svg", "a1.png"};
        QTest::newRow("star") << "s*.svg"
                              << "s*.png" << QStringList{"sX.svg", "sX.png"};
        QTest::newRow("question mark") << "q?.svg"
                                       << "q?.png" << QStringList{"qX.svg", "qX.png"};
        // If %d were expanded as a scene number, the read and the write would land on the p0
        // decoys instead.
        QTest::newRow("scene number") << "p%d.svg"
                                      << "p%d.png" << QStringList{"p0.svg", "p0.png"};
        QTest::newRow("percent o") << "50%off.svg"
                                   << "50%off.png" << QStringList{"500ff.svg", "500ff.png"};
        // If the braces were expanded, the names would split into a and b, which the decoys
        // occupy.
        QTest::newRow("braces") << "{a,b}.svg"
                                << "{a,b}.png" << QStringList{"a.svg", "b.svg", "a.png", "b.png"};
        QTest::newRow("non-ASCII") << "zoë 日本.svg"
                                   << "zoë 日本.png" << QStringList{};
        QTest::newRow("leading dash") << "-x.svg"
                                      << "-x.png" << QStringList{"x.png"};
        QTest::newRow("no extension") << "drawing"
                                      << "drawing.png" << QStringList{};
        // If the text before the colon were taken as a coder prefix, the read would go to in.svg
        // and the write to out.png.
        QTest::newRow("prefix") << "svg:in.svg"
                                << "png:out.png" << QStringList{"in.svg", "out.png"};
    }

    void namesReachTheConverterAsTheyAre()
    {
        QFETCH(QString, source);
        QFETCH(QString, output);
        QFETCH(QStringList, decoys);
        // back is declared after dir, so it is destroyed first and restores the working folder
        // before dir removes the temporary one.
        QTemporaryDir dir;
        // Relative names, as a leading dash would be taken for an option.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });

        // 31 by 17 differs from the 5 by 5 decoy drawings, so reading a decoy by mistake shows in
        // the size check.
        writeFile(source, drawing(31, 17));
        QMap<QString, QByteArray> before;
        for (const QString& decoy : decoys) {
            writeFile(decoy, decoy.endsWith(QLatin1String(".svg")) ? drawing(5, 5)
                                                                   : "decoy " + decoy.toUtf8());
            // Snapshot taken before the conversion, so any write to a decoy shows as a changed
            // byte.
            before[decoy] = readFile(decoy);
        }

        const QString reason = convert(source, output);
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        const QImage image(dir.filePath(output));
        // The size proves that the source drawing itself was read.
        QCOMPARE(image.size(), QSize(31, 17));
        for (const QString& decoy : decoys)
            QCOMPARE(readFile(decoy), before[decoy]);
        // Exactly the decoys, the source and the output: the 2 adds those last two, and any file
        // made by an expanded name or left over from staging raises the count.
        QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 decoys.size() + 2);
    }

    // Proves that drawings are rendered by librsvg: the output must match rsvg-convert pixel for
    // pixel, and spot checks cover the features listed below.
    void pixelsAreLibrsvgsOwn()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("shapes.svg"));
        writeFile(source,
                  "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='48'>\n"
                  "  <defs><linearGradient id='g'><stop offset='0' stop-color='#f00'/><stop "
                  "offset='1' stop-color='#00f'/></linearGradient></defs>\n"
                  "  <rect x='4' y='4' width='56' height='16' fill='url(#g)' stroke='#000' "
                  "stroke-width='0.5'/>\n"
                  "  <circle cx='32' cy='34' r='12' fill='#0a0' fill-opacity='0.4'/>\n"
                  "</svg>");
        const QString output = dir.filePath(QStringLiteral("shapes.png"));
        const QString reason = convert(source, output);
        QVERIFY2(reason.isEmpty(), qPrintable(reason));

        const QString reference = dir.filePath(QStringLiteral("reference.png"));
        // Requires rsvg-convert on PATH. QProcess::execute returns its exit status, so 0 means the
        // reference was written.
        QCOMPARE(QProcess::execute(QStringLiteral("rsvg-convert"),
                                   {QStringLiteral("-o"), reference, source}),
                 0);
        // Both are converted to ARGB32 first, so that identical colours compare equal whatever
        // format each PNG was loaded in.
        const QImage ours = QImage(output).convertToFormat(QImage::Format_ARGB32);
        const QImage theirs = QImage(reference).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(ours.size(), QSize(64, 48));
        QCOMPARE(differingPixels(ours, theirs), 0);
        // What ImageMagick's own renderer gets wrong: background, opacity, gradient.
        QCOMPARE(qAlpha(ours.pixel(0, 0)), 0);
        // The circle's centre has fill-opacity 0.4, and 0.4 × 255 = 102; the tolerance of 1 allows
        // for rounding.
        QVERIFY(qAbs(qAlpha(ours.pixel(32, 34)) - 102) <= 1);
        // x = 8 is near the red end of the left-to-right gradient, so red dominates there.
        QVERIFY(qRed(ours.pixel(8, 12)) > 200);
        // x = 56 is near the blue end of the same gradient.
        QVERIFY(qBlue(ours.pixel(56, 12)) > 200);
    }

    // An image referenced relative to the drawing must resolve against the drawing's folder, even
    // when that folder's name has a space and brackets.
    void imagesNamedRelativelyAreFound()
    {
        QTemporaryDir dir;
        // A folder named "art [1]" would be a character class if the name were read as a glob.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("art [1]/sub")));
        QImage dot(4, 4, QImage::Format_ARGB32);
        dot.fill(Qt::red);
        QVERIFY(dot.save(dir.filePath(QStringLiteral("art [1]/sub/dot.png"))));
        const QString source = dir.filePath(QStringLiteral("art [1]/with dot.svg"));
        writeFile(source,
                  "<svg xmlns='http://www.w3.org/2000/svg'\n"
                  "     xmlns:xlink='http://www.w3.org/1999/xlink' width='20' height='20'>\n"
                  "  <image xlink:href='sub/dot.png' x='0' y='0' width='10' height='10'/>\n"
                  "</svg>");
        // The output goes to the parent folder, so the href can only resolve if the converter
        // works from the source's folder, not the output's.
        const QString output = dir.filePath(QStringLiteral("with dot.png"));

        const QString reason = convert(source, output);
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        const QImage image(output);
        // (5, 5) falls inside the 10 by 10 area where the red dot is drawn.
        QCOMPARE(image.pixel(5, 5), qRgba(255, 0, 0, 255));
        // (15, 15) lies outside the image element, so it stays transparent.
        QCOMPARE(qAlpha(image.pixel(15, 15)), 0);
    }

    // Two rows, because an image file and a drawing reach ImageMagick by different paths.
    void aFolderNotUtf8IsWorkedIn_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QByteArray>("bytes");
        QImage red(4, 3, QImage::Format_ARGB32);
        red.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        // The PNG bytes are made in memory, so the row can be written under a byte-only path
        // later.
        QVERIFY(buffer.open(QIODevice::WriteOnly) && red.save(&buffer, "PNG"));
        // ImageMagick reads an image itself, a drawing through librsvg's delegate: both run
        // in the source's folder.
        QTest::newRow("image") << "png" << png;
        QTest::newRow("drawing") << "svg" << drawing(4, 3);
    }

    void aFolderNotUtf8IsWorkedIn()
    {
        QFETCH(QString, extension);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        // A lone 0xE9 byte is not valid UTF-8, so this folder can only be named by its bytes.
        const QByteArray folder = QFile::encodeName(dir.path()) + "/d\xe9";
        // Declared after dir, so this removal runs before dir's own cleanup.
        const auto remove = qScopeGuard([&] { test::removeTree(dir.path()); });
        // Some file systems refuse names that are not valid UTF-8; the test is skipped there
        // rather than failed.
        if (::mkdir(folder.constData(), 0755) != 0)
            QSKIP("this file system does not take names that are not UTF-8");
        const QByteArray source = folder + "/a." + extension.toLatin1();
        const QByteArray output = folder + "/caf\xe9.png";
        QVERIFY(test::writeFileAt(source, bytes));

        // fromBytes keeps the raw bytes; a round trip through text would replace 0xE9 and name a
        // folder that does not exist.
        const QString reason = convert(FilePath::fromBytes(source), FilePath::fromBytes(output));
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        // 4 by 3 is the size of both the red image and the drawing row.
        QCOMPARE(test::pngSizeAt(output), QSize(4, 3));
    }

    void aWorkerThatDiesLeavesNoHalfFileBehind_data()
    {
        QTest::addColumn<QByteArray>("name");
        // The same name in UTF-8, where é is two bytes.
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9");
        QTest::newRow("not UTF-8") << QByteArray("caf\xe9");
        // The worker cuts the name at 200 bytes, which are fewer characters.
        QTest::newRow("long, not ASCII") << QByteArray("\xc3\xa9").repeated(120);
    }

    // A worker killed while writing leaves its hidden temporary file beside the PNG; the
    // converter removes it, and only what has that shape.
    void aWorkerThatDiesLeavesNoHalfFileBehind()
    {
        QFETCH(QByteArray, name);
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        const auto remove = qScopeGuard([&] { test::removeTree(dir.path()); });
        const QByteArray source = folder + "/crash.svg"; // the stand-in worker dies on it
        const QByteArray output = folder + '/' + name + ".png";
        // The shape under test: a dot, the PNG name cut to 200 bytes, a dot and a six-character
        // suffix.
        const QByteArray half = folder + "/." + (name + ".png").left(200) + ".Ab12Z9";
        // Same prefix but a five-character suffix, so it does not fit the shape and must survive
        // the cleanup.
        const QByteArray unlike = folder + "/." + (name + ".png").left(200) + ".Ab12Z";
        QVERIFY(test::writeFileAt(source, drawing(5, 5)));
        // This is the first write of a name built from the row's bytes, so a refusal here means
        // the file system rejects the name.
        if (!test::writeFileAt(half, "half a PNG"))
            QSKIP("this file system does not take names that are not UTF-8");
        QVERIFY(test::writeFileAt(unlike, "someone else's"));
        // Written at this moment, as far as the converter can tell.
        const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        // UTIME_NOW for both access and modification times marks the file as just written.
        QCOMPARE(::utimensat(AT_FDCWD, half.constData(), now, 0), 0);

        // CRASHING_WORKER is a path supplied at build time.
        RenderWorkerConverter converter(QStringLiteral(CRASHING_WORKER), 60, 0);
        // Empty until converted fires, which separates "not yet signalled" from any Status.
        std::optional<Status> outcome;
        connect(&converter, &FileConverter::converted, this,
                [&](const Status& status) { outcome = status; });
        OutputPlan plan;
        plan.path = FilePath::fromBytes(output);
        converter.convertTo(FilePath::fromBytes(source), plan);
        // Processes events for up to 30 seconds until the converted signal has set outcome.
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 30000);

        QVERIFY2(outcome->reason().contains(QLatin1String("crashed")),
                 qPrintable(outcome->reason()));
        // The hidden half file of the right shape is gone.
        QVERIFY(::access(half.constData(), F_OK) != 0);
        // The file with the wrong suffix length was left alone.
        QVERIFY(::access(unlike.constData(), F_OK) == 0);
        // No PNG appears at the output path after a crash.
        QVERIFY(::access(output.constData(), F_OK) != 0);
    }

    // Both rows must fail, and each failure's reason must quote the source name as the user gave
    // it.
    void aFailureLeavesTheOldPngAlone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        // librsvg's complaint names the drawing; ImageMagick's names the file it was given.
        QTest::newRow("broken drawing")
            << "broken.svg" << QByteArray("<svg xmlns='http://www.w3.org/2000/svg'><rect");
        // A valid GIF signature with almost nothing after it. The brackets in the name check that
        // it is quoted literally in the reason.
        QTest::newRow("truncated GIF") << "cut [1].gif" << QByteArray("GIF89a\x01");
    }

    void aFailureLeavesTheOldPngAlone()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString source = dir.filePath(name);
        writeFile(source, bytes);
        const QString output = dir.filePath(QStringLiteral("old.png"));
        QImage good(3, 3, QImage::Format_ARGB32);
        good.fill(Qt::blue);
        // An existing good PNG sits at the output path, so any overwrite by the failed run is
        // detectable byte for byte.
        QVERIFY(good.save(output));
        const QByteArray before = readFile(output);

        const QString reason = convert(source, output);
        QVERIFY2(reason.contains(name), qPrintable(reason));
        QCOMPARE(readFile(output), before);
        // QDir lists entries sorted by name by default, so both row names sort before "old.png".
        // Nothing else may be left beside them.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({name, "old.png"}));
    }

    // A .txt source must be refused by ImageMagick's security policy rather than rendered as text.
    void bannedCodersAreRefused()
    {
        // Read as text, a file would become a picture of its own lines.
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("notes.txt"));
        writeFile(source, "hello\n");
        const QString output = dir.filePath(QStringLiteral("notes.png"));
        const QString reason = convert(source, output);
        QVERIFY2(reason.contains(QLatin1String("security policy")), qPrintable(reason));
        // The refusal leaves no output file behind.
        QVERIFY(!QFileInfo::exists(output));
    }

    // When the output path is a symlink, the link itself must be replaced; writing through it
    // would clobber its target.
    void aLinkAtTheOutputIsReplacedNotWrittenThrough()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("d.svg"));
        writeFile(source, drawing(12, 8));
        const QString target = dir.filePath(QStringLiteral("precious.png"));
        writeFile(target, "precious");
        const QString output = dir.filePath(QStringLiteral("d.png"));
        // The link target is relative, so it resolves to precious.png in the same folder.
        QVERIFY(QFile::link(QStringLiteral("precious.png"), output));

        const QString reason = convert(source, output);
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        // The output is now a regular file holding the PNG.
        QVERIFY(!QFileInfo(output).isSymLink());
        QCOMPARE(QImage(output).size(), QSize(12, 8));
        QCOMPARE(readFile(target), QByteArray("precious"));
    }

    // When the work folder and the output are on different file systems, the result cannot simply
    // be renamed into place; it must still arrive whole, with the usual permissions and no
    // leftovers.
    void anOutputOnAnotherFileSystemIsCopiedIntoPlace()
    {
        QTemporaryDir dir(QStringLiteral("/dev/shm/test_converter-XXXXXX"));
        struct stat work = {};
        struct stat there = {};
        // Equal st_dev values mean a single file system, where this path would not be exercised,
        // so the test is skipped.
        if (!dir.isValid() || ::stat(QFile::encodeName(m_workspace->folder()), &work) != 0 ||
            ::stat(QFile::encodeName(dir.path()), &there) != 0 || work.st_dev == there.st_dev)
            QSKIP("needs /dev/shm on a file system of its own");
        const QString source = dir.filePath(QStringLiteral("d.svg"));
        writeFile(source, drawing(12, 8));
        const QString output = dir.filePath(QStringLiteral("d.png"));
        // An existing file at the output checks that it gets replaced.
        writeFile(output, "old");

        // With umask 027, a file created 0666 ends up 0666 & ~027 = 0640, which is the mode
        // checked below.
        const mode_t mask = ::umask(027);
        const auto back = qScopeGuard([&] { ::umask(mask); });
        const QString reason = convert(source, output);
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QCOMPARE(QImage(output).size(), QSize(12, 8));
        struct stat made = {};
        QCOMPARE(::stat(QFile::encodeName(output), &made), 0);
        QCOMPARE(made.st_mode & 0777, mode_t(0640));
        // Only the source and the new PNG remain, so no temporary from the copy is left in the
        // destination.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"d.png", "d.svg"}));
    }

    // The output folder disappears between the run and finish; finish must report it and name the
    // folder.
    void aVanishedOutputFolderIsReported()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("d.svg"));
        writeFile(source, drawing(12, 8));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("gone")));
        const QString output = dir.filePath(QStringLiteral("gone/d.png"));

        Result<StagedFile> staged = m_workspace->prepare(*m_tool, FilePath::fromText(source),
                                                         FilePath::fromText(output), 60);
        QVERIFY(staged);
        const Ran ran = run(staged->request);
        // The conversion itself succeeded, so the only failure finish can see is the missing
        // folder.
        QCOMPARE(ran.exitCode, 0);
        QVERIFY(QDir(dir.path()).rmdir(QStringLiteral("gone")));
        const QString reason =
            m_workspace->finish(*staged, ran.exitCode, ran.crashed, ran.errorOutput).reason();
        QVERIFY2(reason.contains(QLatin1String("gone")), qPrintable(reason));
    }

    void anOddTemporaryFolderIsAvoided()
    {
        // The work folder's path goes into a delegate command ImageMagick formats with %s and
        // hands to /bin/sh when it sees &;<>|.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("plain")));
        // The folder name holds %s, & and brackets: text that a formatted and shell-run delegate
        // command would misread.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("odd %s & [x]")));
        const QByteArray previous = qgetenv("TMPDIR");
        const auto back = qScopeGuard([&] {
            if (previous.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", previous);
        });
        // TMPDIR is only changed for this test; the guard above restores or unsets it on any exit.
        qputenv("TMPDIR", QFile::encodeName(dir.filePath(QStringLiteral("plain"))));
        auto plain = ConverterWorkspace::create();
        QVERIFY2(plain, qPrintable(plain.reason()));
        // An ordinary TMPDIR is honoured.
        QVERIFY((*plain)->folder().startsWith(dir.filePath(QStringLiteral("plain/"))));

        qputenv("TMPDIR", QFile::encodeName(dir.filePath(QStringLiteral("odd %s & [x]"))));
        auto odd = ConverterWorkspace::create();
        QVERIFY2(odd, qPrintable(odd.reason()));
        // A TMPDIR with such characters is ignored, and the workspace falls back to /tmp.
        QVERIFY2((*odd)->folder().startsWith(QLatin1String("/tmp/rasterwell-")),
                 qPrintable((*odd)->folder()));
    }

    // Each row must be refused by prepare before any process starts, with a reason containing
    // because.
    void nothingStartsForWhatCannotWork_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("because");
        QTest::newRow("missing source") << "nope.svg"
                                        << "nope.png"
                                        << "does not exist";
        // The name travels as the bytes it was read as and is shown with a replacement mark.
        QTest::newRow("missing source not UTF-8") << fs::decodeName("caf\xe9.svg") << "x.png"
                                                  << "caf\uFFFD.svg does not exist";
        QTest::newRow("named pipe") << "pipe.svg"
                                    << "pipe.png"
                                    << "named pipe";
        // folder.svg is created as a folder below, so a name that looks like a drawing is refused
        // as a source.
        QTest::newRow("folder as source") << "folder.svg"
                                          << "x.png"
                                          << "folder";
        QTest::newRow("no output folder") << "ok.svg"
                                          << "nowhere/ok.png"
                                          << "does not exist";
        // "file" is a regular file, so it cannot serve as a folder.
        QTest::newRow("output folder is a file") << "ok.svg"
                                                 << "file/ok.png"
                                                 << "not a folder";
        // The output path names the folder created below.
        QTest::newRow("output is a folder") << "ok.svg"
                                            << "folder.svg"
                                            << "is a folder";
    }

    void nothingStartsForWhatCannotWork()
    {
        QFETCH(QString, source);
        QFETCH(QString, output);
        QFETCH(QString, because);
        QTemporaryDir dir;
        // A valid source, so rows about the output fail only because of the output.
        writeFile(dir.filePath(QStringLiteral("ok.svg")), drawing(4, 4));
        writeFile(dir.filePath(QStringLiteral("file")), "x");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.svg")));
        // Opening it for reading would wait for a writer that never comes.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.svg"))), 0600), 0);

        // Paths are joined to the temporary folder, so rows can stay relative.
        const Result<StagedFile> staged =
            m_workspace->prepare(*m_tool, FilePath::fromText(dir.filePath(source)),
                                 FilePath::fromText(dir.filePath(output)), 60);
        QVERIFY(!staged);
        QVERIFY2(staged.reason().contains(because), qPrintable(staged.reason()));
    }

    // convert writes the format's file in the work folder; what is there must be of that
    // format, by its first bytes, whatever its name says.
    // The size a header declares is what the size limits are checked against before the
    // image is read.
    void headersDeclareTheirSize_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QSize>("declared"); // invalid: none
        // Builds an icon header: two zero bytes, type 1 as two bytes, an entry count and a zero
        // byte, then 16 bytes per entry whose first two are the width and the height.
        const auto icon = [](std::initializer_list<std::pair<int, int>> entries) {
            QByteArray head("\0\0\1\0", 4);
            // The count is a single byte followed by a zero byte.
            head += char(entries.size()) + QByteArray(1, '\0');
            for (const auto& [width, height] : entries)
                head += char(width) + QByteArray(1, char(height)) + QByteArray(14, '\0');
            return head;
        };
        // The IHDR width bytes 00 00 01 00 read big-endian as 256, and the height bytes 00 00 00
        // 30 as 48.
        QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\1\0\0\0\0\x30", 24)
                             << QSize(256, 48);
        // GIF stores both dimensions little-endian: 20 00 gives 32 and 10 00 gives 16.
        QTest::newRow("gif") << QByteArray("GIF89a\x20\0\x10\0", 10) << QSize(32, 16);
        QTest::newRow("icon of 1 x 1 entries") << icon({{1, 1}, {1, 1}}) << QSize(1, 1);
        // A size byte of 0 counts as 256, and the largest entry is declared: 256 beats 16 and 48.
        QTest::newRow("icon, 0 is 256") << icon({{16, 16}, {0, 0}, {48, 48}}) << QSize(256, 256);
        // Dropping the last byte leaves the second entry incomplete, so no size is declared.
        QTest::newRow("icon cut short") << icon({{16, 16}, {32, 32}}).chopped(1) << QSize();
        // A count of zero declares nothing.
        QTest::newRow("icon of no entries") << icon({}) << QSize();
    }

    void headersDeclareTheirSize()
    {
        QFETCH(QByteArray, head);
        QFETCH(QSize, declared);
        const SourceKind kind = sourceKindOf(head, QStringLiteral("image"));
        // value_or maps "no declared size" to an invalid QSize, which matches how the data rows
        // mark none.
        QCOMPARE(kind.declaredSize.value_or(QSize()), declared);
        if (declared.isValid())
            QVERIFY(checkImageSize(declared));
    }

    void theResultIsJudgedByItsFormatsSignature_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("written"); // what lands at out.<ext>
        QTest::addColumn<QString>("reason");     // empty: placed
        // The PNG signature followed by the IHDR chunk start: the first bytes of any PNG.
        const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        QTest::newRow("jpeg") << int(ImageFormat::Jpeg) << QByteArray("\xff\xd8\xff\xe0 jfif")
                              << "";
        QTest::newRow("a png called jpeg")
            << int(ImageFormat::Jpeg) << png << "The converter wrote no JPEG image.";
        QTest::newRow("webp") << int(ImageFormat::WebP) << QByteArray("RIFF\x10\0\0\0WEBPVP8L", 16)
                              << "";
        QTest::newRow("a png called webp")
            << int(ImageFormat::WebP) << png << "The converter wrote no WebP image.";
        QTest::newRow("ico") << int(ImageFormat::Ico) << QByteArray("\0\0\1\0\1\0", 6) << "";
        // The same header with type 2 instead of 1, which marks a cursor rather than an icon.
        QTest::newRow("a cursor called ico")
            << int(ImageFormat::Ico) << QByteArray("\0\0\2\0\1\0", 6)
            << "The converter wrote no ICO image.";
        QTest::newRow("a jpeg called png")
            << int(ImageFormat::Png) << QByteArray("\xff\xd8\xff\xe0 jfif")
            << "The converter wrote no PNG image.";
    }

    void theResultIsJudgedByItsFormatsSignature()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, written);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("a.svg")), drawing(4, 4));
        MagickOptions options;
        // The column is an int because the enum is not registered with QTest, so it is cast back
        // here.
        options.format = ImageFormat(format);
        const QString extension = formatExtension(options.format);
        const FilePath output = FilePath::fromText(dir.filePath(QStringLiteral("a.") + extension));
        const Result<StagedFile> staged =
            m_workspace->prepare(*m_tool, FilePath::fromText(dir.filePath(QStringLiteral("a.svg"))),
                                 output, 60, options);
        QVERIFY2(staged, qPrintable(staged.reason()));
        const QString out = staged->workFolder + QStringLiteral("/out.") + extension;
        // The last argument is where convert would write, so writing it directly stands in for a
        // run.
        QCOMPARE(staged->request.arguments.last(), out);
        writeFile(out, written);
        // A clean exit with no error output, so only the file's signature decides whether it is
        // accepted.
        const Status finished = m_workspace->finish(*staged, 0, false, {});
        QCOMPARE(finished.reason(), reason);
        // The output appears only when finish accepted the file.
        QCOMPARE(QFileInfo::exists(output.toText()), reason.isEmpty());
    }

    void aReadOnlyOutputFolderIsRefused()
    {
        // Root may write anywhere, so the check runs in a child as nobody.
        QTemporaryDir dir;
        // Others may traverse and read dir but not write to it, so nobody can reach the source and
        // locked.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
        const QString source = dir.filePath(QStringLiteral("ok.svg"));
        writeFile(source, drawing(4, 4));
        // locked is created with the default umask, which gives others no write permission, so
        // nobody cannot write the output there.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("locked")));
        const QString output = dir.filePath(QStringLiteral("locked/ok.png"));

        // runAsNobody returns the child's status. The lambda returns 0 only when prepare refused
        // with the expected reason.
        QCOMPARE(test::runAsNobody([&] {
                     const Result<StagedFile> staged = m_workspace->prepare(
                         *m_tool, FilePath::fromText(source), FilePath::fromText(output), 60);
                     return !staged && staged.reason().contains(QLatin1String("cannot be written"))
                                ? 0
                                : 1;
                 }),
                 0);
    }

    void onlyImageMagick6IsAccepted_data()
    {
        // Each row must make locateConverter fail with a reason that contains because.
        QTest::addColumn<QString>("program"); // "fake" stands for a script printing `says`
        QTest::addColumn<QByteArray>("says");
        QTest::addColumn<QString>("because");
        QTest::newRow("echo") << "/bin/echo" << QByteArray() << "is not ImageMagick 6";
        QTest::newRow("ImageMagick 7") << "fake" << QByteArray("Version: ImageMagick 7.1.1-15 Q16")
                                       << "it says: Version: ImageMagick 7.1.1-15";
        QTest::newRow("GraphicsMagick")
            << "fake" << QByteArray("GraphicsMagick 1.3.40 2023-01-14 Q16") << "GraphicsMagick";
        QTest::newRow("silent") << "fake" << QByteArray() << "printed nothing";
        // An absolute path that does not exist.
        QTest::newRow("missing") << "/nonexistent/convert" << QByteArray() << "was not found";
        // A bare name is searched for on PATH, and the reason says so.
        QTest::newRow("missing on PATH")
            << "rasterwell-no-such-convert" << QByteArray() << "was not found on PATH";
        // Exists but is not executable.
        QTest::newRow("not a program") << "/etc/passwd" << QByteArray() << "cannot be run";
    }

    void onlyImageMagick6IsAccepted()
    {
        QFETCH(QString, program);
        QFETCH(QByteArray, says);
        QFETCH(QString, because);
        QTemporaryDir dir;
        if (program == QLatin1String("fake")) {
            program = dir.filePath(QStringLiteral("convert"));
            // says is echoed inside single quotes; none of the rows contains one.
            writeFile(program, "#!/bin/sh\necho '" + says + "'\n");
            // Owner read and execute only, which is enough for the shell to run the script.
            QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        }
        const Result<ConverterTool> located = locateConverter(program);
        QVERIFY(!located);
        QVERIFY2(located.reason().contains(because), qPrintable(located.reason()));
    }

    void anOverrideComesBeforeTheEnvironment()
    {
        QTemporaryDir dir;
        const QString fake = dir.filePath(QStringLiteral("gm"));
        writeFile(fake, "#!/bin/sh\necho 'GraphicsMagick 1.3.40'\n");
        QVERIFY(QFile::setPermissions(fake, QFile::ReadOwner | QFile::ExeOwner));
        const QByteArray previous = qgetenv("RASTERWELL_CONVERT");
        // The variable points at a fake that is not ImageMagick 6, so using it must fail.
        qputenv("RASTERWELL_CONVERT", QFile::encodeName(fake));
        const auto back = qScopeGuard([&] {
            if (previous.isNull())
                qunsetenv("RASTERWELL_CONVERT");
            else
                qputenv("RASTERWELL_CONVERT", previous);
        });

        // With no override, the variable is used and the failure names it.
        const Result<ConverterTool> fromEnvironment = locateConverter({});
        QVERIFY(!fromEnvironment);
        QVERIFY2(fromEnvironment.reason().contains(QLatin1String("RASTERWELL_CONVERT")),
                 qPrintable(fromEnvironment.reason()));
        // An explicit program is used instead of the variable, even while the variable is set.
        const auto chosen = locateConverter(m_tool->program);
        QVERIFY2(chosen, qPrintable(chosen.reason()));
        QCOMPARE(chosen->program, m_tool->program);
    }

    // Each row pairs convert's stderr with the single line converterErrorLine should report.
    void picksTheLineThatExplains_data()
    {
        QTest::addColumn<QByteArray>("errorOutput");
        QTest::addColumn<QString>("line");
        // librsvg's own message is preferred over convert's generic lines that follow it.
        QTest::newRow("drawing librsvg rejects")
            << QByteArray("Error reading SVG /d/b.svg: XML parse error: Premature end of data\n\n"
                          "convert: attributes construct error\n"
                          " `No such file or directory' @ error/svg.c/SVGError/3436.\n"
                          "convert: no images defined `/w/out.png' @ "
                          "error/convert.c/ConvertImageCommand/3234.\n")
            << "Error reading SVG /d/b.svg: XML parse error: Premature end of data";
        // A line starting with a space continues the previous one, and the two are joined with a
        // single space.
        QTest::newRow("continued message")
            << QByteArray("convert: attributes construct error\n"
                          " `No such file or directory' @ error/svg.c/SVGError/3436.\n")
            << "convert: attributes construct error `No such file or directory' @ "
               "error/svg.c/SVGError/3436.";
        // A warning line is passed over in favour of the later error.
        QTest::newRow("warning first")
            << QByteArray("convert: iCCP: known incorrect sRGB profile `x' @ "
                          "warning/png.c/MagickPNGWarningHandler/1748.\n"
                          "convert: unable to open image `y': Permission denied @ "
                          "error/blob.c/OpenBlob/2924.\n")
            << "convert: unable to open image `y': Permission denied @ error/blob.c/OpenBlob/2924.";
        // Output of 2000 characters is cut to 500 and marked with an ellipsis.
        QTest::newRow("long line") << QByteArray(2000, 'x') << QString(500, u'x') + u'…';
        QTest::newRow("only the generic line")
            << QByteArray(
                   "convert: no images defined `o' @ error/convert.c/ConvertImageCommand/3234.\n")
            << "convert: no images defined `o' @ error/convert.c/ConvertImageCommand/3234.";
        // Empty stderr gives an empty line.
        QTest::newRow("silent") << QByteArray() << "";
    }

    void picksTheLineThatExplains()
    {
        QFETCH(QByteArray, errorOutput);
        QFETCH(QString, line);
        QCOMPARE(converterErrorLine(errorOutput), line);
    }
};

// A QCoreApplication is enough here: no display is needed, and the event loops in run and
// QTRY_VERIFY_WITH_TIMEOUT have an application to run under.
QTEST_GUILESS_MAIN(TestConverter)
#include "test_converter.moc"
