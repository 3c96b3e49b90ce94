#include "ConversionOptions.h"

#include "OutputPath.h"
#include "base/PathText.h"
#include "base/Settings.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace rw {

namespace {

const QList<std::pair<SizeMode, QString>> SizeModeTexts{
    {SizeMode::AsDrawn, QStringLiteral("AsDrawn")}, {SizeMode::Scale, QStringLiteral("Scale")},
    {SizeMode::Width, QStringLiteral("Width")},     {SizeMode::Height, QStringLiteral("Height")},
    {SizeMode::Fit, QStringLiteral("Fit")},         {SizeMode::Dpi, QStringLiteral("DPI")},
    {SizeMode::Several, QStringLiteral("Several")},
};

const QList<std::pair<ImageFormat, QString>> FormatTexts{
    {ImageFormat::Png, QStringLiteral("png")},
    {ImageFormat::WebP, QStringLiteral("webp")},
    {ImageFormat::Jpeg, QStringLiteral("jpeg")},
    {ImageFormat::Ico, QStringLiteral("ico")},
};

const QList<std::pair<PngCompression, QString>> CompressionTexts{
    {PngCompression::Fast, QStringLiteral("fast")},
    {PngCompression::Balanced, QStringLiteral("balanced")},
    {PngCompression::Smallest, QStringLiteral("smallest")},
};

const QList<std::pair<ExistingPng, QString>> ExistingTexts{
    {ExistingPng::Replace, QStringLiteral("replace")},
    {ExistingPng::Skip, QStringLiteral("skip")},
    {ExistingPng::KeepBoth, QStringLiteral("keep both")},
};

// The keys of a preset's text, in the order they are written.
const QList<Setting> OptionSettings{
    Setting::SizeMode,       Setting::ScalePercent,     Setting::SizeWidth,
    Setting::SizeHeight,     Setting::SizeDpi,          Setting::Sizes,
    Setting::FileNames,      Setting::Background,       Setting::ExistingPng,
    Setting::KeepFolderTree, Setting::OpenOutputFolder, Setting::Format,
    Setting::PngCompression, Setting::Palette,          Setting::Quality,
    Setting::Lossless,
};

Failed unreadable(Setting setting, const QString& text, const QString& expected)
{
    return failed(QObject::tr("The setting %1=%2 is not understood: %3")
                      .arg(settingKey(setting), text, expected));
}

QString numberText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<bool> boolean(const QString& text)
{
    const Result<bool> value = parseBoolean(text);
    return value ? std::optional<bool>(*value) : std::nullopt;
}

// Reads the options from a lookup of their texts, as the settings or a preset hold them.
template <typename Lookup> Result<ConversionOptions> parseOptions(const Lookup& text)
{
    ConversionOptions options;
    const QString mode = text(Setting::SizeMode).trimmed();
    bool known = false;
    for (const auto& [value, name] : SizeModeTexts)
        if (mode.compare(name, Qt::CaseInsensitive) == 0) {
            options.sizeMode = value;
            known = true;
        }
    if (!known)
        return unreadable(Setting::SizeMode, mode,
                          QObject::tr("AsDrawn, Scale, Width, Height, Fit, DPI or Several."));

    // Each reader gives the value or nothing; the first text that does not fit is named.
    const QString pixelsExpected = QObject::tr("pixels, from 1 to %1.").arg(LargestSide);
    auto read = [&](Setting setting, auto parse, auto& field, const QString& expected) -> Status {
        const auto value = parse(text(setting));
        if (!value)
            return unreadable(setting, text(setting), expected);
        field = *value;
        return {};
    };
    for (const Status& value :
         {read(Setting::ScalePercent, positiveFromText, options.scalePercent,
               QObject::tr("a percentage above 0.")),
          read(Setting::SizeWidth, pixelsFromText, options.width, pixelsExpected),
          read(Setting::SizeHeight, pixelsFromText, options.height, pixelsExpected),
          read(Setting::SizeDpi, positiveFromText, options.dpi,
               QObject::tr("dots per inch above 0.")),
          read(Setting::Background, backgroundColour, options.background,
               QObject::tr("transparent or a colour such as #ffffff.")),
          read(Setting::ExistingPng, existingPng, options.existing,
               QObject::tr("replace, skip or keep both.")),
          read(Setting::KeepFolderTree, boolean, options.keepFolderTree,
               QObject::tr("True or False.")),
          read(Setting::OpenOutputFolder, boolean, options.openOutputFolder,
               QObject::tr("True or False.")),
          read(Setting::Format, imageFormat, options.format,
               QObject::tr("png, webp, jpeg or ico.")),
          read(Setting::PngCompression, pngCompression, options.compression,
               QObject::tr("fast, balanced or smallest.")),
          read(Setting::Palette, boolean, options.palette, QObject::tr("True or False.")),
          read(Setting::Quality, qualityFromText, options.quality,
               QObject::tr("a whole number from 0 to 100.")),
          read(Setting::Lossless, boolean, options.lossless, QObject::tr("True or False."))})
        if (!value)
            return failed(value.reason());
    options.sizes = text(Setting::Sizes).trimmed();
    options.fileNames = text(Setting::FileNames);
    return options;
}

QString textOf(const ConversionOptions& options, Setting setting)
{
    switch (setting) {
    case Setting::SizeMode:
        for (const auto& [value, name] : SizeModeTexts)
            if (value == options.sizeMode)
                return name;
        break;
    case Setting::ScalePercent:
        return numberText(options.scalePercent);
    case Setting::SizeWidth:
        return QString::number(options.width);
    case Setting::SizeHeight:
        return QString::number(options.height);
    case Setting::SizeDpi:
        return numberText(options.dpi);
    case Setting::Sizes:
        return options.sizes;
    case Setting::FileNames:
        return options.fileNames;
    case Setting::Background:
        return options.background.isEmpty() ? QStringLiteral("transparent") : options.background;
    case Setting::ExistingPng:
        for (const auto& [value, name] : ExistingTexts)
            if (value == options.existing)
                return name;
        break;
    case Setting::KeepFolderTree:
        return booleanText(options.keepFolderTree);
    case Setting::OpenOutputFolder:
        return booleanText(options.openOutputFolder);
    case Setting::Format:
        for (const auto& [value, name] : FormatTexts)
            if (value == options.format)
                return name;
        break;
    case Setting::PngCompression:
        for (const auto& [value, name] : CompressionTexts)
            if (value == options.compression)
                return name;
        break;
    case Setting::Palette:
        return booleanText(options.palette);
    case Setting::Quality:
        return QString::number(options.quality);
    case Setting::Lossless:
        return booleanText(options.lossless);
    default:
        break;
    }
    return {};
}

// A preset's texts stay readable; only what would end a field or a line (or, in a name, the
// name) is escaped.
QString escaped(QString text, bool name = false)
{
    text.replace(u'%', QLatin1String("%25"));
    text.replace(u';', QLatin1String("%3B"));
    text.replace(u'\n', QLatin1String("%0A"));
    text.replace(u'\r', QLatin1String("%0D"));
    if (!name)
        return text;
    text.replace(u':', QLatin1String("%3A"));
    // A name is read trimmed: blanks at either end are written as codes, so they stay.
    const auto code = [](QChar blank) {
        return QString::fromLatin1(QString(blank).toUtf8().toPercentEncoding());
    };
    qsizetype first = 0;
    while (first < text.size() && text[first].isSpace())
        ++first;
    qsizetype last = text.size();
    while (last > first && text[last - 1].isSpace())
        --last;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i)
        out += i < first || i >= last ? code(text[i]) : QString(text[i]);
    return out;
}

