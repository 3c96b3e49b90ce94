/*
 * Turns the command-line arguments into a Request and then a RunRequest. split separates the
 * flags, kept in order, from the paths. parseArguments stores the flags that steer the run itself
 * and checks every option value by applying the flags over default options. applyFlags applies any
 * layout first and then the other option flags in the order given, and usable with fitsTheFormat
 * checks how the options combine, laying each failure on the flag or preset that brought it. With
 * --preset, the caller is expected to use optionsOverPreset to apply the same flags over the named
 * preset and readPresetStylesheet to read that preset's stylesheet.
 */
#include "CommandLine.h"

#include "base/Settings.h"
#include "conversion/Layouts.h"
#include "conversion/OptionsText.h"
#include "conversion/Presets.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace rw::cli {

namespace {

// Flags that take a value, written as --flag=value, attached to a short flag (-j4) or given as the
// next argument. split refuses any name that is in neither this list nor SwitchFlags.
const QStringList ValueFlags{
    "-o",         "--output",   "--ext",         "--files-from", "--scale",      "--width",
    "--height",   "--fit",      "--dpi",         "--sizes",      "--name",       "--background",
    "--existing", "--format",   "--compression", "--quality",    "--preset",     "-j",
    "--jobs",     "--renderer", "--time-limit",  "--id",         "--stylesheet", "--colour",
    "--margin",   "--font-dir", "--layout",      "--base-size"};
// Flags that take no value. In long form with =value they are refused; in short form they can run
// together, as in -q0.
const QStringList SwitchFlags{"--mkdir",        "--beside",  "-0",      "--null", "--keep-tree",
                              "--palette",      "--dry-run", "--json",  "-q",     "--quiet",
                              "--sync",         "-h",        "--help",  "-v",     "--version",
                              "--list-presets", "--trim",    "--square"};
// The sizing flags. Different ones cannot be mixed, while the same one repeated is allowed and the
// last wins. fitsTheFormat also names the first one given when a size does not fit the format.
const QStringList SizeFlags{"--scale", "--width", "--height", "--fit", "--dpi", "--sizes"};

// One flag as split read it, with its name as written (-o and --output stay distinct). The value
// is empty for switches.
struct Flag
{
    QString name;
    QString value;
};

// The flags in the order given, and the paths; "--" ends the flags.
Result<std::pair<QList<Flag>, QStringList>> split(const QStringList& arguments)
{
    QList<Flag> flags;
    QStringList paths;
    // Set by "--": from then on every argument is a path, even one that starts with a dash.
    bool onlyPaths = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone "-" is a path, the standard input. Paths keep their order and may sit between
        // flags.
        if (onlyPaths || !argument.startsWith(u'-') || argument == u"-") {
            paths << argument;
            continue;
        }
        if (argument == u"--") {
            onlyPaths = true;
            continue;
        }
        // Short form. Each letter is looked up as "-" plus the letter, until one takes a value.
        if (!argument.startsWith(u"--")) {
            // Short flags as getopt reads them: switches run together (-q0), and a value
            // attached to its flag (-j4, -oout) or in the next argument.
            for (qsizetype at = 1; at < argument.size(); ++at) {
                const QString name = QStringLiteral("-") + argument[at];
                if (SwitchFlags.contains(name)) {
                    flags.append({name, {}});
                    continue;
                }
                if (!ValueFlags.contains(name))
                    return failed(QStringLiteral("Unknown option %1 (see --help).").arg(name));
                // The rest of the argument is the value: "-oout" gives -o with value "out". The
                // break below stops the letters there, so "-qj4" gives -q and then -j with value
                // 4.
                QString value = argument.mid(at + 1);
                if (value.isEmpty()) {
                    if (i + 1 >= arguments.size())
                        return failed(QStringLiteral("%1 needs a value.").arg(name));
                    // The next argument is taken as the value even when it starts with a dash, so
                    // "-o -" gives the value "-".
                    value = arguments[++i];
                }
                flags.append({name, value});
                break;
            }
            continue;
        }
        QString name = argument;
        std::optional<QString> value;
        // The name ends at the first "=". "--name=" gives a present but empty value, which is not
        // the same as no value at all.
        if (const qsizetype equals = argument.indexOf(u'='); equals > 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
        }
        if (SwitchFlags.contains(name)) {
            if (value)
                return failed(QStringLiteral("%1 takes no value.").arg(name));
            flags.append({name, {}});
        } else if (ValueFlags.contains(name)) {
            if (!value) {
                if (i + 1 >= arguments.size())
                    return failed(QStringLiteral("%1 needs a value.").arg(name));
                // As with short flags, a missing "=value" takes the next argument, whatever it
                // looks like. A value flag as the last argument is an error.
                value = arguments[++i];
            }
            flags.append({name, *value});
        } else {
            // The message quotes the whole argument, including any "=value".
            return failed(QStringLiteral("Unknown option %1 (see --help).").arg(argument));
        }
    }
    return std::pair{flags, paths};
}

