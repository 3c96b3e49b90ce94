#include "CommandLine.h"

#include <QFile>
#include <QRegularExpression>

namespace rw::cli {

namespace {

const QStringList ValueFlags{"-o",      "--output",     "--ext",       "--files-from", "--scale",
                             "--width", "--height",     "--fit",       "--dpi",        "--sizes",
                             "--name",  "--background", "--existing",  "--preset",     "-j",
                             "--jobs",  "--renderer",   "--time-limit"};
const QStringList SwitchFlags{"--mkdir",   "--beside", "-0",       "--null",  "--keep-tree",
                              "--dry-run", "--json",   "-q",       "--quiet", "-h",
                              "--help",    "-v",       "--version"};
const QStringList SizeFlags{"--scale", "--width", "--height", "--fit", "--dpi", "--sizes"};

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
    bool onlyPaths = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (onlyPaths || !argument.startsWith(u'-') || argument == u"-") {
            paths << argument;
            continue;
        }
        if (argument == u"--") {
            onlyPaths = true;
            continue;
        }
        QString name = argument;
        std::optional<QString> value;
        if (const qsizetype equals = argument.indexOf(u'=');
            argument.startsWith(u"--") && equals > 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
        }
        if (SwitchFlags.contains(name) && !value) {
            flags.append({name, {}});
        } else if (ValueFlags.contains(name)) {
            if (!value) {
                if (i + 1 >= arguments.size())
                    return failed(QStringLiteral("%1 needs a value.").arg(name));
                value = arguments[++i];
            }
            flags.append({name, *value});
        } else {
            return failed(QStringLiteral("Unknown option %1 (see --help).").arg(argument));
        }
    }
    return std::pair{flags, paths};
}

Result<int> wholeNumber(const Flag& flag, int least)
{
    bool ok = false;
    const int number = flag.value.trimmed().toInt(&ok);
    if (!ok || number < least)
        return failed(QStringLiteral("%1 needs a whole number of at least %2, not \"%3\".")
                          .arg(flag.name)
                          .arg(least)
                          .arg(flag.value));
    return number;
}

Result<double> positiveNumber(const Flag& flag)
{
    bool ok = false;
    const double number = flag.value.trimmed().toDouble(&ok);
    if (!ok || !(number > 0))
        return failed(
            QStringLiteral("%1 needs a number above 0, not \"%2\".").arg(flag.name, flag.value));
    return number;
}

} // namespace

