#include "MagickArguments.h"

#include "WorkerRequest.h"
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

namespace {

// The arguments that put each image in the list on its canvas: centred on a square of its longer
// side when `square`, with `margin` round it. Placed by a distortion that moves whole pixels
// (point filter, no turn, no scale), so every pixel keeps its value.
QStringList canvasArguments(const Background& background, bool square, const Margin& margin)
{
    if (!square && margin.isNone())
        return {};
    const QString width = square ? QStringLiteral("max(w,h)") : QStringLiteral("w");
    const QString height = square ? QStringLiteral("max(w,h)") : QStringLiteral("h");
    const QString around = margin.percent ? QStringLiteral("round(%1*max(%2,%3)/100)")
                                                .arg(shortestNumber(margin.value), width, height)
                                          : shortestNumber(margin.value);
    const QString viewport =
        QStringLiteral("%[fx:%1+2*%3]x%[fx:%2+2*%3]-%[fx:floor(%1/2)-floor(w/2)+%3]-"
                       "%[fx:floor(%2/2)-floor(h/2)+%3]")
            .arg(width, height, around);
    return {QStringLiteral("-background"),
            background ? background->name() : QStringLiteral("none"),
            QStringLiteral("-virtual-pixel"),
            QStringLiteral("background"),
            QStringLiteral("-filter"),
            QStringLiteral("point"),
            QStringLiteral("-set"),
            QStringLiteral("option:distort:viewport"),
            viewport,
            QStringLiteral("-distort"),
            QStringLiteral("SRT"),
            QStringLiteral("0"),
            QStringLiteral("+repage")};
}

} // namespace

MagickOptions magickOptions(const SizeEntry& entry, const Background& background)
{
    return magickOptions(entry, background, {});
}

MagickOptions magickOptions(const SizeEntry& entry, const Background& background,
                            const CanvasShape& shape)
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
        if (shape.square) {
            // Fitted into N × N, less an icon's margin.
            const int side =
                entry.width - 2 * (shape.icon ? shape.margin.pixelsFor(entry.width) : 0);
            env("RASTERWELL_SVG_WIDTH", QString::number(side));
            env("RASTERWELL_SVG_HEIGHT", QString::number(side));
            env("RASTERWELL_SVG_KEEP_ASPECT", QStringLiteral("1"));
            resize(QString::number(side) + u'x' + QString::number(side));
        } else {
            env("RASTERWELL_SVG_WIDTH", QString::number(entry.width));
            resize(QString::number(entry.width));
        }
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
        if (entry.iconScales) {
            env("RASTERWELL_SVG_ZOOM", shortestNumber(largest));
        } else {
            env("RASTERWELL_SVG_WIDTH", QString::number(int(largest)));
            if (shape.square && !shape.trim) {
                env("RASTERWELL_SVG_HEIGHT", QString::number(int(largest)));
                env("RASTERWELL_SVG_KEEP_ASPECT", QStringLiteral("1"));
            }
        }
        if (background) {
            env("RASTERWELL_SVG_BACKGROUND", colour);
            flatten(magick.afterInput);
        }
        if (shape.trim)
            for (QStringList* arguments : {&magick.afterInput, &magick.afterDrawing})
                *arguments << QStringLiteral("-trim") << QStringLiteral("+repage");
        for (const double size : entry.icons) {
            QStringList canvas;
            QString fitted = QString::number(int(size));
            if (shape.square && !entry.iconScales) {
                // A square icon of N pixels holds its margin inside.
                const int side = int(size);
                const int margin = shape.margin.pixelsFor(side);
                fitted =
                    QString::number(side - 2 * margin) + u'x' + QString::number(side - 2 * margin);
                canvas = canvasArguments(background, true, Margin{double(margin), false});
            } else {
                canvas = canvasArguments(background, shape.square, shape.margin);
            }
            const auto clone = [&](QStringList& arguments, const QString& geometry) {
                arguments << QStringLiteral("(") << QStringLiteral("-clone") << QStringLiteral("0")
                          << QStringLiteral("-resize") << geometry << canvas << QStringLiteral(")");
            };
            if (entry.iconScales) {
                clone(magick.afterInput, shortestNumber(size * 100) + u'%');
                clone(magick.afterDrawing, shortestNumber(size / largest * 100) + u'%');
            } else {
                clone(magick.afterInput, fitted);
                clone(magick.afterDrawing, fitted);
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
    if (!shape.trim && !shape.square && shape.margin.isNone())
        return magick;
    // A drawing is drawn at its size; any other image is resized first. Trimmed, a size in
    // pixels then applies to what is left.
    QStringList trimmed;
    if (shape.trim) {
        trimmed << QStringLiteral("-trim") << QStringLiteral("+repage");
        const bool inside = shape.icon && shape.square && entry.kind == SizeEntry::Width;
        const QString side = QString::number(
            entry.kind == SizeEntry::Height
                ? entry.height
                : entry.width - 2 * (inside ? shape.margin.pixelsFor(entry.width) : 0));
        if (entry.kind == SizeEntry::Width)
            trimmed << QStringLiteral("-resize") << (shape.square ? side + u'x' + side : side);
        else if (entry.kind == SizeEntry::Height)
            trimmed << QStringLiteral("-resize") << u'x' + side;
        else if (entry.kind == SizeEntry::Fit)
            trimmed << QStringLiteral("-resize")
                    << QString::number(entry.width) + u'x' + QString::number(entry.height);
    }
    const QStringList canvas =
        shape.icon && shape.square && entry.kind == SizeEntry::Width
            ? canvasArguments(background, true,
                              Margin{double(shape.margin.pixelsFor(entry.width)), false})
            : canvasArguments(background, shape.square, shape.margin);
    magick.afterDrawing << trimmed << canvas;
    magick.afterInput << trimmed << canvas;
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
    const CanvasShape shape{options.trim, squareCanvas(options), options.margin,
                            options.format == ImageFormat::Ico};
    MagickOptions magick = magickOptions(squaredEntry(entry, options), options.background, shape);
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
