// The render workers against the peers a user would compare them with, side by side in one
// process on the same files:
//   - the program's run with its default settings against a shell-style loop of
//     rsvg-convert (one process per file, each waited for);
//   - two converters against one, on the librsvg route and on the ImageMagick route;
//   - the same for larger drawings (the bundled samples, repeated);
//   - writing the image: each writer on the same drawn pixels (the encode share of the work,
//     each PNG compression and format against the balanced PNG and against cairo's writer),
//     and the program's runs with each of them;
//   - peak memory of the program and of the largest worker.
// With "in-process FOLDER", only the limit a run of the drawings below FOLDER has: each parsed,
// drawn and written as a balanced PNG in this one process, no file written; the milliseconds.
#include "BenchSupport.h"
#include "EncodeBench.h"
#include "conversion/ConversionRun.h"
#include "joblist/JobList.h"
#include "support/FormFixture.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <vector>

namespace {

struct Timing
{
    double ms = 0;
    int failures = 0;
};

// rsvg-convert over the sources, `atOnce` processes at a time (two loops side by side tell
// how far this machine gives two processes twice the work).
Timing rsvgConvertLoop(const QStringList& sources, const QString& outFolder, int atOnce = 1)
{
    QDir().mkpath(outFolder);
    Timing timing;
    QElapsedTimer timer;
    timer.start();
    for (qsizetype first = 0; first < sources.size(); first += atOnce) {
        std::vector<std::unique_ptr<QProcess>> running;
        for (const QString& source : sources.mid(first, atOnce)) {
            const QString output = outFolder + u'/' + QFileInfo(source).completeBaseName() + ".png";
            auto& process = running.emplace_back(std::make_unique<QProcess>());
            process->setStandardErrorFile(QProcess::nullDevice());
            process->start(QStringLiteral("rsvg-convert"), {QStringLiteral("-o"), output, source});
        }
        for (const auto& process : running)
            if (!process->waitForFinished(-1) || process->exitCode() != 0)
                ++timing.failures;
    }
    timing.ms = timer.nsecsElapsed() / 1e6;
    return timing;
}

// One run of the program's window over the sources with the given settings.
Timing programRun(const QStringList& sources, const QString& renderer, int converters,
                  const QMap<QString, QString>& settings = {})
{
    rw::test::FormFixture fixture;
    for (auto it = settings.begin(); it != settings.end(); ++it)
        fixture.store->saveSetting(it.key(), it.value());
    if (!renderer.isEmpty())
        fixture.store->saveSetting(QStringLiteral("Renderer"), renderer);
    if (converters > 0)
        fixture.store->saveSetting(QStringLiteral("Converters"), QString::number(converters));
    rw::MainWindow& form = fixture.load();
    form.jobs().append(sources);
    form.findChild<QRadioButton*>(QStringLiteral("Option1"))->click();
    QDir(fixture.dir.path()).mkpath(QStringLiteral("out"));
    form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(fixture.path("out"));
    QElapsedTimer timer;
    timer.start();
    rw::test::convertToTheEnd(form, 3600 * 1000);
    Timing timing;
    timing.ms = timer.nsecsElapsed() / 1e6;
    timing.failures = int(form.runPresenter().failures().size());
    return timing;
}

void row(const char* what, const Timing& timing, int files)
{
    std::printf("  %-44s %9.0f ms  %6.2f ms/file  %3d failed\n", what, timing.ms, timing.ms / files,
                timing.failures);
}

// The writers on the same pixels, in this process: how much of a file's time the writing
// takes, and what each choice costs and saves against the balanced PNG and cairo's writer.
void writingTheImage(const char* what, const QStringList& files)
{
    namespace render = rasterwell::render;
    const bench::DrawnCorpus corpus = bench::drawCorpus(what, files);
    auto png = [](render::PngCompression compression, bool palette) {
        return bench::pngWith(render::pngTuning(compression), {compression, palette, 0});
    };
    std::vector<bench::Writer> writers{
        {"PNG, balanced (the default)", png(render::PngCompression::Balanced, false)},
        {"cairo's PNG writer", bench::cairoPng},
        {"PNG, fast", png(render::PngCompression::Fast, false)},
        {"PNG, smallest", png(render::PngCompression::Smallest, false)},
        {"PNG, palette", png(render::PngCompression::Balanced, true)},
        {"WebP, lossless",
         [](const render::DrawnImage& image, render::ByteSink& sink) {
             return bool(render::encodeWebp(image, {}, sink));
         }},
        {"WebP, quality 90",
         [](const render::DrawnImage& image, render::ByteSink& sink) {
             return bool(render::encodeWebp(image, {90}, sink));
         }},
        {"JPEG, quality 90",
         [](const render::DrawnImage& image, render::ByteSink& sink) {
             return bool(render::encodeJpeg(image, {90, 0}, sink));
         }},
    };
    bench::measure(corpus, writers, 3);
    bench::print(corpus, writers, writers.front().name);
    const bench::Writer& balanced = writers[0];
    const bench::Writer& cairo = writers[1];
    std::printf("  share of the work that is writing (parse and draw %.0f ms): balanced %.0f %%, "
                "cairo's writer %.0f %%\n",
                corpus.drawMs, 100 * balanced.ms / (corpus.drawMs + balanced.ms),
                100 * cairo.ms / (corpus.drawMs + cairo.ms));
    std::printf("  balanced against cairo's writer: %.2f times as fast, %.1f %% smaller\n",
                cairo.ms / balanced.ms, 100.0 * (1 - double(balanced.bytes) / cairo.bytes));
    std::fflush(stdout);
}

} // namespace

