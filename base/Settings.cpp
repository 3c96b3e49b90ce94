/*
 * Keeps one table of every Setting, with its key and default, indexed by the enum's value. It
 * reads and writes settings as text through the SettingsStore, and turns booleans and numbers into
 * values on the way. Text that does not fit fails with a type-mismatch reason.
 */
#include "Settings.h"

#include "platform/SettingsStore.h"

#include <array>

namespace rw {

namespace {

// Both texts are plain C strings read as Latin-1.
struct SettingRow
{
    Setting setting;
    const char* key;
    const char* defaultText;
};

// Every setting of the program, its key and the text read when it is absent.
constexpr std::array<SettingRow, 40> Table{{
    {Setting::OutputFolder, "Text1", ""},
    {Setting::ToChosenFolder, "Option1", "1"},
    {Setting::BesideSource, "Option2", "0"},
    {Setting::Extension, "Extension", "svg"},
    {Setting::LastFolder, "LastFolder", ""},
    {Setting::LastFolderDot, "LastFolderDot", ""},
    {Setting::Snapshot, "Snapshot", ""},
    {Setting::Converter, "Converter", ""},
    {Setting::ConverterTimeLimit, "ConverterTimeLimit", "300"},
    {Setting::Converters, "Converters", ""},
    {Setting::Renderer, "Renderer", "librsvg"},
    {Setting::RendererMemoryLimit, "RendererMemoryLimit", "4096"},
    {Setting::ThumbnailCacheLimit, "ThumbnailCacheLimit", "100"},
    {Setting::SyncImages, "SyncImages", "False"},
    {Setting::FontFolder, "FontFolder", ""},
    {Setting::SizeMode, "SizeMode", "AsDrawn"},
    {Setting::ScalePercent, "ScalePercent", "100"},
    {Setting::SizeWidth, "SizeWidth", "256"},
    {Setting::SizeHeight, "SizeHeight", "256"},
    {Setting::SizeDpi, "SizeDpi", "96"},
    {Setting::Sizes, "Sizes", "16, 24, 32, 48, 64, 128, 256"},
    {Setting::FileNames, "FileNames", ""},
    {Setting::Background, "Background", "transparent"},
    {Setting::ExistingPng, "ExistingPng", "replace"},
    {Setting::KeepFolderTree, "KeepFolderTree", "False"},
    {Setting::OpenOutputFolder, "OpenOutputFolder", "False"},
    {Setting::Format, "Format", "png"},
    {Setting::PngCompression, "PngCompression", "balanced"},
    {Setting::Palette, "Palette", "False"},
    {Setting::Quality, "Quality", "90"},
    {Setting::Lossless, "Lossless", "True"},
    {Setting::ElementId, "ElementId", ""},
    {Setting::Stylesheet, "Stylesheet", ""},
    {Setting::Colour, "Colour", ""},
    {Setting::Trim, "Trim", "False"},
    {Setting::Margin, "Margin", "0"},
    {Setting::Square, "Square", "False"},
    {Setting::ScalableCopy, "ScalableCopy", "False"},
    {Setting::Presets, "Presets", ""},
    {Setting::WindowGeometry, "WindowGeometry", ""},
}};

// Row i must hold the Setting whose value is i, because row() indexes by the enum without
// searching. A reordered row stops the build. So does a row left out, since the array's fixed size
// of 40 fills the gap with a zeroed row that fails this check.
constexpr bool tableFollowsEnum()
{
    for (std::size_t i = 0; i < Table.size(); ++i)
        if (Table[i].setting != static_cast<Setting>(i))
            return false;
    return true;
}
static_assert(tableFollowsEnum(), "rows must be in the order of Setting");

const SettingRow& row(Setting setting)
{
    return Table[static_cast<std::size_t>(setting)];
}

} // namespace

QString settingKey(Setting setting)
{
    return QString::fromLatin1(row(setting).key);
}

QString settingDefault(Setting setting)
{
    return QString::fromLatin1(row(setting).defaultText);
}

Result<bool> parseBoolean(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Case is ignored and spaces around the text are trimmed first, so " TRUE " and "false" both
    // parse.
    if (trimmed.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool isNumber = false;
    // Any number is accepted: "0" and "0.0" give false, and "-1" or "2.5" give true.
    const double number = trimmed.toDouble(&isNumber);
    if (isNumber)
        return number != 0.0;
    // The reason quotes the text as stored, before trimming.
    return failed(QStringLiteral("Type mismatch: \"%1\" is not a Boolean").arg(text));
}

QString booleanText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString Settings::text(Setting setting) const
{
    // Example: with no Extension key in the store this reads "svg", the table's default.
    return text(setting, settingDefault(setting));
}

QString Settings::text(Setting setting, const QString& defaultText) const
{
    return m_store.getSetting(settingKey(setting), defaultText);
}

Result<bool> Settings::boolean(Setting setting) const
{
    return parseBoolean(text(setting));
}

Result<int> Settings::number(Setting setting) const
{
    const QString stored = text(setting);
    bool isNumber = false;
    // Only whole decimals pass, so "12.0" and an empty text fail here even though parseBoolean
    // would accept "12.0".
    const int value = stored.trimmed().toInt(&isNumber);
    if (!isNumber)
        return failed(QStringLiteral("Type mismatch: \"%1\" is not a number").arg(stored));
    return value;
}

void Settings::save(Setting setting, const QString& text)
{
    m_store.saveSetting(settingKey(setting), text);
}

void Settings::saveBoolean(Setting setting, bool value)
{
    // Writes "True" or "False", which parseBoolean reads back.
    save(setting, booleanText(value));
}

} // namespace rw