// A flag whose value is refused: the flag, what it takes and what it was given.
Failed refused(const Flag& flag, const QString& accepted)
{
    // For example, --jobs with "x" gives: --jobs needs a whole number from 1 to N, not "x".
    return failed(QStringLiteral("%1 needs %2, not \"%3\".").arg(flag.name, accepted, flag.value));
}

// The value is trimmed before it is read. Non-numbers, 0, negative numbers and anything above
// `most` are refused, so "-j 0" fails.
Result<int> wholeNumber(const Flag& flag, int most)
{
    bool ok = false;
    const int number = flag.value.trimmed().toInt(&ok);
    if (!ok || number < 1 || number > most)
        return refused(flag, QStringLiteral("a whole number from 1 to %1").arg(most));
    return number;
}

// Whether the flag was given anywhere, matched by its exact spelling. Callers check both spellings
// where both exist.
bool given(const QList<Flag>& flags, const QString& name)
{
    return std::any_of(flags.cbegin(), flags.cend(),
                       [&](const Flag& flag) { return flag.name == name; });
}

// The option flags, in the order given, over `options`. Each value is read by the rule the
// run reads its setting with, so the run takes whatever passes here.
Result<ConversionOptions> applyFlags(const QList<Flag>& flags, ConversionOptions options)
{
    const QString pixelsAccepted =
        QStringLiteral("a whole number of pixels from 1 to %1").arg(LargestSide);
    // A layout is a starting point: it fills the sizes and the names first, wherever it was
    // given, and the other flags change what it filled.
    std::optional<Layout> layout;
    std::optional<Flag> baseSize;
    // First pass: a later --layout replaces an earlier one, and every --base-size must still be in
    // range.
    for (const Flag& flag : flags) {
        if (flag.name == u"--layout") {
            layout = layoutFromText(flag.value);
            if (!layout)
                return refused(flag, QStringLiteral("icon-theme, android or ios"));
        } else if (flag.name == u"--base-size") {
            bool ok = false;
            const int pixels = flag.value.trimmed().toInt(&ok);
            if (!ok || pixels < SmallestBaseSize || pixels > LargestBaseSize)
                return refused(flag, QStringLiteral("a whole number of pixels from %1 to %2")
                                         .arg(SmallestBaseSize)
                                         .arg(LargestBaseSize));
            baseSize = flag;
        }
    }
    // A nullopt layout also compares unequal to Android, so --base-size without any --layout is
    // refused as well.
    if (baseSize && layout != Layout::Android)
        return failed(QStringLiteral("--base-size goes with --layout android."));
    // The layout fills the options before the second pass, so a --width or --name given anywhere
    // on the line overrides what it filled.
    if (layout)
        options = withLayout(options, *layout,
                             baseSize ? baseSize->value.trimmed().toInt() : DefaultBaseSize);
    QString sizeFlag;
    for (const Flag& flag : flags) {
        if (SizeFlags.contains(flag.name)) {
            // For example, --width 64 --height 32 fails with "--width and --height cannot be given
            // together.", while --width 64 --width 32 ends at 32.
            if (!sizeFlag.isEmpty() && sizeFlag != flag.name)
                return failed(
                    QStringLiteral("%1 and %2 cannot be given together.").arg(sizeFlag, flag.name));
            sizeFlag = flag.name;
        }
        if (flag.name == u"--scale") {
            const std::optional<double> percent = positiveFromText(flag.value);
            if (!percent)
                return refused(flag, QStringLiteral("a percentage above 0, such as 50"));
            options.sizeMode = SizeMode::Scale;
            options.scalePercent = *percent;
        } else if (flag.name == u"--width" || flag.name == u"--height") {
            const std::optional<int> pixels = pixelsFromText(flag.value);
            if (!pixels)
                return refused(flag, pixelsAccepted);
            // Only the chosen side is written; the other keeps whatever value it had, which may
            // come from a preset.
            options.sizeMode = flag.name == u"--width" ? SizeMode::Width : SizeMode::Height;
            (flag.name == u"--width" ? options.width : options.height) = *pixels;
        } else if (flag.name == u"--fit") {
            // The box may have spaces around its numbers and use x, X or × between them: " 64 x 48
            // " gives 64 and 48. Each number is then range-checked by pixelsFromText.
            static const QRegularExpression box(
                QStringLiteral("^\\s*(\\d+)\\s*[xX×]\\s*(\\d+)\\s*$"));
            const auto match = box.match(flag.value);
            const std::optional<int> width =
                match.hasMatch() ? pixelsFromText(match.captured(1)) : std::nullopt;
            const std::optional<int> height =
                match.hasMatch() ? pixelsFromText(match.captured(2)) : std::nullopt;
            if (!width || !height)
                return refused(flag, QStringLiteral("WIDTHxHEIGHT, each from 1 to %1 pixels, "
                                                    "such as 64x64")
                                         .arg(LargestSide));
            options.sizeMode = SizeMode::Fit;
            options.width = *width;
            options.height = *height;
        } else if (flag.name == u"--dpi") {
            const std::optional<double> dpi = positiveFromText(flag.value);
            if (!dpi)
                return refused(flag, QStringLiteral("dots per inch above 0, such as 300"));
            options.sizeMode = SizeMode::Dpi;
            options.dpi = *dpi;
        } else if (flag.name == u"--sizes") {
            // An empty or malformed list fails here with the reason SizeList gives, prefixed by
            // the flag.
            SizeList sizes(flag.value.trimmed());
            if (!sizes.entries())
                return failed(QStringLiteral("--sizes: ") + sizes.entries().reason());
            options.sizeMode = SizeMode::Several;
            options.sizes = std::move(sizes);
        } else if (flag.name == u"--name") {
            // The template is taken as given; usable checks it along with the sizes.
            options.fileNames = flag.value;
        } else if (flag.name == u"--background") {
            const std::optional<Background> colour = backgroundColour(flag.value);
            if (!colour)
                return refused(flag, QStringLiteral("#rgb, #rrggbb, #rrggbbaa, a colour name such "
                                                    "as white, or transparent"));
            options.background = *colour;
        } else if (flag.name == u"--existing") {
            const std::optional<ExistingPng> existing = existingPng(flag.value);
            if (!existing)
                return refused(flag, QStringLiteral("replace, skip, keep-both or newer"));
            options.existing = *existing;
        } else if (flag.name == u"--keep-tree") {
            options.keepFolderTree = true;
        } else if (flag.name == u"--format") {
            const std::optional<ImageFormat> format = imageFormat(flag.value);
            if (!format)
                return refused(flag, QStringLiteral("png, webp, jpeg, ico or avif"));
            options.format = *format;
        } else if (flag.name == u"--compression") {
            const std::optional<PngCompression> compression = pngCompression(flag.value);
            if (!compression)
                return refused(flag, QStringLiteral("fast, balanced or smallest"));
            options.compression = *compression;
        } else if (flag.name == u"--palette") {
            options.palette = true;
        } else if (flag.name == u"--trim") {
            options.trim = true;
        } else if (flag.name == u"--square") {
            options.square = true;
        } else if (flag.name == u"--margin") {
            const std::optional<Margin> margin = marginFromText(flag.value);
            if (!margin)
                return refused(flag, QStringLiteral("pixels from 0 to %1, or a percentage of the "
                                                    "longer side from 0% to %2%, such as 10%")
                                         .arg(LargestMarginPixels)
                                         .arg(LargestMarginPercent));
            options.margin = *margin;
        } else if (flag.name == u"--quality") {
            const std::optional<int> quality = qualityFromText(flag.value);
            if (!quality)
                return refused(flag, QStringLiteral("a whole number from 0 to 100"));
            // This is set whatever the format. fitsTheFormat refuses --quality for PNG and ICO, so
            // the flag only reaches formats that use it.
            options.quality = *quality;
            // A quality with WebP or AVIF means lossy.
            options.lossless = false;
        } else if (flag.name == u"--id") {
            const std::optional<QString> id = elementIdFromText(flag.value);
            if (!id)
                return refused(flag, QStringLiteral("the id of an element, with no # within it "
                                                    "and no control characters"));
            options.elementId = *id;
        } else if (flag.name == u"--stylesheet") {
            // Kept whole, as a preset would keep it; an empty one takes a preset's away.
            options.stylesheet =
                flag.value.isEmpty() ? QString() : QFileInfo(flag.value).absoluteFilePath();
        } else if (flag.name == u"--colour") {
            const std::optional<Colour> colour = colourFromText(flag.value);
            if (!colour)
                return refused(flag, QStringLiteral("#rgb, #rrggbb, #rrggbbaa or a colour name "
                                                    "such as black"));
            // Flags that are not conversion options (-o, --jobs and the like) match no branch and
            // pass through untouched.
            options.colour = *colour;
        }
    }
    return options;
}

