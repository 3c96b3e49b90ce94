/*
 * Turns size options into SizeEntry lists: one entry per single-size mode, or a parsed list of
 * widths or scale factors. The list parser checks each item, forbids mixing widths and factors or
 * repeating a size, and gives each later width a pixel ratio against the first, snapped to Android
 * density factors. outputEntries folds a several-size ICO into one Icons entry.
 */
#include "SizeList.h"

#include "ConversionOptions.h"
#include "OptionsText.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace rw {

QString shortestNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

namespace {

struct Density
{
    double ratio;
    const char* name;
};
constexpr Density Densities[] = {{0.75, "ldpi"}, {1, "mdpi"},   {1.5, "hdpi"},
                                 {2, "xhdpi"},   {3, "xxhdpi"}, {4, "xxxhdpi"}};

// A width against the list's first: a density's factor when the width is that factor of the
// first rounded to whole pixels (48 dp at 1.5x of a 25 px base is 38 px, not 37.5).
double ratioOfWidths(int width, int first)
{
    // Densities are tried in table order and the first match wins. A width matching none gives the
    // plain quotient: 40 against 25 gives 1.6.
    for (const Density& density : Densities)
        if (qRound(first * density.ratio) == width)
            return density.ratio;
    return double(width) / first;
}

} // namespace

QString densityName(double pixelRatio)
{
    for (const Density& density : Densities)
        if (qFuzzyCompare(density.ratio, pixelRatio))
            return QString::fromLatin1(density.name);
    return {};
}

QString scaleSuffix(double pixelRatio)
{
    if (qFuzzyCompare(pixelRatio, 1.0))
        return {};
    return u'@' + shortestNumber(pixelRatio) + u'x';
}

Result<QList<SizeEntry>> parseSizeList(const QString& text)
{
    // Commas, semicolons and whitespace, in any run, all separate items.
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    static const QRegularExpression widthItem(QStringLiteral("^(\\d+)(px)?$"),
                                              QRegularExpression::CaseInsensitiveOption);
    // This accepts "2x", "1.5x" and ".5x". "0x" passes the pattern but fails the check for a
    // factor above 0.
    static const QRegularExpression scaleItem(QStringLiteral("^(\\d+(\\.\\d+)?|\\.\\d+)x$"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QStringList items = text.split(separators, Qt::SkipEmptyParts);
    if (items.isEmpty())
        return failed(QObject::tr("The list of sizes is empty."));
    QList<SizeEntry> entries;
    QSet<QString> seen;
    for (const QString& item : items) {
        SizeEntry entry;
        if (const auto match = widthItem.match(item); match.hasMatch()) {
            const auto width = pixelsFromText(match.captured(1));
            if (!width)
                return failed(QObject::tr("The size %1 is not from 1 to %2 pixels.")
                                  .arg(item)
                                  .arg(LargestSide));
            entry.kind = SizeEntry::Width;
            entry.width = *width;
            entry.scaleText = QStringLiteral("1");
            // The first width keeps pixelRatio 1, and each later width is measured against it.
            if (!entries.isEmpty() && entries.first().kind == SizeEntry::Width)
                entry.pixelRatio = ratioOfWidths(entry.width, entries.first().width);
        } else if (const auto scale = scaleItem.match(item); scale.hasMatch()) {
            entry.kind = SizeEntry::Scale;
            entry.factor = scale.captured(1).toDouble();
            if (!(entry.factor > 0))
                return failed(QObject::tr("The scale factor %1 is not above 0.").arg(item));
            entry.scaleText = shortestNumber(entry.factor);
            entry.pixelRatio = entry.factor;
        } else {
            return failed(QObject::tr("%1 in the list of sizes is neither a width in pixels "
                                      "(such as 64) nor a scale factor (such as 2x).")
                              .arg(item));
        }
        // The check runs after an item is parsed, so a list's kind is fixed by its first item.
        if (!entries.isEmpty() && entries.first().kind != entry.kind)
            return failed(QObject::tr("The list of sizes mixes widths and scale factors."));
        // Keys compare values, not text: "064" and "64" both key as 64, and "2.0x" and "2x" both
        // key as "2x", so each pair is refused as a duplicate.
        const QString key =
            entry.kind == SizeEntry::Width ? QString::number(entry.width) : entry.scaleText + u'x';
        if (seen.contains(key))
            return failed(QObject::tr("The list of sizes holds %1 twice.").arg(key));
        seen.insert(key);
        entries.append(entry);
    }
    return entries;
}

Result<QList<SizeEntry>> sizeEntries(const ConversionOptions& options)
{
    SizeEntry entry;
    entry.scaleText = QStringLiteral("1");
    switch (options.sizeMode) {
    case SizeMode::AsDrawn:
        break;
    case SizeMode::Scale:
        entry.kind = SizeEntry::Scale;
        entry.factor = options.scalePercent / 100;
        entry.scaleText = shortestNumber(entry.factor);
        entry.pixelRatio = entry.factor;
        break;
    case SizeMode::Width:
        entry.kind = SizeEntry::Width;
        entry.width = options.width;
        break;
    case SizeMode::Height:
        entry.kind = SizeEntry::Height;
        entry.height = options.height;
        break;
    case SizeMode::Fit:
        entry.kind = SizeEntry::Fit;
        entry.width = options.width;
        entry.height = options.height;
        break;
    case SizeMode::Dpi:
        entry.kind = SizeEntry::Dpi;
        entry.factor = options.dpi;
        entry.scaleText = shortestNumber(options.dpi / 96);
        // At 96 DPI the ratio is 1, which is the baseline {scale} is measured against.
        entry.pixelRatio = options.dpi / 96;
        break;
    case SizeMode::Several:
        // The stored parse result is returned as is, so a list's failure reason surfaces only
        // here.
        return options.sizes.entries();
    }
    return QList<SizeEntry>{entry};
}

Result<QList<SizeEntry>> outputEntries(const ConversionOptions& options)
{
    Result<QList<SizeEntry>> entries = sizeEntries(options);
    // Only an ICO with several sizes is merged; every other format and mode keeps one image per
    // entry.
    if (!entries || options.format != ImageFormat::Ico || options.sizeMode != SizeMode::Several)
        return entries;
    SizeEntry icons;
    icons.kind = SizeEntry::Icons;
    // parseSizeList forbids mixed kinds, so the first entry decides for all: "16, 32" gives icons
    // [16, 32].
    icons.iconScales = entries->first().kind == SizeEntry::Scale;
    for (const SizeEntry& entry : std::as_const(*entries))
        icons.icons << (icons.iconScales ? entry.factor : double(entry.width));
    return QList<SizeEntry>{icons};
}

} // namespace rw