QString unescaped(const QString& text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// Name and options text of each preset line.
QList<std::pair<QString, QString>> presetLines(const Settings& settings)
{
    QList<std::pair<QString, QString>> presets;
    const QStringList lines = settings.text(Setting::Presets).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(u':');
        const QString name = line.left(colon).trimmed();
        if (colon < 0 || name.isEmpty())
            continue; // no preset: nothing could ask for it by its name
        presets.append({unescaped(name), line.mid(colon + 1).trimmed()});
    }
    return presets;
}

void savePresetLines(Settings& settings, const QList<std::pair<QString, QString>>& presets)
{
    QStringList lines;
    for (const auto& [name, text] : presets)
        lines << escaped(name, true) + QStringLiteral(": ") + text;
    settings.save(Setting::Presets, lines.join(u'\n'));
}

QString sizeFieldsList()
{
    return QStringLiteral("{name}, {width}, {height} and {scale}");
}

} // namespace

std::optional<double> positiveFromText(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    return value;
}

std::optional<int> pixelsFromText(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1 || value > LargestSide)
        return std::nullopt;
    return value;
}

std::optional<QString> backgroundColour(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() ||
        trimmed.compare(QLatin1String("transparent"), Qt::CaseInsensitive) == 0)
        return QString();
    static const QRegularExpression rgb(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!rgb.match(trimmed).hasMatch())
        return std::nullopt;
    return trimmed.toLower();
}

