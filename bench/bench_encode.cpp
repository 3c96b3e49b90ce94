// The PNG writer's filters and deflate levels, measured on icons, clip art and large drawings
// against cairo's writer: the figures the compression choices were picked from.
//   bench/bench_encode [rounds] [clip art files]
// Drawings too large to deflate whole (streamed through zlib), each against the balanced PNG:
//   bench/bench_encode huge [longest side, 16000] [rounds, 1]
// The writer's own share: each compression against a minimal writer, and fast against
// balanced, on icons, clip art (less its one giant drawing) and large drawings:
//   bench/bench_encode writer [rounds, 3] [clip art files, 300]
#include "EncodeBench.h"

#include <QCoreApplication>

#include <tuple>

namespace render = rasterwell::render;

namespace {

// A gradient over the whole drawing, whose filtered rows are the slowest for zlib's deepest
// searches.
constexpr char kGradientDrawing[] = R"svg(
<svg xmlns="http://www.w3.org/2000/svg" width="500" height="500">
  <defs>
    <radialGradient id="glow" cx="0.4" cy="0.45" r="0.7">
      <stop offset="0" stop-color="#fff4d6"/>
      <stop offset="0.3" stop-color="#f08a6c" stop-opacity="0.8"/>
      <stop offset="0.7" stop-color="#5b3a87" stop-opacity="0.6"/>
      <stop offset="1" stop-color="#141a3c"/>
    </radialGradient>
    <linearGradient id="haze" x1="0" y1="0" x2="1" y2="0.7">
      <stop offset="0" stop-color="#1c1f4a" stop-opacity="0.1"/>
      <stop offset="1" stop-color="#ffb866" stop-opacity="0.5"/>
    </linearGradient>
  </defs>
  <rect width="500" height="500" fill="url(#glow)"/>
  <rect width="500" height="500" fill="url(#haze)"/>
</svg>
)svg";

// The streamed choices against what they were before (zlib 9 for the smallest, every filter
// tried on a sixteenth of the rows however many) and against neighbouring choices, one
// drawing at a time: at 16000 pixels a side each holds a gigabyte.
int huge(int longest, int rounds)
{
    const render::PngTuning balanced = render::pngTuning(render::PngCompression::Balanced);
    const render::PngTuning smallest = render::pngTuning(render::PngCompression::Smallest);
    auto with = [](render::PngTuning tuning, int streamLevel, std::size_t trialBytes) {
        tuning.streamLevel = streamLevel;
        tuning.trialBytes = trialBytes;
        return bench::pngWith(tuning);
    };
    const std::size_t unbounded = std::numeric_limits<std::size_t>::max();
    const std::size_t mib = std::size_t(1) << 20;
    std::vector<bench::Writer> writers{
        {"balanced (the choice)", bench::pngWith(balanced)},
        {"balanced before: trial on 1/16", with(balanced, 6, unbounded)},
        {"smallest (the choice)", bench::pngWith(smallest)},
        {"smallest before: zlib 9, trial on 1/16", with(smallest, 9, unbounded)},
        {"smallest, zlib 7", with(smallest, 7, smallest.trialBytes)},
        {"smallest, trial on 1/16 of the rows", with(smallest, smallest.streamLevel, unbounded)},
        {"smallest, trial on 8 MiB", with(smallest, smallest.streamLevel, 8 * mib)},
        {"fast", bench::pngWith(render::pngTuning(render::PngCompression::Fast))},
    };

    QTemporaryDir folder;
    const QString gradient = folder.filePath(QStringLiteral("radial gradient.svg"));
    QFile file(gradient);
    if (!file.open(QIODevice::WriteOnly) || file.write(kGradientDrawing) < 0)
        return 2;
    file.close();
    QStringList drawings{gradient};
    for (const char* name : {"sunset-gradients", "wave-pattern", "city skyline", "island-map"})
        drawings << QStringLiteral(RASTERWELL_SOURCE_DIR "/data/Samples/%1.svg").arg(name);

    std::vector<bench::Writer> total = writers;
    for (bench::Writer& writer : total)
        writer.ms = 0;
    for (const QString& drawing : drawings) {
        const bench::DrawnCorpus corpus = bench::drawCorpus(
            QFileInfo(drawing).completeBaseName().toStdString(), {drawing}, longest, 32767);
        if (corpus.images.empty()) {
            std::fprintf(stderr, "%s cannot be drawn\n", qPrintable(drawing));
            return 2;
        }
        std::vector<bench::Writer> mine = writers;
        bench::measure(corpus, mine, rounds);
        bench::print(corpus, mine, writers.front().name);
        for (std::size_t i = 0; i < mine.size(); ++i) {
            total[i].ms += mine[i].ms;
            total[i].bytes += mine[i].bytes;
            total[i].failures += mine[i].failures;
        }
    }
    std::printf("the %lld drawings together\n", static_cast<long long>(drawings.size()));
    bench::printWriters(total, writers.front().name);
    const bench::Writer &now = total[2], &before = total[3];
    std::printf("  smallest against before: %.2f times as fast, %.3fx the bytes\n",
                before.ms / now.ms, double(now.bytes) / before.bytes);
    return 0;
}

// Time and bytes of writer `a` against writer `b`, named by their places in `writers`.
void ratio(const std::vector<bench::Writer>& writers, std::size_t a, std::size_t b)
{
    std::printf("  %s against %s: %.2fx the time, %.3fx the bytes\n", writers[a].name.c_str(),
                writers[b].name.c_str(), writers[a].ms / writers[b].ms,
                double(writers[a].bytes) / double(writers[b].bytes));
}

