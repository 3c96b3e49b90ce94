#include "OptionsText.h"

#include "base/Settings.h"

#include <QHash>
#include <QObject>
#include <QRegularExpression>
#include <QUrl>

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
    options.sizes = SizeList(text(Setting::Sizes).trimmed());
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
        return shortestNumber(options.scalePercent);
    case Setting::SizeWidth:
        return QString::number(options.width);
    case Setting::SizeHeight:
        return QString::number(options.height);
    case Setting::SizeDpi:
        return shortestNumber(options.dpi);
    case Setting::Sizes:
        return options.sizes.text();
    case Setting::FileNames:
        return options.fileNames;
    case Setting::Background:
        return backgroundText(options.background);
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

std::optional<Background> backgroundColour(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() ||
        trimmed.compare(QLatin1String("transparent"), Qt::CaseInsensitive) == 0)
        return Background();
    static const QRegularExpression rgb(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!rgb.match(trimmed).hasMatch())
        return std::nullopt;
    return Background(Colour{trimmed.mid(1).toUInt(nullptr, 16)});
}

QString backgroundText(const Background& background)
{
    return background ? background->name() : QStringLiteral("transparent");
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

Result<ConversionOptions> readOptions(const Settings& settings)
{
    return parseOptions([&](Setting setting) { return settings.text(setting); });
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
        fields << settingKey(setting) + u'=' + escapedPresetText(textOf(options, setting));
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
        values.insert(field.left(equals).trimmed(), unescapedPresetText(field.mid(equals + 1)));
    }
    // A key the text lacks keeps its default, so presets saved before an option existed load.
    return parseOptions([&](Setting setting) {
        return values.value(settingKey(setting), settingDefault(setting));
    });
}

QString escapedPresetText(QString text, bool name)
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

QString unescapedPresetText(const QString& text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// Name and options text of each preset line.
} // namespace rw