// Whether the flags fit the format written: a flag that the format does not use, or a size the
// format cannot hold, told as the flag's that asked for it. Whatever a preset alone brought is
// left to the run's own check.
Status fitsTheFormat(const ConversionOptions& options, const QList<Flag>& flags)
{
    // What a flag is given for must be in the format written, whichever came first.
    const QString format = formatName(options.format);
    // Fails only when the flag itself is on the command line; the same value coming from a preset
    // is not checked here.
    auto with = [&](const char* name, const QString& formats) -> Status {
        if (given(flags, QString::fromLatin1(name)))
            return failed(QStringLiteral("%1 goes with --format %2, not with %3.")
                              .arg(QLatin1String(name), formats, format));
        return {};
    };
    // PNG and ICO refuse --quality. Every other format refuses --palette and then --compression,
    // checked in that order.
    if (options.format == ImageFormat::Png || options.format == ImageFormat::Ico) {
        if (Status quality = with("--quality", QStringLiteral("jpeg, webp or avif")); !quality)
            return quality;
    } else {
        for (const char* name : {"--palette", "--compression"})
            if (Status png = with(name, QStringLiteral("png or ico")); !png)
                return png;
    }
    // A size the format cannot hold, told as the flag's that asked for it.
    if (Status fits = checkFormatSizes(options); !fits) {
        // The first sizing flag given takes the blame. With none, --format does if given. With
        // neither, this returns success and the options' own check decides.
        for (const Flag& flag : flags)
            if (SizeFlags.contains(flag.name))
                return failed(flag.name + QStringLiteral(": ") + fits.reason());
        if (given(flags, QStringLiteral("--format")))
            return failed(QStringLiteral("--format: ") + fits.reason());
    }
    return {};
}

