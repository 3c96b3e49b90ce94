#include "UserPresets.h"

#include "CommandLine.h"
#include "TerminalReporter.h"
#include "base/Settings.h"
#include "conversion/Presets.h"
#include "platform/IniSettingsStore.h"
#include "platform/MemorySettingsStore.h"

namespace rw::cli {

namespace {

// The user's settings file, read for presets only; nothing is ever written to it from here.
QString presetsText()
{
    const QString file = IniSettingsStore::defaultFilePath(SettingsApplication);
    const IniSettingsStore settings(file, SettingsSection);
    if (const Status& usable = settings.fileUsable(); !usable)
        say(stderr, QStringLiteral("rasterwell-convert: the settings file %1 cannot be read (%2); "
                                   "its presets are not used.")
                        .arg(file, usable.reason()));
    return settings.getSetting(settingKey(Setting::Presets), {});
}

// Runs `use` on settings that hold the user's presets and nothing else.
template <typename Use> auto withUserPresets(Use use)
{
    MemorySettingsStore store;
    store.saveSetting(settingKey(Setting::Presets), presetsText());
    return use(Settings(store));
}

} // namespace

Result<ConversionOptions> presetOptions(const QStringList& arguments, const QString& name)
{
    return withUserPresets(
        [&](const Settings& settings) { return optionsOverPreset(arguments, settings, name); });
}

QStringList userPresetNames()
{
    return withUserPresets([](const Settings& settings) { return presetNames(settings); });
}

} // namespace rw::cli
