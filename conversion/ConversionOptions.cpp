/*
 * Checks conversion options before a run, and works out the values a run derives from them: colour
 * names, margin pixels, each format's extension, display name and side limit, the stylesheet text
 * and whether the canvas is square. checkOptions calls the other checks in a fixed order and
 * returns the first refusal, so a person sees one reason at a time. readStylesheet and
 * userStylesheet work as a pair: the bytes read by the first become the start of the second's CSS,
 * and the colour rule is appended after them.
 */
#include "ConversionOptions.h"

#include "NameTemplate.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <cmath>

namespace rw {

QString Colour::name() const
{
    const QString full = rgbaName();
    // Cutting "#rrggbbaa" to its first 7 characters drops the alpha digits. For example, rgb
    // 0x00ff80 with alpha 0xff gives "#00ff80ff", then "#00ff80"; with alpha 0x80 it stays
    // "#00ff8080".
    return alpha == 0xff ? full.left(7) : full;
}

QString Colour::rgbaName() const
{
    // The mask keeps only 24 bits of rgb, so stray high bits cannot lengthen the string. Zero
    // padding holds the widths at 6 and 2 digits: rgb 0x1f with alpha 0xff gives "#00001fff".
    return QStringLiteral("#%1%2")
        .arg(rgb & 0xffffff, 6, 16, QLatin1Char('0'))
        .arg(alpha, 2, 16, QLatin1Char('0'));
}

int Margin::pixelsFor(int longerSide) const
{
    // Pixel margins are truncated by int(); checkMargin accepts only whole values, so nothing is
    // lost.
    if (!percent)
        return int(value);
    // The result rounds to the nearest pixel, halves away from zero: 12.5% of a 100-pixel side is
    // 12.5, which becomes 13.
    return int(std::lround(value * longerSide / 100.0));
}

QString formatExtension(ImageFormat format)
{
    // Png breaks to the shared return after the switch, so a value outside the enum also gets
    // "png".
    switch (format) {
    case ImageFormat::Png:
        break;
    case ImageFormat::WebP:
        return QStringLiteral("webp");
    case ImageFormat::Jpeg:
        return QStringLiteral("jpg");
    case ImageFormat::Ico:
        return QStringLiteral("ico");
    case ImageFormat::Avif:
        return QStringLiteral("avif");
    }
    return QStringLiteral("png");
}

QString formatName(ImageFormat format)
{
    // As in formatExtension, Png and any unlisted value share the "PNG" return after the switch.
    switch (format) {
    case ImageFormat::Png:
        break;
    case ImageFormat::WebP:
        return QStringLiteral("WebP");
    case ImageFormat::Jpeg:
        return QStringLiteral("JPEG");
    case ImageFormat::Ico:
        return QStringLiteral("ICO");
    case ImageFormat::Avif:
        return QStringLiteral("AVIF");
    }
    return QStringLiteral("PNG");
}

int largestSide(ImageFormat format)
{
    // ICO is held to 256 and WebP to 16383; every other format gets cairo's 32767.
    switch (format) {
    case ImageFormat::Ico:
        return LargestIconSide;
    case ImageFormat::WebP:
        return LargestWebpSide;
    case ImageFormat::Png:
    case ImageFormat::Jpeg:
    // libavif reads back up to 16384 × 16384 pixels and 32768 a side: all that cairo draws.
    case ImageFormat::Avif:
        break;
    }
    return LargestSide;
}

Status checkOptions(const ConversionOptions& options)
{
    // The entries read here are passed on to checkTemplate, so the list is read once.
    const Result<QList<SizeEntry>> entries = outputEntries(options);
    if (!entries)
        return failed(entries.reason());
    if (Status fits = checkFormatSizes(options); !fits)
        return fits;
    if (Status palette = checkPalette(options); !palette)
        return palette;
    if (Status id = checkElementId(options.elementId); !id)
        return id;
    if (Status margin = checkMargin(options.margin); !margin)
        return margin;
    if (options.quality < 0 || options.quality > 100)
        return failed(QObject::tr("The quality %1 is not from 0 to 100.").arg(options.quality));
    if (Status named = checkTemplate(effectiveTemplate(options), *entries, options.format); !named)
        return named;
    // The copy template is checked only when scalable copies are asked for, and only after every
    // other check has passed.
    if (options.scalableCopy)
        return checkCopyTemplate(effectiveTemplate(options));
    return {};
}

Status checkFormatSizes(const ConversionOptions& options)
{
    const int largest = largestSide(options.format);
    // Only ICO and WebP have a limit below LargestSide, so the message below names only those two
    // formats.
    if (largest >= LargestSide)
        return {};
    const QString most = (options.format == ImageFormat::Ico
                              ? QObject::tr("An ICO image is at most %1 pixels a side")
                              : QObject::tr("A WebP image is at most %1 pixels a side"))
                             .arg(largest);
    // Width checks only the width and Height only the height. Fit checks both: after the width
    // check it falls through to the height case.
    switch (options.sizeMode) {
    case SizeMode::Width:
    case SizeMode::Fit:
        if (options.width > largest)
            return failed(
                QObject::tr("%1; it cannot be %2 pixels wide.").arg(most).arg(options.width));
        if (options.sizeMode == SizeMode::Width)
            break;
        [[fallthrough]];
    case SizeMode::Height:
        if (options.height > largest)
            return failed(
                QObject::tr("%1; it cannot be %2 pixels high.").arg(most).arg(options.height));
        break;
    case SizeMode::Several:
        // Only width entries are compared, because scale factors give no size until drawn. A list
        // that does not parse passes here.
        if (const Result<QList<SizeEntry>>& entries = options.sizes.entries(); entries)
            for (const SizeEntry& entry : *entries)
                if (entry.kind == SizeEntry::Width && entry.width > largest)
                    return failed(
                        QObject::tr("%1; the list of sizes holds %2.").arg(most).arg(entry.width));
        break;
    default: // the drawn size is known only once drawn; the renderer refuses it then
        break;
    }
    return {};
}

Status checkPalette(const ConversionOptions& options)
{
    // A palette request that is off, or made for PNG or ICO, needs no check.
    if (!options.palette || options.format == ImageFormat::Png ||
        options.format == ImageFormat::Ico)
        return {};
    return failed(QObject::tr("Only PNG and ICO files can have a palette, not %1 files.")
                      .arg(formatName(options.format)));
}

Status checkElementId(const QString& id)
{
    // The length is counted in QChar units, so a character outside the Basic Multilingual Plane
    // counts as two.
    if (id.size() > LongestElementId)
        return failed(
            QObject::tr("An element id is at most %1 characters long.").arg(LongestElementId));
    if (id.contains(u'#'))
        return failed(QObject::tr("The element id %1 holds a #, which no id librsvg can look "
                                  "for may hold.")
                          .arg(id));
    for (const QChar c : id)
        if (c.category() == QChar::Other_Control)
            return failed(QObject::tr("The element id holds a control character."));
    return {};
}

Result<QByteArray> readStylesheet(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return failed(QObject::tr("The stylesheet %1 does not exist.").arg(path));
    if (!info.isFile())
        return failed(QObject::tr("The stylesheet %1 is not a file.").arg(path));
    // A size that can be believed only once read: the file may be growing, or not a file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(
            QObject::tr("The stylesheet %1 cannot be read: %2").arg(path, file.errorString()));
    // Reading one byte past the limit reveals an oversized file without reading all of it. With a
    // limit of 61440, at most 61441 bytes are read.
    const QByteArray text = file.read(LargestStylesheet + 1);
    if (file.error() != QFileDevice::NoError)
        return failed(
            QObject::tr("The stylesheet %1 cannot be read: %2").arg(path, file.errorString()));
    if (text.size() > LargestStylesheet)
        return failed(QObject::tr("The stylesheet %1 is larger than %2 KiB.")
                          .arg(path)
                          .arg(LargestStylesheet / 1024));
    // librsvg takes UTF-8 only; a NUL would end the text early for anyone reading it as C.
    if (!text.isValidUtf8() || text.contains('\0'))
        return failed(QObject::tr("The stylesheet %1 is not UTF-8 text.").arg(path));
    return text;
}

