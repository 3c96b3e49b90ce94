#include "OutputFolder.h"

#include "platform/FilePath.h"
#include "platform/FileSystem.h"

namespace rw::cli {

Result<OutputRule> outputRule(const Request& request)
{
    if (request.beside)
        return OutputRule::besideSource();
    const FilePath folder = FilePath::fromText(request.outputFolder);
    if (!fs::folderExists(request.outputFolder)) {
        if (fs::fileExists(request.outputFolder) || !request.makeFolder)
            return failed(QStringLiteral("The output folder %1 does not exist (--mkdir makes it).")
                              .arg(request.outputFolder));
        // A dry run writes nothing; it says the folder would be made instead.
        if (request.dryRun)
            return OutputRule::intoFolder(folder);
        // By its bytes: Qt would make a name that is not UTF-8 with other bytes.
        if (!fs::makeFolders(folder.toText()))
            return failed(
                QStringLiteral("The output folder %1 cannot be made.").arg(request.outputFolder));
    }
    return OutputRule::intoFolder(folder);
}

bool wouldMakeFolder(const Request& request)
{
    return !request.beside && request.makeFolder && !fs::folderExists(request.outputFolder);
}

} // namespace rw::cli