std::optional<ExistingPng> existingPng(const QString& text)
{
    const QString simplified = text.simplified();
    if (simplified.compare(QLatin1String("keep-both"), Qt::CaseInsensitive) == 0)
        return ExistingPng::KeepBoth;
    for (const auto& [value, name] : ExistingTexts)
        if (simplified.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

std::optional<ImageFormat> imageFormat(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0)
        return ImageFormat::Jpeg;
    for (const auto& [value, name] : FormatTexts)
        if (trimmed.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

std::optional<PngCompression> pngCompression(const QString& text)
{
    const QString trimmed = text.trimmed();
    for (const auto& [value, name] : CompressionTexts)
        if (trimmed.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

std::optional<int> qualityFromText(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 0 || value > 100)
        return std::nullopt;
    return value;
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

Result<ConversionOptions> readOptions(const Settings& settings)
{
    try {
        return parseOptions([&](Setting setting) { return settings.text(setting); });
    } catch (const std::exception&) {
        return failed(QObject::tr("The conversion options cannot be read from the settings."));
    }
}

void saveOptions(Settings& settings, const ConversionOptions& options)
{
    for (Setting setting : OptionSettings)
        settings.save(setting, textOf(options, setting));
}

QString optionsText(const ConversionOptions& options)
{
    QStringList fields;
    for (Setting setting : OptionSettings)
        fields << settingKey(setting) + u'=' + escaped(textOf(options, setting));
    return fields.join(QStringLiteral("; "));
}

Result<ConversionOptions> optionsFromText(const QString& text)
{
    QHash<QString, QString> values;
    const QStringList fields = text.split(u';');
    for (const QString& field : fields) {
        const qsizetype equals = field.indexOf(u'=');
        if (equals < 0)
            continue;
        values.insert(field.left(equals).trimmed(), unescaped(field.mid(equals + 1)));
    }
    // A key the text lacks keeps its default, so presets saved before an option existed load.
    return parseOptions([&](Setting setting) {
        return values.value(settingKey(setting), settingDefault(setting));
    });
}

QStringList presetNames(const Settings& settings)
{
    QStringList names;
    for (const auto& [name, text] : presetLines(settings))
        names << name;
    return names;
}

Result<ConversionOptions> preset(const Settings& settings, const QString& name)
{
    for (const auto& [presetName, text] : presetLines(settings))
        if (presetName == name)
            return optionsFromText(text);
    return failed(QObject::tr("There is no preset named %1.").arg(name));
}

Status savePreset(Settings& settings, const QString& name, const ConversionOptions& options)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return failed(QObject::tr("A preset needs a name."));
    QList<std::pair<QString, QString>> presets = presetLines(settings);
    const QString text = optionsText(options);
    bool replaced = false;
    for (auto& [presetName, presetText] : presets)
        if (presetName == trimmed) {
            presetText = text;
            replaced = true;
        }
    if (!replaced)
        presets.append({trimmed, text});
    savePresetLines(settings, presets);
    return {};
}

void deletePreset(Settings& settings, const QString& name)
{
    QList<std::pair<QString, QString>> presets = presetLines(settings);
    presets.removeIf([&](const auto& preset) { return preset.first == name; });
    savePresetLines(settings, presets);
}

Result<QList<SizeEntry>> parseSizeList(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    static const QRegularExpression widthItem(QStringLiteral("^(\\d+)(px)?$"),
                                              QRegularExpression::CaseInsensitiveOption);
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
        } else if (const auto scale = scaleItem.match(item); scale.hasMatch()) {
            entry.kind = SizeEntry::Scale;
            entry.factor = scale.captured(1).toDouble();
            if (!(entry.factor > 0))
                return failed(QObject::tr("The scale factor %1 is not above 0.").arg(item));
            entry.scaleText = numberText(entry.factor);
        } else {
            return failed(QObject::tr("%1 in the list of sizes is neither a width in pixels "
                                      "(such as 64) nor a scale factor (such as 2x).")
                              .arg(item));
        }
        if (!entries.isEmpty() && entries.first().kind != entry.kind)
            return failed(QObject::tr("The list of sizes mixes widths and scale factors."));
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
        entry.scaleText = numberText(entry.factor);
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
        entry.scaleText = numberText(options.dpi / 96);
        break;
    case SizeMode::Several:
        return parseSizeList(options.sizes);
    }
    return QList<SizeEntry>{entry};
}

Result<QList<SizeEntry>> outputEntries(const ConversionOptions& options)
{
    Result<QList<SizeEntry>> entries = sizeEntries(options);
    if (!entries || options.format != ImageFormat::Ico || options.sizeMode != SizeMode::Several)
        return entries;
    SizeEntry icons;
    icons.kind = SizeEntry::Icons;
    icons.iconScales = entries->first().kind == SizeEntry::Scale;
    for (const SizeEntry& entry : std::as_const(*entries))
        icons.icons << (icons.iconScales ? entry.factor : double(entry.width));
    return QList<SizeEntry>{icons};
}

QString automaticTemplate(const ConversionOptions& options)
{
    // One ICO holds every size of a file.
    if (options.sizeMode != SizeMode::Several || options.format == ImageFormat::Ico)
        return QStringLiteral("{name}");
    const Result<QList<SizeEntry>> entries = parseSizeList(options.sizes);
    if (entries && entries->first().kind == SizeEntry::Scale)
        return QStringLiteral("{name}@{scale}x");
    return QStringLiteral("{name}-{width}");
}

QString effectiveTemplate(const ConversionOptions& options)
{
    return options.fileNames.isEmpty() ? automaticTemplate(options) : options.fileNames;
}

namespace {

// The fields a template names, or the reason it cannot be read.
Result<QSet<QString>> templateFields(const QString& nameTemplate)
{
    static const QSet<QString> known{QStringLiteral("name"), QStringLiteral("width"),
                                     QStringLiteral("height"), QStringLiteral("scale")};
    QSet<QString> fields;
    qsizetype at = 0;
    while (at < nameTemplate.size()) {
        const qsizetype open = nameTemplate.indexOf(u'{', at);
        const qsizetype close = nameTemplate.indexOf(u'}', at);
        if (open < 0 && close < 0)
            break;
        if (open < 0 || (close >= 0 && close < open))
            return failed(QObject::tr("The file name template has a } without its {."));
        const qsizetype end = nameTemplate.indexOf(u'}', open);
        if (end < 0)
            return failed(QObject::tr("The file name template has a { without its }."));
        const QString field = nameTemplate.mid(open + 1, end - open - 1);
        if (!known.contains(field))
            return failed(QObject::tr("The file name template has the unknown field {%1}; the "
                                      "fields are %2.")
                              .arg(field, sizeFieldsList()));
        fields.insert(field);
        at = end + 1;
    }
    return fields;
}

} // namespace

Status checkTemplate(const QString& nameTemplate, const QList<SizeEntry>& entries)
{
    if (nameTemplate.isEmpty())
        return failed(QObject::tr("The file name template is empty."));
    if (nameTemplate.contains(u'/'))
        return failed(
            QObject::tr("The file name template holds a /, which would put PNG files into "
                        "other folders."));
    if (nameTemplate == QLatin1String(".") || nameTemplate == QLatin1String(".."))
        return failed(QObject::tr("The file name template cannot be . or .."));
    for (QChar c : nameTemplate)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return failed(QObject::tr("The file name template holds a control character."));
    const Result<QSet<QString>> fields = templateFields(nameTemplate);
    if (!fields)
        return failed(fields.reason());
    if (!fields->contains(QStringLiteral("name")))
        return failed(QObject::tr("The file name template needs {name}; without it every file "
                                  "would get the same PNG."));
    const bool icons = std::any_of(entries.cbegin(), entries.cend(), [](const SizeEntry& entry) {
        return entry.kind == SizeEntry::Icons;
    });
    if (icons &&
        (fields->contains(QStringLiteral("width")) || fields->contains(QStringLiteral("height")) ||
         fields->contains(QStringLiteral("scale"))))
        return failed(QObject::tr("One ICO file holds every size of a file, so the file name "
                                  "template cannot use {width}, {height} or {scale}."));
    if (entries.size() > 1) {
        const bool widths = entries.first().kind == SizeEntry::Width;
        if (widths && !fields->contains(QStringLiteral("width")))
            return failed(QObject::tr("With several widths the file name template needs {width}; "
                                      "without it the sizes of a file would get the same PNG."));
        if (!widths && !fields->contains(QStringLiteral("scale")))
            return failed(QObject::tr("With several scale factors the file name template needs "
                                      "{scale}; without it the sizes of a file would get the same "
                                      "PNG."));
    }
    return {};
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
    return checkTemplate(effectiveTemplate(options), *entries);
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
        if (const Result<QList<SizeEntry>> entries = parseSizeList(options.sizes); entries)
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

NameFields nameFieldsFor(const QString& source, const SizeEntry& entry)
{
    NameFields fields{StripExtension(FileNameOf(source)), entry.scaleText, {}, {}};
    if (entry.kind == SizeEntry::Width)
        fields.width = entry.width;
    if (entry.kind == SizeEntry::Height)
        fields.height = entry.height;
    return fields;
}

bool needsDrawnSize(const QString& nameTemplate, const NameFields& fields)
{
    return (!fields.width && nameTemplate.contains(QLatin1String("{width}"))) ||
           (!fields.height && nameTemplate.contains(QLatin1String("{height}")));
}

QString fillTemplate(const QString& nameTemplate, const NameFields& fields)
{
    QString name;
    qsizetype at = 0;
    while (at < nameTemplate.size()) {
        const qsizetype open = nameTemplate.indexOf(u'{', at);
        const qsizetype close = open < 0 ? -1 : nameTemplate.indexOf(u'}', open);
        if (open < 0 || close < 0) {
            name += nameTemplate.mid(at);
            break;
        }
        name += nameTemplate.mid(at, open - at);
        const QStringView field = QStringView(nameTemplate).mid(open + 1, close - open - 1);
        if (field == u"name")
            name += fields.name;
        else if (field == u"scale")
            name += fields.scale;
        else if (field == u"width" && fields.width)
            name += QString::number(*fields.width);
        else if (field == u"height" && fields.height)
            name += QString::number(*fields.height);
        else
            name += nameTemplate.mid(open, close - open + 1);
        at = close + 1;
    }
    return name;
}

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
        for (const double size : entry.icons)
            sizes << (entry.iconScales ? numberText(size).toLatin1() + 'x'
                                       : QByteArray::number(int(size)));
        lines += "icon-sizes=" + sizes.join(',') + '\n';
        break;
    }
    case SizeEntry::Scale:
        lines += "scale=" + numberText(entry.factor).toLatin1() + '\n';
        break;
    case SizeEntry::Width:
        lines += "width=" + QByteArray::number(entry.width) + '\n';
        break;
    case SizeEntry::Height:
        lines += "height=" + QByteArray::number(entry.height) + '\n';
        break;
    case SizeEntry::Fit:
        lines += "fit=" + QByteArray::number(entry.width) + 'x' + QByteArray::number(entry.height) +
                 '\n';
        break;
    case SizeEntry::Dpi:
        lines += "dpi=" + numberText(entry.factor).toLatin1() + '\n';
        break;
    }
    return lines;
}

