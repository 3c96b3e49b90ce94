// Appends 100,000 rows to the job list in the real window, one by one as the intake paths
// do, and prints the time and the memory it took.
#include "BenchSupport.h"
#include "joblist/JobList.h"
#include "support/FormFixture.h"

#include <QApplication>
#include <QStandardPaths>

#include <cstdio>

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);

    rw::test::FormFixture fixture;
    rw::Form1& form = fixture.load();
    form.show();
    app.processEvents();

    constexpr int Rows = 100000;
    QStringList paths;
    paths.reserve(Rows);
    for (int i = 0; i < Rows; ++i)
        paths << QStringLiteral("/home/someone/Pictures/drawings/folder-%1/drawing-%2.svg")
                     .arg(i / 50)
                     .arg(i);
    const long before = bench::currentMemoryKiB();

    QElapsedTimer timer;
    timer.start();
    for (const QString& path : paths)
        form.jobs().append(path);
    const double appendMs = timer.nsecsElapsed() / 1e6;
    app.processEvents();
    const double shownMs = timer.nsecsElapsed() / 1e6;
    form.jobs().contains(QStringLiteral("/not/there.svg"));
    const double containsMs = timer.nsecsElapsed() / 1e6 - shownMs;
    const long after = bench::currentMemoryKiB();

    std::printf(
        "append %d rows one by one: %.1f ms (%.2f us a row); laid out in the view after %.1f ms\n",
        Rows, appendMs, appendMs * 1000 / Rows, shownMs);
    std::printf("one Contains over all rows: %.2f ms\n", containsMs);
    std::printf("memory: %ld KiB more resident (%.0f bytes a row), peak %ld KiB\n", after - before,
                (after - before) * 1024.0 / Rows, bench::peakMemoryKiB());
    return form.jobs().count() == Rows ? 0 : 1;
}