QByteArray userStylesheet(const QByteArray& stylesheetText, const std::optional<Colour>& colour)
{
    QByteArray css = stylesheetText;
    if (colour) {
        // The newline puts the colour rule on its own line. Text "a{}" with colour #ff0000 gives
        // "a{}\nsvg { color: #ff0000; }\n".
        if (!css.isEmpty() && !css.endsWith('\n'))
            css += '\n';
        css += "svg { color: " + colour->name().toLatin1() + "; }\n";
    }
    return css;
}

Status checkMargin(const Margin& margin)
{
    if (margin.percent) {
        // Written as a negated range, this also refuses NaN, because every comparison with NaN is
        // false.
        if (!(margin.value >= 0 && margin.value <= LargestMarginPercent))
            return failed(QObject::tr("The margin %1% is not from 0% to %2%.")
                              .arg(shortestNumber(margin.value))
                              .arg(LargestMarginPercent));
        return {};
    }
    // The floor comparison refuses fractions: 2.5 pixels fails, 3 passes.
    if (!(margin.value >= 0 && margin.value <= LargestMarginPixels) ||
        margin.value != std::floor(margin.value))
        return failed(QObject::tr("The margin %1 is not a whole number of pixels from 0 to %2.")
                          .arg(shortestNumber(margin.value))
                          .arg(LargestMarginPixels));
    return {};
}

bool squareCanvas(const ConversionOptions& options)
{
    if (options.square)
        return true;
    // Apart from an explicit request for a square canvas, only ICO output gets one.
    if (options.format != ImageFormat::Ico)
        return false;
    switch (options.sizeMode) {
    case SizeMode::Width:
    case SizeMode::Height:
    case SizeMode::Fit:
        return true;
    // A list whose first entry is a width is treated as sizes in pixels and gets a square canvas;
    // any other list, or one that does not parse, gets none.
    case SizeMode::Several: {
        const Result<QList<SizeEntry>>& entries = options.sizes.entries();
        return entries && entries->first().kind == SizeEntry::Width;
    }
    default:
        return false;
    }
}

} // namespace rw