QByteArray backgroundLine(const QString& background)
{
    return background.isEmpty() ? QByteArray() : "background=" + background.toLatin1() + "ff\n";
}

} // namespace

QByteArray workerOptions(const SizeEntry& entry, const QString& background)
{
    return sizeLine(entry) + backgroundLine(background);
}

QByteArray workerOptionsFor(const SizeEntry& entry, const ConversionOptions& options)
{
    QByteArray lines = workerOptions(entry, options.background);
    const ImageFormat format = options.format;
    if (format != ImageFormat::Png)
        lines += "format=" + textOf(options, Setting::Format).toLatin1() + '\n';
    // The compression and the palette are the PNG writer's, which writes an ICO's large entries.
    const bool png = format == ImageFormat::Png || format == ImageFormat::Ico;
    if (png && options.compression != PngCompression::Balanced)
        lines += "compression=" + textOf(options, Setting::PngCompression).toLatin1() + '\n';
    if (png && options.palette)
        lines += "palette=yes\n";
    if (format == ImageFormat::Jpeg || (format == ImageFormat::WebP && !options.lossless))
        lines += "quality=" + QByteArray::number(options.quality) + '\n';
    return lines;
}

QByteArray existingOption(ExistingPng existing)
{
    switch (existing) {
    case ExistingPng::Replace:
        break;
    case ExistingPng::Skip:
        return "existing=skip\n";
    case ExistingPng::KeepBoth:
        return "existing=keep-both\n";
    }
    return {};
}

