/*
 * Exercises RunAndWait, which starts the process a ProcessSpec describes and keeps an EventPump
 * turning while it waits. It may update a ProgressDisplay during the wait and returns a
 * ProcessOutcome holding the exit code or flags for a failed start, a timeout or a stop.
 * RecordingBar logs every value and caption written, in order, and shell() wraps a script for
 * /bin/sh. progressEstimate and roundHalfEven are checked on their own with fixed numbers.
 */
#include "app/EventPump.h"
#include "conversion/ProgressDisplay.h"
#include "conversion/RunAndWait.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace rw;

namespace {

// A progress bar that remembers everything it was shown.
class RecordingBar final : public ProgressDisplay
{
public:
    int value() const override { return m_value; }
    void setValue(int value) override
    {
        m_value = value;
        values << value;
    }
    QString caption() const override { return m_caption; }
    void setCaption(const QString& caption) override
    {
        m_caption = caption;
        captions << caption;
    }
    QList<int> values;
    QStringList captions;

private:
    int m_value = 0;
    QString m_caption;
};

// Passes the caller's whole environment so the scripts' commands, such as sleep, are found on
// PATH.
ProcessSpec shell(const QString& script)
{
    ProcessSpec spec;
    spec.program = QStringLiteral("/bin/sh");
    spec.arguments = {QStringLiteral("-c"), script};
    spec.environment = QProcessEnvironment::systemEnvironment();
    return spec;
}

} // namespace

