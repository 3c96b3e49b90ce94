/*
 * Keeps named option sets in the Presets setting as newline-separated "name: options" lines. Each
 * call reads and parses every line afresh, and saving or deleting writes the whole setting back.
 * Names go through escapedPresetText when written and unescapedPresetText when read, and the
 * options go through optionsText and optionsFromText.
 */
#include "Presets.h"

#include "OptionsText.h"
#include "base/Settings.h"

#include <QObject>

namespace rw {

namespace {

// Name and options text of each preset line.
QList<std::pair<QString, QString>> presetLines(const Settings& settings)
{
    QList<std::pair<QString, QString>> presets;
    const QStringList lines = settings.text(Setting::Presets).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(u':');
        // The name ends at the first colon, so any later colons belong to the options text. With
        // no colon, left(-1) would yield the whole line, which is why colon < 0 is tested as well.
        const QString name = line.left(colon).trimmed();
        if (colon < 0 || name.isEmpty())
            continue; // no preset: nothing could ask for it by its name
        presets.append({unescapedPresetText(name), line.mid(colon + 1).trimmed()});
    }
    return presets;
}

// Rewriting normalises every line to "name: options" and drops the lines the reader skipped, so
// any save or delete also discards malformed lines.
void savePresetLines(Settings& settings, const QList<std::pair<QString, QString>>& presets)
{
    QStringList lines;
    for (const auto& [name, text] : presets)
        lines << escapedPresetText(name, true) + QStringLiteral(": ") + text;
    settings.save(Setting::Presets, lines.join(u'\n'));
}

} // namespace

QStringList presetNames(const Settings& settings)
{
    QStringList names;
    for (const auto& [name, text] : presetLines(settings))
        names << name;
    return names;
}

Result<ConversionOptions> preset(const Settings& settings, const QString& name)
{
    // The first line with an exactly equal name wins.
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
    // Every line with the trimmed name gets the new text, so duplicate lines stay but agree. A new
    // name is appended after the others, keeping their order.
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
    // Removes every line with that name. An unknown name changes nothing but the normalisation
    // that rewriting does.
    presets.removeIf([&](const auto& preset) { return preset.first == name; });
    savePresetLines(settings, presets);
}

} // namespace rw