// What is left once each value passed: the name template with the sizes, or a preset's own
// list of sizes. Told as the flag's or the preset's, whichever brought it.
Result<ConversionOptions> usable(const ConversionOptions& options, const QList<Flag>& flags,
                                 const QString& presetName)
{
    if (Status fits = fitsTheFormat(options, flags); !fits)
        return failed(fits.reason());
    // The whole set is checked once the format fit has passed. A failure is then laid, in this
    // order, on --name (when the size entries pass), on --format (when the palette check fails),
    // on --layout, on the preset, or on nothing.
    const Status checked = checkOptions(options);
    if (checked)
        return options;
    const QString problem = checked.reason();
    if (given(flags, QStringLiteral("--name")) && sizeEntries(options))
        return failed(QStringLiteral("--name: ") + problem);
    if (given(flags, QStringLiteral("--format")) && !checkPalette(options))
        return failed(QStringLiteral("--format: ") + problem);
    if (given(flags, QStringLiteral("--layout")))
        return failed(QStringLiteral("--layout: ") + problem);
    if (!presetName.isEmpty())
        return failed(QStringLiteral("The preset %1 cannot be used: %2").arg(presetName, problem));
    return failed(problem);
}

} // namespace

// The usage text as one string. The flags it lists should match ValueFlags and SwitchFlags, which
// decide what split accepts.
QString helpText()
{
    return QStringLiteral(
        "Usage: rasterwell-convert [options] PATH...\n"
        "Converts SVG drawings (and any file ImageMagick reads) into PNG images (or WebP, AVIF,\n"
        "JPEG or ICO). Each PATH is a file, converted whatever its type, or a folder, walked\n"
        "level by level for files with the extension of --ext. A PATH of - reads the one\n"
        "drawing from standard input (named stdin; relative references in it are not found).\n"
        "\n"
        "Where the images go (one of them is required):\n"
        "  -o, --output DIR        into one folder; it must exist unless --mkdir is given\n"
        "                          (-o - writes the one image to standard output)\n"
        "      --mkdir             make the output folder when it is missing\n"
        "      --beside            beside each source\n"
        "\n"
        "Which files:\n"
        "      --ext EXT           the extension looked for in folders (svg; '*' for all)\n"
        "      --files-from FILE   read paths from FILE, one a line ('-' standard input)\n"
        "  -0, --null              paths in --files-from end with NUL, not a new line\n"
        "\n"
        "How they are drawn:\n"
        "      --scale PERCENT     at a percentage of their own size\n"
        "      --width PX          this wide; the height follows\n"
        "      --height PX         this high; the width follows\n"
        "      --fit WxH           as large as fits within W x H, proportions kept\n"
        "      --dpi DPI           drawings sized in mm, cm, in or pt at this DPI (96)\n"
        "      --sizes LIST        one image per width (16,32,48) or scale factor (1x,2x)\n"
        "      --name TEMPLATE     file names from {name} {width} {height} {scale}\n"
        "                          {density} {suffix}; a / makes sub-folders\n"
        "      --layout NAME       sizes and names in one step: icon-theme, android\n"
        "                          or ios; other flags change what it fills\n"
        "      --base-size PX      android: the size at 1x (48); 1.5x to 4x follow\n"
        "      --background COLOUR #rgb, #rrggbb, #rrggbbaa (with alpha), a CSS colour\n"
        "                          name such as white, or transparent (the default)\n"
        "      --existing WHAT     when the image exists: replace, skip, keep-both or newer\n"
        "                          (replace it only when its drawing is newer)\n"
        "      --keep-tree         keep the sub-folders below the output folder\n"
        "      --id ID             just the element with this id, at its own bounds\n"
        "      --stylesheet FILE   a CSS file applied to each drawing (user stylesheet)\n"
        "      --colour COLOUR     the colour of what is drawn in currentColor\n"
        "      --trim              take off the edges where nothing is drawn (or only the\n"
        "                          background); the size applies to what is left\n"
        "      --square            centre each image on a square (N x N with --width N)\n"
        "      --margin N          N pixels, or N% of the longer side, on every side\n"
        "\n"
        "What they become:\n"
        "      --format FORMAT     png (the default), webp, avif (SVG drawings only), jpeg\n"
        "                          or ico (one file holding every size of --sizes, 256\n"
        "                          pixels a side at most)\n"
        "      --compression HOW   PNG and ICO: fast, balanced (the default) or smallest\n"
        "      --palette           PNG and ICO: 8-bit colours with alpha, smaller files\n"
        "      --quality N         JPEG (90 unless given), or WebP or AVIF at a loss\n"
        "                          (lossless unless given): 0 to 100\n"
        "      --preset NAME       start from a preset saved in the window (any case)\n"
        "      --list-presets      the names of the presets, one a line\n"
        "\n"
        "How they are converted:\n"
        "  -j, --jobs N            files converted at once (one per processor core)\n"
        "      --renderer NAME     librsvg (SVG in render workers) or imagemagick\n"
        "      --time-limit SECS   seconds one file may take (300)\n"
        "      --font-dir DIR      draw with the fonts in DIR too (SVG in render workers)\n"
        "      --sync              each image on disk before it takes its name (slower;\n"
        "                          for a power cut: a killed run leaves only whole images)\n"
        "      --dry-run           print each source and its images; convert or make nothing\n"
        "\n"
        "What is printed:\n"
        "      --json              one JSON object per file on standard output\n"
        "  -q, --quiet             failures only\n"
        "  -h, --help              this text\n"
        "  -v, --version           the version\n"
        "\n"
        "Exit status: 0 every file converted, 1 some failed or were left out (a folder that\n"
        "could not be read, a path too long), 2 usage error, 128 + the signal when SIGINT,\n"
        "SIGTERM or SIGHUP stopped it (130, 143, 129).\n");
}

