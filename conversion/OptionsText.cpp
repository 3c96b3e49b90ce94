/*
 * Turns ConversionOptions into text and back, both for the settings store (one text per key) and
 * for a preset's one-line text of key=value fields joined by "; ". Each value has a parser that
 * gives nothing for text it cannot read, and parseOptions runs them all through a lookup of texts,
 * so settings and presets share one reader. textOf writes each option back in the form its parser
 * reads. saveOptions and optionsText walk OptionSettings in order and leave out options added
 * later while they are unchanged. Preset values are percent-coded, so a ; or a line break inside a
 * value cannot split the fields.
 */
#include "OptionsText.h"

#include "base/Settings.h"

#include <QHash>
#include <QObject>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace rw {

namespace {

// A named colour and its 24-bit value. backgroundColour finds a name by binary search, so the
// table below must stay sorted by byte order of the names; an entry out of place can make names
// unfindable.
struct NamedColour
{
    const char* name;
    quint32 rgb;
};

// The colour names of CSS, in the order of their names.
constexpr NamedColour ColourNames[] = {{"aliceblue", 0xf0f8ff},
                                       {"antiquewhite", 0xfaebd7},
                                       {"aqua", 0x00ffff},
                                       {"aquamarine", 0x7fffd4},
                                       {"azure", 0xf0ffff},
                                       {"beige", 0xf5f5dc},
                                       {"bisque", 0xffe4c4},
                                       {"black", 0x000000},
                                       {"blanchedalmond", 0xffebcd},
                                       {"blue", 0x0000ff},
                                       {"blueviolet", 0x8a2be2},
                                       {"brown", 0xa52a2a},
                                       {"burlywood", 0xdeb887},
                                       {"cadetblue", 0x5f9ea0},
                                       {"chartreuse", 0x7fff00},
                                       {"chocolate", 0xd2691e},
                                       {"coral", 0xff7f50},
                                       {"cornflowerblue", 0x6495ed},
                                       {"cornsilk", 0xfff8dc},
                                       {"crimson", 0xdc143c},
                                       {"cyan", 0x00ffff},
                                       {"darkblue", 0x00008b},
                                       {"darkcyan", 0x008b8b},
                                       {"darkgoldenrod", 0xb8860b},
                                       {"darkgray", 0xa9a9a9},
                                       {"darkgreen", 0x006400},
                                       {"darkgrey", 0xa9a9a9},
                                       {"darkkhaki", 0xbdb76b},
                                       {"darkmagenta", 0x8b008b},
                                       {"darkolivegreen", 0x556b2f},
                                       {"darkorange", 0xff8c00},
                                       {"darkorchid", 0x9932cc},
                                       {"darkred", 0x8b0000},
                                       {"darksalmon", 0xe9967a},
                                       {"darkseagreen", 0x8fbc8f},
                                       {"darkslateblue", 0x483d8b},
                                       {"darkslategray", 0x2f4f4f},
                                       {"darkslategrey", 0x2f4f4f},
                                       {"darkturquoise", 0x00ced1},
                                       {"darkviolet", 0x9400d3},
                                       {"deeppink", 0xff1493},
                                       {"deepskyblue", 0x00bfff},
                                       {"dimgray", 0x696969},
                                       {"dimgrey", 0x696969},
                                       {"dodgerblue", 0x1e90ff},
                                       {"firebrick", 0xb22222},
                                       {"floralwhite", 0xfffaf0},
                                       {"forestgreen", 0x228b22},
                                       {"fuchsia", 0xff00ff},
                                       {"gainsboro", 0xdcdcdc},
                                       {"ghostwhite", 0xf8f8ff},
                                       {"gold", 0xffd700},
                                       {"goldenrod", 0xdaa520},
                                       {"gray", 0x808080},
                                       {"green", 0x008000},
                                       {"greenyellow", 0xadff2f},
                                       {"grey", 0x808080},
                                       {"honeydew", 0xf0fff0},
                                       {"hotpink", 0xff69b4},
                                       {"indianred", 0xcd5c5c},
                                       {"indigo", 0x4b0082},
                                       {"ivory", 0xfffff0},
                                       {"khaki", 0xf0e68c},
                                       {"lavender", 0xe6e6fa},
                                       {"lavenderblush", 0xfff0f5},
                                       {"lawngreen", 0x7cfc00},
                                       {"lemonchiffon", 0xfffacd},
                                       {"lightblue", 0xadd8e6},
                                       {"lightcoral", 0xf08080},
                                       {"lightcyan", 0xe0ffff},
                                       {"lightgoldenrodyellow", 0xfafad2},
                                       {"lightgray", 0xd3d3d3},
                                       {"lightgreen", 0x90ee90},
                                       {"lightgrey", 0xd3d3d3},
                                       {"lightpink", 0xffb6c1},
                                       {"lightsalmon", 0xffa07a},
                                       {"lightseagreen", 0x20b2aa},
                                       {"lightskyblue", 0x87cefa},
                                       {"lightslategray", 0x778899},
                                       {"lightslategrey", 0x778899},
                                       {"lightsteelblue", 0xb0c4de},
                                       {"lightyellow", 0xffffe0},
                                       {"lime", 0x00ff00},
                                       {"limegreen", 0x32cd32},
                                       {"linen", 0xfaf0e6},
                                       {"magenta", 0xff00ff},
                                       {"maroon", 0x800000},
                                       {"mediumaquamarine", 0x66cdaa},
                                       {"mediumblue", 0x0000cd},
                                       {"mediumorchid", 0xba55d3},
                                       {"mediumpurple", 0x9370db},
                                       {"mediumseagreen", 0x3cb371},
                                       {"mediumslateblue", 0x7b68ee},
                                       {"mediumspringgreen", 0x00fa9a},
                                       {"mediumturquoise", 0x48d1cc},
                                       {"mediumvioletred", 0xc71585},
                                       {"midnightblue", 0x191970},
                                       {"mintcream", 0xf5fffa},
                                       {"mistyrose", 0xffe4e1},
                                       {"moccasin", 0xffe4b5},
                                       {"navajowhite", 0xffdead},
                                       {"navy", 0x000080},
                                       {"oldlace", 0xfdf5e6},
                                       {"olive", 0x808000},
                                       {"olivedrab", 0x6b8e23},
                                       {"orange", 0xffa500},
                                       {"orangered", 0xff4500},
                                       {"orchid", 0xda70d6},
                                       {"palegoldenrod", 0xeee8aa},
                                       {"palegreen", 0x98fb98},
                                       {"paleturquoise", 0xafeeee},
                                       {"palevioletred", 0xdb7093},
                                       {"papayawhip", 0xffefd5},
                                       {"peachpuff", 0xffdab9},
                                       {"peru", 0xcd853f},
                                       {"pink", 0xffc0cb},
                                       {"plum", 0xdda0dd},
                                       {"powderblue", 0xb0e0e6},
                                       {"purple", 0x800080},
                                       {"rebeccapurple", 0x663399},
                                       {"red", 0xff0000},
                                       {"rosybrown", 0xbc8f8f},
                                       {"royalblue", 0x4169e1},
                                       {"saddlebrown", 0x8b4513},
                                       {"salmon", 0xfa8072},
                                       {"sandybrown", 0xf4a460},
                                       {"seagreen", 0x2e8b57},
                                       {"seashell", 0xfff5ee},
                                       {"sienna", 0xa0522d},
                                       {"silver", 0xc0c0c0},
                                       {"skyblue", 0x87ceeb},
                                       {"slateblue", 0x6a5acd},
                                       {"slategray", 0x708090},
                                       {"slategrey", 0x708090},
                                       {"snow", 0xfffafa},
                                       {"springgreen", 0x00ff7f},
                                       {"steelblue", 0x4682b4},
                                       {"tan", 0xd2b48c},
                                       {"teal", 0x008080},
                                       {"thistle", 0xd8bfd8},
                                       {"tomato", 0xff6347},
                                       {"turquoise", 0x40e0d0},
                                       {"violet", 0xee82ee},
                                       {"wheat", 0xf5deb3},
                                       {"white", 0xffffff},
                                       {"whitesmoke", 0xf5f5f5},
                                       {"yellow", 0xffff00},
                                       {"yellowgreen", 0x9acd32}};

// Read case-insensitively by parseOptions; DPI is written in capitals.
const QList<std::pair<SizeMode, QString>> SizeModeTexts{
    {SizeMode::AsDrawn, QStringLiteral("AsDrawn")}, {SizeMode::Scale, QStringLiteral("Scale")},
    {SizeMode::Width, QStringLiteral("Width")},     {SizeMode::Height, QStringLiteral("Height")},
    {SizeMode::Fit, QStringLiteral("Fit")},         {SizeMode::Dpi, QStringLiteral("DPI")},
    {SizeMode::Several, QStringLiteral("Several")},
};

// Also read as "jpg", which is always written back as "jpeg".
const QList<std::pair<ImageFormat, QString>> FormatTexts{
    {ImageFormat::Png, QStringLiteral("png")},   {ImageFormat::WebP, QStringLiteral("webp")},
    {ImageFormat::Jpeg, QStringLiteral("jpeg")}, {ImageFormat::Ico, QStringLiteral("ico")},
    {ImageFormat::Avif, QStringLiteral("avif")},
};

const QList<std::pair<PngCompression, QString>> CompressionTexts{
    {PngCompression::Fast, QStringLiteral("fast")},
    {PngCompression::Balanced, QStringLiteral("balanced")},
    {PngCompression::Smallest, QStringLiteral("smallest")},
};

// "keep both" is written with a space; existingPng also reads "keep-both".
const QList<std::pair<ExistingPng, QString>> ExistingTexts{
    {ExistingPng::Replace, QStringLiteral("replace")},
    {ExistingPng::Skip, QStringLiteral("skip")},
    {ExistingPng::KeepBoth, QStringLiteral("keep both")},
    {ExistingPng::Newer, QStringLiteral("newer")},
};

// The keys of a preset's text, in the order they are written.
const QList<Setting> OptionSettings{
    Setting::SizeMode,         Setting::ScalePercent,
    Setting::SizeWidth,        Setting::SizeHeight,
    Setting::SizeDpi,          Setting::Sizes,
    Setting::FileNames,        Setting::Background,
    Setting::ExistingPng,      Setting::KeepFolderTree,
    Setting::OpenOutputFolder, Setting::Format,
    Setting::PngCompression,   Setting::Palette,
    Setting::Quality,          Setting::Lossless,
    Setting::ElementId,        Setting::Stylesheet,
    Setting::Colour,           Setting::Trim,
    Setting::Margin,           Setting::Square,
    Setting::ScalableCopy,
};

// Options added later, written to a preset and the settings only when they are not at their
// default, so that what was there before reads and writes as it did.
bool writtenWhenSet(Setting setting)
{
    // saveOptions skips one of these when its text equals what the settings already read for it;
    // optionsText skips it when its text equals settingDefault.
    return setting == Setting::ElementId || setting == Setting::Stylesheet ||
           setting == Setting::Colour || setting == Setting::Trim || setting == Setting::Margin ||
           setting == Setting::Square || setting == Setting::ScalableCopy;
}

// A colour or none, as the Colour setting holds it.
std::optional<std::optional<Colour>> optionalColour(const QString& text)
{
    // The outer optional says whether the text could be read, the inner one whether it names a
    // colour. Blank text reads as no colour.
    if (text.trimmed().isEmpty())
        return std::optional<std::optional<Colour>>(std::in_place);
    // "transparent" gives no colour from colourFromText, so here it is unreadable rather than
    // none.
    const std::optional<Colour> colour = colourFromText(text);
    if (!colour)
        return std::nullopt;
    return std::optional<std::optional<Colour>>(*colour);
}

Failed unreadable(Setting setting, const QString& text, const QString& expected)
{
    // Names the key, the text found and what was expected, for example "…=gif is not understood:
    // png, webp, jpeg, ico or avif."
    return failed(QObject::tr("The setting %1=%2 is not understood: %3")
                      .arg(settingKey(setting), text, expected));
}

std::optional<bool> boolean(const QString& text)
{
    // Turns the Result into an optional, the form the read lambda expects of every parser.
    const Result<bool> value = parseBoolean(text);
    return value ? std::optional<bool>(*value) : std::nullopt;
}

// Reads the options from a lookup of their texts, as the settings or a preset hold them.
template <typename Lookup> Result<ConversionOptions> parseOptions(const Lookup& text)
{
    // Every field is then overwritten by a value read from the lookup, so all of them come from
    // the text.
    ConversionOptions options;
    const QString mode = text(Setting::SizeMode).trimmed();
    bool known = false;
    // The names are distinct, so at most one matches; an unknown mode ends the reading before any
    // other key is looked at.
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
    // Each parser returns an optional; only a value that reads is stored in its field.
    auto read = [&](Setting setting, auto parse, auto& field, const QString& expected) -> Status {
        const auto value = parse(text(setting));
        if (!value)
            return unreadable(setting, text(setting), expected);
        field = *value;
        return {};
    };
    // The braced list is evaluated left to right, so every setting is read and the loop returns
    // the first failure in this order. Fields read after it are still set, but the options are
    // dropped with the failure.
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
               QObject::tr("png, webp, jpeg, ico or avif.")),
          read(Setting::PngCompression, pngCompression, options.compression,
               QObject::tr("fast, balanced or smallest.")),
          read(Setting::Palette, boolean, options.palette, QObject::tr("True or False.")),
          read(Setting::Quality, qualityFromText, options.quality,
               QObject::tr("a whole number from 0 to 100.")),
          read(Setting::Lossless, boolean, options.lossless, QObject::tr("True or False.")),
          read(Setting::ElementId, elementIdFromText, options.elementId,
               QObject::tr("the id of an element, without # or control characters.")),
          read(Setting::Colour, optionalColour, options.colour,
               QObject::tr("a colour such as #2e3436 or black, or nothing.")),
          read(Setting::Trim, boolean, options.trim, QObject::tr("True or False.")),
          read(Setting::Margin, marginFromText, options.margin,
               QObject::tr("pixels from 0 to %1, or a percentage from 0% to %2% such as 10%.")
                   .arg(LargestMarginPixels)
                   .arg(LargestMarginPercent)),
          read(Setting::Square, boolean, options.square, QObject::tr("True or False.")),
          read(Setting::ScalableCopy, boolean, options.scalableCopy,
               QObject::tr("True or False."))})
        if (!value)
            return failed(value.reason());
    // These three are taken without a check: sizes trimmed, the template and stylesheet as
    // written. A size list that cannot be read fails later, through sizes.entries().
    options.sizes = SizeList(text(Setting::Sizes).trimmed());
    options.fileNames = text(Setting::FileNames);
    options.stylesheet = text(Setting::Stylesheet);
    return options;
}

