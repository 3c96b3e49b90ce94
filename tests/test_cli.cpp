/*
 * Runs the command-line converter as a separate process and checks what it leaves behind: exit
 * codes, the lines on standard error, JSON records on standard output, the images on disk, its
 * process groups and its work folders. Helpers in the anonymous namespace start it with optional
 * standard input and a settings folder, compare its pixels with rsvg-convert and ImageMagick
 * drawing the same source, and read /proc to find its children and the workers it starts. TestCli
 * keeps one temporary folder for the whole run, and each test or data row works in a sub-folder
 * named after it, so rows keep apart. Tests that change TMPDIR or the subreaper flag restore them
 * through an RAII type or a scope guard when they return, also after a failed check.
 */
#include "platform/FilePath.h"
#include "support/Files.h"
#include "support/FormFixture.h"
#include "support/Processes.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace rw;
using rw::test::drawing;
using rw::test::readFile;
using rw::test::slowDrawing;
using rw::test::writeFile;

namespace {

// The converter built with the tests. Every run below starts this copy, except the runs through
// NotingProgram, which start a copy of it placed in a folder of its own.
const QString Program = QStringLiteral(RASTERWELL_BINARY_DIR "/rasterwell-convert");

// 100 × 142 with its drawn part 60 × 100 at (10, 20), a half-transparent circle on it.
const QByteArray TallDrawing =
    "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='142' viewBox='0 0 100 142'>"
    "<rect x='10' y='20' width='60' height='100' fill='#c33'/>"
    "<circle cx='50' cy='71' r='20' fill='#36c' fill-opacity='0.6'/></svg>";

using test::Ran;

// Runs the converter with the given arguments until it exits, and returns what test::runToTheEnd
// gathers: status, standard output and standard error. input is fed on standard input. A non-empty
// configHome becomes XDG_CONFIG_HOME, so the settings file and its presets are looked up in that
// folder rather than the user's.
Ran convert(const QStringList& arguments, const QByteArray& input = {},
            const QString& configHome = {})
{
    test::RunSetup setup;
    setup.input = input;
    if (!configHome.isEmpty())
        setup.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return test::runToTheEnd(Program, arguments, setup);
}

// A settings file in home holding the presets, as the window saves them; none when empty.
void writePresets(const QTemporaryDir& home, const QByteArray& presets)
{
    // For empty presets no file is written, so the program finds no settings at all. The value
    // goes inside quotes exactly as given: a backslash followed by n inside presets stays two
    // characters in the file, and that is how the rows below separate one preset from the next, as
    // in "Icons: ...\nWeb: ...".
    if (!presets.isEmpty())
        writeFile(home.filePath(QStringLiteral("Quenvail.ini")),
                  "[Rasterwell]\nPresets=\"" + presets + "\"\n");
}

// Every file below folder, hidden ones included, relative to it.
QStringList filesBelow(const QString& folder)
{
    QStringList found;
    // Only files are listed, so folders are left out, empty ones the program made included. Hidden
    // catches temporary files whose names start with a dot, and System takes in special files.
    // Each entry is made relative to folder and the list is sorted, so a test can compare it with
    // a literal list such as {"a.png", "sub/c.png"}.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

// The pixels where two images differ (as 8-bit RGBA); -1 when their sizes differ or either
// cannot be read.
qint64 differingPixels(const QString& one, const QString& other)
{
    // Both images are converted to one 8-bit RGBA format first, so a palette PNG and a 32-bit one
    // holding the same colours compare as equal. Each pixel is then compared as a whole value: 0
    // means identical, and a single channel off by one counts that pixel.
    const QImage a = QImage(one).convertToFormat(QImage::Format_RGBA8888);
    const QImage b = QImage(other).convertToFormat(QImage::Format_RGBA8888);
    // For a size mismatch or an image that cannot be decoded the result is -1 rather than a count,
    // so a QCOMPARE against 0 still fails.
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return -1;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

// What the peers make of source at peer: rsvg-convert with `drawn`, then ImageMagick's convert
// with `shaped` on that image when some are given.
bool drawPeer(const QString& source, const QStringList& drawn, const QStringList& shaped,
              const QString& peer)
{
    // rsvg-convert writes peer first. When shaped is non-empty, ImageMagick's convert then reads
    // peer and writes its result back over it. For a square of width 64, drawn (-w 64 -h 64 -a)
    // fits the 100 × 142 drawing into about 45 × 64, and shaped (-extent 64x64, centred) puts that
    // on a transparent 64 × 64 canvas. A non-zero exit status at either step gives false and stops
    // there.
    test::RunSetup quiet;
    if (test::runToTheEnd(QStringLiteral("rsvg-convert"), drawn + QStringList{"-o", peer, source},
                          quiet)
            .status != 0)
        return false;
    return shaped.isEmpty() ||
           test::runToTheEnd(QStringLiteral("convert"),
                             QStringList{peer} + shaped + QStringList{peer}, quiet)
                   .status == 0;
}

// An icon sheet: icons drawn in currentColor under transforms, with strokes and fractional
// bounds, and ids that a shell or an option parser would read as something else.
const QByteArray IconSheet =
    "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='60' viewBox='0 0 120 60'>"
    "<style>.accent { fill: #3465a4; }</style>"
    "<g id='gear' transform='translate(10.5,5) rotate(15)'>"
    "<circle cx='12' cy='12' r='9.3' fill='none' stroke='currentColor' stroke-width='3'/>"
    "<rect class='accent' x='9' y='9' width='6' height='6'/></g>"
    "<path id='arrow' d='M60 10 l20 15 -20 15z' fill='currentColor' opacity='0.8'/>"
    "<rect id='-x' x='90' y='30' width='13.5' height='7' fill='currentColor'/>"
    "<circle id='$(touch pwned)' cx='100' cy='12' r='6' fill='red'/>"
    "</svg>";

// A folder name of letters, digits and dashes: ImageMagick's work folder goes elsewhere when
// the temporary folder's path holds anything else.
QString plainName(const char* tag)
{
    // The expression is compiled once and reused by every call. Each run of characters outside
    // A–Z, a–z and 0–9 becomes a single dash, so the data tag "SIGHUP, output gone" gives
    // "SIGHUP-output-gone". The tests use it to name each row's folder after its data tag.
    static const QRegularExpression others(QStringLiteral("[^A-Za-z0-9]+"));
    return QString::fromUtf8(tag).replace(others, QStringLiteral("-"));
}

// Sends a signal to a process that is running; never to pid 0, the test's own group.
bool signalProcess(const QProcess& process, int number)
{
    // QProcess::processId() gives 0 for a process that is not running, and kill() with pid 0 would
    // signal every process in the test's group, the test included, so both checks come before the
    // call. A false result means the process was not running or kill() failed; callers wrap the
    // call in QVERIFY.
    return process.state() == QProcess::Running && process.processId() > 0 &&
           ::kill(pid_t(process.processId()), number) == 0;
}

// The run's work folders in a temporary folder.
QStringList workFolders(const QString& temporary)
{
    // Lists the entries of temporary whose names carry the work-folder prefix, files and hidden
    // entries included. A listing taken before a run and one taken after it show anything the run
    // left there.
    return QDir(temporary).entryList({QStringLiteral("rasterwell-*")},
                                     QDir::AllEntries | QDir::Hidden);
}

// A temporary folder of this test's own while it lives, for itself and the programs it
// starts: other tests running at the same time make and remove their work folders in the
// shared one.
class OwnTemporaryFolder
{
public:
    // m_folder is declared before m_old, so the folder is created first, under the TMPDIR then in
    // force. The old value is saved next, and TMPDIR is then pointed at the new folder.
    // QDir::tempPath() reads TMPDIR, so the tests' workFolders(QDir::tempPath()) look only at this
    // folder from then on.
    OwnTemporaryFolder() : m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(m_folder.path()));
    }
    // qgetenv gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so the two cases are restored as they were. The body runs before m_folder is
    // destroyed, so TMPDIR stops naming the folder before the folder is removed.
    ~OwnTemporaryFolder()
    {
        if (m_old.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_old);
    }
    // Copying is deleted. A copy would restore TMPDIR a second time, and QTemporaryDir cannot be
    // copied either.
    OwnTemporaryFolder(const OwnTemporaryFolder&) = delete;
    OwnTemporaryFolder& operator=(const OwnTemporaryFolder&) = delete;

private:
    QTemporaryDir m_folder;
    // The TMPDIR value in force before this object was made; it is null when the variable was
    // unset.
    QByteArray m_old;
};

// The children of this process, running or not yet reaped.
QSet<qint64> childrenHere()
{
    // Lists /proc and, for each entry with a readable stat file, keeps the pids of processes whose
    // parent is this process. Entries without such a file, and processes that end between the
    // listing and the read, are skipped. A zombie still has a stat file, so unreaped children are
    // counted too.
    QSet<qint64> children;
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        QFile stat(processes.next() + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...
        const QByteArray line = stat.readAll();
        // The command name in parentheses may hold spaces and ')' itself, so the fields are taken
        // after the last ')' and the space that follows it. For "812 (sh (x)) S 640 ..." this
        // leaves "S 640 ...": rest[0] is the state and rest[1] the parent pid, 640. The pid is the
        // text before the first space, 812.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1].toLongLong() == ::getpid())
            children.insert(line.left(line.indexOf(' ')).toLongLong());
    }
    return children;
}

// A copy of the program beside a render worker that notes each start, its pid and its
// address-space limit, before it becomes the real worker.
struct NotingProgram
{
    // Puts a copy of the converter and a shell script bearing the render worker's name side by
    // side in folder. The script reads its own address-space limit from /proc/$$/limits: once tr
    // squeezes the spaces, "Max address space unlimited unlimited bytes" has the soft limit as its
    // fourth field. It appends "pid limit" to the notes file and then execs the real worker with
    // the same arguments, so the pid it notes is the worker's own.
    NotingProgram()
    {
        QFile::copy(Program, program);
        writeFile(
            worker,
            "#!/bin/sh\n"
            "limit=$(grep 'Max address space' /proc/$$/limits | tr -s ' ' | cut -d ' ' -f 4)\n"
            "echo \"$$ $limit\" >> '" +
                QFile::encodeName(notes) +
                "'\n"
                "exec '" RASTERWELL_BINARY_DIR "/rasterwell-render' \"$@\"\n");
        // Owner read and execute; without the execute bit the script could not be started as a
        // program.
        QFile::setPermissions(worker, QFile::ReadOwner | QFile::ExeOwner);
    }
    // Each start noted since the last call: pid and limit.
    QList<std::pair<qint64, QByteArray>> starts()
    {
        // Reads the notes file line by line and drops any line that does not split into exactly
        // two space-separated fields, such as the empty piece after the final newline. The file is
        // removed after the read, so the next call returns only the starts made after this one.
        // Tests call it once before a run to discard what earlier rows left.
        QList<std::pair<qint64, QByteArray>> noted;
        for (const QByteArray& line : readFile(notes).split('\n'))
            if (const QList<QByteArray> fields = line.split(' '); fields.size() == 2)
                noted.append({fields[0].toLongLong(), fields[1]});
        QFile::remove(notes);
        return noted;
    }
    // Like convert(), but it runs the copy instead of Program and gives it no standard input. A
    // non-empty configHome sets XDG_CONFIG_HOME in the same way.
    Ran run(const QStringList& arguments, const QString& configHome = {})
    {
        test::RunSetup setup;
        if (!configHome.isEmpty())
            setup.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        return test::runToTheEnd(program, arguments, setup);
    }

    // folder is declared first, so it is constructed before the three paths below are initialised
    // from it. Putting these members in another order would make those initialisers read folder
    // before it exists.
    QTemporaryDir folder;
    QString program = folder.filePath(QStringLiteral("rasterwell-convert"));
    QString worker = folder.filePath(QStringLiteral("rasterwell-render"));
    // The file the worker script appends to; starts() removes it after each read.
    QString notes = folder.filePath(QStringLiteral("starts"));
};

// A font of its own family: Liberation Sans (which the package depends on) renamed, as a
// family no machine has installed. The name is the same length, so the file stays whole.
QByteArray fontOfItsOwnFamily()
{
    // Reads the installed font and writes a new family name over the old one in two encodings. The
    // first is one byte per character; the second is two bytes per character, high byte first,
    // since a font's name records may hold either. Both names are 15 characters long, so no record
    // changes length and the offsets inside the file stay right.
    QByteArray font =
        readFile(QStringLiteral("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"));
    const QString from = QStringLiteral("Liberation Sans"), to = QStringLiteral("Quenvail Glyphs");
    // Encodes text as big-endian UTF-16: each character gives its high byte, then its low byte.
    // 'L' (0x004C) becomes the bytes 0x00 0x4C, and the 15-character name becomes 30 bytes.
    const auto utf16 = [](const QString& text) {
        QByteArray bytes;
        for (const QChar c : text)
            bytes += char(c.unicode() >> 8) + QByteArray(1, char(c.unicode() & 0xff));
        return bytes;
    };
    font.replace(from.toLatin1(), to.toLatin1());
    font.replace(utf16(from), utf16(to));
    return font;
}

// A drawing whose text is in `family`, large enough for the font to show.
QByteArray textDrawing(const QByteArray& family)
{
    // The family goes inside double quotes in the attribute, so a row can pass a family list that
    // holds single-quoted names. Text 28 pixels high with its baseline at 30 fits the 40-pixel
    // height.
    return "<svg xmlns='http://www.w3.org/2000/svg' width='120' height='40'><text x='2' y='30' "
           "font-size='28' font-family=\"" +
           family + "\">Wg</text></svg>";
}

} // namespace

// Every test shares m_dir, a temporary folder removed when the object is destroyed after the last
// test; path() names files inside it. Qt Test runs the private slots in the order they are
// declared, and it calls each _data slot to supply the rows of the test with the same name,
// wherever that slot stands in the class.
class TestCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    // Starts rasterwell-convert with two converters on a photo (ImageMagick's in any case)
    // and slow drawings, with a temporary folder of its own (<name>/tmp); returns once the
    // photo is reported and both converters are on slow drawings, with their process groups.
    void startSlowRun(QProcess& process, const QString& name, const QString& renderer,
                      QSet<qint64>& groups)
    {
        // Makes src, out and tmp under name. The photo is the first source and quick to convert,
        // so its record is the first line the run writes; the three slow drawings then keep both
        // jobs busy.
        for (const char* folder : {"/src", "/out", "/tmp"})
            QDir().mkpath(path(name + QLatin1String(folder)));
        QStringList sources{path(name + "/src/a-photo.jpg")};
        QImage photo(40, 30, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        QVERIFY(photo.save(sources.first()));
        for (int i = 1; i <= 3; ++i) {
            sources << path(name + "/src/slow-%1.svg").arg(i);
            writeFile(sources.last(), slowDrawing());
        }
        // Only this run gets TMPDIR set to <name>/tmp, so the converters' temporary files and work
        // folders land where the caller can count them. The rest of the environment is the test's
        // own.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), path(name + "/tmp"));
        process.setProcessEnvironment(environment);
        process.start(Program, QStringList{"--json", "-j", "2", "--renderer", renderer, "-o",
                                           path(name + "/out")} +
                                   sources);
        QVERIFY(process.waitForStarted());
        // Waits up to a minute for the first JSON line, which has to be the photo's record, marked
        // converted, before any signal is sent.
        QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 60000);
        const QByteArray first = process.readLine();
        QVERIFY2(first.contains("a-photo.jpg") && first.contains("\"converted\""),
                 first.constData());
        // groupsBelow is read again and again until at least two process groups sit below the
        // program, one for each job on a slow drawing. The assignment inside the macro leaves the
        // last reading in groups for the caller. A failed check here returns only from this
        // helper, which is why each caller verifies that groups is non-empty before going on.
        QTRY_VERIFY_WITH_TIMEOUT((groups = test::groupsBelow(process.processId())).size() >= 2,
                                 30000);
    }

