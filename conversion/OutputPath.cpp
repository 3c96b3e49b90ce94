/*
 * Builds PNG path text for a source from the window's two output options. The file name loses its
 * last extension and gains ".png", and is joined to the chosen folder, which wins when both
 * options are set, or else to the source's folder.
 */
#include "OutputPath.h"

#include "platform/FileSystem.h"

namespace rw {

QString StripExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // Requiring dot >= 1 keeps a leading-dot name such as ".svg" whole, while "a.b.svg" has its
    // last dot at index 3 and gives "a.b".
    return dot >= 1 ? name.left(dot) : name;
}

bool FolderExists(const QString& path)
{
    return fs::folderExists(path);
}

std::optional<QString> outputPathFor(const QString& source, const OutputChoice& choice,
                                     PathStyle style)
{
    const QString base = StripExtension(FileNameOf(source, style));
    const QChar sep = separator(style);
    const QString png = QStringLiteral(".png");
    if (choice.toChosenFolder)
        return CollapseBackslashes(choice.chosenFolder + sep + base + png, style);
    if (choice.besideSource)
        return CollapseBackslashes(FolderOf(source, style) + sep + base + png, style);
    return std::nullopt;
}

} // namespace rw
