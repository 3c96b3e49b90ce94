// Imports a generated tree of 20,000 files in 400 folders through the real folder walk into
// the real window, and prints its time beside `find` over the same tree, with the longest
// stretch the event loop went without running.
#include "BenchSupport.h"
#include "joblist/JobList.h"
#include "support/FormFixture.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// A timer that fires at every turn of the event loop, noting the longest stretch between
// two turns: how long the window could not repaint or take input.
class GapMeter final : public QObject
{
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
            ++m_turns;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double longestMs() const { return m_longest / 1e6; }
    int turns() const { return m_turns; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_turns = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);

    QTemporaryDir dir;
    const QString tree = dir.filePath(QStringLiteral("tree"));
    int files = 0;
    for (int top = 0; top < 20; ++top) {
        for (int sub = 0; sub < 20; ++sub) {
            const QString folder =
                sub == 0 ? QStringLiteral("%1/top%2").arg(tree).arg(top)
                         : QStringLiteral("%1/top%2/sub%3").arg(tree).arg(top).arg(sub);
            QDir().mkpath(folder);
            for (int f = 0; f < 50; ++f, ++files) {
                QFile file(QStringLiteral("%1/drawing-%2.svg").arg(folder).arg(f));
                file.open(QIODevice::WriteOnly);
            }
        }
    }

    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.start(QStringLiteral("find"), {tree, QStringLiteral("-type"), QStringLiteral("f")});
    find.waitForFinished(-1);
    const double findMs = timer.nsecsElapsed() / 1e6;
    const qsizetype found = find.readAllStandardOutput().count('\n');

    rw::test::FormFixture fixture;
    rw::MainWindow& form = fixture.load();
    form.show();
    app.processEvents();
    fixture.dialogs.inputAnswers.enqueue(QStringLiteral("svg"));
    fixture.dialogs.folderAnswers.enqueue(tree);
    GapMeter meter;
    QEventLoop walked;
    QObject::connect(&form.folderIntake(), &rw::FolderIntake::idle, &walked, &QEventLoop::quit);
    timer.restart();
    meter.start();
    form.addFolder();
    if (form.folderIntake().isRunning())
        walked.exec();
    app.processEvents(); // the view lays out the last rows
    const double importMs = timer.nsecsElapsed() / 1e6;
    meter.stop();

    std::printf("tree: %d files in 400 folders\n", files);
    std::printf("find -type f:    %8.1f ms (%lld files)\n", findMs, static_cast<long long>(found));
    std::printf("folder import:   %8.1f ms (%d rows), %.1f times find\n", importMs,
                form.jobs().count(), importMs / findMs);
    std::printf("event loop: %d turns, longest stretch without a turn %.1f ms (goal < 100 ms)\n",
                meter.turns(), meter.longestMs());
    std::printf("peak memory: %ld KiB\n", bench::peakMemoryKiB());
    return form.jobs().count() == files ? 0 : 1;
}
