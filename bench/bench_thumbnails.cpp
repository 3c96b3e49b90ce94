// A run of many drawings in a shown window with the rows' thumbnails on screen, against the
// same run with the background drawing held off, three times each, taking turns at going
// first; the best of each.
//   bench/bench_thumbnails [times over 600 icons, 3 by default]
#include "BenchSupport.h"
#include "app/BackgroundDrawing.h"
#include "app/Thumbnails.h"
#include "joblist/JobList.h"
#include "support/FormFixture.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

double timedRun(QApplication& app, const QStringList& sources, bool thumbnails,
                const QString& cache)
{
    qputenv("XDG_CACHE_HOME", cache.toUtf8());
    rw::test::FormFixture fixture;
    rw::MainWindow& form = fixture.load();
    form.show();
    if (!thumbnails)
        form.backgroundDrawer().pause();
    form.jobs().append(sources);
    form.findChild<QRadioButton*>(QStringLiteral("Option1"))->click();
    QDir(fixture.dir.path()).mkpath(QStringLiteral("out"));
    form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(fixture.path("out"));
    // The thumbnails of the rows on screen are there before the run, as a user would see them.
    do
        app.processEvents(QEventLoop::WaitForMoreEvents, 10);
    while (thumbnails && (!form.thumbnails().isIdle() || form.backgroundDrawer().isDrawing()));
    QElapsedTimer timer;
    timer.start();
    rw::test::convertToTheEnd(form, 3600 * 1000);
    const double ms = timer.nsecsElapsed() / 1e6;
    if (!form.runPresenter().failures().isEmpty())
        std::printf("  (%lld files failed)\n",
                    static_cast<long long>(form.runPresenter().failures().size()));
    return ms;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int times = argc > 1 ? QByteArray(argv[1]).toInt() : 3;
    QTemporaryDir work;
    const QStringList found = bench::adwaitaIcons(600);
    if (found.isEmpty())
        return 2;
    const QStringList sources = bench::copies(found, work.filePath("icons"), times);

    double with = 0, without = 0;
    for (int round = 0; round < 3; ++round) {
        const QString cache = work.filePath(QStringLiteral("cache-%1").arg(round));
        const bool onFirst = round % 2 == 1;
        const double first = timedRun(app, sources, onFirst, cache);
        const double second = timedRun(app, sources, !onFirst, cache);
        const double on = onFirst ? first : second;
        const double off = onFirst ? second : first;
        without = round == 0 ? off : std::min(without, off);
        with = round == 0 ? on : std::min(with, on);
    }
    std::printf("a run of %lld drawings in a shown window, best of 3:\n",
                static_cast<long long>(sources.size()));
    std::printf("  without thumbnails  %8.0f ms\n", without);
    std::printf("  with thumbnails     %8.0f ms\n", with);
    std::printf("  with against without: %.3f (1 is the goal: a run takes precedence)\n",
                with / without);
    return 0;
}
