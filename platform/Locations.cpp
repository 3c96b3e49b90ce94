/*
 * Builds a Locations from the executable's folder. Qt's standard paths and home path supply the
 * user's folders. The data folder is the share folder beside an installed executable's bin folder
 * when that exists, else the executable's own folder.
 */
#include "Locations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace rw {

Locations Locations::ofThisProgram()
{
    return forProgramFolder(QCoreApplication::applicationDirPath());
}

Locations Locations::forProgramFolder(const QString& exeDir)
{
    Locations where;
    // cleanPath folds the "..", so in a build tree with no such share folder the isDir test fails
    // and exeDir is used.
    const QString installed = QDir::cleanPath(exeDir + QStringLiteral("/../share/rasterwell"));
    where.dataFolder = QFileInfo(installed).isDir() ? installed : exeDir;
    where.desktopFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    where.picturesFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    where.homeFolder = QDir::homePath();
    where.programFolder = exeDir;
    return where;
}

} // namespace rw
