/*
 * Checks the estimate that keeps a progress bar moving while one long file converts, its
 * half-to-even rounding, and WaitDisplay. WaitDisplay counts polls and writes captions and values
 * onto a ProgressDisplay. A recording bar keeps every value and caption written, so the order of
 * updates can be compared afterwards.
 */
#include "app/ProgressDisplay.h"

#include <QTest>

using namespace rw;

namespace {

// A progress bar that remembers everything it was shown.
class RecordingBar final : public ProgressDisplay
{
public:
    int value() const override { return m_value; }
    void setValue(int value) override
    {
        // Each write is stored as the current value and also appended, so values lists every
        // update in order.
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

} // namespace

class TestProgressDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void estimate_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("polls");
        QTest::addColumn<int>("expected");
        // For four files starting at 25, the estimate is 25 at poll 50, 27 at poll 200 and 29 at
        // poll 350; long runs stop at a ceiling, 48 here.
        QTest::newRow("4 files, first poll counted") << 4 << 25 << 50 << 25;
        QTest::newRow("4 files, 200") << 4 << 25 << 200 << 27;
        QTest::newRow("4 files, 350") << 4 << 25 << 350 << 29;
        QTest::newRow("4 files, held at the limit") << 4 << 25 << 50 + 150 * 40 << 48;
        QTest::newRow("10 files, third, held") << 10 << 30 << 50 + 150 * 30 << 39;
        // A single file starting at 100 is not capped at 100; it reaches 190.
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

    void roundsHalfToEven()
    {
        // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; other values round to the
        // nearest.
        QCOMPARE(roundHalfEven(2.5), 2);
        QCOMPARE(roundHalfEven(3.5), 4);
        QCOMPARE(roundHalfEven(33.333), 33);
        QCOMPARE(roundHalfEven(66.667), 67);
    }

    void aLongFileGetsTheCountingCaption_data()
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

    void aLongFileGetsTheCountingCaption()
    {
        QFETCH(QString, caption);
        QFETCH(QString, counting);
        QFETCH(QString, restored);
        RecordingBar bar;
        // Starts at 25 with four files, the same inputs as the first estimate rows, so the values
        // written can be compared with them.
        WaitDisplay display(&bar, caption, 25, 4);
        for (int poll = 1; poll < 50; ++poll)
            display.poll();
        QVERIFY(bar.captions.isEmpty()); // nothing shows before the 50th poll
        // Runs up to poll 6050, where the "held at the limit" row gives 48.
        for (int poll = 50; poll <= 50 + 150 * 40; ++poll)
            display.poll();
        display.restore();
        // The counting caption ends in a counter: 0 on the first counting poll and 1 on the next.
        QCOMPARE(bar.captions.first(), counting + u'0');
        QCOMPARE(bar.captions.at(1), counting + u'1');
        // restore puts the original caption back; an empty one is replaced by "Progress Bar".
        QCOMPARE(bar.captions.last(), restored);
        // The first counting poll refreshes the estimate, then every 150th.
        QCOMPARE(bar.values.mid(0, 3), (QList<int>{25, 27, 29}));
        QCOMPARE(bar.values.last(), 48);
    }

    void withoutABarNothingIsCounted()
    {
        // With a null bar nothing is shown, and polls() stays 0 however often poll is called.
        WaitDisplay display(nullptr, QStringLiteral("Processing: a.svg"), 0, 1);
        for (int poll = 0; poll < 100; ++poll)
            display.poll();
        QCOMPARE(display.polls(), 0);
    }
};

QTEST_GUILESS_MAIN(TestProgressDisplay)
#include "test_progress_display.moc"