// What no run of separate processes can beat: parse, draw and encode, one after the other in
// this process.
int inProcess(const QString& folder)
{
    const QStringList files = bench::drawingsUnder(folder);
    if (files.isEmpty())
        return 2;
    const bench::DrawnCorpus corpus = bench::drawCorpus("in process", files);
    std::vector<bench::Writer> writers{
        {"balanced", bench::pngWith(rasterwell::render::pngTuning(
                         rasterwell::render::PngCompression::Balanced))}};
    bench::measure(corpus, writers, 1);
    std::printf("%.1f\n", corpus.drawMs + writers.front().ms);
    return 0;
}

int main(int argc, char* argv[])
{
    if (argc > 2 && QByteArray(argv[1]) == "in-process") {
        QCoreApplication app(argc, argv);
        return inProcess(QString::fromLocal8Bit(argv[2]));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int icons = argc > 1 ? QByteArray(argv[1]).toInt() : 300;

    QTemporaryDir work;
    const QStringList found = bench::adwaitaIcons(icons);
    if (found.isEmpty())
        return 2;
    const QStringList iconFiles = bench::copies(found, work.filePath("icons"), 1);
    const QStringList samples =
        bench::drawingsUnder(QStringLiteral(RASTERWELL_SOURCE_DIR "/data/Samples"));
    const QStringList large = bench::copies(samples, work.filePath("large"), 6);

    std::printf("%d Adwaita scalable icons, %d cores\n", icons, QThread::idealThreadCount());
    const Timing loop = rsvgConvertLoop(iconFiles, work.filePath("out-rsvg"));
    const Timing program = programRun(iconFiles, {}, 0);
    const Timing rsvg1 = programRun(iconFiles, QStringLiteral("librsvg"), 1);
    const Timing rsvg2 = programRun(iconFiles, QStringLiteral("librsvg"), 2);
    const Timing magick1 = programRun(iconFiles, QStringLiteral("ImageMagick"), 1);
    const Timing magick2 = programRun(iconFiles, QStringLiteral("ImageMagick"), 2);
    row("rsvg-convert loop", loop, icons);
    row("the program, default settings", program, icons);
    row("librsvg route, 1 converter", rsvg1, icons);
    row("librsvg route, 2 converters", rsvg2, icons);
    row("ImageMagick route, 1 converter", magick1, icons);
    row("ImageMagick route, 2 converters", magick2, icons);
    std::printf("  program against the rsvg-convert loop: %.1f times faster (goal at least 10)\n",
                loop.ms / program.ms);
    std::printf("  2 converters against 1: librsvg %.2f, ImageMagick %.2f (goal at least 1.6)\n",
                rsvg1.ms / rsvg2.ms, magick1.ms / magick2.ms);
    // At well under a millisecond a file, starting the second worker weighs on so short a
    // run; the same icons six times over show what two converters give on a long one.
    const QStringList many = bench::copies(found, work.filePath("many"), 6);
    const Timing many1 = programRun(many, QStringLiteral("librsvg"), 1);
    const Timing many2 = programRun(many, QStringLiteral("librsvg"), 2);
    const Timing loopOne = rsvgConvertLoop(iconFiles, work.filePath("out-one"));
    const Timing loopTwo = rsvgConvertLoop(iconFiles, work.filePath("out-two"), 2);
    std::printf("%lld files (the icons 6 times)\n", static_cast<long long>(many.size()));
    row("librsvg route, 1 converter", many1, int(many.size()));
    row("librsvg route, 2 converters", many2, int(many.size()));
    std::printf("  2 converters against 1: librsvg %.2f (goal at least 1.6)\n",
                many1.ms / many2.ms);
    std::printf("  this machine: two rsvg-convert processes at a time against one: %.2f\n",
                loopOne.ms / loopTwo.ms);

    std::printf("%lld larger drawings (the bundled samples, 6 times)\n",
                static_cast<long long>(large.size()));
    const Timing largeLoop = rsvgConvertLoop(large, work.filePath("out-large-rsvg"));
    const Timing largeProgram = programRun(large, {}, 0);
    const Timing large1 = programRun(large, QStringLiteral("librsvg"), 1);
    const Timing large2 = programRun(large, QStringLiteral("librsvg"), 2);
    row("rsvg-convert loop", largeLoop, int(large.size()));
    row("the program, default settings", largeProgram, int(large.size()));
    row("librsvg route, 1 converter", large1, int(large.size()));
    row("librsvg route, 2 converters", large2, int(large.size()));
    std::printf("  program against the rsvg-convert loop: %.1f times faster\n",
                largeLoop.ms / largeProgram.ms);
    std::printf("  2 converters against 1: %.2f\n", large1.ms / large2.ms);

    // Writing: the encoders in this process, then the program's runs with each choice.
    const QStringList clipArt = bench::clipArt(300);
    if (clipArt.isEmpty())
        std::printf("(no clip art: install openclipart-svg for the writers on clip art)\n");
    else
        writingTheImage("clip art (openclipart)", clipArt);
    writingTheImage("icons", iconFiles);
    writingTheImage("larger drawings (the samples)", samples);
    const QStringList runFiles = clipArt.isEmpty() ? iconFiles : clipArt;
    std::printf("%lld files through the program, each output choice against the default PNG\n",
                static_cast<long long>(runFiles.size()));
    const Timing byDefault = programRun(runFiles, {}, 0);
    row("PNG, balanced (the default)", byDefault, int(runFiles.size()));
    const std::pair<const char*, QMap<QString, QString>> choices[] = {
        {"PNG, fast", {{"PngCompression", "fast"}}},
        {"PNG, smallest", {{"PngCompression", "smallest"}}},
        {"PNG, palette", {{"Palette", "True"}}},
        {"WebP (lossless)", {{"Format", "webp"}}},
        {"JPEG", {{"Format", "jpeg"}}},
        // Sizes are widths: a tall drawing at 256 wide is too high for an ICO.
        {"ICO (16 to 128 px wide)",
         {{"Format", "ico"}, {"SizeMode", "Several"}, {"Sizes", "16, 32, 48, 64, 128"}}},
    };
    for (const auto& [what, settings] : choices) {
        const Timing timing = programRun(runFiles, {}, 0, settings);
        std::printf("  %-44s %9.0f ms  %6.2f ms/file  %3d failed  %5.2fx the default's time\n",
                    what, timing.ms, timing.ms / runFiles.size(), timing.failures,
                    timing.ms / byDefault.ms);
    }

    struct rusage children = {};
    ::getrusage(RUSAGE_CHILDREN, &children);
    std::printf(
        "peak memory: the program %ld KiB; the largest child (worker or converter) %ld KiB\n",
        bench::peakMemoryKiB(), children.ru_maxrss);
    return 0;
}
