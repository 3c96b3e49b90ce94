/*
 * Maps each Layout to and from its command-line text and a display name. withLayout writes the
 * layout's sizes and file-name pattern into ConversionOptions. It also switches ICO output to PNG
 * and turns off the scalable copy for every layout but IconTheme.
 */
#include "Layouts.h"

#include <QObject>
#include <QStringList>

namespace rw {

std::optional<Layout> layoutFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Trimmed and compared case-insensitively: " Android " gives Layout::Android.
    for (const Layout layout : {Layout::IconTheme, Layout::Android, Layout::Apple})
        if (trimmed.compare(layoutText(layout), Qt::CaseInsensitive) == 0)
            return layout;
    return std::nullopt;
}

QString layoutText(Layout layout)
{
    switch (layout) {
    case Layout::IconTheme:
        // Falls through to the return after the switch, which also covers a value outside the
        // enum.
        break;
    case Layout::Android:
        return QStringLiteral("android");
    case Layout::Apple:
        return QStringLiteral("ios");
    }
    return QStringLiteral("icon-theme");
}

QString layoutName(Layout layout)
{
    switch (layout) {
    case Layout::IconTheme:
        break;
    case Layout::Android:
        return QObject::tr("Android drawables");
    case Layout::Apple:
        return QObject::tr("iOS and web");
    }
    return QObject::tr("Icon theme");
}

ConversionOptions withLayout(ConversionOptions options, Layout layout, int baseSize)
{
    options.sizeMode = SizeMode::Several;
    // An ICO would put every size into one file, so PNG files are written instead.
    if (options.format == ImageFormat::Ico)
        options.format = ImageFormat::Png;
    // Reset here; only IconTheme turns it back on.
    options.scalableCopy = false;
    switch (layout) {
    case Layout::IconTheme:
        options.sizes = SizeList(QStringLiteral("16, 22, 24, 32, 48, 64, 128, 256"));
        options.fileNames = QStringLiteral("{width}x{height}/apps/{name}");
        // A theme's folders are exactly N x N, whatever the drawing's proportions.
        options.square = true;
        options.scalableCopy = true;
        break;
    case Layout::Android: {
        // mdpi, hdpi, xhdpi, xxhdpi, xxxhdpi: rounded as Android rounds them.
        QStringList widths;
        // With baseSize 48 the widths are 48, 72, 96, 144 and 192; with 2 they are 2, 3, 4, 6 and
        // 8.
        for (const double factor : {1.0, 1.5, 2.0, 3.0, 4.0})
            widths << QString::number(qRound(baseSize * factor));
        options.sizes = SizeList(widths.join(QStringLiteral(", ")));
        options.fileNames = QStringLiteral("drawable-{density}/{name}");
        break;
    }
    case Layout::Apple:
        // Multiples of the drawn size, not widths in pixels.
        options.sizes = SizeList(QStringLiteral("1x, 2x, 3x"));
        options.fileNames = QStringLiteral("{name}{suffix}");
        break;
    }
    return options;
}

} // namespace rw
