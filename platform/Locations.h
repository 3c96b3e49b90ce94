#pragma once

#include <QString>

namespace rw {

// The two folders the program finds on the machine.
struct Locations
{
    // Holds the installed files (cursor, drag icon, samples, optional style sheet); no
    // trailing separator.
    QString dataFolder;
    // The user's desktop folder without a trailing separator; empty when unknown.
    QString desktopFolder;
    // Where a first run's images go on an account without a desktop folder: the pictures
    // folder, else the home folder; without a trailing separator, empty when unknown.
    QString picturesFolder;
    QString homeFolder;
    // The folder of the program's executable, where its helper programs are found.
    QString programFolder;

    // The executable's own folder in a build tree; <prefix>/share/rasterwell once installed.
    static Locations ofThisProgram();
    // The same, for the program whose executable is in `programFolder`.
    static Locations forProgramFolder(const QString& programFolder);
};

} // namespace rw
