/*
 * Tests ChildProcess and StartedChild on Linux through /bin/sh scripts. The cases cover exit
 * codes, the 64 KiB tail kept of stderr, ending a whole process group, CPU and address-space
 * limits, working folders whose names are not UTF-8, refusals, and adopting a child started ahead.
 * Scripts write the pid of a background sleep to a file so a grandchild can be watched through
 * /proc. hasEnded accepts a zombie, since an orphaned grandchild is reaped elsewhere, while isGone
 * requires the /proc entry itself to be gone, which shows that this process reaped its own child.
 */
#include "platform/ChildProcess.h"
#include "support/Processes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rw;

namespace {

// cpuSeconds is passed on as given; the default of 0 is left for ChildProcess to interpret.
ProcessRequest shell(const QString& script, int cpuSeconds = 0)
{
    ProcessRequest request;
    request.program = QStringLiteral("/bin/sh");
    request.arguments = {QStringLiteral("-c"), script};
    request.environment = QProcessEnvironment::systemEnvironment();
    request.cpuSeconds = cpuSeconds;
    return request;
}

// Waits in an event loop, as the program does, for the child to finish; false on timeout.
bool waitForEnd(ChildProcess& child, int milliseconds = 30000)
{
    if (!child.isRunning())
        return true;
    QEventLoop loop;
    QObject::connect(&child, &ChildProcess::finished, &loop, &QEventLoop::quit);
    // Whichever comes first, finished or the timer, ends the loop. The result comes from
    // isRunning, not from which of them fired.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    return !child.isRunning();
}

// The pid a script wrote, once it has written it.
qint64 pidFrom(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Returns 0 until the script has written the file; trimming strips the newline that echo adds.
    return f.readAll().trimmed().toLongLong();
}

// Gone, or a zombie waiting for a reaper that is not ours to be.
bool hasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    // The letter after ") " is the state; 'Z' marks a zombie. An unreadable stat file counts as
    // ended.
    return close >= 0 && text.mid(close + 2, 1) == "Z";
}

// Nothing of it left: not running, and reaped (no zombie) by us, its parent.
bool isGone(qint64 pid)
{
    return !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

// An executable file that is no program: only exec itself finds out. Empty if it cannot be
// made.
QString junkProgram(const QTemporaryDir& dir)
{
    QFile junk(dir.filePath(QStringLiteral("junk")));
    // The file must be written in full, 64 bytes. It is then made readable and executable by the
    // owner only.
    if (!junk.open(QIODevice::WriteOnly) || junk.write(QByteArray(64, '\x7f')) != 64)
        return {};
    junk.close();
    if (!junk.setPermissions(QFile::ReadOwner | QFile::ExeOwner))
        return {};
    return junk.fileName();
}

} // namespace

class TestChildProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reportsExitStatusAndKeepsTheTailOfStderr()
    {
        // cat would wait for ever on an open stdin; 100 000 bytes of stderr overflow the 64 KiB.
        ChildProcess child;
        // The script writes 100 000 'x' characters plus "END\n", which is 100 004 bytes, to
        // stderr. Only the last 65 536 are kept, so the tail ends with "xxxEND\n". Its stdout line
        // is not kept, so output() stays empty.
        QVERIFY(child.start(shell(QStringLiteral(
            "cat; echo to-stdout; head -c 100000 /dev/zero | tr '\\0' x >&2; echo END >&2; "
            "exit 3"))));
        QVERIFY(child.isRunning());
        QVERIFY(waitForEnd(child));
        QCOMPARE(child.exitCode(), 3);
        QVERIFY(!child.crashed());
        QCOMPARE(child.errorOutput().size(), 64 * 1024);
        QVERIFY(child.errorOutput().endsWith("xxxEND\n"));
        QVERIFY(child.output().isEmpty());
        QVERIFY(child.started());
    }

    void endGroupEndsTheChildAndWhatItStarted()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        ChildProcess child;
        QSignalSpy finished(&child, &ChildProcess::finished);
        QVERIFY(
            child.start(shell(QStringLiteral("sleep 100 & echo $! > '%1'; wait").arg(pidFile))));
        QTRY_VERIFY_WITH_TIMEOUT(pidFrom(pidFile) > 0, 10000);
        const qint64 grandchild = pidFrom(pidFile);
        QVERIFY(!hasEnded(grandchild));

        child.endGroup();
        QVERIFY(waitForEnd(child));
        QCOMPARE(finished.count(), 1);
        QVERIFY(child.crashed());
        // A child killed by a signal counts as crashed, and exitCode reports the signal number.
        QCOMPARE(child.exitCode(), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(hasEnded(grandchild), 5000);
    }

    void whatTheChildLeftBehindEndsWithIt()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        ChildProcess child;
        QVERIFY(child.start(
            shell(QStringLiteral("sleep 100 2>/dev/null & echo $! > '%1'").arg(pidFile))));
        QVERIFY(waitForEnd(child));
        QCOMPARE(child.exitCode(), 0);
        QVERIFY(!child.crashed());
        QTRY_VERIFY_WITH_TIMEOUT(hasEnded(pidFrom(pidFile)), 5000);
    }

    void destroyingARunningChildEndsItsGroup()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        auto child = std::make_unique<ChildProcess>();
        QVERIFY(
            child->start(shell(QStringLiteral("sleep 100 & echo $! > '%1'; wait").arg(pidFile))));
        QTRY_VERIFY_WITH_TIMEOUT(pidFrom(pidFile) > 0, 10000);
        // Destroying a running ChildProcess must end the background sleep as well.
        child.reset();
        QTRY_VERIFY_WITH_TIMEOUT(hasEnded(pidFrom(pidFile)), 5000);
    }

    void cpuLimitEndsABusyChild()
    {
        ChildProcess child;
        // A one-second CPU limit ends the busy loop with SIGXCPU, well within the 20-second wait.
        QVERIFY(child.start(shell(QStringLiteral("while :; do :; done"), 1)));
        QVERIFY(waitForEnd(child, 20000));
        QVERIFY(child.crashed());
        QCOMPARE(child.exitCode(), SIGXCPU);
    }

    void runsInAFolderNamedByItsBytes()
    {
        QTemporaryDir dir;
        // The name ends in a lone byte that is not valid UTF-8, so the folder can only be passed
        // on as bytes.
        const QByteArray folder = QFile::encodeName(dir.path()) + "/d\xe9";
        // The guard is declared after dir, so it removes the folder before dir's destructor runs.
        const auto remove = qScopeGuard([&] { ::rmdir(folder.constData()); });
        if (::mkdir(folder.constData(), 0755) != 0)
            QSKIP("this file system does not take names that are not UTF-8");
        ProcessRequest request = shell(QStringLiteral("pwd -P"));
        request.keepOutput = true;
        request.workingDirectory = FilePath::fromBytes(folder);
        ChildProcess child;
        const Status started = child.start(request);
        QVERIFY2(started, qPrintable(started.reason()));
        QVERIFY(waitForEnd(child));
        QCOMPARE(child.exitCode(), 0);
        char real[PATH_MAX];
        // pwd -P prints the path with symbolic links resolved, so the expected path is resolved
        // the same way.
        QVERIFY(::realpath(folder.constData(), real));
        QCOMPARE(child.output().trimmed(), QByteArray(real));
    }

    void refusesWhatCannotStart_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("workingDirectory");
        QTest::newRow("bare name") << "sh"
                                   << "";
        QTest::newRow("missing") << "/nonexistent/program"
                                 << "";
        QTest::newRow("not executable") << "plain.txt"
                                        << "";
        QTest::newRow("folder") << "/usr/bin"
                                << "";
        QTest::newRow("missing working folder") << "/bin/true"
                                                << "/nonexistent/folder";
    }

    void refusesWhatCannotStart()
    {
        QFETCH(QString, program);
        QFETCH(QString, workingDirectory);
        QTemporaryDir dir;
        QFile plain(dir.filePath(QStringLiteral("plain.txt")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        ProcessRequest request;
        // The "plain.txt" row is replaced by the full path of the empty file just made, which
        // lacks execute permission.
        request.program =
            program == plain.fileName().section(u'/', -1) ? plain.fileName() : program;
        request.workingDirectory = FilePath::fromText(workingDirectory);
        ChildProcess child;
        QSignalSpy finished(&child, &ChildProcess::finished);
        const Status started = child.start(request);
        QVERIFY(!started);
        QVERIFY(!child.isRunning());
        QVERIFY(!started.reason().isEmpty());
        // started() keeps the same reason as the refused start. No finished signal follows, even
        // after pending events have been processed.
        QCOMPARE(child.started().reason(), started.reason());
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
    }

    // A child started ahead and adopted is talked to as one started by start(): stdin, stdout,
    // the tail of stderr, the exit status; it holds none of our descriptors, and the memory
    // limit set while it waited is the one it runs with.
    void anAdoptedChildIsTalkedToAsOneStartedHere()
    {
        // Open without O_CLOEXEC: the child must not get it all the same.
        const int inheritable = ::open("/dev/null", O_RDONLY);
        // The descriptor must lie above the three standard ones, so the fd listing below would
        // show it if it leaked.
        QVERIFY(inheritable > STDERR_FILENO);
        const auto closeIt = qScopeGuard([&] { ::close(inheritable); });
        ProcessRequest request = shell(
            QStringLiteral("read line; echo \"got $line\"; ls /proc/$$/fd; "
                           "head -c 100000 /dev/zero | tr '\\0' x >&2; echo END >&2; exit 5"));
        // Starts with 3 GiB, then lowers the limit to 2 GiB while the child waits; the /proc limit
        // must show 2 GiB, that is 2147483648 bytes.
        request.memoryBytes = qint64(3) << 30;
        Result<std::unique_ptr<StartedChild>> started = StartedChild::start(request);
        QVERIFY2(started, qPrintable(started.reason()));
        std::unique_ptr<StartedChild> ahead = std::move(*started);
        const qint64 pid = ahead->processId();
        QVERIFY(ahead->setMemoryLimit(qint64(2) << 30));
        if (test::AddressLimitsApply)
            QCOMPARE(test::addressLimit(pid), qint64(2) << 30);

        ChildProcess child;
        QByteArray output;
        // Output arrives in pieces through outputReady and is collected as it comes.
        connect(&child, &ChildProcess::outputReady, &child, [&] { output += child.readOutput(); });
        QSignalSpy finished(&child, &ChildProcess::finished);
        QVERIFY(child.adopt(std::move(ahead)));
        QVERIFY(child.isRunning());
        QVERIFY(child.write("hello\n"));
        QVERIFY(waitForEnd(child));
        QCOMPARE(finished.count(), 1);
        // The shell's own descriptors are only 0, 1 and 2, so the inheritable one did not reach
        // the child.
        QCOMPARE(output, QByteArray("got hello\n0\n1\n2\n"));
        QCOMPARE(child.exitCode(), 5);
        QVERIFY(!child.crashed());
        QCOMPARE(child.errorOutput().size(), 64 * 1024);
        QVERIFY(child.errorOutput().endsWith("xxxEND\n"));
        QVERIFY(child.started());
        // Checked once, without retry: by the time the wait has returned, the child has already
        // been reaped.
        QVERIFY(isGone(pid));
    }

    // However a child started ahead ends (taken and ended, taken and dropped, never taken),
    // it and what it started are gone at once, with no zombie left.
    void aChildStartedAheadIsEndedAndReaped_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("adopted, group ended") << "end";
        QTest::newRow("adopted, dropped while running") << "drop";
        QTest::newRow("never adopted") << "unadopted";
    }

    void aChildStartedAheadIsEndedAndReaped()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        Result<std::unique_ptr<StartedChild>> started = StartedChild::start(
            shell(QStringLiteral("sleep 100 & echo $! > '%1'; wait").arg(pidFile)));
        QVERIFY2(started, qPrintable(started.reason()));
        std::unique_ptr<StartedChild> ahead = std::move(*started);
        const qint64 pid = ahead->processId();
        QTRY_VERIFY_WITH_TIMEOUT(pidFrom(pidFile) > 0, 10000);
        const qint64 grandchild = pidFrom(pidFile);
        // The three rows take three routes: drop the unadopted child, end an adopted child's group
        // and then drop it, or drop an adopted child while it runs.
        if (how == u"unadopted") {
            ahead.reset();
        } else {
            auto child = std::make_unique<ChildProcess>();
            QVERIFY(child->adopt(std::move(ahead)));
            if (how == u"end") {
                QSignalSpy finished(child.get(), &ChildProcess::finished);
                child->endGroup();
                QVERIFY(waitForEnd(*child));
                QCOMPARE(finished.count(), 1);
                QVERIFY(child->crashed());
                QCOMPARE(child->exitCode(), SIGKILL);
            }
            child.reset();
        }
        // The child must be reaped at once; the grandchild only has to end within five seconds.
        QVERIFY(isGone(pid));
        QTRY_VERIFY_WITH_TIMEOUT(hasEnded(grandchild), 5000);
    }

    void aChildStartedAheadThatCannotRunIsRefused()
    {
        QTemporaryDir dir;
        const QString junk = junkProgram(dir);
        QVERIFY(!junk.isEmpty());
        // A bare name and a missing file are both refused by StartedChild::start itself, with a
        // reason.
        for (const QString& program : {QStringLiteral("sh"), dir.filePath(QStringLiteral("no"))}) {
            ProcessRequest request;
            request.program = program;
            const auto started = StartedChild::start(request);
            QVERIFY(!started);
            QVERIFY(!started.reason().isEmpty());
        }
        // Executable but no program: only exec finds out, and adopting tells.
        ProcessRequest request;
        request.program = junk;
        Result<std::unique_ptr<StartedChild>> started = StartedChild::start(request);
        QVERIFY2(started, qPrintable(started.reason()));
        const qint64 pid = (*started)->processId();
        ChildProcess child;
        QSignalSpy finished(&child, &ChildProcess::finished);
        // The junk file starts, but adopting reports the failed exec, reaps the child, and emits
        // no finished signal.
        const Status adopted = child.adopt(std::move(*started));
        QVERIFY(!adopted);
        QVERIFY(!adopted.reason().isEmpty());
        QVERIFY(!child.isRunning());
        QVERIFY(isGone(pid));
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
    }

    void aStartThatFailsLateStillFinishes()
    {
        // Executable but no program: only exec itself finds out.
        QTemporaryDir dir;
        const QString junk = junkProgram(dir);
        QVERIFY(!junk.isEmpty());
        ProcessRequest request;
        request.program = junk;
        ChildProcess child;
        // start may refuse at once. If it does not, the run must finish with started() false,
        // exitCode -1 and no crash.
        if (const Status started = child.start(request); !started) {
            QVERIFY(!started.reason().isEmpty());
            return;
        }
        QVERIFY(waitForEnd(child));
        QVERIFY(!child.started());
        QVERIFY(!child.started().reason().isEmpty());
        QCOMPARE(child.exitCode(), -1);
        QVERIFY(!child.crashed());
    }
};

// These tests need only an event loop, so no widget application is created.
QTEST_GUILESS_MAIN(TestChildProcess)
#include "test_child_process.moc"