class TestRunAndWait : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the file count, the bar value the wait started from, the polls so far and the
    // value progressEstimate must return. For four files from 25 the value is still 25 after 50
    // polls and 27 and 29 after 200 and 350. The rows named held use poll counts at which the
    // value has stopped rising, and a single file may go past 100.
    void estimate_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("polls");
        QTest::addColumn<int>("expected");
        QTest::newRow("4 files, first poll counted") << 4 << 25 << 50 << 25;
        QTest::newRow("4 files, 200") << 4 << 25 << 200 << 27;
        QTest::newRow("4 files, 350") << 4 << 25 << 350 << 29;
        QTest::newRow("4 files, held at the limit") << 4 << 25 << 50 + 150 * 40 << 48;
        QTest::newRow("10 files, third, held") << 10 << 30 << 50 + 150 * 30 << 39;
        QTest::newRow("one file passes 100") << 1 << 100 << 50 + 150 * 200 << 190;
    }

    void estimate()
    {
        QFETCH(int, files);
        QFETCH(int, start);
        QFETCH(int, polls);
        QFETCH(int, expected);
        QCOMPARE(progressEstimate(polls, start, files), expected);
    }

    // Exact halves go to the even neighbour, 2.5 to 2 and 3.5 to 4, while other values round to
    // the nearest integer.
    void roundsHalfToEven()
    {
        QCOMPARE(roundHalfEven(2.5), 2);
        QCOMPARE(roundHalfEven(3.5), 4);
        QCOMPARE(roundHalfEven(33.333), 33);
        QCOMPARE(roundHalfEven(66.667), 67);
    }

    // An empty caption gets the counting text alone and is restored as "Progress Bar", not as the
    // empty string.
    void aLongProcessGetsTheCountingCaption_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("counting");
        QTest::addColumn<QString>("restored");
        QTest::newRow("file caption") << "Processing: a.svg"
                                      << "Processing: a.svg, Please wait.. "
                                      << "Processing: a.svg";
        QTest::newRow("empty caption") << ""
                                       << "Please wait.. "
                                       << "Progress Bar";
    }

    void aLongProcessGetsTheCountingCaption()
    {
        QFETCH(QString, caption);
        QFETCH(QString, counting);
        QFETCH(QString, restored);
        RecordingBar bar;
        EventPump pump;
        WaitLimits limits;
        limits.tickMs = 2; // 50 polls in a tenth of a second instead of five
        // The 0.6-second sleep keeps the process running long enough for counting captions. The
        // values 25 and 4 match the four-file estimate rows, whose held value is 48.
        const ProcessOutcome outcome = RunAndWait(shell(QStringLiteral("sleep 0.6; exit 3")), &bar,
                                                  caption, 25, 4, limits, pump);
        QCOMPARE(outcome.result, 3);
        QVERIFY(bar.captions.size() >= 3);
        // The number after the counting text starts at 0 and rises by one with each caption
        // update.
        QCOMPARE(bar.captions.first(), counting + u'0');
        QCOMPARE(bar.captions.at(1), counting + u'1');
        QCOMPARE(bar.captions.last(), restored);
        QCOMPARE(bar.values.first(), 25); // the first counting poll refreshes the estimate
        for (int value : bar.values)
            QVERIFY(value >= 25 && value <= 48);
    }

    void aQuickProcessLeavesTheBarAlone()
    {
        RecordingBar bar;
        EventPump pump;
        const ProcessOutcome outcome =
            RunAndWait(shell(QStringLiteral("exit 0")), &bar, QStringLiteral("Processing: a.svg"),
                       100, 1, {}, pump);
        QCOMPARE(outcome.result, 0);
        QCOMPARE(bar.values, QList<int>{});
        QCOMPARE(bar.captions, QStringList{QStringLiteral("Processing: a.svg")});
    }

    void exitCodesComeBackUnchanged()
    {
        // 259 once meant "still running"; here it is an exit code like any other.
        EventPump pump;
        // The expected 3 is 259 modulo 256, the status sh reports.
        QCOMPARE(
            RunAndWait(shell(QStringLiteral("exit 259 % 256")), nullptr, {}, 0, 1, {}, pump).result,
            3);
        QCOMPARE(RunAndWait(shell(QStringLiteral("exit 7")), nullptr, {}, 0, 1, {}, pump).result,
                 7);
    }

    // A program that cannot start gives FailedStartResult and a reason, and the bar does not even
    // get its caption.
    void aStartThatFailsIsNegative()
    {
        RecordingBar bar;
        EventPump pump;
        ProcessSpec spec;
        spec.program = QStringLiteral("/nonexistent/convert");
        const ProcessOutcome outcome =
            RunAndWait(spec, &bar, QStringLiteral("Processing: a.svg"), 50, 2, {}, pump);
        QVERIFY(outcome.result < 0);
        QCOMPARE(outcome.result, FailedStartResult);
        QVERIFY(!outcome.startError.isEmpty());
        QVERIFY(bar.captions.isEmpty());
    }

    // The shell starts sleep in the background, stores its pid and waits. After the one-second
    // limit, that background sleep must be gone as well as the shell.
    void theWallClockLimitEndsTheWholeGroup()
    {
        QTemporaryDir dir;
        const QString pidFile = dir.filePath(QStringLiteral("pid"));
        EventPump pump;
        WaitLimits limits;
        limits.wallClockSeconds = 1;
        const ProcessOutcome outcome =
            RunAndWait(shell(QStringLiteral("sleep 300 & echo $! > '%1'; wait").arg(pidFile)),
                       nullptr, {}, 0, 1, limits, pump);
        QVERIFY(outcome.timedOut);
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const pid_t grandchild = file.readAll().trimmed().toInt();
        QVERIFY(grandchild > 0);
        // Signal 0 only tests whether the pid exists, and QTRY_VERIFY retries until kill fails.
        QTRY_VERIFY(::kill(grandchild, 0) != 0);
    }

    void closingTheProgramEndsTheWait()
    {
        EventPump pump;
        WaitLimits limits;
        limits.tickMs = 5;
        // The stop request comes from the event loop that RunAndWait keeps pumping, long before
        // sleep 300 would end.
        QTimer::singleShot(50, [&] { pump.requestStop(); });
        const ProcessOutcome outcome =
            RunAndWait(shell(QStringLiteral("sleep 300")), nullptr, {}, 0, 1, limits, pump);
        QVERIFY(outcome.stopped);
    }
};

QTEST_GUILESS_MAIN(TestRunAndWait)
#include "test_run_and_wait.moc"
