#pragma once

#include "conversion/ConversionOptions.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>

namespace rw::cli {

// The options of the preset `name` from the user's settings file, with the option flags of
// `arguments` over them. The file is only read, never written; when it cannot be read, standard
// error says so and its presets are not used.
Result<ConversionOptions> presetOptions(const QStringList& arguments, const QString& name);
// The names of the presets in the user's settings file, as the window lists them.
QStringList userPresetNames();

} // namespace rw::cli
