// Converts the same set of real SVG files (the scalable icons of the desktop's icon theme)
// three ways in one process and prints their times side by side:
//   1. through the program's own run on the ImageMagick route, one file at a time (what the
//      run itself adds to convert; bench_render measures the render workers);
//   2. a plain loop that runs `convert SOURCE OUTPUT` per file with the program's
//      ImageMagick configuration;
//   3. a plain loop with ImageMagick's defaults.
#include "BenchSupport.h"
#include "conversion/ConversionRun.h"
#include "conversion/ConverterWorkspace.h"
#include "joblist/JobList.h"
#include "support/FormFixture.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>

#include <cstdio>

namespace {

constexpr int Files = 300;

struct Loop
{
    double ms = 0;
    int failures = 0;
};

// One `convert` after the other, each waited for, nothing else.
Loop plainLoop(const QString& convert, const QStringList& sources, const QString& outFolder,
               const QProcessEnvironment& environment)
{
    QDir().mkpath(outFolder);
    Loop loop;
    QElapsedTimer timer;
    timer.start();
    for (const QString& source : sources) {
        const QString output = outFolder + u'/' + QFileInfo(source).completeBaseName() + ".png";
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(convert, {source, output});
        const bool ended = process.waitForFinished(-1);
        if (!ended || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
            QImage(output).isNull())
            ++loop.failures;
    }
    loop.ms = timer.nsecsElapsed() / 1e6;
    return loop;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);

    rw::test::FormFixture fixture;
    const QStringList found = bench::adwaitaIcons(Files);
    if (found.isEmpty())
        return 2;
    const QStringList sources = bench::copies(found, fixture.path(QStringLiteral("icons")), 1);

    // 1. The program's run.
    fixture.store->saveSetting(QStringLiteral("Renderer"), QStringLiteral("ImageMagick"));
    fixture.store->saveSetting(QStringLiteral("Converters"), QStringLiteral("1"));
    rw::MainWindow& form = fixture.load();
    form.jobs().append(sources);
    form.findChild<QRadioButton*>(QStringLiteral("Option1"))->click();
    QDir(fixture.dir.path()).mkpath(QStringLiteral("out-program"));
    form.findChild<QLineEdit*>(QStringLiteral("Text1"))
        ->setText(fixture.path(QStringLiteral("out-program")));
    const long memoryBefore = bench::peakMemoryKiB();
    QElapsedTimer timer;
    timer.start();
    rw::test::convertToTheEnd(form);
    const double programMs = timer.nsecsElapsed() / 1e6;
    const long memoryAfter = bench::peakMemoryKiB();
    const int programFailures = static_cast<int>(form.runPresenter().failures().size());

    // 2. and 3. Plain loops over the same files.
    const auto tool = rw::locateConverter({});
    auto workspace = rw::ConverterWorkspace::create();
    if (!tool || !workspace) {
        std::fprintf(stderr, "%s\n", qPrintable(tool ? workspace.reason() : tool.reason()));
        return 2;
    }
    const QString temporary = (*workspace)->folder() + QStringLiteral("/bench-tmp");
    QDir().mkpath(temporary);
    QProcessEnvironment configured = QProcessEnvironment::systemEnvironment();
    configured.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), (*workspace)->configFolder());
    configured.insert(QStringLiteral("MAGICK_TEMPORARY_PATH"), temporary);
    const Loop same = plainLoop(tool->program, sources,
                                fixture.path(QStringLiteral("out-configured")), configured);
    const Loop defaults =
        plainLoop(tool->program, sources, fixture.path(QStringLiteral("out-defaults")),
                  QProcessEnvironment::systemEnvironment());

    std::printf("%d SVG files from the Adwaita icon theme, converted by %s (ImageMagick %s)\n",
                Files, qPrintable(tool->program), qPrintable(tool->version));
    std::printf("1. the program's run:                      %8.0f ms, %3d failed\n", programMs,
                programFailures);
    std::printf("2. plain loop, the program's configuration: %8.0f ms, %3d failed\n", same.ms,
                same.failures);
    std::printf("3. plain loop, ImageMagick's defaults:      %8.0f ms, %3d failed\n", defaults.ms,
                defaults.failures);
    std::printf("ratio 1/2: %.3f (goal at most 1.05)   ratio 1/3: %.3f\n", programMs / same.ms,
                programMs / defaults.ms);
    std::printf("peak memory of the program: %ld KiB (before the run %ld KiB)\n", memoryAfter,
                memoryBefore);
    return 0;
}
