#pragma once

#include "FolderImport.h"
#include "base/Busy.h"
#include "base/UnreadPath.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>

namespace rw {

class Dialogs;
class ErrorReporter;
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
    QString applicationTitle;
};

// "Add SVG File(s)": the file dialog; the chosen files become rows in the dialog's order.
void addFilesByDialog(IntakeContext& context);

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

// The folder imports and drops, one after another in the order they came: each walks its
// folder trees from the event loop, so the window stays usable meanwhile, and appends the
// files folder by folder.
class FolderIntake final : public QObject
{
    Q_OBJECT

public:
    explicit FolderIntake(IntakeContext& context, QObject* parent = nullptr);
    ~FolderIntake() override;

    // "Add All SVG File(s) In Folder": asks for an extension and a folder, and appends every
    // matching file of the folder tree, folder by folder, level by level. imported() tells
    // the end; nothing does when the user cancelled.
    void importFolder();
    // Files and folders dropped on the list, in the order delivered: a file becomes a row as
    // it is; a folder adds every file of its tree that the folder rules admit. dropped() tells
    // the end; a drop of files alone ends before this returns, when nothing is ahead of it.
    void dropPaths(const QStringList& paths);

    bool isRunning() const { return !m_queue.empty(); }
    // Ends the walk under way and forgets those waiting: the program is closing.
    void cancel();

Q_SIGNALS:
    // `added`: the rows it appended.
    void imported(const rw::ImportedFolder& folder, int added);
    void dropped(const QStringList& paths, const rw::LeftOut& leftOut, int added);
    // Nothing is left to walk.
    void idle();

private:
    struct Job;
    void enqueue(std::unique_ptr<Job> job);
    // Goes on with the job in front until it waits for a walk or has ended.
    void proceed();
    void walked(bool cancelled);
    void end(Job& job);

    IntakeContext& m_context;
    FolderImport m_import;
    std::deque<std::unique_ptr<Job>> m_queue;
    bool m_proceeding = false;
};

} // namespace rw