Result<ConversionOptions> applyOptionFlags(const QStringList& arguments, ConversionOptions options)
{
    // The arguments are split again here. The paths are dropped; only the option flags are applied
    // over `options`.
    const auto parts = split(arguments);
    if (!parts)
        return failed(parts.reason());
    const Result<ConversionOptions> applied = applyFlags(parts->first, options);
    if (!applied)
        return applied;
    // An empty preset name, so a failure is laid on a flag or given bare.
    return usable(*applied, parts->first, {});
}

Result<ConversionOptions> optionsOverPreset(const QStringList& arguments, const Settings& settings,
                                            const QString& name)
{
    // The exact name comes first. Otherwise the name is escaped and anchored for a
    // case-insensitive match, which counts only when it leaves exactly one preset. A name that
    // matches two presets differing only in case is treated as not found.
    const QStringList names = presetNames(settings);
    // The name as given, else the one preset it names without regard to case.
    QString found = names.contains(name) ? name : QString();
    if (found.isEmpty()) {
        const QStringList alike =
            names.filter(QRegularExpression(u'^' + QRegularExpression::escape(name) + u'$',
                                            QRegularExpression::CaseInsensitiveOption));
        if (alike.size() == 1)
            found = alike.first();
    }
    if (found.isEmpty()) {
        if (names.isEmpty())
            return failed(QStringLiteral("There is no preset named %1; there are no presets "
                                         "(the window's Options dialog saves them).")
                              .arg(name));
        // The message lists the preset names joined with commas, so the user can see the right
        // spelling.
        return failed(QStringLiteral("There is no preset named %1; the presets are: %2.")
                          .arg(name, names.join(QStringLiteral(", "))));
    }
    const Result<ConversionOptions> chosen = preset(settings, found);
    if (!chosen)
        return failed(
            QStringLiteral("The preset %1 cannot be used: %2").arg(found, chosen.reason()));
    const auto parts = split(arguments);
    if (!parts)
        return failed(parts.reason());
    // The flags go over the preset's options, so any flag given overrides what the preset saved.
    const Result<ConversionOptions> applied = applyFlags(parts->first, *chosen);
    if (!applied)
        return applied;
    // The preset's name, as found, lets usable say that the preset cannot be used when no flag
    // takes the blame.
    return usable(*applied, parts->first, found);
}

