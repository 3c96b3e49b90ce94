#include "MagickArguments.h"

#include <QObject>

#include <algorithm>

namespace rw {

QStringList delegateVariables()
{
    return {QStringLiteral("RASTERWELL_SVG_ZOOM"),   QStringLiteral("RASTERWELL_SVG_WIDTH"),
            QStringLiteral("RASTERWELL_SVG_HEIGHT"), QStringLiteral("RASTERWELL_SVG_KEEP_ASPECT"),
            QStringLiteral("RASTERWELL_SVG_DPI"),    QStringLiteral("RASTERWELL_SVG_BACKGROUND"),
            QStringLiteral("RASTERWELL_SVG_ID"),     QStringLiteral("RASTERWELL_SVG_STYLESHEET")};
}

MagickOptions magickOptions(const SizeEntry& entry, const Background& background)
{
    MagickOptions magick;
    const QString colour = background ? background->name() : QString();
    auto env = [&](const char* name, const QString& value) {
        magick.delegateEnvironment.append({QString::fromLatin1(name), value});
    };
    auto resize = [&](const QString& geometry) {
        magick.afterInput << QStringLiteral("-resize") << geometry;
    };
    auto flatten = [&](QStringList& arguments) {
        arguments << QStringLiteral("-background") << colour << QStringLiteral("-flatten");
    };
    switch (entry.kind) {
    case SizeEntry::AsDrawn:
        break;
    case SizeEntry::Scale:
        env("RASTERWELL_SVG_ZOOM", shortestNumber(entry.factor));
        resize(shortestNumber(entry.factor * 100) + u'%');
        break;
    case SizeEntry::Width:
        env("RASTERWELL_SVG_WIDTH", QString::number(entry.width));
        resize(QString::number(entry.width));
        break;
    case SizeEntry::Height:
        env("RASTERWELL_SVG_HEIGHT", QString::number(entry.height));
        resize(u'x' + QString::number(entry.height));
        break;
    case SizeEntry::Fit:
        env("RASTERWELL_SVG_WIDTH", QString::number(entry.width));
        env("RASTERWELL_SVG_HEIGHT", QString::number(entry.height));
        env("RASTERWELL_SVG_KEEP_ASPECT", QStringLiteral("1"));
        resize(QString::number(entry.width) + u'x' + QString::number(entry.height));
        break;
    case SizeEntry::Dpi:
        env("RASTERWELL_SVG_DPI", shortestNumber(entry.factor));
        magick.beforeInput << QStringLiteral("-density") << shortestNumber(entry.factor);
        break;
    case SizeEntry::Icons: {
        // The delegate draws the largest size once; every entry of the ICO is made from that.
        // Any other image makes each entry from itself. The background goes under the image
        // before it is copied into sizes.
        const double largest = *std::max_element(entry.icons.cbegin(), entry.icons.cend());
        if (entry.iconScales)
            env("RASTERWELL_SVG_ZOOM", shortestNumber(largest));
        else
            env("RASTERWELL_SVG_WIDTH", QString::number(int(largest)));
        if (background) {
            env("RASTERWELL_SVG_BACKGROUND", colour);
            flatten(magick.afterInput);
        }
        for (const double size : entry.icons) {
            const auto clone = [](QStringList& arguments, const QString& geometry) {
                arguments << QStringLiteral("(") << QStringLiteral("-clone") << QStringLiteral("0")
                          << QStringLiteral("-resize") << geometry << QStringLiteral(")");
            };
            if (entry.iconScales) {
                clone(magick.afterInput, shortestNumber(size * 100) + u'%');
                clone(magick.afterDrawing, shortestNumber(size / largest * 100) + u'%');
            } else {
                clone(magick.afterInput, QString::number(int(size)));
                clone(magick.afterDrawing, QString::number(int(size)));
            }
        }
        for (QStringList* arguments : {&magick.afterInput, &magick.afterDrawing})
            *arguments << QStringLiteral("-delete") << QStringLiteral("0");
        return magick;
    }
    }
    if (background) {
        env("RASTERWELL_SVG_BACKGROUND", colour);
        flatten(magick.afterInput);
    }
    return magick;
}

Status magickWrites(ImageFormat format)
{
    if (format != ImageFormat::Avif)
        return {};
    return failed(QObject::tr("ImageMagick cannot make AVIF images here: its AVIF writer drops "
                              "transparency and cannot be lossless. Only SVG drawings, drawn by "
                              "librsvg, can be saved as AVIF."));
}

MagickOptions magickOptionsFor(const SizeEntry& entry, const ConversionOptions& options)
{
    MagickOptions magick = magickOptions(entry, options.background);
    magick.format = options.format;
    magick.elementId = options.elementId;
    QStringList& out = magick.beforeOutput;
    // The resolution goes into the file: a PNG's pHYs chunk, a JPEG's density.
    if (entry.kind == SizeEntry::Dpi)
        out << QStringLiteral("-units") << QStringLiteral("PixelsPerInch")
            << QStringLiteral("-density") << shortestNumber(entry.factor);
    const QString quality = QString::number(options.quality);
    switch (options.format) {
    case ImageFormat::Png:
    case ImageFormat::Ico:
        if (options.palette) {
            // Quantised in RGBA, so semi-transparent edges keep their alpha. An ICO's small
            // entries are bitmaps, which ImageMagick would write with an on-off mask from a
            // palette: they keep their 32 bits, with the fewer colours.
            out << QStringLiteral("+dither") << QStringLiteral("-colors") << QStringLiteral("256");
            if (options.format == ImageFormat::Ico)
                out << QStringLiteral("-type") << QStringLiteral("TrueColorAlpha");
        }
        // ImageMagick's PNG quality: the tens are zlib's level, the ones the row filter (0 none,
        // 5 adaptive). Its own default, 75, stands for balanced.
        if (options.compression == PngCompression::Fast)
            out << QStringLiteral("-quality") << QStringLiteral("10");
        else if (options.compression == PngCompression::Smallest)
            out << QStringLiteral("-quality") << QStringLiteral("95");
        break;
    case ImageFormat::WebP:
        if (options.lossless)
            out << QStringLiteral("-define") << QStringLiteral("webp:lossless=true");
        else
            out << QStringLiteral("-quality") << quality;
        break;
    case ImageFormat::Jpeg:
        // No transparency: the image lies on the background, white when there is none; what
        // shows through a background not opaque (laid under it already) is white too.
        out << QStringLiteral("-background")
            << (options.background && options.background->alpha == 0xff ? options.background->name()
                                                                        : QStringLiteral("white"))
            << QStringLiteral("-flatten") << QStringLiteral("-quality") << quality;
        break;
    case ImageFormat::Avif: // refused before convert is started: see magickWrites()
        break;
    }
    return magick;
}

} // namespace rw
