/*
 * Tests TimedProcess with Qt Test. Each case builds a /bin/sh request, starts it, then waits on
 * the finished signal through a QSignalSpy before reading outcome(). The cases cover exit codes
 * passed back as they are, a failed start reported at once with no finished signal, a wall-clock
 * limit driven by a test clock that must also end a backgrounded grandchild, and stop() ending a
 * run early.
 */
#include "conversion/TimedProcess.h"
#include "support/Doubles.h"
#include "support/Files.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace rw;

namespace {

// Runs the script through sh -c and passes on the system environment, so commands such as sleep
// are found on PATH.
ProcessRequest shell(const QString& script)
{
    ProcessRequest request;
    request.program = QStringLiteral("/bin/sh");
    request.arguments = {QStringLiteral("-c"), script};
    request.environment = QProcessEnvironment::systemEnvironment();
    return request;
}

} // namespace

class TestTimedProcess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exitCodesComeBackUnchanged_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("result");
        // 259 once meant "still running"; here it is an exit code like any other.
        QTest::newRow("259") << "exit 259 % 256" << 3;
        QTest::newRow("7") << "exit 7" << 7;
        QTest::newRow("0") << "exit 0" << 0;
    }

    void exitCodesComeBackUnchanged()
    {
        QFETCH(QString, script);
        QFETCH(int, result);
        TimedProcess process;
        QSignalSpy finished(&process, &TimedProcess::finished);
        QVERIFY(process.start(shell(script), 0));
        QVERIFY(finished.wait(10000));
        QCOMPARE(process.outcome().result, result);
        QVERIFY(!process.outcome().crashed && !process.outcome().timedOut);
    }

    void aStartThatFailsIsNegative()
    {
        TimedProcess process;
        QSignalSpy finished(&process, &TimedProcess::finished);
        ProcessRequest request;
        request.program = QStringLiteral("/nonexistent/convert");
        const Status started = process.start(request, 0);
        QVERIFY(!started);
        QCOMPARE(process.outcome().result, FailedStartResult);
        QVERIFY(process.outcome().result < 0);
        QVERIFY(!started.reason().isEmpty());
        QCOMPARE(process.outcome().started.reason(), started.reason());
        // Delivers any queued signal first, so a zero count shows that finished was never posted.
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
    }

    void theWallClockLimitEndsTheWholeGroup()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        // The test says when the second is up: once the grandchild is there, however long the
        // machine took to start it.
        test::FixedClock clock;
        TimedProcess process(&clock);
        QSignalSpy finished(&process, &TimedProcess::finished);
        QVERIFY(process.start(
            shell(QStringLiteral("sleep 300 & echo $! > '%1'; wait").arg(pidFile)), 1));
        // Waits for the trailing newline so the pid is read only once the shell has written all of
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(test::readFile(pidFile).endsWith('\n'), 60000);
        // The fixed clock has not moved yet, so the one-second limit cannot have fired.
        QCOMPARE(finished.count(), 0);
        clock.tick();
        QVERIFY(finished.wait(60000));
        QVERIFY(process.outcome().timedOut);
        const pid_t grandchild = test::readFile(pidFile).trimmed().toInt();
        QVERIFY(grandchild > 0);
        // Signal 0 only checks that the process exists. A failure means the grandchild was ended
        // along with the shell. QTRY retries because the kill may take effect a little later.
        QTRY_VERIFY(::kill(grandchild, 0) != 0);
    }

    void stopEndsItAtOnce()
    {
        TimedProcess process;
        QSignalSpy finished(&process, &TimedProcess::finished);
        QVERIFY(process.start(shell(QStringLiteral("sleep 300")), 0));
        // Fires 50 ms after wait starts the event loop, while sleep is still running.
        QTimer::singleShot(50, &process, &TimedProcess::stop);
        QVERIFY(finished.wait(60000));
        QVERIFY(process.outcome().stopped);
        QVERIFY(!process.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestTimedProcess)
#include "test_timed_process.moc"