QString textOf(const ConversionOptions& options, Setting setting)
{
    // Writes each option in the form its parser reads back. An enum value missing from its table
    // falls through to empty text, as does a key that is not an option.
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
    case Setting::ElementId:
        return options.elementId;
    case Setting::Stylesheet:
        return options.stylesheet;
    case Setting::Colour:
        // No colour is written as empty text, which optionalColour reads back as none.
        return options.colour ? options.colour->name() : QString();
    case Setting::Trim:
        return booleanText(options.trim);
    case Setting::Margin:
        return marginText(options.margin);
    case Setting::Square:
        return booleanText(options.square);
    case Setting::ScalableCopy:
        return booleanText(options.scalableCopy);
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
    // Whole pixels from 1 to LargestSide, both included.
    if (!ok || value < 1 || value > LargestSide)
        return std::nullopt;
    return value;
}

std::optional<Background> backgroundColour(const QString& text)
{
    // Lowercased first, so "#FFF" and "Red" both match. The result is empty for unreadable text
    // and holds an empty Background for none.
    const QString trimmed = text.trimmed().toLower();
    // Built in place: a copied empty Background trips a false maybe-uninitialized in GCC 12.
    if (trimmed.isEmpty() || trimmed == u"transparent")
        return std::optional<Background>(std::in_place);
    static const QRegularExpression hex(
        QStringLiteral("^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$"));
    // Only 3, 4, 6 or 8 hex digits after # are read.
    if (hex.match(trimmed).hasMatch()) {
        QString digits = trimmed.mid(1);
        // #rgb and #rgba stand for #rrggbb and #rrggbbaa, as in CSS.
        if (digits.size() <= 4) {
            QString doubled;
            for (const QChar digit : digits)
                doubled += QString(2, digit);
            digits = doubled;
        }
        // Six digits get an opaque alpha: "aabbcc" becomes "aabbccff".
        if (digits.size() == 6)
            digits += QStringLiteral("ff");
        // The top 24 bits are the colour and the low byte the alpha: "#11223380" gives 0x112233
        // with alpha 0x80.
        const quint32 rgba = digits.toUInt(nullptr, 16);
        return Background(Colour{rgba >> 8, quint8(rgba & 0xff)});
    }
    // Binary search by name, valid only while ColourNames stays sorted.
    const auto named = std::lower_bound(std::cbegin(ColourNames), std::cend(ColourNames), trimmed,
                                        [](const NamedColour& entry, const QString& name) {
                                            return QLatin1String(entry.name) < name;
                                        });
    // lower_bound returns the first name not below the text, so "re" lands on "rebeccapurple";
    // only an exact match counts.
    if (named == std::cend(ColourNames) || QLatin1String(named->name) != trimmed)
        return std::nullopt;
    return Background(Colour{named->rgb});
}