Result<Request> parseArguments(const QStringList& arguments)
{
    const auto parts = split(arguments);
    if (!parts)
        return failed(parts.reason());
    Request request;
    request.paths = parts->second;
    // Only the flags that steer the run are stored here. Option flags match no branch and are
    // handled by applyFlags below.
    for (const Flag& flag : parts->first) {
        const QString& name = flag.name;
        if (name == u"-o" || name == u"--output")
            request.outputFolder = flag.value;
        else if (name == u"--mkdir")
            request.makeFolder = true;
        else if (name == u"--beside")
            request.beside = true;
        else if (name == u"--ext") {
            // A pattern for file names: a / would match nothing, and nothing would match
            // only names that end in a dot.
            request.extension = flag.value.startsWith(u'.') ? flag.value.mid(1) : flag.value;
            if (request.extension.isEmpty() || request.extension.contains(u'/'))
                return refused(flag,
                               QStringLiteral("an extension such as svg, or * for every file"));
        } else if (name == u"--files-from")
            request.filesFrom = flag.value;
        else if (name == u"-0" || name == u"--null")
            request.nulSeparated = true;
        else if (name == u"--preset") {
            if (flag.value.isEmpty())
                return refused(flag, QStringLiteral("the name of a preset"));
            request.preset = flag.value;
        } else if (name == u"-j" || name == u"--jobs") {
            // From 1 to MostConverters. A request.jobs of 0 means -j was not given.
            const Result<int> jobs = wholeNumber(flag, MostConverters);
            if (!jobs)
                return failed(jobs.reason());
            request.jobs = *jobs;
        } else if (name == u"--renderer") {
            // Either name is accepted in any case, so "LibRSVG" works too.
            if (flag.value.compare(QLatin1String("librsvg"), Qt::CaseInsensitive) == 0)
                request.renderer = Renderer::Librsvg;
            else if (flag.value.compare(QLatin1String("imagemagick"), Qt::CaseInsensitive) == 0)
                request.renderer = Renderer::ImageMagick;
            else
                return refused(flag, QStringLiteral("librsvg or imagemagick"));
        } else if (name == u"--time-limit") {
            const Result<int> seconds = wholeNumber(flag, LongestTimeLimit);
            if (!seconds)
                return failed(seconds.reason());
            request.timeLimit = *seconds;
        } else if (name == u"--font-dir") {
            if (flag.value.isEmpty())
                return refused(flag, QStringLiteral("a folder of fonts"));
            request.fontFolder = FilePath::fromText(flag.value);
            // The folder is checked now, so a bad --font-dir stops the command before any file is
            // converted.
            if (const Status folder = checkFontFolder(request.fontFolder); !folder)
                return failed(name + QStringLiteral(": ") + folder.reason());
        } else if (name == u"--sync")
            request.syncImages = true;
        else if (name == u"--dry-run")
            request.dryRun = true;
        else if (name == u"--json")
            request.json = true;
        else if (name == u"-q" || name == u"--quiet")
            request.quiet = true;
        else if (name == u"-h" || name == u"--help")
            request.help = true;
        else if (name == u"-v" || name == u"--version")
            request.version = true;
        else if (name == u"--list-presets")
            request.listPresets = true;
    }
    // These return before any option value is checked, so "--help --width abc" still shows the
    // help.
    if (request.help || request.version || request.listPresets)
        return request;
    // Every value is checked here; with a preset, what the values come to over it is checked
    // once it is read (optionsOverPreset).
    Result<ConversionOptions> options = applyFlags(parts->first, {});
    if (options && request.preset.isEmpty())
        options = usable(*options, parts->first, {});
    if (!options)
        return failed(options.reason());
    request.options = *options;
    // Read once, before anything is converted: every file gets the same text.
    if (given(parts->first, QStringLiteral("--stylesheet")) &&
        !request.options.stylesheet.isEmpty()) {
        Result<QByteArray> text = readStylesheet(request.options.stylesheet);
        if (!text)
            return failed(QStringLiteral("--stylesheet: ") + text.reason());
        request.stylesheetText = *text;
    }
    // Exactly one destination is needed: with both given the two sides are equal and true, and
    // with neither they are equal and false.
    if (request.beside == !request.outputFolder.isEmpty())
        return failed(request.beside
                          ? QStringLiteral("Give either -o DIR or --beside, not both.")
                          : QStringLiteral("Say where the PNG files go: -o DIR or --beside."));
    if (request.beside && request.options.keepFolderTree)
        return failed(QStringLiteral("--keep-tree goes with -o DIR, not with --beside."));
    // Either a path (a lone "-" counts) or --files-from is needed.
    if (request.paths.isEmpty() && request.filesFrom.isEmpty())
        return failed(QStringLiteral("No files or folders to convert were given."));
    return request;
}

