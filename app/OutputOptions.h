#pragma once

#include <QString>

#include <functional>

namespace rw {

class Dialogs;
class ErrorReporter;
class Settings;

// The browse button of the output folder: asks for a folder, starting at the one chosen last,
// remembers the choice and puts it into the folder box with a trailing separator.
void browseOutputFolder(Dialogs& dialogs, Settings& settings, ErrorReporter& reporter,
                        const std::function<void(const QString&)>& setFolderText);

} // namespace rw
