#pragma once

#include <QString>
#include <QStringList>

namespace rw {

class Dialogs;
class ErrorReporter;
class EventPump;
class JobList;
class PointerState;
class Settings;

// What the ways of filling the job list work with.
struct IntakeContext
{
    JobList& jobs;
    Dialogs& dialogs;
    Settings& settings;
    ErrorReporter& reporter;
    PointerState& pointer;
    EventPump& pump;
    QString applicationTitle;
};

inline const QString FolderPrompt = QStringLiteral("Please select folder:");

// The folder chooser: the chosen folder ("/" for the root, otherwise without a trailing
// separator), or the empty text when the user cancelled or chose something that is not a
// folder.
QString PickFolder(Dialogs& dialogs, const QString& prompt, const QString& startFolder);

// "Add SVG File(s)": the file dialog; the chosen files become rows in the dialog's order.
void AddFilesByDialog(IntakeContext& context);

// "Add All SVG File(s) In Folder": asks for an extension and a folder, and appends every
// matching file of the folder tree, folder by folder, level by level.
void ImportFolder(IntakeContext& context);

// Files and folders dropped on the list, in the order delivered: a file becomes a row as
// it is; a folder adds every file of its tree that the folder rules admit.
void DropPaths(IntakeContext& context, const QStringList& paths);

} // namespace rw
