#pragma once

#include "ConversionOptions.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>

namespace rw {

class Settings;

// Presets: named option sets, kept in one setting as one line per preset ("Name: options",
// the options as optionsText writes them).
QStringList presetNames(const Settings& settings);
Result<ConversionOptions> preset(const Settings& settings, const QString& name);
Status savePreset(Settings& settings, const QString& name, const ConversionOptions& options);
void deletePreset(Settings& settings, const QString& name);

} // namespace rw