QStringList delegateVariables()
{
    return {QStringLiteral("RASTERWELL_SVG_ZOOM"),   QStringLiteral("RASTERWELL_SVG_WIDTH"),
            QStringLiteral("RASTERWELL_SVG_HEIGHT"), QStringLiteral("RASTERWELL_SVG_KEEP_ASPECT"),
            QStringLiteral("RASTERWELL_SVG_DPI"),    QStringLiteral("RASTERWELL_SVG_BACKGROUND")};
}

MagickOptions magickOptions(const SizeEntry& entry, const QString& background)
{
    MagickOptions magick;
    auto env = [&](const char* name, const QString& value) {
        magick.delegateEnvironment.append({QString::fromLatin1(name), value});
    };
    auto resize = [&](const QString& geometry) {
        magick.afterInput << QStringLiteral("-resize") << geometry;
    };
    auto flatten = [&](QStringList& arguments) {
        arguments << QStringLiteral("-background") << background << QStringLiteral("-flatten");
    };
    switch (entry.kind) {
    case SizeEntry::AsDrawn:
        break;
    case SizeEntry::Scale:
        env("RASTERWELL_SVG_ZOOM", numberText(entry.factor));
        resize(numberText(entry.factor * 100) + u'%');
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
        env("RASTERWELL_SVG_DPI", numberText(entry.factor));
        magick.beforeInput << QStringLiteral("-density") << numberText(entry.factor);
        break;
    case SizeEntry::Icons: {
        // The delegate draws the largest size once; every entry of the ICO is made from that.
        // Any other image makes each entry from itself. The background goes under the image
        // before it is copied into sizes.
        const double largest = *std::max_element(entry.icons.cbegin(), entry.icons.cend());
        if (entry.iconScales)
            env("RASTERWELL_SVG_ZOOM", numberText(largest));
        else
            env("RASTERWELL_SVG_WIDTH", QString::number(int(largest)));
        if (!background.isEmpty()) {
            env("RASTERWELL_SVG_BACKGROUND", background);
            flatten(magick.afterInput);
        }
        for (const double size : entry.icons) {
            const auto clone = [](QStringList& arguments, const QString& geometry) {
                arguments << QStringLiteral("(") << QStringLiteral("-clone") << QStringLiteral("0")
                          << QStringLiteral("-resize") << geometry << QStringLiteral(")");
            };
            if (entry.iconScales) {
                clone(magick.afterInput, numberText(size * 100) + u'%');
                clone(magick.afterDrawing, numberText(size / largest * 100) + u'%');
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
    if (!background.isEmpty()) {
        env("RASTERWELL_SVG_BACKGROUND", background);
        flatten(magick.afterInput);
    }
    return magick;
}

MagickOptions magickOptionsFor(const SizeEntry& entry, const ConversionOptions& options)
{
    MagickOptions magick = magickOptions(entry, options.background);
    magick.format = options.format;
    QStringList& out = magick.beforeOutput;
    // The resolution goes into the file: a PNG's pHYs chunk, a JPEG's density.
    if (entry.kind == SizeEntry::Dpi)
        out << QStringLiteral("-units") << QStringLiteral("PixelsPerInch")
            << QStringLiteral("-density") << numberText(entry.factor);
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
        // No transparency: the image lies on the background, white when there is none.
        out << QStringLiteral("-background")
            << (options.background.isEmpty() ? QStringLiteral("white") : options.background)
            << QStringLiteral("-flatten") << QStringLiteral("-quality") << quality;
        break;
    }
    return magick;
}

} // namespace rw