int writerShare(int rounds, int clipArtFiles)
{
    enum
    {
        Minimal,
        Cairo,
        Fast,
        Balanced,
        Smallest
    };
    const std::vector<bench::Writer> writers{
        {"minimal writer", bench::minimalPng},
        {"cairo's writer", bench::cairoPng},
        {"fast", bench::pngWith(render::pngTuning(render::PngCompression::Fast))},
        {"balanced", bench::pngWith(render::pngTuning(render::PngCompression::Balanced))},
        {"smallest", bench::pngWith(render::pngTuning(render::PngCompression::Smallest))},
    };
    const QStringList icons = bench::adwaitaIcons(300);
    const QStringList clipArt = bench::clipArt(clipArtFiles);
    const QStringList samples =
        bench::drawingsUnder(QStringLiteral(RASTERWELL_SOURCE_DIR "/data/Samples"));
    if (icons.isEmpty() || clipArt.isEmpty()) {
        std::fprintf(stderr, "needs adwaita-icon-theme and openclipart-svg\n");
        return 2;
    }
    // Clip art's one giant drawing (4491 pixels wide) would outweigh the rest: left out.
    for (const auto& [name, files, longest, largest] :
         {std::tuple{"icons", icons, 0, 8000},
          {"clip art (up to 4000 px a side)", clipArt, 0, 4000},
          {"large drawings (the samples, and clip art at 2000 px)", samples + clipArt.mid(0, 20),
           2000, 8000}}) {
        const bench::DrawnCorpus corpus = bench::drawCorpus(name, files, longest, largest);
        std::vector<bench::Writer> mine = writers;
        bench::measure(corpus, mine, rounds);
        bench::print(corpus, mine, writers[Minimal].name);
        ratio(mine, Balanced, Minimal);
        ratio(mine, Fast, Balanced);
        ratio(mine, Fast, Cairo);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "huge")
        return huge(argc > 2 ? std::max(1, atoi(argv[2])) : 16000,
                    argc > 3 ? std::max(1, atoi(argv[3])) : 1);
    if (argc > 1 && QByteArray(argv[1]) == "writer")
        return writerShare(argc > 2 ? std::max(1, atoi(argv[2])) : 3,
                           argc > 3 ? std::max(1, atoi(argv[3])) : 300);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 2;
    const int clipArtFiles = argc > 2 ? atoi(argv[2]) : 300;

    using render::Deflater;
    using render::RowFilter;
    const std::pair<RowFilter, const char*> filters[] = {{RowFilter::None, "none"},
                                                         {RowFilter::Up, "up"},
                                                         {RowFilter::Paeth, "paeth"},
                                                         {RowFilter::Adaptive, "adaptive"}};
    const std::pair<Deflater, int> deflaters[] = {{Deflater::Zlib, 1},
                                                  {Deflater::Zlib, 6},
                                                  {Deflater::Libdeflate, 1},
                                                  {Deflater::Libdeflate, 6},
                                                  {Deflater::Libdeflate, 9}};
    auto named = [](const std::vector<std::pair<RowFilter, const char*>>& tried, Deflater deflater,
                    int level, bool reduce) {
        std::string name;
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal
        // added to a temporary string.
        for (const auto& filter : tried) {
            if (!name.empty())
                name += '+';
            name += filter.second;
        }
        name += deflater == Deflater::Zlib ? ", zlib " : ", libdeflate ";
        name += std::to_string(level);
        name += reduce ? ", colours" : "";
        std::vector<RowFilter> filters;
        for (const auto& filter : tried)
            filters.push_back(filter.first);
        return bench::Writer{name, bench::pngWith({filters, deflater, level, reduce})};
    };

    std::vector<bench::Writer> writers{{"cairo's writer", bench::cairoPng}};
    for (const auto& [compression, name] : {std::pair{render::PngCompression::Fast, "fast"},
                                            {render::PngCompression::Balanced, "balanced"},
                                            {render::PngCompression::Smallest, "smallest"}})
        writers.push_back(
            {std::string("the choice: ") + name, bench::pngWith(render::pngTuning(compression))});
    for (const auto& filter : filters)
        for (const auto& [deflater, level] : deflaters)
            writers.push_back(named({filter}, deflater, level, false));
    // What the smallest could be: colours reduced, one or two filters, stronger levels.
    const auto none = filters[0], adaptive = filters[3];
    writers.push_back(named({none}, Deflater::Libdeflate, 6, true));
    writers.push_back(named({none}, Deflater::Libdeflate, 9, true));
    writers.push_back(named({none, adaptive}, Deflater::Libdeflate, 9, true));
    writers.push_back(named({none, adaptive}, Deflater::Libdeflate, 10, true));
    writers.push_back(named({none}, Deflater::Libdeflate, 12, true));

    const QStringList icons = bench::adwaitaIcons(300);
    const QStringList clipArt = bench::clipArt(clipArtFiles);
    const QStringList samples =
        bench::drawingsUnder(QStringLiteral(RASTERWELL_SOURCE_DIR "/data/Samples"));
    if (icons.isEmpty() || clipArt.isEmpty()) {
        std::fprintf(stderr, "needs adwaita-icon-theme and openclipart-svg\n");
        return 2;
    }
    for (const auto& [name, files, longest] :
         {std::tuple{"icons", icons, 0},
          {"clip art", clipArt, 0},
          {"large drawings (the samples, and clip art at 2000 px)", samples + clipArt.mid(0, 20),
           2000}}) {
        const bench::DrawnCorpus corpus = bench::drawCorpus(name, files, longest);
        std::vector<bench::Writer> mine = writers;
        bench::measure(corpus, mine, rounds);
        bench::print(corpus, mine, "cairo's writer");
        bench::optipngAfter(corpus, render::pngTuning(render::PngCompression::Balanced),
                            mine.front());
    }
    return 0;
}
