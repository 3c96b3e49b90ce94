/*
 * Asks the user for a folder and gives it back without trailing separators, or empty on cancel or
 * a non-folder.
 */
#include "FolderPrompt.h"

#include "platform/Dialogs.h"
#include "platform/FileSystem.h"

namespace rw {

QString PickFolder(Dialogs& dialogs, const QString& prompt, const QString& startFolder)
{
    QString chosen = dialogs.pickFolder(prompt, startFolder);
    if (chosen.isEmpty() || !fs::folderExists(chosen))
        return {};
    // A lone "/" stays as the root; "/data//" becomes "/data".
    while (chosen.size() > 1 && chosen.endsWith(u'/'))
        chosen.chop(1);
    return chosen;
}

} // namespace rw
