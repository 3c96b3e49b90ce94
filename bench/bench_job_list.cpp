// Appends 100,000 rows to the job list in the real window, one by one as the intake paths
// do, and prints the time and the memory it took. Then 10,000 real drawings, with and without
// thumbnails: adding them, scrolling through them, and how long the rows on screen wait for
// their thumbnails (drawn, and from the disk cache).
#include "BenchSupport.h"
#include "app/BackgroundDrawing.h"
#include "app/Thumbnails.h"
#include "joblist/JobList.h"
#include "joblist/JobListView.h"
#include "support/Files.h"
#include "support/FormFixture.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Waits until the thumbnails have nothing left to do; the time it took, in ms.
double untilSettled(QApplication& app, rw::MainWindow& form)
{
    QElapsedTimer timer;
    timer.start();
    do
        app.processEvents(QEventLoop::WaitForMoreEvents, 10);
    while (!form.thumbnails().isIdle() || form.backgroundDrawer().isDrawing());
    return timer.nsecsElapsed() / 1e6;
}

// One window over the drawings: with thumbnails, or with the background drawing held paused
// for the whole of it (as it is during a run).
void thumbnailFigures(QApplication& app, const QStringList& drawings, bool thumbnails,
                      const QString& cache)
{
    qputenv("XDG_CACHE_HOME", cache.toUtf8());
    rw::test::FormFixture fixture;
    rw::MainWindow& form = fixture.load();
    form.show();
    if (!thumbnails)
        form.backgroundDrawer().pause();
    app.processEvents();
    auto* view = form.findChild<rw::JobListView*>(QStringLiteral("ListView1"));
    QScrollBar* bar = view->verticalScrollBar();

    QElapsedTimer timer;
    timer.start();
    for (const QString& path : drawings)
        form.jobs().append(path);
    app.processEvents();
    const double addMs = timer.nsecsElapsed() / 1e6;
    const double firstPageMs = thumbnails ? untilSettled(app, form) : 0;

    // Scrolling: a page at a time to the end, each page painted before the next.
    int steps = 0;
    timer.restart();
    for (int value = 0; value <= bar->maximum(); value += bar->pageStep(), ++steps) {
        bar->setValue(value);
        view->viewport()->repaint();
        app.processEvents();
    }
    const double scrollMs = timer.nsecsElapsed() / 1e6;

    // Stopping on pages here and there: how long a page waits for its thumbnails.
    double waitMs = 0;
    constexpr int Stops = 20;
    if (thumbnails) {
        for (int stop = 0; stop < Stops; ++stop) {
            bar->setValue(bar->maximum() * stop / Stops);
            waitMs += untilSettled(app, form);
        }
    }
    std::printf("  %-22s add %d rows %.1f ms; scroll %d pages %.1f ms (%.2f ms a page)",
                thumbnails ? "with thumbnails:" : "without thumbnails:", int(drawings.size()),
                addMs, steps, scrollMs, scrollMs / std::max(1, steps));
    if (thumbnails)
        std::printf("; first page's thumbnails %.0f ms; a page stopped on waits %.0f ms",
                    firstPageMs, waitMs / Stops);
    std::printf("\n");
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);

    rw::test::FormFixture fixture;
    rw::MainWindow& form = fixture.load();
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
    const bool allAdded = form.jobs().count() == Rows;

    QTemporaryDir work;
    QDir(work.path()).mkpath(QStringLiteral("art"));
    constexpr int Drawings = 10000;
    QStringList drawings;
    for (int i = 0; i < Drawings; ++i) {
        drawings << work.filePath(QStringLiteral("art/drawing-%1.svg").arg(i));
        rw::test::writeFile(drawings.last(), rw::test::drawing(20 + i % 40, 20 + i % 30));
    }
    std::printf("%d real drawings in a shown window (the list's designed size):\n", Drawings);
    thumbnailFigures(app, drawings, false, work.filePath(QStringLiteral("cache-none")));
    thumbnailFigures(app, drawings, true, work.filePath(QStringLiteral("cache")));
    std::printf("  again, the thumbnails from the disk cache (as after a restart):\n");
    thumbnailFigures(app, drawings, true, work.filePath(QStringLiteral("cache")));
    return allAdded ? 0 : 1;
}