QString helpText()
{
    return QStringLiteral(
        "Usage: rasterwell-convert [options] PATH...\n"
        "Converts SVG drawings (and any file ImageMagick reads) into PNG images. Each PATH is\n"
        "a file, converted whatever its type, or a folder, walked level by level for files\n"
        "with the extension of --ext.\n"
        "\n"
        "Where the PNG files go (one of them is required):\n"
        "  -o, --output DIR        into one folder; it must exist unless --mkdir is given\n"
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
        "      --sizes LIST        one PNG per width (16,32,48) or scale factor (1x,2x)\n"
        "      --name TEMPLATE     file names from {name} {width} {height} {scale}\n"
        "      --background COLOUR #rrggbb, or transparent (the default)\n"
        "      --existing WHAT     when the PNG exists: replace, skip or keep-both\n"
        "      --keep-tree         keep the sub-folders below the output folder\n"
        "      --preset NAME       start from a preset saved in the window\n"
        "\n"
        "How they are converted:\n"
        "  -j, --jobs N            files converted at once (one per processor core)\n"
        "      --renderer NAME     librsvg (SVG in render workers) or imagemagick\n"
        "      --time-limit SECS   seconds one file may take (300)\n"
        "      --dry-run           print each source and its PNG files; convert nothing\n"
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
    const auto parts = split(arguments);
    if (!parts)
        return failed(parts.reason());
    QString sizeFlag;
    for (const Flag& flag : parts->first) {
        if (SizeFlags.contains(flag.name)) {
            if (!sizeFlag.isEmpty() && sizeFlag != flag.name)
                return failed(
                    QStringLiteral("%1 and %2 cannot be given together.").arg(sizeFlag, flag.name));
            sizeFlag = flag.name;
        }
        if (flag.name == u"--scale") {
            const Result<double> percent = positiveNumber(flag);
            if (!percent)
                return failed(percent.reason());
            options.sizeMode = SizeMode::Scale;
            options.scalePercent = *percent;
        } else if (flag.name == u"--width" || flag.name == u"--height") {
            const Result<int> pixels = wholeNumber(flag, 1);
            if (!pixels)
                return failed(pixels.reason());
            options.sizeMode = flag.name == u"--width" ? SizeMode::Width : SizeMode::Height;
            (flag.name == u"--width" ? options.width : options.height) = *pixels;
        } else if (flag.name == u"--fit") {
            static const QRegularExpression box(
                QStringLiteral("^\\s*(\\d+)\\s*[xX×]\\s*(\\d+)\\s*$"));
            const auto match = box.match(flag.value);
            if (!match.hasMatch() || match.captured(1).toInt() < 1 || match.captured(2).toInt() < 1)
                return failed(QStringLiteral("--fit needs WIDTHxHEIGHT, such as 64x64."));
            options.sizeMode = SizeMode::Fit;
            options.width = match.captured(1).toInt();
            options.height = match.captured(2).toInt();
        } else if (flag.name == u"--dpi") {
            const Result<double> dpi = positiveNumber(flag);
            if (!dpi)
                return failed(dpi.reason());
            options.sizeMode = SizeMode::Dpi;
            options.dpi = *dpi;
        } else if (flag.name == u"--sizes") {
            const Result<QList<SizeEntry>> entries = parseSizeList(flag.value);
            if (!entries)
                return failed(QStringLiteral("--sizes: ") + entries.reason());
            options.sizeMode = SizeMode::Several;
            options.sizes = flag.value;
        } else if (flag.name == u"--name") {
            options.fileNames = flag.value;
        } else if (flag.name == u"--background") {
            const std::optional<QString> colour = backgroundColour(flag.value);
            if (!colour)
                return failed(QStringLiteral("--background needs #rrggbb or transparent."));
            options.background = *colour;
        } else if (flag.name == u"--existing") {
            const std::optional<ExistingPng> existing = existingPng(flag.value);
            if (!existing)
                return failed(QStringLiteral("--existing is replace, skip or keep-both."));
            options.existing = *existing;
        } else if (flag.name == u"--keep-tree") {
            options.keepFolderTree = true;
        }
    }
    if (const QString problem = optionsProblem(options); !problem.isEmpty())
        return failed(problem);
    return options;
}

Result<Request> parseArguments(const QStringList& arguments)
{
    const auto parts = split(arguments);
    if (!parts)
        return failed(parts.reason());
    Request request;
    request.paths = parts->second;
    for (const Flag& flag : parts->first) {
        const QString& name = flag.name;
        if (name == u"-o" || name == u"--output")
            request.outputFolder = flag.value;
        else if (name == u"--mkdir")
            request.makeFolder = true;
        else if (name == u"--beside")
            request.beside = true;
        else if (name == u"--ext")
            request.extension = flag.value.startsWith(u'.') ? flag.value.mid(1) : flag.value;
        else if (name == u"--files-from")
            request.filesFrom = flag.value;
        else if (name == u"-0" || name == u"--null")
            request.nulSeparated = true;
        else if (name == u"--preset")
            request.preset = flag.value;
        else if (name == u"-j" || name == u"--jobs") {
            const Result<int> jobs = wholeNumber(flag, 1);
            if (!jobs)
                return failed(jobs.reason());
            request.jobs = *jobs;
        } else if (name == u"--renderer") {
            if (flag.value.compare(QLatin1String("librsvg"), Qt::CaseInsensitive) == 0)
                request.renderer = QStringLiteral("librsvg");
            else if (flag.value.compare(QLatin1String("imagemagick"), Qt::CaseInsensitive) == 0)
                request.renderer = QStringLiteral("ImageMagick");
            else
                return failed(QStringLiteral("--renderer is librsvg or imagemagick."));
        } else if (name == u"--time-limit") {
            const Result<int> seconds = wholeNumber(flag, 1);
            if (!seconds)
                return failed(seconds.reason());
            request.timeLimit = *seconds;
        } else if (name == u"--dry-run")
            request.dryRun = true;
        else if (name == u"--json")
            request.json = true;
        else if (name == u"-q" || name == u"--quiet")
            request.quiet = true;
        else if (name == u"-h" || name == u"--help")
            request.help = true;
        else if (name == u"-v" || name == u"--version")
            request.version = true;
    }
    if (request.help || request.version)
        return request;
    const Result<ConversionOptions> options = applyOptionFlags(arguments, {});
    if (!options && request.preset.isEmpty())
        return failed(options.reason());
    if (options)
        request.options = *options;
    if (request.beside == !request.outputFolder.isEmpty())
        return failed(request.beside
                          ? QStringLiteral("Give either -o DIR or --beside, not both.")
                          : QStringLiteral("Say where the PNG files go: -o DIR or --beside."));
    if (request.beside && request.options.keepFolderTree)
        return failed(QStringLiteral("--keep-tree goes with -o DIR, not with --beside."));
    if (request.paths.isEmpty() && request.filesFrom.isEmpty())
        return failed(QStringLiteral("No files or folders to convert were given."));
    return request;
}

QStringList splitFileList(const QByteArray& bytes, bool nulSeparated)
{
    QStringList paths;
    for (const QByteArray& entry : bytes.split(nulSeparated ? '\0' : '\n')) {
        QByteArray path = entry;
        if (!nulSeparated && path.endsWith('\r'))
            path.chop(1);
        if (!path.isEmpty())
            paths << QFile::decodeName(path);
    }
    return paths;
}

} // namespace rw::cli
