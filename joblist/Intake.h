#pragma once

#include "base/UnreadPath.h"

#include <QString>
#include <QStringList>

namespace rw {

class Dialogs;
class ErrorReporter;
class EventPump;
class JobList;
class BusyState;
class Settings;

// What the ways of filling the job list work with.
struct IntakeContext
{
    JobList& jobs;
    Dialogs& dialogs;
    Settings& settings;
    ErrorReporter& reporter;
    BusyState& busy;
    EventPump& pump;
    QString applicationTitle;
};

// "Add SVG File(s)": the file dialog; the chosen files become rows in the dialog's order.
void addFilesByDialog(IntakeContext& context);

// "Add All SVG File(s) In Folder": asks for an extension and a folder, and appends every
// matching file of the folder tree, folder by folder, level by level.
// What the folder walks of an import or a drop left out: the folders they could not read and
// paths too long, whose files are missing.
struct LeftOut
{
    QList<UnreadPath> unread;
};

// What an import walked: the folder and the extension typed (without a leading dot); empty
// when the user cancelled.
struct ImportedFolder
{
    QString folder;
    QString extension;
    LeftOut leftOut;
};
ImportedFolder importFolder(IntakeContext& context);

// Files and folders dropped on the list, in the order delivered: a file becomes a row as
// it is; a folder adds every file of its tree that the folder rules admit. Returns what the
// walks of those trees left out.
LeftOut dropPaths(IntakeContext& context, const QStringList& paths);

} // namespace rw
