#pragma once

#include <QString>

namespace rw {

class Dialogs;

inline const QString FolderPrompt = QStringLiteral("Please select folder:");

// The folder chooser: the chosen folder ("/" for the root, otherwise without a trailing
// separator), or the empty text when the user cancelled or chose something that is not a
// folder.
QString PickFolder(Dialogs& dialogs, const QString& prompt, const QString& startFolder);

} // namespace rw
