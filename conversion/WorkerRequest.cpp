/*
 * Turns one size entry and the conversion options into the render worker's request text, one
 * "key=value" line each, leaving out every line whose value is the worker's default.
 * workerOptionsFor builds the whole request: the size and background lines from workerOptions,
 * after squaredEntry has turned a square icon's height into a width, then the canvas lines, then
 * the format, PNG compression, palette and quality lines. existingOption gives the separate line
 * for an output that is already there.
 */
#include "WorkerRequest.h"

namespace rw {

namespace {

// The renderer's line for the size of one entry; empty for the size as drawn.
QByteArray sizeLine(const SizeEntry& entry)
{
    QByteArray lines;
    switch (entry.kind) {
    case SizeEntry::AsDrawn:
        break;
    case SizeEntry::Icons: {
        QByteArrayList sizes;
        // With iconScales each size is written as a scale, its shortest number followed by x, so
        // 1.5 becomes 1.5x; otherwise it is a pixel size, with int dropping any fraction, so 16
        // and 32 give icon-sizes=16,32.
        for (const double size : entry.icons)
            sizes << (entry.iconScales ? shortestNumber(size).toLatin1() + 'x'
                                       : QByteArray::number(int(size)));
        lines += "icon-sizes=" + sizes.join(',') + '\n';
        break;
    }
    case SizeEntry::Scale:
        lines += "scale=" + shortestNumber(entry.factor).toLatin1() + '\n';
        break;
    case SizeEntry::Width:
        lines += "width=" + QByteArray::number(entry.width) + '\n';
        break;
    case SizeEntry::Height:
        lines += "height=" + QByteArray::number(entry.height) + '\n';
        break;
    case SizeEntry::Fit:
        // A fit of 200 by 100 is written as fit=200x100.
        lines += "fit=" + QByteArray::number(entry.width) + 'x' + QByteArray::number(entry.height) +
                 '\n';
        break;
    case SizeEntry::Dpi:
        lines += "dpi=" + shortestNumber(entry.factor).toLatin1() + '\n';
        break;
    }
    return lines;
}

QByteArray backgroundLine(const Background& background)
{
    // An empty Background writes no line, which leaves the worker's own default background.
    return background ? "background=" + background->rgbaName().toLatin1() + "\n" : QByteArray();
}

// The worker's own words for the format and the compression.
QByteArray formatWord(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png:
        // PNG goes on to the return after the switch, so every path returns a word.
        break;
    case ImageFormat::WebP:
        return "webp";
    case ImageFormat::Jpeg:
        return "jpeg";
    case ImageFormat::Ico:
        return "ico";
    case ImageFormat::Avif:
        return "avif";
    }
    return "png";
}

QByteArray compressionWord(PngCompression compression)
{
    switch (compression) {
    case PngCompression::Fast:
        return "fast";
    case PngCompression::Balanced:
        // Balanced is the default and goes on to the return after the switch.
        break;
    case PngCompression::Smallest:
        return "smallest";
    }
    return "balanced";
}

} // namespace

QByteArray workerOptions(const SizeEntry& entry, const Background& background)
{
    return sizeLine(entry) + backgroundLine(background);
}

SizeEntry squaredEntry(const SizeEntry& entry, const ConversionOptions& options)
{
    // An icon of a height N is fitted into N × N as one of a width N is.
    if (options.format != ImageFormat::Ico || entry.kind != SizeEntry::Height ||
        !squareCanvas(options))
        return entry;
    // A height of 48 for a square ICO becomes a width of 48, with every other field copied
    // unchanged.
    SizeEntry width = entry;
    width.kind = SizeEntry::Width;
    width.width = entry.height;
    return width;
}

QByteArray canvasOptions(const ConversionOptions& options)
{
    QByteArray lines;
    if (options.trim)
        lines += "trim=yes\n";
    if (squareCanvas(options))
        lines += "square=yes\n";
    // A margin of 10 percent is written as margin=10%, and a plain margin of 10 as margin=10.
    if (!options.margin.isNone())
        lines += "margin=" + shortestNumber(options.margin.value).toLatin1() +
                 (options.margin.percent ? "%" : "") + '\n';
    return lines;
}

QByteArray workerOptionsFor(const SizeEntry& entry, const ConversionOptions& options)
{
    QByteArray lines =
        workerOptions(squaredEntry(entry, options), options.background) + canvasOptions(options);
    const ImageFormat format = options.format;
    // PNG is the worker's default format, so it gets no format line.
    if (format != ImageFormat::Png)
        lines += "format=" + formatWord(format) + '\n';
    // The compression and the palette are the PNG writer's, which writes an ICO's large entries.
    const bool png = format == ImageFormat::Png || format == ImageFormat::Ico;
    if (png && options.compression != PngCompression::Balanced)
        lines += "compression=" + compressionWord(options.compression) + '\n';
    if (png && options.palette)
        lines += "palette=yes\n";
    // JPEG always gets a quality line, while WebP and AVIF get one only when they are not
    // lossless; PNG and ICO never do.
    const bool mayLose = format == ImageFormat::WebP || format == ImageFormat::Avif;
    if (format == ImageFormat::Jpeg || (mayLose && !options.lossless))
        lines += "quality=" + QByteArray::number(options.quality) + '\n';
    return lines;
}

QByteArray existingOption(ExistingPng existing)
{
    switch (existing) {
    case ExistingPng::Replace:
    case ExistingPng::Newer: // the run has found the image out of date
        break;
    case ExistingPng::Skip:
        return "existing=skip\n";
    case ExistingPng::KeepBoth:
        return "existing=keep-both\n";
    }
    // Replace and Newer both end here, with no line.
    return {};
}

} // namespace rw