private Q_SLOTS:
    // Test mode makes QStandardPaths answer with test locations, so settings written through the
    // standard locations during the run stay away from the user's. It is set before any test runs.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void aSignalStopsTheRunAndLeavesOnlyCompletePngs_data()
    {
        // Each row gives the signal, the route that draws (render workers for librsvg,
        // ImageMagick's own processes otherwise), whether the signal is sent a second time while
        // the program is already stopping, and whether the test stops reading the program's output
        // first.
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<bool>("twice");
        // As when an ssh connection drops: what the program writes goes nowhere any more.
        QTest::addColumn<bool>("outputGone");
        QTest::newRow("SIGINT, render workers") << SIGINT << "librsvg" << false << false;
        QTest::newRow("SIGTERM, render workers") << SIGTERM << "librsvg" << false << false;
        QTest::newRow("SIGHUP, render workers") << SIGHUP << "librsvg" << false << false;
        QTest::newRow("SIGHUP, ImageMagick") << SIGHUP << "ImageMagick" << false << false;
        QTest::newRow("SIGHUP, output gone") << SIGHUP << "ImageMagick" << false << true;
        // SIGTERM sent twice checks that a second signal during shutdown still ends with the same
        // status and leaves nothing behind.
        QTest::newRow("SIGTERM twice, ImageMagick") << SIGTERM << "ImageMagick" << true << false;
    }

    void aSignalStopsTheRunAndLeavesOnlyCompletePngs()
    {
        QFETCH(int, signalNumber);
        QFETCH(QString, renderer);
        QFETCH(bool, twice);
        QFETCH(bool, outputGone);
        // The folder name comes from the data tag, so each row has its own src, out and tmp.
        const QString name = QStringLiteral("signal-") + plainName(QTest::currentDataTag());
        QProcess process;
        QSet<qint64> groups;
        startSlowRun(process, name, renderer, groups);
        QVERIFY(!groups.isEmpty());
        // The converters' temporary files and ImageMagick's work folder are there now.
        QCOMPARE(workFolders(path(name + "/tmp")).size(), 1);
        // Once both read channels are closed, QProcess takes in nothing more from them, as when a
        // dropped connection leaves the program's writes with no reader. The check of standard
        // error below is skipped for this row.
        if (outputGone) {
            process.closeReadChannel(QProcess::StandardOutput);
            process.closeReadChannel(QProcess::StandardError);
        }

        QVERIFY(signalProcess(process, signalNumber));
        if (twice)
            QVERIFY(signalProcess(process, signalNumber));
        // The program gets up to a minute to stop its converters and clean up.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // NormalExit together with code 128 plus the signal number means the program handled the
        // signal and exited by itself, following the shell's convention, instead of being ended by
        // the signal. SIGTERM (15) gives 143 and SIGHUP (1) gives 129.
        QCOMPARE(process.exitCode(), 128 + signalNumber);
        QVERIFY(outputGone || process.readAllStandardError().contains("interrupted"));

        // test::aliveIn lists the processes still alive in the groups recorded at the start. That
        // list must be empty within 30 seconds, so no converter outlives the program, and the work
        // folders in the run's own tmp must be gone as well.
        QTRY_COMPARE_WITH_TIMEOUT(test::aliveIn(groups), QList<qint64>(), 30000);
        QCOMPARE(workFolders(path(name + "/tmp")), QStringList());
        // The photo finished before the signal, so its PNG stays. Every other file must be a
        // complete PNG under its final name: none may start with a dot, and each must decode.
        const QStringList made = filesBelow(path(name + "/out"));
        QVERIFY2(made.contains("a-photo.png"), qPrintable(made.join(u' ')));
        for (const QString& png : made) {
            QVERIFY2(png.endsWith(".png") && !png.startsWith(u'.'), qPrintable(png));
            QVERIFY2(!QImage(path(name + "/out/") + png).isNull(), qPrintable(png));
        }
    }

    // On a terminal the progress line tells how long is left; once a signal has stopped the
    // run, that pace says nothing and the line no longer gives it.
    void aStoppedRunsProgressLineGivesNoEstimate()
    {
        // Sixty slow drawings on one job keep the run going long enough for the progress line to
        // give an estimate before the signal is sent.
        const QString in = path(QStringLiteral("terminal/in"));
        QDir().mkpath(in);
        for (int i = 0; i < 60; ++i)
            writeFile(in + QStringLiteral("/d%1.svg").arg(i), slowDrawing(500));
        // The paths are encoded before the fork, so the child only has to call execl, or _exit if
        // exec fails.
        const QByteArray program = QFile::encodeName(Program);
        const QByteArray input = QFile::encodeName(in);
        const QByteArray output = QFile::encodeName(path(QStringLiteral("terminal/out")));
        int terminal = -1;
        // forkpty runs the child on a new pseudo-terminal and hands the test the master side in
        // terminal. The program therefore sees a terminal on its output and draws its progress
        // line.
        const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
        QVERIFY(child >= 0);
        // In the child, 127, the shell's status for a command that could not be run, is the exit
        // code if execl fails. _exit keeps the child from running the test's own cleanup.
        if (child == 0) {
            ::execl(program.constData(), "rasterwell-convert", "-j1", "--mkdir", "-o",
                    output.constData(), input.constData(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // If a check below returns early, the guard kills and reaps the child and closes the
        // master. Once the child has been reaped normally, the guard is dismissed.
        auto reap = qScopeGuard([&] {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            ::close(terminal);
        });
        QByteArray seen;
        bool signalled = false;
        QElapsedTimer clock;
        clock.start();
        // Reads what the terminal shows for up to two minutes. It polls in 200 ms steps, so the
        // deadline is still checked when nothing arrives.
        while (clock.elapsed() < 120000) {
            pollfd ready{terminal, POLLIN, 0};
            if (::poll(&ready, 1, 200) <= 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(terminal, buffer, sizeof buffer);
            if (got <= 0)
                break; // the program has ended: the terminal is hung up
            seen.append(buffer, got);
            // The first time " left" appears, the estimate is on screen and SIGINT is sent.
            // signalled keeps it to one signal while reading goes on until the terminal closes.
            if (!signalled && seen.contains(" left")) {
                QVERIFY(::kill(child, SIGINT) == 0);
                signalled = true;
            }
        }
        QVERIFY2(signalled, seen.constData());
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        reap.dismiss();
        ::close(terminal);
        // 128 + SIGINT (2) is 130.
        QCOMPARE(WEXITSTATUS(status), 128 + SIGINT);
        // The last drawing of the line, after the signal was seen.
        const QByteArray redraw = "\r\033[K";
        // Each drawing of the line begins with a carriage return and an erase-to-end-of-line
        // sequence. closing is the last such sequence, the one that clears the line for the
        // closing summary, and last is the one before it. The text between them is the final
        // progress line, which must give " done" and no " left".
        const qsizetype closing = seen.lastIndexOf(redraw);
        const qsizetype last = seen.lastIndexOf(redraw, closing - 1);
        QVERIFY(last >= 0);
        const QByteArray line = seen.mid(last, closing - last);
        QVERIFY2(line.contains(" done") && !line.contains(" left"), line.constData());
    }

    // One row for each route: librsvg's render workers, and ImageMagick with the delegate it runs.
    void aKilledRunTakesItsConvertersWithIt_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::newRow("render workers") << "librsvg";
        QTest::newRow("ImageMagick and its delegate") << "ImageMagick";
    }

    // SIGKILL cannot be caught, so the program has no chance to stop anything. The test still
    // expects its converters to be gone within 30 seconds, far sooner than the slow drawings would
    // end, and no dot-prefixed file to be left in out.
    void aKilledRunTakesItsConvertersWithIt()
    {
        QFETCH(QString, renderer);
        const QString name = QStringLiteral("kill-") + plainName(QTest::currentDataTag());
        QProcess process;
        QSet<qint64> groups;
        startSlowRun(process, name, renderer, groups);
        QVERIFY(!groups.isEmpty());
        QVERIFY(signalProcess(process, SIGKILL));
        QVERIFY(process.waitForFinished(60000));
        // Left alone, each slow drawing would go on for far longer than this.
        QTRY_COMPARE_WITH_TIMEOUT(test::aliveIn(groups), QList<qint64>(), 30000);
        for (const QString& png : filesBelow(path(name + "/out")))
            QVERIFY2(!png.startsWith(u'.'), qPrintable(png));
    }

    void aSignalIgnoredAtTheStartStaysIgnored()
    {
        // Under nohup a lost terminal must not end the run.
        QDir().mkpath(path("nohup/src"));
        QDir().mkpath(path("nohup/out"));
        writeFile(path("nohup/src/a.svg"), drawing(10, 10));
        writeFile(path("nohup/src/b.svg"), slowDrawing(1500));
        QProcess process;
        // sh sets SIGHUP to ignored with trap '' and then execs the converter ($0) with the
        // remaining words ($@). An ignored disposition carries over exec, so the converter starts
        // with SIGHUP already ignored, as under nohup.
        process.start(QStringLiteral("sh"),
                      {QStringLiteral("-c"), QStringLiteral("trap '' HUP; exec \"$0\" \"$@\""),
                       Program, "--json", "-j", "1", "-o", path("nohup/out"),
                       path("nohup/src/a.svg"), path("nohup/src/b.svg")});
        // a.svg's JSON line shows that the run is under way on b.svg's slow drawing before SIGHUP
        // is sent. The run must then finish normally, with status 0 and both PNGs made.
        QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 60000);
        QVERIFY(signalProcess(process, SIGHUP));
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(filesBelow(path("nohup/out")), (QStringList{"a.png", "b.png"}));
    }

    void oddNamesConvertAndABrokenFileIsNamed()
    {
        // The names hold a space, glob characters, a printf-like %d, a leading dash and non-ASCII
        // letters. Each drawing is 20 + i pixels wide, so a PNG's width shows which source it came
        // from: "-dash.svg", at index 5, must give a 25 × 10 image.
        const QStringList names{"plain.svg", "with space.svg", "a[1].svg",    "50%d.svg",
                                "star*.svg", "-dash.svg",      "zoë 日本.svg"};
        QDir().mkpath(path("odd/src/deep"));
        QDir().mkpath(path("odd/out"));
        for (qsizetype i = 0; i < names.size(); ++i)
            writeFile(path("odd/src/deep/") + names[i], drawing(20 + int(i), 10));
        // "<svg" is not a whole drawing; its failure sets the exit status to 1 while the other
        // files still convert.
        writeFile(path("odd/src/broken.svg"), "<svg");
        // The whole src folder is given, and the PNGs from src/deep are looked for directly in
        // out. Without --keep-tree, the files of sub-folders are written flat into the output
        // folder.
        const Ran ran = convert({"-q", "-o", path("odd/out"), path("odd/src")});
        QCOMPARE(ran.status, 1);
        QVERIFY2(ran.err.contains("broken.svg: "), ran.err.constData());
        QCOMPARE(ran.err.count('\n'), 1); // quiet: the failure only
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString png = path("odd/out/") + QString(names[i]).replace(".svg", ".png");
            QCOMPARE(QImage(png).size(), QSize(20 + int(i), 10));
        }
        // Seven names give seven files; the broken drawing left nothing in out.
        QCOMPARE(filesBelow(path("odd/out")).size(), names.size());
    }

    // Four ways to hand the program a name holding a byte that is not UTF-8: as a file found in a
    // given folder, as an argument, in a NUL-separated list on standard input, and in a
    // newline-separated list there.
    void aNameThatIsNotUtf8Converts_data()
    {
        QTest::addColumn<QString>("givenBy");
        QTest::newRow("by folder") << "folder";
        QTest::newRow("by name") << "name";
        QTest::newRow("-0 --files-from") << "nul";
        QTest::newRow("--files-from lines") << "lines";
    }

    // The PNG keeps the odd bytes of the drawing's name.
    void aNameThatIsNotUtf8Converts()
    {
        QFETCH(QString, givenBy);
        const QString top = path("bytes-" + givenBy);
        QDir().mkpath(top + "/src");
        QDir().mkpath(top + "/out");
        writeFile(top + "/src/fine.svg", drawing(5, 5));
        const QByteArray folder = QFile::encodeName(top);
        // The byte E9 on its own is not valid UTF-8, so this file can only be made, read and
        // removed through the bytes of its name.
        const QByteArray odd = folder + "/src/caf\xe9.svg";
        const QByteArray png = folder + "/out/caf\xe9.png";
        // Qt cannot remove what it cannot name; the test does.
        const auto remove = qScopeGuard([&] {
            ::unlink(odd.constData());
            ::unlink(png.constData());
        });
        // writeFileAt writes through the bytes of the name. On a file system that refuses such
        // names, the test is skipped instead of failing.
        if (!test::writeFileAt(odd, drawing(7, 3)))
            QSKIP("this file system does not take names that are not UTF-8");

        Ran ran;
        // In the "name" row, "caf\351.svg" is handed to printf, which turns the octal escape 351
        // into the byte E9, matching odd. sh then execs Program with that argument, so QProcess
        // never has to pass the byte as text.
        if (givenBy == "folder") {
            ran = convert({"-o", top + "/out", top + "/src"});
        } else if (givenBy == "nul") {
            // Entries are separated and ended by NUL bytes, so the odd byte reaches the program
            // exactly as it is in the list; the "lines" row does the same with newlines.
            ran = convert({"-0", "--files-from", "-", "-o", top + "/out"},
                          odd + '\0' + QFile::encodeName(top + "/src/fine.svg") + '\0');
        } else if (givenBy == "lines") {
            ran = convert({"--files-from", "-", "-o", top + "/out"},
                          odd + '\n' + QFile::encodeName(top + "/src/fine.svg") + '\n');
        } else {
            // QProcess passes arguments as text; printf writes the byte into the argument.
            ran =
                test::runToTheEnd(QStringLiteral("sh"),
                                  {"-c", R"sh(exec "$0" -o "$1" "$2" "$(printf "$3")")sh", Program,
                                   top + "/out", top + "/src/fine.svg", top + "/src/caf\\351.svg"});
        }
        QVERIFY2(ran.status == 0, ran.err.constData());
        // Both files, fine.svg and the odd one, must be counted in the closing line on standard
        // error.
        QVERIFY2(ran.err.contains("2 of 2 files converted"), ran.err.constData());
        QCOMPARE(QImage(QFile::decodeName(folder + "/out/fine.png")).size(), QSize(5, 5));
        // pngSizeAt opens the PNG through the bytes of its name, where QImage would need the name
        // as text.
        QCOMPARE(test::pngSizeAt(png), QSize(7, 3));
    }

    // Everything told of a name that is not UTF-8 gives its bytes back: the dry run's plan and
    // a failure on standard error carry the very bytes, a JSON record a text that marks each
    // odd byte (\udce9 for the byte E9).
    void aNameThatIsNotUtf8IsToldByItsBytes()
    {
        const QString top = path("bytes-told");
        QDir().mkpath(top + "/src");
        QDir().mkpath(top + "/out");
        const QByteArray folder = QFile::encodeName(top);
        // Two names whose bytes are not UTF-8. good holds a drawing and bad holds "<svg", so the
        // run has one failure to report by name.
        const QByteArray good = folder + "/src/caf\xe9.svg";
        const QByteArray bad = folder + "/src/bad\xff.svg";
        const QByteArray png = folder + "/out/caf\xe9.png";
        const auto remove = qScopeGuard([&] {
            for (const QByteArray& file : {good, bad, png})
                ::unlink(file.constData());
        });
        if (!test::writeFileAt(good, drawing(7, 3)) || !test::writeFileAt(bad, "<svg"))
            QSKIP("this file system does not take names that are not UTF-8");

        const Ran dry = convert({"--dry-run", "-o", top + "/out", top + "/src"});
        QCOMPARE(dry.status, 0);
        // The plan gives the source and its image with an arrow between them, and both names keep
        // their bytes exactly.
        QVERIFY2(dry.out.contains(good + " -> " + png + '\n'), dry.out.constData());

        const Ran ran = convert({"--json", "-j", "1", "-o", top + "/out", top + "/src"});
        QCOMPARE(ran.status, 1);
        // The failure on standard error carries bad's raw bytes after the program's name.
        QVERIFY2(ran.err.contains("rasterwell-convert: " + bad + ": "), ran.err.constData());
        QVERIFY2(ran.out.contains("/src/caf\\udce9.svg\""), ran.out.constData());
        QMap<QByteArray, QJsonObject> records; // by the source's bytes
        for (const QByteArray& line : ran.out.trimmed().split('\n')) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            // FilePath::bytesFromText turns each source text back into bytes, so the map is keyed
            // by the names as they are on disk. QMap sorts its keys by byte, which puts "bad"
            // before "caf".
            records.insert(FilePath::bytesFromText(record.value("source").toString()), record);
        }
        QCOMPARE(records.keys(), (QByteArrayList{bad, good}));
        QCOMPARE(records[bad].value("status").toString(), QStringLiteral("failed"));
        QCOMPARE(records[good].value("status").toString(), QStringLiteral("converted"));
        const QJsonArray outputs = records[good].value("outputs").toArray();
        QCOMPARE(outputs.size(), 1);
        QCOMPARE(FilePath::bytesFromText(outputs.first().toString()), png);
        QCOMPARE(test::pngSizeAt(png), QSize(7, 3));
    }

    // Each row says what stands at the list's name (a file, nothing, or a folder) and gives the
    // system's error text expected in the message; the text is empty for a list that can be read.
    void aFileListIsOpenedByItsBytes_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("error");
        QTest::newRow("there") << "there"
                               << "";
        QTest::newRow("missing") << "missing"
                                 << "No such file or directory";
        QTest::newRow("a folder") << "folder"
                                  << "Is a directory";
    }

    // --files-from names its list with a byte that is not UTF-8.
    void aFileListIsOpenedByItsBytes()
    {
        QFETCH(QString, list);
        QFETCH(QString, error);
        const QString top = path("list-" + list);
        QDir().mkpath(top + "/out");
        writeFile(top + "/a.svg", drawing(4, 6));
        const QByteArray name = QFile::encodeName(top) + "/list\xe9";
        // Whichever kind exists is removed: unlink fails on a folder and rmdir fails on a file,
        // and both results are ignored.
        const auto remove = qScopeGuard([&] {
            ::unlink(name.constData());
            ::rmdir(name.constData());
        });
        // Only the "there" row writes the list, naming a.svg; the "missing" row leaves nothing at
        // that name.
        if (list == "there" && !test::writeFileAt(name, QFile::encodeName(top + "/a.svg") + '\n'))
            QSKIP("this file system does not take names that are not UTF-8");
        if (list == "folder")
            QCOMPARE(::mkdir(name.constData(), 0755), 0);

        // QProcess passes arguments as text; printf writes the byte into the argument.
        const Ran ran = test::runToTheEnd(
            QStringLiteral("sh"), {"-c", R"sh(exec "$0" -o "$1" --files-from "$(printf "$2")")sh",
                                   Program, top + "/out", top + "/list\\351"});
        if (error.isEmpty()) {
            QVERIFY2(ran.status == 0, ran.err.constData());
            QCOMPARE(QImage(top + "/out/a.png").size(), QSize(4, 6));
        } else {
            QVERIFY(ran.status != 0);
            // The program writes the name's raw byte, and QString::fromUtf8 turns that lone byte
            // into U+FFFD, so the expected text carries U+FFFD where the byte was.
            const QString expected =
                QStringLiteral("Cannot read %1/list\uFFFD: %2").arg(top, error);
            QVERIFY2(QString::fromUtf8(ran.err).contains(expected), ran.err.constData());
            // A list that cannot be opened stops the run before anything is converted.
            QVERIFY(!QFile::exists(top + "/out/a.png"));
        }
    }

    void anOutputFolderNotUtf8IsMadeByItsBytes()
    {
        QDir().mkpath(path("odd-out"));
        writeFile(path("odd-out/a.svg"), drawing(3, 2));
        // The output folder's first level holds the byte E9, with a sub-folder below it; --mkdir
        // has to make both levels through their bytes.
        const QByteArray made = QFile::encodeName(path("odd-out/")) + "d\xe9/sub";
        const QByteArray png = made + "/a.png";
        // Removal goes in reverse order: the PNG, then sub, then its parent. chopped(4) drops
        // "/sub" from made to give the parent.
        const auto remove = qScopeGuard([&] {
            ::unlink(png.constData());
            ::rmdir(made.constData());
            ::rmdir(made.chopped(4).constData());
        });
        // QProcess passes arguments as text; printf writes the byte into the argument.
        const Ran ran = test::runToTheEnd(
            QStringLiteral("sh"), {"-c", R"sh(exec "$0" --mkdir -o "$(printf "$1")" "$2")sh",
                                   Program, path("odd-out/d\\351/sub"), path("odd-out/a.svg")});
        QVERIFY2(ran.status == 0, ran.err.constData());
        QCOMPARE(test::pngSizeAt(png), QSize(3, 2));
    }

    void whatTheWalkCouldNotReadIsNamedAndFailsTheRun()
    {
        // Root enters every folder: the program runs as nobody, over a tree nobody can reach.
        QDir().mkpath(path("unread/src/closed"));
        QDir().mkpath(path("unread/src/listable"));
        QDir().mkpath(path("unread/out"));
        writeFile(path("unread/src/ok.svg"), drawing(6, 6));
        writeFile(path("unread/src/closed/a.svg"), drawing(6, 6));
        writeFile(path("unread/src/listable/b.svg"), drawing(6, 6));
        // makeDeepFolder builds a chain of folders deep enough that far.svg's full path is refused
        // with "File name too long", and makeAt puts far.svg at its end.
        const QString far = test::makeDeepFolder(path("unread/src"), 4090) + "/far.svg";
        test::makeAt(far);
        const auto cleanup = qScopeGuard([&] { test::removeTree(path("unread")); });
        // The modes are set for the run as another user. The folders down to src are open to all,
        // and out is writable by all. closed (0) can be neither listed nor entered. listable
        // (0744) lets others read its names but not enter it, so b.svg inside cannot be reached.
        for (const auto& [folder, mode] : {std::pair{m_dir.path(), 0755},
                                           {path("unread"), 0755},
                                           {path("unread/src"), 0755},
                                           {path("unread/out"), 0777},
                                           {path("unread/src/closed"), 0},
                                           {path("unread/src/listable"), 0744}})
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)) == 0);

        QProcess process;
        // setpriv switches the real and effective user and group to 65534 and drops the
        // supplementary groups before running the converter, so the permission checks apply to the
        // run as they would to an ordinary user.
        process.start(QStringLiteral("setpriv"),
                      {"--reuid=65534", "--regid=65534", "--clear-groups", Program, "--json", "-o",
                       path("unread/out"), path("unread/src")});
        QVERIFY(process.waitForFinished(120000));
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitCode(), 1);
        // Each place that could not be read is named on standard error after the program's name,
        // with the system's reason.
        for (const QString& line : {path("unread/src/closed") + ": Permission denied\n",
                                    path("unread/src/listable") + ": Permission denied\n",
                                    far + ": File name too long\n"})
            QVERIFY2(err.contains(QStringLiteral("rasterwell-convert: ") + line), qPrintable(err));
        // The closing summary is the last line. Only ok.svg counts as a file found; the two
        // folders and the long path are counted separately.
        const QString closing = err.trimmed().section(u'\n', -1);
        QVERIFY2(closing.startsWith(QLatin1String("1 of 1 files converted in ")) &&
                     closing.endsWith(
                         QLatin1String(", 2 folders could not be read, 1 path was too long.")),
                 qPrintable(err));
        QCOMPARE(filesBelow(path("unread/out")), QStringList{"ok.png"});

        QMap<QString, QJsonObject> records;
        for (const QByteArray& line : process.readAllStandardOutput().trimmed().split('\n')) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            records.insert(record.value("source").toString(), record);
        }
        // Four records: ok.svg, converted; closed and far, failed with no outputs; and listable,
        // carrying the folder's reason.
        QCOMPARE(records.size(), 4);
        QCOMPARE(records[path("unread/src/ok.svg")].value("status").toString(),
                 QStringLiteral("converted"));
        for (const QString& source : {path("unread/src/closed"), far}) {
            QCOMPARE(records[source].value("status").toString(), QStringLiteral("failed"));
            QCOMPARE(records[source].value("outputs").toArray(), QJsonArray());
        }
        QCOMPARE(records[path("unread/src/listable")].value("reason").toString(),
                 QStringLiteral("The folder could not be read: Permission denied."));
    }

    // Each row is a command line with one mistake, together with a piece of the single line
    // expected on standard error.
    void usageErrorsSayOneThing_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::newRow("no output") << QStringList{"x.svg"} << "-o DIR or --beside";
        QTest::newRow("unknown flag")
            << QStringList{"--frobnicate", "-o", "/tmp", "x.svg"} << "Unknown option --frobnicate";
        QTest::newRow("missing folder")
            << QStringList{"-o", "/nonexistent/out", "x.svg"} << "does not exist";
        QTest::newRow("two sizes")
            << QStringList{"--width", "10", "--scale", "50", "-o", "/tmp", "x.svg"}
            << "cannot be given together";
        QTest::newRow("bad existing") << QStringList{"--existing", "maybe", "-o", "/tmp", "x.svg"}
                                      << "replace, skip, keep-both or newer";
        // {name} alone would give both sizes the same file name, so the message asks for {width}.
        QTest::newRow("a template two sizes share")
            << QStringList{"--sizes", "16,32", "--name", "{name}", "-o", "/tmp", "x.svg"}
            << "{width}";
        QTest::newRow("nothing to convert") << QStringList{"-o", "/tmp"} << "No files";
        QTest::newRow("quality out of range")
            << QStringList{"--format", "jpeg", "--quality", "101", "-o", "/tmp", "x.svg"}
            << "--quality needs a whole number from 0 to 100";
        QTest::newRow("a palette for a jpeg")
            << QStringList{"--format", "jpeg", "--palette", "-o", "/tmp", "x.svg"}
            << "--palette goes with --format png or ico";
        // The full message gives the accepted forms: whole pixels from 0 to 16383, or a percentage
        // from 0% to 100% of the longer side.
        QTest::newRow("a margin of -1")
            << QStringList{"--margin", "-1", "-o", "/tmp", "x.svg"}
            << "--margin needs pixels from 0 to 16383, or a percentage of the longer side from "
               "0% to 100%, such as 10%, not \"-1\".";
        QTest::newRow("a margin over 100%")
            << QStringList{"--margin=101%", "-o", "/tmp", "x.svg"} << "--margin needs";
        QTest::newRow("a margin of part of a pixel")
            << QStringList{"--margin", "2.5", "-o", "/tmp", "x.svg"} << "--margin needs";
        QTest::newRow("an ico too large")
            << QStringList{"--format", "ico", "--width", "512", "-o", "/tmp", "x.svg"}
            << "--width: An ICO image is at most 256 pixels a side";
        QTest::newRow("an id with a # within it")
            << QStringList{"--id", "a#b", "-o", "/tmp", "x.svg"}
            << "--id needs the id of an element, with no # within it";
        QTest::newRow("a colour that is none")
            << QStringList{"--colour", "transparent", "-o", "/tmp", "x.svg"}
            << "--colour needs #rgb, #rrggbb, #rrggbbaa or a colour name";
        QTest::newRow("a stylesheet not there")
            << QStringList{"--stylesheet", "/nonexistent/icons.css", "-o", "/tmp", "x.svg"}
            << "--stylesheet: The stylesheet /nonexistent/icons.css does not exist.";
        QTest::newRow("a stylesheet that is a folder")
            << QStringList{"--stylesheet", "/tmp", "-o", "/tmp", "x.svg"}
            << "--stylesheet: The stylesheet /tmp is not a file.";
        QTest::newRow("an unknown layout")
            << QStringList{"--layout", "windows", "-o", "/tmp", "x.svg"}
            << "--layout needs icon-theme, android or ios, not \"windows\".";
        QTest::newRow("a base size too small")
            << QStringList{"--layout", "android", "--base-size", "1", "-o", "/tmp", "x.svg"}
            << "--base-size needs a whole number of pixels from 2 to 8191, not \"1\".";
        QTest::newRow("a base size without android")
            << QStringList{"--layout", "ios", "--base-size", "32", "-o", "/tmp", "x.svg"}
            << "--base-size goes with --layout android.";
        QTest::newRow("a layout whose names the sizes cannot take")
            << QStringList{"--layout", "android", "--sizes", "16,22", "-o", "/tmp", "x.svg"}
            << "--layout: {density} stands for";
        QTest::newRow("a template that leaves the folder")
            << QStringList{"--name", "../{name}", "-o", "/tmp", "x.svg"}
            << "--name: The file name template holds the folder ..";
        QTest::newRow("an absolute template")
            << QStringList{"--name", "/tmp/{name}", "-o", "/tmp", "x.svg"}
            << "--name: The file name template starts with /";
        // "-" reads a drawing from standard input and must be the only source. The rows after it
        // cover the other combinations that standard input and standard output rule out.
        QTest::newRow("stdin and a file") << QStringList{"-o", "/tmp", "-", "x.svg"}
                                          << "- (a drawing on standard input) is the one source";
        QTest::newRow("stdin and a file list")
            << QStringList{"--files-from", "/dev/null", "-o", "/tmp", "-"} << "no --files-from";
        QTest::newRow("stdin beside itself")
            << QStringList{"--beside", "-"} << "has no folder to put its image beside";
        QTest::newRow("stdout with two files")
            << QStringList{"-o", "-", "x.svg", "y.svg"} << "-o - writes one image";
        QTest::newRow("stdout with a file list")
            << QStringList{"-o", "-", "--files-from", "/dev/null"} << "not with several files";
        QTest::newRow("stdout with two sizes")
            << QStringList{"--sizes", "16,32", "--name", "{name}-{width}", "-o", "-", "x.svg"}
            << "not with several sizes";
        QTest::newRow("stdout with json") << QStringList{"--json", "-o", "-", "x.svg"}
                                          << "-o - writes one image to standard output; not with "
                                             "--json.";
        QTest::newRow("stdout with a dry run")
            << QStringList{"--dry-run", "-o", "-", "x.svg"} << "not with --dry-run";
        QTest::newRow("stdout with the tree kept")
            << QStringList{"--keep-tree", "-o", "-", "x.svg"} << "not with --keep-tree";
        QTest::newRow("stdout and beside")
            << QStringList{"--beside", "-o", "-", "x.svg"} << "not both";
    }

    // Trim, square and margin give the pixels of their peers: rsvg-convert at the size (-w/-h
    // with --keep-aspect-ratio for a square of a width), then ImageMagick's -trim, -extent and
    // -border. Both routes.
    void trimSquareMarginAreTheirPeers_data()
    {
        // flags are the converter's; drawn and shaped are what rsvg-convert and then convert are
        // given to make the same image; size is the expected size. TallDrawing is 100 × 142, and
        // its drawn part is 60 × 100.
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QStringList>("drawn");  // rsvg-convert's size flags
        QTest::addColumn<QStringList>("shaped"); // convert's, on rsvg-convert's image
        QTest::addColumn<QSize>("size");
        // Worked sizes. A square of width 64 fits 100 × 142 into 64 high and centres it on 64 ×
        // 64. The square as drawn takes the longer side, giving 142 × 142. A trim at 150% keeps
        // the 60 × 100 part and grows it to 90 × 150. A margin of 5 at 50% adds 10 to 50 × 71,
        // giving 60 × 81. Trim, square and a 10% margin give 100 × 100 from the part's longer
        // side, then 10 more on each side: 120 × 120.
        for (const QString renderer : {"librsvg", "imagemagick"}) {
            // row streams the renderer into a new row and returns a pointer to it, so each
            // *row(...) goes on with the remaining columns.
            const auto row = [&](const char* name) {
                return &(QTest::newRow(qPrintable(renderer + u' ' + QLatin1String(name)))
                         << renderer);
            };
            *row("square of a width")
                << QStringList{"--square", "--width", "64"}
                << QStringList{"-w", "64", "-h", "64", "-a"}
                << QStringList{"-background", "none", "-gravity", "center", "-extent", "64x64"}
                << QSize(64, 64);
            *row("square as drawn")
                << QStringList{"--square"} << QStringList{}
                << QStringList{"-background", "none", "-gravity", "center", "-extent", "142x142"}
                << QSize(142, 142);
            *row("square of a height, on a colour")
                << QStringList{"--square", "--height", "71", "--background", "#ffcc00"}
                << QStringList{"-h", "71", "-b", "#ffcc00"}
                << QStringList{"-background", "#ffcc00", "-gravity", "center", "-extent", "71x71"}
                << QSize(71, 71);
            *row("trim at a scale")
                << QStringList{"--trim", "--scale", "150"} << QStringList{"-z", "1.5"}
                << QStringList{"-trim", "+repage"} << QSize(90, 150);
            *row("trim on a colour")
                << QStringList{"--trim", "--background", "white"} << QStringList{"-b", "white"}
                << QStringList{"-trim", "+repage"} << QSize(60, 100);
            *row("margin in pixels")
                << QStringList{"--margin", "5", "--scale", "50"} << QStringList{"-z", "0.5"}
                << QStringList{"-bordercolor", "none", "-border", "5"} << QSize(60, 81);
            *row("all three, margin in percent")
                << QStringList{"--trim", "--square", "--margin", "10%"} << QStringList{}
                << QStringList{"-trim",   "+repage", "-background",  "none", "-gravity", "center",
                               "-extent", "100x100", "-bordercolor", "none", "-border",  "10"}
                << QSize(120, 120);
        }
    }

    // The converter writes tall.png into a fresh folder and the peer is made beside it; the two
    // must match in size and in every pixel.
    void trimSquareMarginAreTheirPeers()
    {
        QFETCH(QString, renderer);
        QFETCH(QStringList, flags);
        QFETCH(QStringList, drawn);
        QFETCH(QStringList, shaped);
        QFETCH(QSize, size);
        QTemporaryDir folder;
        const QString source = folder.filePath(QStringLiteral("tall.svg"));
        writeFile(source, TallDrawing);
        const Ran ran =
            convert(flags + QStringList{"--renderer", renderer, "-q", "-o", folder.path(), source});
        QVERIFY2(ran.status == 0, ran.err.constData());
        const QString made = folder.filePath(QStringLiteral("tall.png"));
        QCOMPARE(QImage(made).size(), size);

        const QString peer = folder.filePath(QStringLiteral("peer.png"));
        QVERIFY(drawPeer(source, drawn, shaped, peer));
        QCOMPARE(differingPixels(made, peer), 0);
    }

    // With a trim, a width applies to what is drawn: the image is that wide, its outer
    // columns drawn on, and the margin goes round it.
    void aTrimmedWidthIsTheDrawingsWidth_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::newRow("render worker") << "librsvg";
        QTest::newRow("ImageMagick") << "imagemagick";
    }

    void aTrimmedWidthIsTheDrawingsWidth()
    {
        QFETCH(QString, renderer);
        QTemporaryDir folder;
        const QString source = folder.filePath(QStringLiteral("tall.svg"));
        writeFile(source, TallDrawing);
        const Ran ran = convert({"--trim", "--width", "64", "--renderer", renderer, "-q", "-o",
                                 folder.path(), "--name", "{name}-{width}", source});
        QVERIFY2(ran.status == 0, ran.err.constData());
        const QImage image(folder.filePath(QStringLiteral("tall-64.png")));
        // The drawn part is 60 × 100 at scale 1: the width is exact, the height follows it to
        // a pixel (the part's edges are measured in pixels). ImageMagick resizes the part it
        // trimmed at the size, a pixel or two off.
        QCOMPARE(image.width(), 64);
        // 100 × 64/60 is about 106.7, so 107 is the height aimed at. The allowance is one pixel
        // for librsvg and two for ImageMagick.
        const int high = renderer == QLatin1String("librsvg") ? 1 : 2;
        QVERIFY2(std::abs(image.height() - 107) <= high,
                 qPrintable(QString::number(image.height())));
        // A column counts as drawn on when any pixel in it has non-zero alpha. The first and the
        // last column must both be drawn on, so the trim left no empty edge.
        const auto drawnOn = [&](int x) {
            for (int y = 0; y < image.height(); ++y)
                if (qAlpha(image.pixel(x, y)) > 0)
                    return true;
            return false;
        };
        QVERIFY(drawnOn(0));
        QVERIFY(drawnOn(63));

        const Ran margin =
            convert({"--trim", "--width", "64", "--margin", "4", "--renderer", renderer, "-q", "-o",
                     folder.path(), "--name", "{name}-m{width}", source});
        QVERIFY2(margin.status == 0, margin.err.constData());
        // With a 4-pixel margin the image is 72 wide, and the template's {width} gives 72, so
        // {width} is the width of the finished image, margin included.
        const QImage framed(folder.filePath(QStringLiteral("tall-m72.png")));
        QCOMPARE(framed.size(), QSize(72, image.height() + 8));
    }

    // An ICO of a tall drawing is a square icon with the drawing centred in it, as rsvg-convert
    // fits it into the square.
    void anIcoOfATallDrawingIsSquare_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::newRow("render worker") << "librsvg";
        QTest::newRow("ImageMagick") << "imagemagick";
    }

    void anIcoOfATallDrawingIsSquare()
    {
        QFETCH(QString, renderer);
        QTemporaryDir folder;
        const QString source = folder.filePath(QStringLiteral("tall.svg"));
        writeFile(source, TallDrawing);
        const Ran ran = convert({"--format", "ico", "--sizes", "16,256", "--renderer", renderer,
                                 "-q", "-o", folder.path(), source});
        QVERIFY2(ran.status == 0, ran.err.constData());
        const QString icon = folder.filePath(QStringLiteral("tall.ico"));
        test::RunSetup quiet;
        // --sizes 16,256 puts both sizes in one ICO. identify prints each image in it as WxH, in
        // file order.
        const Ran sizes =
            test::runToTheEnd(QStringLiteral("identify"), {"-format", "%wx%h\n", icon}, quiet);
        QCOMPARE(sizes.out, QByteArray("16x16\n256x256\n"));
        const QString peer = folder.filePath(QStringLiteral("peer.png"));
        // The peer is the drawing fitted into 256 × 256 and centred, matching the icon's larger
        // image.
        QVERIFY(drawPeer(source, {"-w", "256", "-h", "256", "-a"},
                         {"-background", "none", "-gravity", "center", "-extent", "256x256"},
                         peer));
        // On the librsvg route, the 256 image, index [1] in the ICO, must equal the peer exactly.
        // compare's AE metric counts the differing pixels and prints the count on standard error;
        // null: throws the difference image away.
        if (renderer == QLatin1String("librsvg")) {
            const Ran compared = test::runToTheEnd(
                QStringLiteral("compare"), {"-metric", "AE", icon + "[1]", peer, "null:"}, quiet);
            QCOMPARE(compared.err.trimmed(), QByteArray("0"));
        }
    }

    // Each layout files the images as its platform wants them, sub-folders made; an icon
    // theme's folders are N x N whatever the drawing's proportions, and its scalable folder
    // holds the drawing as it is. A second run that keeps both numbers the names inside the
    // sub-folders, the copy's too; one that skips leaves them and counts them as skipped.
    void layoutsFileImagesIntoSubFolders_data()
    {
        // The drawing is 10 × 15. With mdpi at 48 wide, hdpi is 1.5 times that (72 × 108), xhdpi
        // twice, xxhdpi three times and xxxhdpi four times. --base-size 20 makes mdpi 20 × 30, and
        // the others follow from it. iOS writes the drawing's own size at 1x, with @2x and @3x
        // multiples. The icon-theme entries carry no size, so only their paths are checked.
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QStringList>("images"); // below the output folder: "path WxH"
        QTest::newRow("icon theme")
            << QStringList{"--layout", "icon-theme", "--sizes", "16,32"}
            << QStringList{"16x16/apps/tall.png", "32x32/apps/tall.png", "scalable/apps/tall.svg"};
        QTest::newRow("android") << QStringList{"--layout=android"}
                                 << QStringList{"drawable-hdpi/tall.png 72x108",
                                                "drawable-mdpi/tall.png 48x72",
                                                "drawable-xhdpi/tall.png 96x144",
                                                "drawable-xxhdpi/tall.png 144x216",
                                                "drawable-xxxhdpi/tall.png 192x288"};
        QTest::newRow("android from 20 px, before its layout")
            << QStringList{"--base-size", "20", "--layout", "android"}
            << QStringList{"drawable-hdpi/tall.png 30x45", "drawable-mdpi/tall.png 20x30",
                           "drawable-xhdpi/tall.png 40x60", "drawable-xxhdpi/tall.png 60x90",
                           "drawable-xxxhdpi/tall.png 80x120"};
        QTest::newRow("ios") << QStringList{"--layout", "ios"}
                             << QStringList{"tall.png 10x15", "tall@2x.png 20x30",
                                            "tall@3x.png 30x45"};
        QTest::newRow("a template of one's own")
            << QStringList{"--sizes", "1x,2x", "--name", "{scale}x/{name}"}
            << QStringList{"1x/tall.png 10x15", "2x/tall.png 20x30"};
        QTest::newRow("folders named by the drawn size")
            << QStringList{"--scale", "200", "--name", "{width}x{height}/{name}"}
            << QStringList{"20x30/tall.png 20x30"};
        QTest::newRow("folders named by the drawn size, by ImageMagick")
            << QStringList{"--renderer", "imagemagick", "--name", "{width}x{height}/{name}"}
            << QStringList{"10x15/tall.png 10x15"};
    }

    void layoutsFileImagesIntoSubFolders()
    {
        QFETCH(QStringList, flags);
        QFETCH(QStringList, images);
        const QString top = path(QStringLiteral("layout-") + plainName(QTest::currentDataTag()));
        QDir().mkpath(top + "/src");
        const QByteArray tall = drawing(10, 15);
        writeFile(top + "/src/tall.svg", tall);
        // Each row writes into its own layout-<tag> folder, and --mkdir lets the run make out and
        // the layout's sub-folders.
        const Ran ran = convert(
            flags + QStringList{"-q", "--mkdir", "-o", top + "/out", top + "/src/tall.svg"});
        QVERIFY2(ran.status == 0, ran.err.constData());
        QStringList names;
        // The expected paths are the first word of each entry, sorted to match filesBelow.
        for (const QString& image : images)
            names << image.section(u' ', 0, 0);
        names.sort();
        QCOMPARE(filesBelow(top + "/out"), names);
        for (const QString& image : images) {
            const QString file = top + "/out/" + image.section(u' ', 0, 0);
            // The theme's scalable copy must be the source bytes unchanged, and each PNG entry
            // with a size must decode at that size.
            if (file.endsWith(u".svg"))
                QCOMPARE(readFile(file), tall);
            else if (image.contains(u' '))
                QCOMPARE(QImage(file).size(),
                         QSize(image.section(u' ', 1).section(u'x', 0, 0).toInt(),
                               image.section(u' ', 1).section(u'x', 1).toInt()));
        }
        // The reruns below apply only to the icon-theme row.
        if (QTest::currentDataTag() != QByteArray("icon theme"))
            return;
        // With keep-both, the second run adds " (2)" to each name, the SVG copy's included, inside
        // the same sub-folders.
        const Ran again = convert(flags + QStringList{"--existing", "keep-both", "--json", "-o",
                                                      top + "/out", top + "/src/tall.svg"});
        QVERIFY2(again.status == 0, again.err.constData());
        QVERIFY(filesBelow(top + "/out").contains("16x16/apps/tall (2).png"));
        QVERIFY(filesBelow(top + "/out").contains("scalable/apps/tall (2).svg"));
        QVERIFY2(again.out.contains("scalable/apps/tall (2).svg"), again.out.constData());
        // skip writes nothing new: the three first images and their three " (2)" copies make six
        // files.
        const Ran skipped = convert(
            flags + QStringList{"--existing", "skip", "-o", top + "/out", top + "/src/tall.svg"});
        QVERIFY2(skipped.status == 0, skipped.err.constData());
        QCOMPARE(filesBelow(top + "/out").size(), 6);
        // Only newer: the copy is an output like the images, left while it is up to date.
        const QString copy = top + "/out/scalable/apps/tall.svg";
        // The copy's modification time is set an hour after the source's. With --existing newer
        // the file is reported up to date, and the copy keeps the time that was set, so the run
        // did not rewrite it.
        const QDateTime later = QFileInfo(top + "/src/tall.svg").lastModified().addSecs(3600);
        QFile stamped(copy);
        QVERIFY(stamped.open(QIODevice::ReadWrite));
        QVERIFY(stamped.setFileTime(later, QFileDevice::FileModificationTime));
        stamped.close();
        const Ran newer = convert(flags + QStringList{"--existing", "newer", "--json", "-o",
                                                      top + "/out", top + "/src/tall.svg"});
        QVERIFY2(newer.status == 0, newer.err.constData());
        QVERIFY2(newer.out.contains("\"up-to-date\""), newer.out.constData());
        QCOMPARE(QFileInfo(copy).lastModified(), later);
    }

    // A folder of the template that is a link is never written through: the file fails,
    // naming it, and nothing appears where the link leads. Beside the source, the folders go
    // below each source's own folder.
    void aLinkInTheTemplatesFoldersIsNotFollowed()
    {
        // out/16x16/apps is a link to elsewhere, the very folder the icon-theme template writes
        // into for size 16.
        const QString top = path(QStringLiteral("layout-link"));
        QDir().mkpath(top + "/src");
        QDir().mkpath(top + "/out/16x16");
        QDir().mkpath(top + "/elsewhere");
        writeFile(top + "/src/a.svg", drawing(10, 10));
        QVERIFY(QFile::link(top + "/elsewhere", top + "/out/16x16/apps"));
        const Ran ran = convert({"-q", "--layout", "icon-theme", "--sizes", "16", "-o",
                                 top + "/out", top + "/src/a.svg"});
        QCOMPARE(ran.status, 1);
        QVERIFY2(ran.err.contains("is a link"), ran.err.constData());
        QVERIFY(QDir(top + "/elsewhere").isEmpty());
        // With --beside, the template's png/ folder is made below the source's own folder, here
        // without --mkdir.
        const Ran beside = convert({"-q", "--name", "png/{name}", "--beside", top + "/src/a.svg"});
        QVERIFY2(beside.status == 0, beside.err.constData());
        QVERIFY(QFileInfo::exists(top + "/src/png/a.png"));
    }

    // A usage error exits with status 2 and writes a single line; the row's text need only appear
    // somewhere in that line.
    void usageErrorsSayOneThing()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        const Ran ran = convert(arguments);
        QCOMPARE(ran.status, 2);
        QCOMPARE(ran.err.count('\n'), 1);
        QVERIFY2(QString::fromLocal8Bit(ran.err).contains(said), ran.err.constData());
    }

    // Flags written as getopt reads them: a short flag's value attached, switches run
    // together, a long flag's value after "="; a value where none is taken is refused.
    void flagsAreReadAsGetoptReadsThem_data()
    {
        // OUT stands for the output folder and is replaced in each row. The rows cover a short
        // option's value attached (-j4, -oOUT), switches bundled with an option that takes a value
        // last (-qj1, -qoOUT), long options with =, and four refusals whose whole line is
        // compared.
        QTest::addColumn<QStringList>("flags"); // OUT: the output folder
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said"); // on standard error
        QTest::newRow("-j4 -oOUT") << QStringList{"-j4", "-oOUT"} << 0 << QString();
        QTest::newRow("-qj1 -o OUT") << QStringList{"-qj1", "-o", "OUT"} << 0 << QString();
        QTest::newRow("-qoOUT") << QStringList{"-qoOUT"} << 0 << QString();
        QTest::newRow("long with =")
            << QStringList{"--output=OUT", "--jobs=2", "--width=20", "--existing=skip"} << 0
            << QString();
        QTest::newRow("-j0") << QStringList{"-j0", "-oOUT"} << 2
                             << "-j needs a whole number from 1 to 64, not \"0\".";
        QTest::newRow("a switch given a value")
            << QStringList{"--quiet=yes", "-oOUT"} << 2 << "--quiet takes no value.";
        QTest::newRow("unknown in a bundle")
            << QStringList{"-qx", "-oOUT"} << 2 << "Unknown option -x (see --help).";
        QTest::newRow("-o last") << QStringList{"-o"} << 2 << "-o needs a value.";
    }

    void flagsAreReadAsGetoptReadsThem()
    {
        QFETCH(QStringList, flags);
        QFETCH(int, status);
        QFETCH(QString, said);
        const QString top = path(QStringLiteral("getopt-") + plainName(QTest::currentDataTag()));
        QDir().mkpath(top + "/out");
        writeFile(top + "/a.svg", drawing(10, 10));
        flags.replaceInStrings(QStringLiteral("OUT"), top + "/out");
        // The source comes before the options, so options placed after an operand must still be
        // read as options.
        const Ran ran = convert(QStringList{top + "/a.svg"} + flags);
        QCOMPARE(ran.status, status);
        if (status == 0) {
            QCOMPARE(filesBelow(top + "/out"), QStringList{"a.png"});
        } else {
            // The error must be exactly one line: the program's name, the message, then a newline.
            QCOMPARE(QString::fromLocal8Bit(ran.err), "rasterwell-convert: " + said + u'\n');
        }
    }

    // A value the run would refuse, from a flag or from a preset, ends the program before
    // anything is made: the output folder --mkdir would make is not there.
    void aValueTheRunWouldRefuseIsAUsageError_data()
    {
        // Each presets value is one "Name: Key=Value; ..." entry, in the settings file's format.
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QByteArray>("presets"); // the settings file's Presets line
        QTest::addColumn<QString>("said");
        QTest::newRow("width") << QStringList{"--width", "40000"} << QByteArray()
                               << "--width needs a whole number of pixels from 1 to 32767";
        QTest::newRow("scale") << QStringList{"--scale", "inf"} << QByteArray()
                               << "--scale needs a percentage above 0";
        QTest::newRow("jobs") << QStringList{"-j", "1000"} << QByteArray() << "-j needs";
        QTest::newRow("preset out of range")
            << QStringList{"--preset", "Huge"}
            << QByteArray("Huge: SizeMode=Fit; SizeWidth=64; SizeHeight=99999")
            << "The preset Huge cannot be used: The setting SizeHeight=99999 is not understood";
        QTest::newRow("a preset's stylesheet gone")
            << QStringList{"--preset", "Styled"}
            << QByteArray("Styled: Stylesheet=/nonexistent/icons.css")
            << "The preset Styled cannot be used: The stylesheet /nonexistent/icons.css does "
               "not exist.";
        // The preset stores the id as a%23b and the message quotes it as a#b, so the value is
        // checked after %23 has been read as #.
        QTest::newRow("a preset's id")
            << QStringList{"--preset", "Picked"} << QByteArray("Picked: ElementId=a%23b")
            << "The preset Picked cannot be used: The setting ElementId=a#b is not understood";
    }

    // --mkdir would make out if the run started. The folder must hold only a.svg afterwards and
    // standard output must stay empty, so the refusal comes before anything is made or reported.
    void aValueTheRunWouldRefuseIsAUsageError()
    {
        QFETCH(QStringList, flags);
        QFETCH(QByteArray, presets);
        QFETCH(QString, said);
        QTemporaryDir home;
        writePresets(home, presets);
        const QString name = QStringLiteral("refused-") + plainName(QTest::currentDataTag());
        QDir().mkpath(path(name));
        writeFile(path(name + "/a.svg"), drawing(10, 10));
        const Ran ran = convert(
            flags + QStringList{"--mkdir", "-o", path(name + "/out"), path(name + "/a.svg")}, {},
            home.path());
        QCOMPARE(ran.status, 2);
        QCOMPARE(ran.err.count('\n'), 1);
        QVERIFY2(ran.err.startsWith("rasterwell-convert: " + said.toUtf8()), ran.err.constData());
        QVERIFY(ran.out.isEmpty());
        QCOMPARE(filesBelow(path(name)), QStringList{"a.svg"});
        QVERIFY(!QFileInfo::exists(path(name + "/out")));
    }

    // A broken file first, a slow drawing after it: the broken one is named while the slow
    // one is still being drawn, so a stop then still finds the run under way.
    void aFailureIsToldWhileTheRunGoesOn()
    {
        // One job takes the two files in order: the broken one fails at once, and the slow one is
        // still being drawn when SIGTERM arrives.
        QDir().mkpath(path("early/src"));
        QDir().mkpath(path("early/out"));
        writeFile(path("early/src/1-broken.svg"), "<svg");
        writeFile(path("early/src/2-slow.svg"), slowDrawing());
        QProcess process;
        process.start(Program, {"--json", "-j", "1", "-o", path("early/out"),
                                path("early/src/1-broken.svg"), path("early/src/2-slow.svg")});
        QVERIFY(process.waitForStarted());
        QByteArray err;
        const QByteArray failure =
            "rasterwell-convert: " + QFile::encodeName(path("early/src/1-broken.svg")) + ": ";
        // Standard error is read again and again and kept in err until the failure line shows, for
        // up to a minute, while the run is still going.
        QTRY_VERIFY_WITH_TIMEOUT((err += process.readAllStandardError()).contains(failure), 60000);
        QVERIFY(signalProcess(process, SIGTERM));
        QVERIFY(process.waitForFinished(60000));
        err += process.readAllStandardError();
        QCOMPARE(process.exitCode(), 128 + SIGTERM);
        // The failure is told only once; the closing summary counts it without naming the file
        // again.
        QCOMPARE(err.count(failure), 1);
        const QList<QByteArray> lines = err.trimmed().split('\n');
        // The summary says neither of the two files was converted, one failed, and the run was
        // interrupted.
        QVERIFY2(lines.last().startsWith("0 of 2 files converted in ") &&
                     lines.last().endsWith(", 1 failed; interrupted."),
                 err.constData());
        // The records on standard output are as they were: the broken file's among them.
        QVERIFY(process.readAllStandardOutput().contains("\"status\":\"failed\""));
        QCOMPARE(filesBelow(path("early/out")), QStringList());
    }

    // On a terminal the progress line is cleared for a failure and drawn again below it.
    void onATerminalAFailureGoesAboveTheProgressLine()
    {
        QDir().mkpath(path("tty/src"));
        QDir().mkpath(path("tty/out"));
        const QStringList sources{path("tty/src/1-fine.svg"), path("tty/src/2-broken.svg"),
                                  path("tty/src/3-slow.svg")};
        writeFile(sources[0], drawing(8, 8));
        writeFile(sources[1], "<svg");
        writeFile(sources[2], slowDrawing(1500));
        // script(1) runs the program on a terminal of its own and passes on what it shows.
        QStringList command{Program, "-j", "1", "-o", path("tty/out")};
        command += sources;
        // Each word is put inside single quotes, so the shell that script starts reads the command
        // back as the same words, spaces included.
        for (QString& word : command)
            word = u'\'' + word + u'\'';
        // script's -q runs quietly, -e passes on the command's exit status, -f flushes output as
        // it comes, and -c gives the command; /dev/null takes the typescript it would otherwise
        // keep.
        const Ran ran =
            test::runToTheEnd(QStringLiteral("script"), {"-qefc", command.join(u' '), "/dev/null"});
        QCOMPARE(ran.status, 1);
        const QByteArray shown = ran.out;
        const QByteArray clear = "\r\033[K";
        const qsizetype failure =
            shown.indexOf("rasterwell-convert: " + QFile::encodeName(sources[1]) + ": ");
        QVERIFY2(failure > 0, shown.constData());
        // The text just before the failure message must be the clear sequence, so the progress
        // line was wiped before the message was written.
        QVERIFY2(shown.left(failure).endsWith(clear), shown.constData());
        // Drawn again while the slow drawing goes on, and cleared for the closing line.
        const QByteArray after = shown.mid(failure);
        // After the failure the line is drawn and cleared again, so there are at least two clears
        // in all, and the last clear is followed by the summary "2 of 3 files converted in".
        QVERIFY2(after.count(clear) >= 2, after.constData());
        QVERIFY2(after.mid(after.lastIndexOf(clear)).contains("2 of 3 files converted in "),
                 after.constData());
    }

    void jsonHasARecordPerFileAndADryRunWritesNothing()
    {
        QDir().mkpath(path("json/src"));
        QDir().mkpath(path("json/out"));
        writeFile(path("json/src/a.svg"), drawing(10, 10));
        writeFile(path("json/src/b.svg"), drawing(12, 12));
        writeFile(path("json/src/c.svg"), "<svg");

        // The dry run with two sizes plans a-16.png and a-32.png for a.svg and writes nothing: the
        // output folder stays empty.
        const Ran dry =
            convert({"--dry-run", "--sizes", "16,32", "-o", path("json/out"), path("json/src")});
        QCOMPARE(dry.status, 0);
        QVERIFY2(dry.out.contains("a.svg -> ") && dry.out.contains("a-16.png"),
                 dry.out.constData());
        QVERIFY(filesBelow(path("json/out")).isEmpty());
        // The names carry the format's extension; an ICO holds every size in one file.
        for (const auto& [format, names] :
             {std::pair{"jpeg", "a-16.jpg, " + path("json/out/a-32.jpg")},
              std::pair{"webp", "a-16.webp, " + path("json/out/a-32.webp")},
              std::pair{"ico", QStringLiteral("a.ico\n")}}) {
            // A planned line is the source, an arrow, then its outputs as full paths joined by ",
            // ". For jpeg that is ".../a.svg -> .../a-16.jpg, .../a-32.jpg". For ico both sizes
            // share a.ico, and the name ends the line.
            const Ran planned = convert({"--dry-run", "--format", QLatin1String(format), "--sizes",
                                         "16,32", "-o", path("json/out"), path("json/src")});
            QCOMPARE(planned.status, 0);
            QVERIFY2(planned.out.contains(path("json/src/a.svg -> ").toUtf8() +
                                          path("json/out/").toUtf8() + names.toUtf8()),
                     planned.out.constData());
        }
        QVERIFY(filesBelow(path("json/out")).isEmpty());

        // c.svg is broken, so the run exits with 1, and every line of standard output must be a
        // JSON object.
        const Ran ran = convert({"--json", "-o", path("json/out"), path("json/src")});
        QCOMPARE(ran.status, 1);
        QMap<QString, QJsonObject> records;
        for (const QByteArray& line : ran.out.trimmed().split('\n')) {
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            QVERIFY2(document.isObject(), line.constData());
            // Records are keyed by the source's file name; QMap's sorted keys give the order
            // checked next.
            records.insert(QFileInfo(document.object().value("source").toString()).fileName(),
                           document.object());
        }
        QCOMPARE(records.keys(), (QStringList{"a.svg", "b.svg", "c.svg"}));
        QCOMPARE(records["a.svg"].value("status").toString(), QStringLiteral("converted"));
        QCOMPARE(records["a.svg"].value("outputs").toArray().first().toString(),
                 path("json/out/a.png"));
        QCOMPARE(records["c.svg"].value("status").toString(), QStringLiteral("failed"));
        QVERIFY(!records["c.svg"].value("reason").toString().isEmpty());
        QVERIFY(records["b.svg"].contains("milliseconds"));
    }

    // Each record gives the images with their sizes, read from what is on disk; a file whose
    // images were all there already is skipped with a reason, and its images still sized.
    void jsonRecordsGiveEachImagesSize_data()
    {
        // The drawing is 10 × 5, so --sizes 16,32 gives 16 × 8 and 32 × 16, --width 20 gives 20 ×
        // 10, and --height 7 gives 14 × 7.
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::newRow("png, two sizes")
            << QStringList{"--sizes", "16,32"} << QStringList{"a-16.png", "a-32.png"}
            << QList<QSize>{{16, 8}, {32, 16}};
        QTest::newRow("webp") << QStringList{"--format", "webp", "--width", "20"}
                              << QStringList{"a.webp"} << QList<QSize>{{20, 10}};
        QTest::newRow("jpeg") << QStringList{"--format", "jpeg", "--height", "7"}
                              << QStringList{"a.jpg"} << QList<QSize>{{14, 7}};
    }

    void jsonRecordsGiveEachImagesSize()
    {
        QFETCH(QStringList, flags);
        QFETCH(QStringList, names);
        QFETCH(QList<QSize>, sizes);
        const QString top = path(QStringLiteral("sized-") + plainName(QTest::currentDataTag()));
        QDir().mkpath(top + "/out");
        writeFile(top + "/a.svg", drawing(10, 5));
        // Each run leaves the images the next one finds, newer than the drawing.
        for (const auto& [existing, status] :
             {std::pair{"replace", "converted"}, std::pair{"skip", "skipped"},
              std::pair{"newer", "up-to-date"}}) {
            // Three runs go over the same folder. replace converts; skip finds every image already
            // there and skips; newer finds images newer than the drawing and reports them up to
            // date. Each record's images must list every path with its size, even when nothing was
            // drawn.
            const Ran ran =
                convert(flags + QStringList{"--json", "--existing", QLatin1String(existing), "-o",
                                            top + "/out", top + "/a.svg"});
            QCOMPARE(ran.status, 0);
            const QJsonObject record = QJsonDocument::fromJson(ran.out).object();
            QCOMPARE(record.value("status").toString(), QLatin1String(status));
            QMap<QString, QSize> expected, given;
            for (qsizetype i = 0; i < names.size(); ++i)
                expected.insert(top + "/out/" + names[i], sizes[i]);
            for (const QJsonValue& value : record.value("images").toArray()) {
                const QJsonObject image = value.toObject();
                given.insert(image.value("path").toString(),
                             QSize(image.value("width").toInt(), image.value("height").toInt()));
            }
            QCOMPARE(given, expected);
            // A reason is given exactly when the status is not converted: "there already" for
            // skipped and "up to date" for up-to-date.
            QCOMPARE(record.contains("reason"), QLatin1String(status) != u"converted");
            if (record.contains("reason"))
                QVERIFY2(record.value("reason").toString().contains(
                             QLatin1String(status) == u"skipped" ? "there already" : "up to date"),
                         ran.out.constData());
        }
    }

    // A drawing whose text names font families none of which the machine has converts, with
    // a warning on standard error (unless quiet) and in its JSON record; a family list with
    // one that is there, or a generic name, or a family named where there is no text, is fine.
    void fontFamiliesTheMachineLacksAreWarnedOf_data()
    {
        QTest::addColumn<QByteArray>("svg");
        QTest::addColumn<QString>("warned"); // the family named in the warning; empty for none
        // open starts a 60 × 20 drawing for the rows that write their own text elements.
        const QByteArray open = "<svg xmlns='http://www.w3.org/2000/svg' width='60' height='20'>";
        QTest::newRow("missing") << textDrawing("No Such Face Xq") << "No Such Face Xq";
        QTest::newRow("installed, any case") << textDrawing("dejavu SANS") << "";
        QTest::newRow("one of the list installed")
            << textDrawing("No Such Face Xq, 'Liberation Serif'") << "";
        QTest::newRow("a generic fallback") << textDrawing("'No Such Face Xq', serif") << "";
        QTest::newRow("style property")
            << open + "<text style=\"font-family:'No Such Face Xq'\">a</text></svg>"
            << "No Such Face Xq";
        // The family is set in a style sheet placed after the text, through the font shorthand,
        // and it is still found and warned of.
        QTest::newRow("style sheet, after the text")
            << open + "<text class='t'>a</text><style>.t { font: bold 12px/2 'No Such Face Xq' "
                      "}</style></svg>"
            << "No Such Face Xq";
        QTest::newRow("inherited from a group")
            << open + "<g font-family='No Such Face Xq'><text><tspan>a</tspan></text></g></svg>"
            << "No Such Face Xq";
        // Text that is only a space draws no glyph, so its family needs no warning.
        QTest::newRow("text with nothing in it")
            << open + "<text font-family='No Such Face Xq'> </text></svg>"
            << "";
        QTest::newRow("no text, a family on shapes")
            << open + "<g font-family='No Such Face Xq'><rect width='5' height='5'/></g></svg>"
            << "";
    }

    void fontFamiliesTheMachineLacksAreWarnedOf()
    {
        QFETCH(QByteArray, svg);
        QFETCH(QString, warned);
        const QString top = path(QStringLiteral("fonts-") + plainName(QTest::currentDataTag()));
        QDir().mkpath(top + "/out");
        writeFile(top + "/a.svg", svg);
        const Ran ran = convert({"--json", "-o", top + "/out", top + "/a.svg"});
        QCOMPARE(ran.status, 0);
        // Standard output holds a single JSON record here, parsed as a whole.
        const QJsonObject record = QJsonDocument::fromJson(ran.out).object();
        QCOMPARE(record.value("status").toString(), QStringLiteral("converted"));
        QVERIFY(QFile::exists(top + "/out/a.png"));
        const QJsonArray warnings = record.value("warnings").toArray();
        const QString err = QString::fromUtf8(ran.err);
        if (warned.isEmpty()) {
            QVERIFY2(!record.contains("warnings"), ran.out.constData());
            QVERIFY2(!err.contains("warning"), ran.err.constData());
            return;
        }
        QCOMPARE(warnings.size(), 1);
        // The warning quotes the family in curly quotes, and the same text follows "path: warning:
        // " on standard error.
        QVERIFY2(warnings[0].toString().contains(u'“' + warned + u'”'), ran.out.constData());
        QVERIFY2(err.contains(top + "/a.svg: warning: " + warnings[0].toString()),
                 ran.err.constData());
        // With -q the warning is not written to standard error at all.
        const Ran quiet = convert({"-q", "-o", top + "/out", top + "/a.svg"});
        QCOMPARE(quiet.status, 0);
        QCOMPARE(quiet.err, QByteArray());
    }

    // --font-dir: the text is drawn in the folder's font, which is then no longer missing; a
    // folder that is not there is a usage error before anything is converted.
    void aFontsFolderIsDrawnWith()
    {
        const QString top = path(QStringLiteral("font-dir"));
        QDir().mkpath(top + "/fonts/sub");
        QDir().mkpath(top + "/out");
        // The renamed font sits one folder down, in fonts/sub, so the fonts folder is searched
        // below its top level.
        writeFile(top + "/fonts/sub/own.ttf", fontOfItsOwnFamily());
        writeFile(top + "/a.svg", textDrawing("Quenvail Glyphs"));

        // Without --font-dir the family is missing, and a warning names it.
        const Ran without =
            convert({"--json", "--name", "{name}-plain", "-o", top + "/out", top + "/a.svg"});
        QCOMPARE(without.status, 0);
        QVERIFY2(without.out.contains("Quenvail Glyphs") && without.err.contains("warning"),
                 without.err.constData());
        const auto pixels = [&](const QString& name) {
            return QImage(top + "/out/" + name).convertToFormat(QImage::Format_ARGB32);
        };
        // Either route draws the text differently with the folder than without.
        for (const QString& renderer : {QStringLiteral("librsvg"), QStringLiteral("imagemagick")}) {
            const Ran plain = convert({"--renderer", renderer, "--name", "{name}-" + renderer, "-o",
                                       top + "/out", top + "/a.svg"});
            QCOMPARE(plain.status, 0);
            const Ran with = convert({"--json", "--renderer", renderer, "--font-dir",
                                      top + "/fonts", "-o", top + "/out", top + "/a.svg"});
            QCOMPARE(with.status, 0);
            QVERIFY2(!with.out.contains("warnings") && !with.err.contains("warning"),
                     with.err.constData());
            QVERIFY2(pixels("a.png") != pixels("a-" + renderer + ".png"), qPrintable(renderer));
        }

        const Ran missing =
            convert({"--font-dir", top + "/nope", "-o", top + "/out", top + "/a.svg"});
        // A fonts folder that does not exist is a usage error, status 2, with exactly this one
        // line.
        QCOMPARE(missing.status, 2);
        QCOMPARE(QString::fromUtf8(missing.err),
                 QStringLiteral("rasterwell-convert: --font-dir: The fonts folder %1 does not "
                                "exist.\n")
                     .arg(top + "/nope"));
    }

    // The background as people write it, under the part of the drawing left empty; one not
    // opaque is laid under it once, by either renderer.
    void backgroundsAsPeopleWriteThem_data()
    {
        // #0000ff80 gives alpha 0x80 (128). #00f8 doubles each digit to 00, 00, ff, 88, so its
        // alpha is 0x88 (136).
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QColor>("shown");
        QTest::newRow("name") << "Red"
                              << "librsvg" << QColor(255, 0, 0);
        QTest::newRow("#rgb") << "#0f0"
                              << "librsvg" << QColor(0, 255, 0);
        QTest::newRow("#rrggbbaa") << "#0000ff80"
                                   << "librsvg" << QColor(0, 0, 255, 0x80);
        QTest::newRow("#rgba, imagemagick") << "#00f8"
                                            << "imagemagick" << QColor(0, 0, 255, 0x88);
        QTest::newRow("name, imagemagick") << "white"
                                           << "imagemagick" << QColor(255, 255, 255);
    }

    void backgroundsAsPeopleWriteThem()
    {
        QFETCH(QString, background);
        QFETCH(QString, renderer);
        QFETCH(QColor, shown);
        const QString top = path(QStringLiteral("colour-") + plainName(QTest::currentDataTag()));
        QDir().mkpath(top);
        // The left half drawn, the right half empty.
        writeFile(top + "/a.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='20' "
                                  "height='10'><rect width='10' height='10' fill='#000'/></svg>");
        const Ran ran = convert(
            {"--background", background, "--renderer", renderer, "-o", top, top + "/a.svg"});
        QVERIFY2(ran.status == 0, ran.err.constData());
        const QImage image(top + "/a.png");
        // (15, 5) lies in the empty right half, where only the background shows; (5, 5) is inside
        // the black square, which the background must not cover. Each channel may be off by one
        // from rounding. A background of alpha 128 laid twice would reach about 128 + 128 × (1 −
        // 128/255), roughly 192, so the alpha check catches a double layer.
        const QColor empty = image.pixelColor(15, 5);
        for (const auto& [got, wanted] :
             {std::pair{empty.red(), shown.red()}, std::pair{empty.green(), shown.green()},
              std::pair{empty.blue(), shown.blue()}, std::pair{empty.alpha(), shown.alpha()}})
            QVERIFY2(std::abs(got - wanted) <= 1, qPrintable(empty.name(QColor::HexArgb)));
        QCOMPARE(image.pixelColor(5, 5), QColor(0, 0, 0));
    }

    // One element, a stylesheet and a colour give what rsvg-convert gives with --export-id
    // and --stylesheet, pixel for pixel, on both routes; the sizes apply to the element's own
    // bounds. An id that a shell or rsvg-convert's own options would read differently is
    // drawn like any other and runs nothing.
    void anElementAndAStylesheetDrawAsRsvgConvertDoes_data()
    {
        // flags are the converter's, and peer holds the rsvg-convert arguments expected to give
        // the same image. CSS and COLOURED are replaced by the stylesheet files the test writes.
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QStringList>("peer"); // rsvg-convert's; CSS and COLOURED: the files
        QTest::addColumn<QString>("renderer");
        for (const QString renderer : {"librsvg", "imagemagick"}) {
            const auto row = [&](const char* tag) -> QTestData& {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(tag, renderer)));
            };
            row("an element") << QStringList{"--id", "gear"} << QStringList{"--export-id=gear"}
                              << renderer;
            row("an element with its #, 64 wide")
                << QStringList{"--id", "#arrow", "--width", "64"}
                << QStringList{"--export-id=arrow", "-w", "64"} << renderer;
            row("an element at 250 %") << QStringList{"--id", "gear", "--scale", "250"}
                                       << QStringList{"--export-id=gear", "-z", "2.5"} << renderer;
            // "-x", given as --id=-x and as --export-id=-x, must stay the option's value rather
            // than become an option of its own.
            row("an id like an option")
                << QStringList{"--id=-x"} << QStringList{"--export-id=-x"} << renderer;
            // "$(touch pwned)" would run touch if a shell read it; afterwards the test checks that
            // no file named pwned appeared.
            row("an id like a command") << QStringList{"--id", "$(touch pwned)"}
                                        << QStringList{"--export-id=$(touch pwned)"} << renderer;
            row("a stylesheet") << QStringList{"--stylesheet", "CSS"} << QStringList{"-s", "CSS"}
                                << renderer;
            // --colour #f80 is matched by coloured.css, which adds svg { color: #ff8800; } after
            // the shared rules; #f80 is #ff8800 written short.
            row("a colour, a stylesheet and an element")
                << QStringList{"--colour", "#f80", "--stylesheet", "CSS", "--id", "gear"}
                << QStringList{"-s", "COLOURED", "--export-id=gear"} << renderer;
        }
    }

    void anElementAndAStylesheetDrawAsRsvgConvertDoes()
    {
        QFETCH(QStringList, flags);
        QFETCH(QStringList, peer);
        QFETCH(QString, renderer);
        const QString top = path(QStringLiteral("element-") + plainName(QTest::currentDataTag()));
        QDir().mkpath(top + "/out");
        writeFile(top + "/sheet.svg", IconSheet);
        const QByteArray css = "svg { color: #4e9a06; } .accent { fill: #cc0000; }\n"
                               "path { stroke: black; stroke-width: 2; }";
        writeFile(top + "/style.css", css);
        writeFile(top + "/coloured.css", css + "\nsvg { color: #ff8800; }\n");
        flags.replaceInStrings(QStringLiteral("CSS"), top + "/style.css");
        peer.replaceInStrings(QStringLiteral("COLOURED"), top + "/coloured.css");
        peer.replaceInStrings(QStringLiteral("CSS"), top + "/style.css");

        test::RunSetup setup;
        // Both programs run with top as the working folder, and the converter is given sheet.svg
        // by a relative name, so a file made by a shell from the id would appear in top, where the
        // last check looks.
        setup.workingFolder = top;
        const Ran ran = test::runToTheEnd(
            Program, flags + QStringList{"--renderer", renderer, "-o", top + "/out", "sheet.svg"},
            setup);
        QVERIFY2(ran.status == 0, ran.err.constData());
        const Ran rsvg = test::runToTheEnd(
            QStringLiteral("rsvg-convert"),
            peer + QStringList{"-o", top + "/peer.png", top + "/sheet.svg"}, setup);
        QVERIFY2(rsvg.status == 0, rsvg.err.constData());
        QCOMPARE(differingPixels(top + "/out/sheet.png", top + "/peer.png"), 0);
        QVERIFY(!QFileInfo::exists(top + "/pwned"));
    }

    // An id that is not in a file fails that file, by name, and the run goes on; a file that is
    // not a drawing has no elements.
    void aFileWithoutTheElementFailsAlone_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::newRow("librsvg") << "librsvg";
        QTest::newRow("imagemagick") << "imagemagick";
    }

    void aFileWithoutTheElementFailsAlone()
    {
        QFETCH(QString, renderer);
        const QString top = path(QStringLiteral("no-element-") + renderer);
        QDir().mkpath(top + "/out");
        writeFile(top + "/sheet.svg", IconSheet);
        writeFile(top + "/plain.svg", drawing(10, 10));
        QImage photo(8, 8, QImage::Format_RGB32);
        photo.fill(Qt::red);
        QVERIFY(photo.save(top + "/photo.png"));
        // plain.svg has no element "arrow" and photo.png is not a drawing, so both fail by name
        // while sheet.svg still converts; the run exits with 1 and sheet.png is the only output.
        const Ran ran = convert({"--id", "arrow", "--renderer", renderer, "-o", top + "/out",
                                 top + "/plain.svg", top + "/sheet.svg", top + "/photo.png"});
        QCOMPARE(ran.status, 1);
        QCOMPARE(filesBelow(top + "/out"), QStringList{"sheet.png"});
        const QString said = QString::fromUtf8(ran.err);
        // Either wording is accepted, since the two routes word a missing element differently.
        QVERIFY2(said.contains(QRegularExpression(
                     "plain.svg.*(no element with the id “arrow”|object with id \"#arrow\")")),
                 ran.err.constData());
        QVERIFY2(said.contains(QRegularExpression("photo.png.*not an SVG drawing.*“arrow”")),
                 ran.err.constData());
    }

    // A dry run writes nothing, not even the output folder --mkdir would make: it says so
    // instead, and with --json outside the records.
    void aDryRunOnlySaysItWouldMakeTheFolder_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<bool>("json");
        QTest::newRow("text") << QStringList{} << false;
        QTest::newRow("json") << QStringList{"--json"} << true;
    }

    void aDryRunOnlySaysItWouldMakeTheFolder()
    {
        QFETCH(QStringList, flags);
        QFETCH(bool, json);
        const QString top = path(QStringLiteral("dry-mkdir-") + plainName(QTest::currentDataTag()));
        QDir().mkpath(top);
        writeFile(top + "/a.svg", drawing(10, 10));
        // The output is two levels down, so --mkdir would have to make both new and new/out; the
        // dry run must leave new absent.
        const QString out = top + "/new/out";
        const Ran ran =
            convert(flags + QStringList{"--dry-run", "--mkdir", "-o", out, top + "/a.svg"});
        QCOMPARE(ran.status, 0);
        QVERIFY(!QFileInfo::exists(top + "/new"));
        const QByteArray said = "would create " + QFile::encodeName(out) + '\n';
        // With --json the "would create" line goes last on standard error, and standard output
        // holds just the one record. In text the plan starts with that line and also names
        // out/a.png.
        if (json) {
            QVERIFY2(ran.err.endsWith(said), ran.err.constData());
            const QList<QByteArray> lines = ran.out.trimmed().split('\n');
            QCOMPARE(lines.size(), 1);
            QVERIFY2(QJsonDocument::fromJson(lines.first()).isObject(), ran.out.constData());
        } else {
            QVERIFY2(ran.out.startsWith(said), ran.out.constData());
            QVERIFY2(ran.out.contains(QFile::encodeName(out + "/a.png")), ran.out.constData());
        }
    }

    // The files of a tree in the order a file manager shows them, made in another order.
    void aFolderIsTakenInNameOrder()
    {
        const QString tree = path("order/src");
        QDir().mkpath(path("order/out"));
        // The files are made out of order, so a plan that followed creation order would fail.
        const QStringList made{"s10/x.svg",  "icon-10.svg", "s2/deeper/w.svg", "b.svg",
                               "icon-1.svg", "S3/z.svg",    "icon-2.svg",      "A.svg",
                               "Icon-3.svg", "s2/y.svg",    "icon-100.svg",    "a.svg"};
        for (const QString& name : made) {
            QDir(tree).mkpath(QFileInfo(name).path());
            writeFile(tree + u'/' + name, drawing(4, 4));
        }
        // Case is ignored, with A before a when they tie. Numbers in names compare by value, so
        // icon-2 comes before icon-10 and icon-10 before icon-100. A folder's files come before
        // any deeper level, so s2/deeper/w.svg follows s10/x.svg.
        const QStringList expected{"A.svg",      "a.svg",      "b.svg",       "icon-1.svg",
                                   "icon-2.svg", "Icon-3.svg", "icon-10.svg", "icon-100.svg",
                                   "s2/y.svg",   "S3/z.svg",   "s10/x.svg",   "s2/deeper/w.svg"};

        const Ran dry = convert({"--dry-run", "-o", path("order/out"), tree});
        QCOMPARE(dry.status, 0);
        QStringList planned;
        // The first space-separated word of each plan line is the source; none of these names
        // holds a space.
        for (const QByteArray& line : dry.out.trimmed().split('\n'))
            planned << QDir(tree).relativeFilePath(QString::fromUtf8(line.split(' ').first()));
        QCOMPARE(planned, expected);

        // With one job, the JSON records come in the same order as the plan.
        const Ran ran = convert({"--json", "-j", "1", "-o", path("order/out"), tree});
        QCOMPARE(ran.status, 0);
        QStringList reported;
        for (const QByteArray& line : ran.out.trimmed().split('\n'))
            reported << QDir(tree).relativeFilePath(
                QJsonDocument::fromJson(line).object().value("source").toString());
        QCOMPARE(reported, expected);
    }

    void aListOfNamesFromFindWithNuls()
    {
        QDir().mkpath(path("nul/out"));
        QDir().mkpath(path("nul/src"));
        // A name with a newline in it can only be passed in a NUL-separated list, and the PNG
        // keeps the newline in its name.
        const QString odd = path("nul/src/line\nbreak.svg");
        writeFile(odd, drawing(9, 9));
        writeFile(path("nul/src/plain.svg"), drawing(7, 7));
        const Ran ran = convert({"-0", "--files-from", "-", "-o", path("nul/out")},
                                QFile::encodeName(odd) + '\0' +
                                    QFile::encodeName(path("nul/src/plain.svg")) + '\0');
        QCOMPARE(ran.status, 0);
        QCOMPARE(QImage(path("nul/out/line\nbreak.png")).size(), QSize(9, 9));
        QCOMPARE(QImage(path("nul/out/plain.png")).size(), QSize(7, 7));
    }

    void ctrlCLeavesCompleteFilesOnly()
    {
        QDir().mkpath(path("stop/src"));
        QDir().mkpath(path("stop/out"));
        // Four hundred 400 × 400 drawings on two jobs keep the run going well past the twenty
        // images after which SIGINT is sent.
        for (int i = 0; i < 400; ++i)
            writeFile(path("stop/src/f%1.svg").arg(i), drawing(400, 400));
        QProcess process;
        process.start(Program, {"-j", "2", "-o", path("stop/out"), path("stop/src")});
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(filesBelow(path("stop/out")).size() > 20, 60000);
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(30000));
        // 130 is 128 + SIGINT (2).
        QCOMPARE(process.exitCode(), 130);
        const QStringList made = filesBelow(path("stop/out"));
        QVERIFY(made.size() < 400);
        for (const QString& png : made) {
            QVERIFY2(!png.startsWith(u'.'), qPrintable(png));
            QVERIFY2(!QImage(path("stop/out/") + png).isNull(), qPrintable(png));
        }
        QVERIFY(process.readAllStandardError().contains("interrupted"));
    }

    // Over the images of an earlier run, stopped at any moment: every image is the old one or
    // the new one, whole, and no temporary file is left.
    void ctrlCWhileReplacingLeavesCompleteFilesOnly()
    {
        QDir().mkpath(path("restop/src"));
        QDir().mkpath(path("restop/out"));
        // Each source has an old 3 × 2 red image at its output name, so any image found is either
        // old (3 × 2) or new (400 × 400).
        for (int i = 0; i < 400; ++i) {
            writeFile(path("restop/src/f%1.svg").arg(i), drawing(400, 400));
            QImage old(3, 2, QImage::Format_ARGB32);
            old.fill(Qt::red);
            QVERIFY(old.save(path("restop/out/f%1.png").arg(i)));
        }
        QProcess process;
        process.start(Program, {"-j", "2", "-o", path("restop/out"), path("restop/src")});
        QVERIFY(process.waitForStarted());
        // Counts the finished new images: names that do not start with a dot and images 400 pixels
        // wide.
        const auto replaced = [&] {
            int count = 0;
            for (const QString& png : filesBelow(path("restop/out")))
                count += !png.startsWith(u'.') && QImage(path("restop/out/") + png).width() == 400;
            return count;
        };
        QTRY_VERIFY_WITH_TIMEOUT(replaced() > 20, 60000);
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 130);
        const QStringList made = filesBelow(path("restop/out"));
        // There are still exactly 400 files: no half-written file sits beside them and none is
        // lost.
        QCOMPARE(made.size(), 400);
        for (const QString& png : made) {
            const QSize size = QImage(path("restop/out/") + png).size();
            QVERIFY2(size == QSize(3, 2) || size == QSize(400, 400), qPrintable(png));
        }
        // Fewer than 400 replaced shows that the stop came mid-run.
        QVERIFY(replaced() < 400);
    }

    // Each image is flushed to disk before its rename with --sync, and none without: the
    // rename alone keeps a stopped run from leaving half an image.
    void syncFlushesEachImageOnlyWhenAsked_data()
    {
        // The fresh and replacing rows differ only by their data tag: old PNGs are written for the
        // tags that end in "replacing". Three images give three flushes with --sync and none
        // without it.
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("flushes");
        QTest::newRow("fresh") << QStringList{} << 0;
        QTest::newRow("replacing") << QStringList{} << 0;
        QTest::newRow("--sync, fresh") << QStringList{"--sync"} << 3;
        QTest::newRow("--sync, replacing") << QStringList{"--sync"} << 3;
    }

    void syncFlushesEachImageOnlyWhenAsked()
    {
        QFETCH(QStringList, flags);
        QFETCH(int, flushes);
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            QSKIP("strace is not installed");
        const QString name = QStringLiteral("sync-") + plainName(QTest::currentDataTag());
        QDir().mkpath(path(name + "/out"));
        QStringList sources;
        for (int i = 1; i <= 3; ++i) {
            sources << path(name + "/d%1.svg").arg(i);
            writeFile(sources.last(), drawing(20, 10));
            if (QString::fromLatin1(QTest::currentDataTag()).endsWith("replacing"))
                writeFile(path(name + "/out/d%1.png").arg(i), "old");
        }
        const QString trace = path(name + "/trace");
        // strace -f follows every process the converter starts, -qq keeps strace's own notices
        // out, and only fsync, fdatasync and syncfs are written to the trace file.
        const Ran ran = test::runToTheEnd(
            strace,
            QStringList{"-f", "-qq", "-e", "trace=fsync,fdatasync,syncfs", "-o", trace, Program} +
                flags + QStringList{"-q", "-o", path(name + "/out")} + sources);
        // Where tracing is not allowed, strace fails with a message that mentions ptrace, and the
        // test is skipped.
        if (ran.status != 0 && ran.err.contains("ptrace"))
            QSKIP("strace cannot trace here");
        QCOMPARE(ran.status, 0);
        QFile file(trace);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray calls = file.readAll();
        // Each call is counted by its name after the space that ends the preceding pid column, and
        // the three counts must add up to the row's number.
        QCOMPARE(calls.count(" fsync(") + calls.count(" fdatasync(") + calls.count(" syncfs("),
                 flushes);
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(QImage(path(name + "/out/d%1.png").arg(i)).size(), QSize(20, 10));
    }

    // A preset comes from the settings file the window keeps; a file that cannot be read is
    // named, and nothing is written to it.
    void presetsComeFromTheSettingsFile_data()
    {
        // The first row writes the file as the window would, with another group before the
        // presets. The second adds a NUL byte, which QByteArrayLiteral keeps because it takes the
        // literal's full length.
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::newRow("as the window wrote it")
            << QByteArray("[Other]\nWindow=10,20,300,400\n\n[Rasterwell]\nPresets=\"Icons: "
                          "SizeMode=Width; SizeWidth=32\\nWeb: FileNames={name}-web\"\n")
            << 0 << QByteArray("a-web.png") << QByteArray();
        QTest::newRow("not a text file")
            << QByteArrayLiteral("[Rasterwell]\nPresets=Web: FileNames={name}-web\n\0") << 2
            << QByteArray()
            << QByteArray("cannot be read (it is not a text file); its presets are not used.");
    }

    void presetsComeFromTheSettingsFile()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QTemporaryDir home;
        const QString file = home.filePath(QStringLiteral("Quenvail.ini"));
        writeFile(file, settings);
        QDir().mkpath(path("preset/src"));
        writeFile(path("preset/src/a.svg"), drawing(10, 10));

        // A dry run with --preset Web plans a-web.png when the preset is read. The file that is
        // not text gives a usage error that names it.
        const Ran ran = convert(
            {"--preset", "Web", "--dry-run", "-o", path("preset"), path("preset/src/a.svg")}, {},
            home.path());
        QCOMPARE(ran.status, status);
        QVERIFY2(ran.out.contains(out), ran.out.constData());
        QVERIFY2(ran.err.contains(err), ran.err.constData());
        QVERIFY2(err.isEmpty() || ran.err.contains(file.toUtf8()), ran.err.constData());
        // The settings file must still hold the same bytes, so reading presets writes nothing
        // back.
        QCOMPARE(readFile(file), settings);
    }

    // The presets are listed; a name is found whatever its case, and a name not found is told
    // with the ones there are.
    void presetsAreListedAndFoundInAnyCase_data()
    {
        QTest::addColumn<QByteArray>("presets"); // the settings file's Presets line
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        // two holds two presets separated by the two characters backslash and n, as writePresets
        // puts them into the file.
        const QByteArray two = "Icons: SizeMode=Width; SizeWidth=32\\nWeb: FileNames={name}-web";
        QTest::newRow("listed") << two << QStringList{"--list-presets"} << 0
                                << QByteArray("Icons\nWeb\n") << QByteArray();
        QTest::newRow("none to list")
            << QByteArray() << QStringList{"--list-presets"} << 0 << QByteArray()
            << QByteArray("rasterwell-convert: there are no presets (the window's Options "
                          "dialog saves them).\n");
        QTest::newRow("another case") << two << QStringList{"--preset", "WEB", "--dry-run"} << 0
                                      << QByteArray("a-web.png") << QByteArray();
        // Two presets differ only in case; --preset Web picks the one whose case matches, not the
        // one listed first.
        QTest::newRow("the case given first")
            << QByteArray("web: FileNames={name}-lower\\nWeb: FileNames={name}-web")
            << QStringList{"--preset", "Web", "--dry-run"} << 0 << QByteArray("a-web.png")
            << QByteArray();
        QTest::newRow("not found")
            << two << QStringList{"--preset", "Print", "--dry-run"} << 2 << QByteArray()
            << QByteArray("rasterwell-convert: There is no preset named Print; the presets are: "
                          "Icons, Web.\n");
        QTest::newRow("none to find")
            << QByteArray() << QStringList{"--preset=Web", "--dry-run"} << 2 << QByteArray()
            << QByteArray("rasterwell-convert: There is no preset named Web; there are no "
                          "presets (the window's Options dialog saves them).\n");
    }

    void presetsAreListedAndFoundInAnyCase()
    {
        QFETCH(QByteArray, presets);
        QFETCH(QStringList, flags);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QTemporaryDir home;
        writePresets(home, presets);
        const QString top = path(QStringLiteral("presets-") + plainName(QTest::currentDataTag()));
        QDir().mkpath(top);
        writeFile(top + "/a.svg", drawing(10, 10));
        // Listing needs no source or output, so only the other rows get them.
        if (!flags.contains(QStringLiteral("--list-presets")))
            flags += QStringList{"-o", top, top + "/a.svg"};
        const Ran ran = convert(flags, {}, home.path());
        QCOMPARE(ran.status, status);
        // A listing is compared whole; a dry run's plan need only contain the expected name.
        if (flags.contains(QStringLiteral("--list-presets")))
            QCOMPARE(ran.out, out);
        else
            QVERIFY2(ran.out.contains(out), ran.out.constData());
        QCOMPARE(ran.err, err);
    }

    // The worker starts at once, but only for a run that draws with one; never more of them
    // than files, and each with the memory limit.
    void aWorkerStartsOnlyForARunThatDrawsWithIt_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("workers");
        QTest::addColumn<QStringList>("made");
        const QStringList one{"-o", "OUT", "SRC/a.svg"};
        // Rows that draw nothing, or that draw with ImageMagick, start no worker. One file starts
        // one worker even with two jobs, and three files with two jobs start two.
        QTest::newRow("help") << QStringList{"--help"} << 0 << 0 << QStringList();
        QTest::newRow("version") << QStringList{"--version"} << 0 << 0 << QStringList();
        QTest::newRow("usage error")
            << QStringList{"--frobnicate"} + one << 2 << 0 << QStringList();
        QTest::newRow("dry run") << QStringList{"--dry-run"} + one << 0 << 0 << QStringList();
        QTest::newRow("ImageMagick")
            << QStringList{"--renderer", "imagemagick"} + one << 0 << 0 << QStringList{"a.png"};
        QTest::newRow("one file") << one << 0 << 1 << QStringList{"a.png"};
        QTest::newRow("one file, two jobs")
            << QStringList{"-j", "2"} + one << 0 << 1 << QStringList{"a.png"};
        QTest::newRow("three files, two jobs") << QStringList{"-j", "2", "-o", "OUT", "SRC"} << 0
                                               << 2 << QStringList{"a.png", "b.png", "c.png"};
    }

    void aWorkerStartsOnlyForARunThatDrawsWithIt()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(int, workers);
        QFETCH(QStringList, made);
        const QString name = QStringLiteral("ahead-") + plainName(QTest::currentDataTag());
        for (const char* folder : {"/src", "/out"})
            QDir().mkpath(path(name + QLatin1String(folder)));
        writeFile(path(name + "/src/a.svg"), drawing(10, 10));
        writeFile(path(name + "/src/b.svg"), drawing(11, 11));
        writeFile(path(name + "/src/c.svg"), drawing(12, 12));
        arguments.replaceInStrings(QStringLiteral("OUT"), path(name + "/out"));
        arguments.replaceInStrings(QStringLiteral("SRC"), path(name + "/src"));

        // It is static, so the copy and its script are made once and kept for every row. starts()
        // is called first to drop any notes an earlier row left.
        static NotingProgram noting;
        noting.starts();
        const Ran ran = noting.run(arguments);
        QVERIFY2(ran.status == status, ran.err.constData());
        const auto starts = noting.starts();
        QCOMPARE(starts.size(), workers);
        // Each worker's soft address-space limit must be 4096 << 20 bytes, which is 4 GiB, where
        // test::AddressLimitsApply holds, and unlimited otherwise.
        for (const auto& [pid, limit] : starts)
            QCOMPARE(limit, test::AddressLimitsApply ? QByteArray::number(qint64(4096) << 20)
                                                     : QByteArray("unlimited"));
        QCOMPARE(filesBelow(path(name + "/out")), made);
        for (const QString& png : made)
            QVERIFY2(!QImage(path(name + "/out/" + png)).isNull(), qPrintable(png));
    }

    // A rerun with --existing newer over a tree whose images are up to date starts no worker
    // and touches no image; a drawing changed since is drawn again, and the closing line
    // counts both.
    void aRerunDrawsOnlyWhatChanged()
    {
        const QString top = path(QStringLiteral("rerun"));
        for (const char* folder : {"/src/sub", "/out"})
            QDir().mkpath(top + QLatin1String(folder));
        for (const char* name : {"/src/a.svg", "/src/b.svg", "/src/sub/c.svg"})
            writeFile(top + QLatin1String(name), drawing(9, 9));
        // --keep-tree keeps sub/ in the output, and --existing newer draws only drawings newer
        // than their images. With one job, the first run starts a single worker.
        const QStringList arguments{"-j",    "1",  "--keep-tree", "--existing",
                                    "newer", "-o", top + "/out",  top + "/src"};
        // This test has its own static copy, apart from the one in the test above.
        static NotingProgram noting;
        noting.starts();
        Ran ran = noting.run(arguments);
        QCOMPARE(ran.status, 0);
        QCOMPARE(noting.starts().size(), 1);
        const QStringList images{"a.png", "b.png", "sub/c.png"};
        QCOMPARE(filesBelow(top + "/out"), images);
        auto modified = [&](const QString& png) {
            return QFileInfo(top + "/out/" + png).fileTime(QFileDevice::FileModificationTime);
        };
        QMap<QString, QDateTime> before;
        for (const QString& png : images)
            before.insert(png, modified(png));

        // In the second run nothing is converted, all three files are counted up to date, no
        // worker starts, and every image keeps its time.
        ran = noting.run(arguments);
        QCOMPARE(ran.status, 0);
        QVERIFY2(ran.err.startsWith("0 of 3 files converted in ") &&
                     ran.err.endsWith(", 3 up to date.\n"),
                 ran.err.constData());
        QCOMPARE(noting.starts().size(), 0);
        for (const QString& png : images)
            QCOMPARE(modified(png), before.value(png));

        // Saved after its image was made.
        QFile drawingFile(top + "/src/sub/c.svg");
        QVERIFY(drawingFile.open(QIODevice::ReadWrite));
        // c.svg is dated one second after its image, so only it is newer: one file is converted,
        // two are up to date, and one worker starts.
        QVERIFY(drawingFile.setFileTime(before.value("sub/c.png").addSecs(1),
                                        QFileDevice::FileModificationTime));
        drawingFile.close();
        ran = noting.run(arguments);
        QCOMPARE(ran.status, 0);
        QVERIFY2(ran.err.startsWith("1 of 3 files converted in ") &&
                     ran.err.endsWith(", 2 up to date.\n"),
                 ran.err.constData());
        QCOMPARE(noting.starts().size(), 1);
        QVERIFY(modified("sub/c.png") != before.value("sub/c.png"));
        QCOMPARE(modified("a.png"), before.value("a.png"));
    }

    // A worker started for a run that then converts nothing is ended and reaped before the
    // program ends: with this process as the subreaper, whatever the program left behind
    // would become a child here.
    void aWorkerNobodyTakesIsGoneWithTheProgram_data()
    {
        // Each row makes a run that may start a worker and then draws nothing: no sources found, a
        // missing output folder, a preset not found, or a preset whose values are refused.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("presets"); // the settings file's Presets line
        QTest::newRow("no files found")
            << QStringList{"-o", "OUT", "SRC/empty"} << 0 << QByteArray();
        QTest::newRow("output folder missing")
            << QStringList{"-o", "OUT/missing", "SRC/a.svg"} << 2 << QByteArray();
        QTest::newRow("no such preset")
            << QStringList{"--preset", "Nope", "-o", "OUT", "SRC/a.svg"} << 2 << QByteArray();
        QTest::newRow("preset refused")
            << QStringList{"--preset", "Huge", "-o", "OUT", "SRC/a.svg"} << 2
            << QByteArray("Huge: SizeMode=Fit; SizeWidth=64; SizeHeight=99999");
    }

    void aWorkerNobodyTakesIsGoneWithTheProgram()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QByteArray, presets);
        const QString name = QStringLiteral("unused-") + plainName(QTest::currentDataTag());
        for (const char* folder : {"/src/empty", "/out"})
            QDir().mkpath(path(name + QLatin1String(folder)));
        writeFile(path(name + "/src/a.svg"), drawing(10, 10));
        arguments.replaceInStrings(QStringLiteral("OUT"), path(name + "/out"));
        arguments.replaceInStrings(QStringLiteral("SRC"), path(name + "/src"));
        QTemporaryDir home;
        writePresets(home, presets);

        // As the subreaper, this process adopts any descendants of the converter that outlive
        // their parent, so anything left behind shows up as a child here. The guard turns the flag
        // off when the test returns.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        const auto noReaper = qScopeGuard([] { ::prctl(PR_SET_CHILD_SUBREAPER, 0); });
        // Children the test already had are taken out of the count.
        const QSet<qint64> before = childrenHere();
        // The setup is built in place, so XDG_CONFIG_HOME points at home in every row, whether or
        // not a settings file is there.
        const Ran ran = test::runToTheEnd(Program, arguments, [&] {
            test::RunSetup setup;
            setup.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
            return setup;
        }());
        QVERIFY2(ran.status == status, ran.err.constData());
        const QSet<qint64> left = childrenHere() - before;
        // Any process left over is killed and reaped before the comparison fails, so it neither
        // lingers nor stays behind as a zombie of the test.
        for (const qint64 pid : left) { // end and reap them here, then fail
            ::kill(pid_t(pid), SIGKILL);
            ::waitpid(pid_t(pid), nullptr, 0);
        }
        QCOMPARE(left, QSet<qint64>());
        QCOMPARE(filesBelow(path(name + "/out")), QStringList());
    }

    // A drawing piped in and an image piped out are the bytes of the file route; the copies
    // kept on the way are gone at the end.
    void pipesGiveTheBytesOfFiles_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::newRow("png") << QStringList{"--width", "50"};
        QTest::newRow("an ico of two sizes") << QStringList{"--format", "ico", "--sizes", "16,32"};
    }
    void pipesGiveTheBytesOfFiles()
    {
        QFETCH(QStringList, flags);
        // Only the ico row's flags contain "ico"; every other row writes PNG.
        const QString extension = flags.contains("ico") ? "ico" : "png";
        const QString source = path("pipes/src/tall.svg");
        QDir().mkpath(path("pipes/src"));
        writeFile(source, TallDrawing);
        QDir().mkpath(path("pipes/file-" + extension));
        QDir().mkpath(path("pipes/stdin-" + extension));
        // The test gets a TMPDIR of its own, so the listings of work folders taken before and
        // after cannot pick up other tests' runs.
        const OwnTemporaryFolder temporary;
        const QStringList before = workFolders(QDir::tempPath());

        // The file route gives the bytes every other route must match: the image as read back from
        // disk.
        const Ran file =
            convert(flags + QStringList{"-q", "-o", path("pipes/file-" + extension), source});
        QVERIFY2(file.status == 0, file.err.constData());
        const QByteArray expected =
            readFile(path("pipes/file-" + extension + "/tall.") + extension);
        QVERIFY(!expected.isEmpty());

        // A drawing read from standard input is written as stdin.<extension> in the output folder.
        const Ran in = convert(
            flags + QStringList{"-q", "-o", path("pipes/stdin-" + extension), "-"}, TallDrawing);
        QVERIFY2(in.status == 0, in.err.constData());
        QCOMPARE(filesBelow(path("pipes/stdin-" + extension)), QStringList{"stdin." + extension});
        QCOMPARE(readFile(path("pipes/stdin-" + extension + "/stdin.") + extension), expected);

        // -o - writes the image to standard output, byte for byte as the file route wrote it,
        // while the summary goes to standard error.
        const Ran out = convert(flags + QStringList{"-o", "-", source});
        QVERIFY2(out.status == 0, out.err.constData());
        QCOMPARE(out.out, expected);
        QVERIFY(out.err.contains("1 of 1 files converted")); // told on stderr, never stdout

        // Both ends are piped: the drawing comes in on standard input and the image goes out on
        // standard output.
        const Ran both = convert(flags + QStringList{"-q", "-o", "-", "-"}, TallDrawing);
        QVERIFY2(both.status == 0, both.err.constData());
        QCOMPARE(both.out, expected);
        // No work folder remains from any of the four runs.
        QCOMPARE(workFolders(QDir::tempPath()), before);
    }

    // A drawing piped in that fails exits as a file that fails does, is named as -, and
    // writes nothing on standard output.
    void aBadDrawingPipedInFailsAndWritesNothing()
    {
        const OwnTemporaryFolder temporary;
        const QStringList before = workFolders(QDir::tempPath());
        // A failed drawing on standard input exits with 1, as a failed file does, is named "-" in
        // the message, and puts nothing on standard output. An empty standard input fails the same
        // way.
        const Ran ran = convert({"-o", "-", "-"}, "<svg this is not");
        QCOMPARE(ran.status, 1);
        QCOMPARE(ran.out, QByteArray());
        QVERIFY2(ran.err.startsWith("rasterwell-convert: -: "), ran.err.constData());
        const Ran empty = convert({"-o", "-", "-"});
        QCOMPARE(empty.status, 1);
        QCOMPARE(empty.out, QByteArray());
        QCOMPARE(workFolders(QDir::tempPath()), before);
    }

    // Stopped while it waits for the drawing, the copy it was keeping is removed.
    void aStopWhileReadingStandardInputLeavesNothing()
    {
        const OwnTemporaryFolder temporary;
        const QStringList before = workFolders(QDir::tempPath());
        QProcess process;
        process.start(Program, {"-o", "-", "-"});
        QVERIFY(process.waitForStarted());
        // Half a drawing is written and the write channel is left open, so the program waits for
        // more; the work folder holding the copy appears while it waits.
        process.write("<svg xmlns='http://www.w3.org/2000/svg'"); // and never more
        QTRY_VERIFY_WITH_TIMEOUT(workFolders(QDir::tempPath()).size() > before.size(), 30000);
        QVERIFY(signalProcess(process, SIGTERM));
        QVERIFY(process.waitForFinished(30000));
        // 128 + SIGTERM (15) is 143.
        QCOMPARE(process.exitCode(), 128 + SIGTERM);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        QCOMPARE(workFolders(QDir::tempPath()), before);
    }

    // An image is never written to a terminal: standard output there is refused before
    // anything is drawn, as other tools refuse.
    void anImageIsNotWrittenToATerminal()
    {
        QDir().mkpath(path("ttyout"));
        writeFile(path("ttyout/a.svg"), drawing(8, 8));
        // script gives the converter a terminal as its output, so -o - would write to that
        // terminal.
        const QString command = QStringLiteral("'%1' -o - '%2'").arg(Program, path("ttyout/a.svg"));
        const Ran ran =
            test::runToTheEnd(QStringLiteral("script"), {"-qefc", command, "/dev/null"});
        // The refusal is a usage error, status 2, and no image bytes are shown: a PNG's signature
        // holds the letters PNG, and they must not appear.
        QCOMPARE(ran.status, 2);
        QVERIFY2(ran.out.contains("refusing to write an image to a terminal"), ran.out.constData());
        QVERIFY2(!ran.out.contains("PNG"), ran.out.constData());
    }

    void theWindowAndTheCommandLineWriteTheSameBytes()
    {
        // The command line and the window each convert the same sample at width 100 on #336699.
        const QString sample = QStringLiteral(RASTERWELL_SOURCE_DIR "/data/Samples/app-icon.svg");
        QDir().mkpath(path("same/cli"));
        const Ran ran =
            convert({"--width", "100", "--background", "#336699", "-o", path("same/cli"), sample});
        QCOMPARE(ran.status, 0);

        test::FormFixture fixture;
        // The window's store gets the same settings, under its own keys, before the window is
        // loaded.
        fixture.store->saveSetting(QStringLiteral("SizeMode"), QStringLiteral("Width"));
        fixture.store->saveSetting(QStringLiteral("SizeWidth"), QStringLiteral("100"));
        fixture.store->saveSetting(QStringLiteral("Background"), QStringLiteral("#336699"));
        MainWindow& form = fixture.load();
        form.jobs().append(sample);
        QDir().mkpath(path("same/window"));
        // Option1 and Text1 are the window's widgets; the test clicks Option1 and puts the output
        // folder in Text1 before converting.
        form.findChild<QRadioButton*>(QStringLiteral("Option1"))->click();
        form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(path("same/window"));
        QVERIFY(test::convertToTheEnd(form));
        const QByteArray window = readFile(path("same/window/app-icon.png"));
        QCOMPARE(QImage::fromData(window).width(), 100);
        // The two images must be the same bytes, not merely the same pixels.
        QCOMPARE(readFile(path("same/cli/app-icon.png")), window);
    }

    void sharesUnderGnuParallelConvertEveryFileOnce()
    {
        QDir().mkpath(path("par/out"));
        QStringList expected;
        // Four shares of five drawings each; expected lists <share>/f<i>.png as they should appear
        // below out.
        for (const char* share : {"a", "b", "c", "d"})
            for (int i = 0; i < 5; ++i) {
                QDir().mkpath(path("par/tree/%1").arg(QLatin1String(share)));
                writeFile(path("par/tree/%1/f%2.svg").arg(QLatin1String(share)).arg(i),
                          drawing(8, 8));
                expected << QStringLiteral("%1/f%2.png").arg(QLatin1String(share)).arg(i);
            }
        // Each share goes to a job of its own, as each machine of a cluster would take one.
        QProcess shell;
        shell.setWorkingDirectory(path("par"));
        shell.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("ls -d tree/* | parallel -j 2 --halt now,fail=1 '%1' -q "
                                    "--mkdir -o out/{/} {} && ls out")
                         .arg(Program)});
        QVERIFY(shell.waitForFinished(120000));
        QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());
        QCOMPARE(filesBelow(path("par/out")), expected);
    }
};

// QTEST_MAIN supplies main and runs the test slots; the moc output is included for the Q_OBJECT
// class.
QTEST_MAIN(TestCli)
#include "test_cli.moc"