QStringList splitFileList(const QByteArray& bytes, bool nulSeparated)
{
    QStringList paths;
    // Lines end with '\n', or entries end with NUL under -0. Blank lines, the empty entry after a
    // final separator and doubled separators are all dropped.
    for (const QByteArray& entry : bytes.split(nulSeparated ? '\0' : '\n')) {
        QByteArray path = entry;
        // A trailing carriage return is cut from each line, so a list with CRLF line ends works
        // too. Spaces are kept as part of the path.
        if (!nulSeparated && path.endsWith('\r'))
            path.chop(1);
        if (!path.isEmpty())
            paths << fs::decodeName(path);
    }
    return paths;
}

RunRequest runRequest(const Request& request, const OutputRule& rule, const QList<FilePath>& files)
{
    RunRequest run;
    run.files = files;
    run.output = rule;
    run.options = request.options;
    // The option to open the output folder is always switched off for command-line runs.
    run.options.openOutputFolder = false; // nothing opens from here
    run.renderer = request.renderer;
    // Without -j the run takes one converter per core, as the window does.
    if (request.jobs > 0)
        run.limits.converters = request.jobs;
    if (request.timeLimit > 0)
        run.limits.timeLimitSeconds = request.timeLimit;
    run.syncImages = request.syncImages;
    run.stylesheetText = request.stylesheetText;
    run.fontFolder = request.fontFolder;
    return run;
}

Status readPresetStylesheet(Request& request)
{
    // Nothing to do when there is no stylesheet or its text was already read from --stylesheet. An
    // empty --stylesheet has cleared the preset's path, so nothing is read then either.
    if (request.options.stylesheet.isEmpty() || request.stylesheetText)
        return {};
    Result<QByteArray> text = readStylesheet(request.options.stylesheet);
    // The failure names the preset, since the stylesheet path came from it.
    if (!text)
        return failed(
            QStringLiteral("The preset %1 cannot be used: %2").arg(request.preset, text.reason()));
    request.stylesheetText = *text;
    return {};
}

} // namespace rw::cli
