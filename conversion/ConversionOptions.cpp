#include "ConversionOptions.h"

#include "NameTemplate.h"

#include <QObject>

namespace rw {

QString Colour::name() const
{
    const QString full = rgbaName();
    return alpha == 0xff ? full.left(7) : full;
}

QString Colour::rgbaName() const
{
    return QStringLiteral("#%1%2")
        .arg(rgb & 0xffffff, 6, 16, QLatin1Char('0'))
        .arg(alpha, 2, 16, QLatin1Char('0'));
}

QString formatExtension(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png:
        break;
    case ImageFormat::WebP:
        return QStringLiteral("webp");
    case ImageFormat::Jpeg:
        return QStringLiteral("jpg");
    case ImageFormat::Ico:
        return QStringLiteral("ico");
    }
    return QStringLiteral("png");
}

QString formatName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png:
        break;
    case ImageFormat::WebP:
        return QStringLiteral("WebP");
    case ImageFormat::Jpeg:
        return QStringLiteral("JPEG");
    case ImageFormat::Ico:
        return QStringLiteral("ICO");
    }
    return QStringLiteral("PNG");
}

int largestSide(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Ico:
        return LargestIconSide;
    case ImageFormat::WebP:
        return LargestWebpSide;
    case ImageFormat::Png:
    case ImageFormat::Jpeg:
        break;
    }
    return LargestSide;
}

Status checkOptions(const ConversionOptions& options)
{
    const Result<QList<SizeEntry>> entries = outputEntries(options);
    if (!entries)
        return failed(entries.reason());
    if (Status fits = checkFormatSizes(options); !fits)
        return fits;
    if (Status palette = checkPalette(options); !palette)
        return palette;
    if (options.quality < 0 || options.quality > 100)
        return failed(QObject::tr("The quality %1 is not from 0 to 100.").arg(options.quality));
    if (Status named = checkTemplate(effectiveTemplate(options), *entries); !named)
        return named;
    if (options.scalableCopy)
        return checkCopyTemplate(effectiveTemplate(options));
    return {};
}

Status checkFormatSizes(const ConversionOptions& options)
{
    const int largest = largestSide(options.format);
    if (largest >= LargestSide)
        return {};
    const QString most = (options.format == ImageFormat::Ico
                              ? QObject::tr("An ICO image is at most %1 pixels a side")
                              : QObject::tr("A WebP image is at most %1 pixels a side"))
                             .arg(largest);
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
    if (!options.palette || options.format == ImageFormat::Png ||
        options.format == ImageFormat::Ico)
        return {};
    return failed(QObject::tr("Only PNG and ICO files can have a palette, not %1 files.")
                      .arg(formatName(options.format)));
}

} // namespace rw
