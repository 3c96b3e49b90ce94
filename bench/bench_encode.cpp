// The PNG writer's filters and deflate levels, measured on icons, clip art and large drawings
// against cairo's writer: the figures the compression choices were picked from.
//   bench/bench_encode [rounds] [clip art files]
#include "EncodeBench.h"

#include <QCoreApplication>

#include <tuple>

namespace render = rasterwell::render;

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 2;
    const int clipArtFiles = argc > 2 ? atoi(argv[2]) : 300;

    using render::Deflater;
    using render::RowFilter;
    const std::pair<RowFilter, const char*> filters[] = {{RowFilter::None, "none"},
        {RowFilter::Up, "up"}, {RowFilter::Paeth, "paeth"}, {RowFilter::Adaptive, "adaptive"}};
    const std::pair<Deflater, int> deflaters[] = {{Deflater::Zlib, 1}, {Deflater::Zlib, 6},
        {Deflater::Libdeflate, 1}, {Deflater::Libdeflate, 6}, {Deflater::Libdeflate, 9}};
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
    for (const auto& [compression, name] :
         {std::pair{render::PngCompression::Fast, "fast"},
          {render::PngCompression::Balanced, "balanced"},
          {render::PngCompression::Smallest, "smallest"}})
        writers.push_back({std::string("the choice: ") + name,
                           bench::pngWith(render::pngTuning(compression))});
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
    QStringList samples;
    QDirIterator it(QStringLiteral(RASTERWELL_SOURCE_DIR "/data/Samples"), {QStringLiteral("*.svg")},
                    QDir::Files);
    while (it.hasNext())
        samples << it.next();
    samples.sort();
    if (icons.isEmpty() || clipArt.isEmpty()) {
        std::fprintf(stderr, "needs adwaita-icon-theme and openclipart-svg\n");
        return 2;
    }
    for (const auto& [name, files, longest] :
         {std::tuple{"icons", icons, 0}, {"clip art", clipArt, 0},
          {"large drawings (the samples, and clip art at 2000 px)", samples + clipArt.mid(0, 20), 2000}}) {
        const bench::DrawnCorpus corpus = bench::drawCorpus(name, files, longest);
        std::vector<bench::Writer> mine = writers;
        bench::measure(corpus, mine, rounds);
        bench::print(corpus, mine, "cairo's writer");
        bench::optipngAfter(corpus, render::pngTuning(render::PngCompression::Balanced),
                            mine.front());
    }
    return 0;
}