QString backgroundText(const Background& background)
{
    // No background is written as "transparent", which backgroundColour reads back as none.
    return background ? background->name() : QStringLiteral("transparent");
}

std::optional<ExistingPng> existingPng(const QString& text)
{
    // simplified() trims and collapses inner whitespace, so "keep   both" matches.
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
    // 0 and 100 are both allowed.
    if (!ok || value < 0 || value > 100)
        return std::nullopt;
    return value;
}

std::optional<QString> elementIdFromText(const QString& text)
{
    QString id = text.trimmed();
    // Only one leading # is dropped; checkElementId decides about the rest.
    if (id.startsWith(u'#'))
        id.remove(0, 1);
    if (!checkElementId(id))
        return std::nullopt;
    return id;
}

std::optional<Colour> colourFromText(const QString& text)
{
    const std::optional<Background> colour = backgroundColour(text);
    // Empty text and "transparent" name no colour, so both are refused here.
    if (!colour || !*colour)
        return std::nullopt;
    return **colour;
}

std::optional<Margin> marginFromText(const QString& text)
{
    // A number with an optional fraction, or one that starts with a dot, then an optional % or px
    // in any case, blanks allowed before it: "10%", "4", "4 PX" and ".5px" read; "-1", "1e2" and
    // "4." do not.
    static const QRegularExpression form(QStringLiteral("^(\\d+(?:\\.\\d+)?|\\.\\d+)\\s*(%|px)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // Anything other than % counts as pixels, so a missing unit and "px" are the same.
    Margin margin{match.captured(1).toDouble(), match.captured(2) == u"%"};
    // The range is left to checkMargin, so the form alone does not accept a margin.
    if (!checkMargin(margin))
        return std::nullopt;
    return margin;
}

QString marginText(const Margin& margin)
{
    // Pixels are written without "px": 4 pixels gives "4", ten percent gives "10%".
    return shortestNumber(margin.value) + (margin.percent ? QStringLiteral("%") : QString());
}

Result<ConversionOptions> readOptions(const Settings& settings)
{
    // The settings' text for each key feeds the shared reader.
    return parseOptions([&](Setting setting) { return settings.text(setting); });
}

void saveOptions(Settings& settings, const ConversionOptions& options)
{
    for (Setting setting : OptionSettings) {
        const QString text = textOf(options, setting);
        // A later option whose text equals what the settings already read is not written, so it
        // stays out of settings that never had it.
        if (writtenWhenSet(setting) && text == settings.text(setting))
            continue;
        settings.save(setting, text);
    }
}

QString optionsText(const ConversionOptions& options)
{
    QStringList fields;
    for (Setting setting : OptionSettings) {
        const QString text = textOf(options, setting);
        if (writtenWhenSet(setting) && text == settingDefault(setting))
            continue;
        // Only the value is percent-coded; the key is written as it is.
        fields << settingKey(setting) + u'=' + escapedPresetText(text);
    }
    return fields.join(QStringLiteral("; "));
}

Result<ConversionOptions> optionsFromText(const QString& text)
{
    QHash<QString, QString> values;
    // Splitting on ; is enough, since every ; inside a value was written as %3B.
    const QStringList fields = text.split(u';');
    for (const QString& field : fields) {
        const qsizetype equals = field.indexOf(u'=');
        // Text without an = is ignored. Keys are trimmed, values only unescaped; each parser trims
        // for itself. With a key given twice, the last one wins.
        if (equals < 0)
            continue;
        values.insert(field.left(equals).trimmed(), unescapedPresetText(field.mid(equals + 1)));
    }
    // A key the text lacks keeps its default, so presets saved before an option existed load.
    return parseOptions([&](Setting setting) {
        // A key missing from the text reads as its setting's default.
        return values.value(settingKey(setting), settingDefault(setting));
    });
}

QString escapedPresetText(QString text, bool name)
{
    // % is coded first; coded later, it would also code the % of %3B and the other codes. "50%;x"
    // becomes "50%25%3Bx".
    text.replace(u'%', QLatin1String("%25"));
    text.replace(u';', QLatin1String("%3B"));
    text.replace(u'\n', QLatin1String("%0A"));
    text.replace(u'\r', QLatin1String("%0D"));
    if (!name)
        return text;
    // A name also has : coded, and blanks at either end coded byte by byte: " a " becomes
    // "%20a%20".
    text.replace(u':', QLatin1String("%3A"));
    // A name is read trimmed: blanks at either end are written as codes, so they stay.
    const auto code = [](QChar blank) {
        return QString::fromLatin1(QString(blank).toUtf8().toPercentEncoding());
    };
    // first and last bound the part inside the outer blanks; every character outside them is
    // coded. A name of blanks only is coded entirely.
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
    // Decodes every %XX code, which undoes all the codes escapedPresetText writes, %25 included.
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// Name and options text of each preset line.
} // namespace rw
