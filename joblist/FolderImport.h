#pragma once

#include "FolderWalk.h"
#include "base/ErrorReport.h"
#include "base/UnreadPath.h"
#include "platform/FilePath.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

namespace rw {

// The files of one folder tree, by the folder rules: the tree is walked, then each folder's
// files are listed and admitted, folder by folder. The work goes on from the event loop a
// slice at a time, so the window keeps up with a large tree and can cancel it between two
// folders; the command line may run it to its end at once instead.
class FolderImport final : public QObject
{
    Q_OBJECT

public:
    explicit FolderImport(ErrorReporter& reporter, QObject* parent = nullptr);

    // Walks the tree below `folder` for the files that match `pattern`. With a `location`, each
    // piece runs as a numbered step of the folder import there, and a failing piece is reported and
    // passed over; without one, a failure ends the import and failure() tells it.
    void start(const FilePath& folder, const QString& pattern,
               const std::optional<QString>& location = {});
    // Ends the import where it is; finished() follows at once.
    void cancel();
    // Does what is left at once, without the event loop.
    void runToEnd();
    bool isRunning() const { return m_running; }

    // What the walk and the listings could not read, in the order met.
    const QList<UnreadPath>& unread() const { return m_unread; }
    // Why the import ended early; empty when it did not fail.
    const QString& failure() const { return m_failure; }

Q_SIGNALS:
    // The admitted files of one folder, in the order they become rows; empty for a folder
    // without any.
    void filesFound(const QList<rw::FilePath>& files);
    void finished(bool cancelled);

private:
    // One piece of the work; false when there is none left.
    bool next();
    void listFolderFiles(const QString& entry);
    // A numbered step of the window's import; the command line's walk has none.
    template <typename Body> void step(qint32 number, Body&& body)
    {
        if (m_steps)
            m_steps->run(number, body);
        else
            body();
    }
    // Pieces until the slice is used up, then back to the event loop.
    void turn();
    void finish(bool cancelled);

    ErrorReporter& m_reporter;
    std::optional<FolderWalk> m_walk;
    std::optional<Steps> m_steps;
    QString m_pattern;
    QStringList m_folders;
    qsizetype m_at = 0;
    bool m_walking = false;
    bool m_running = false;
    QList<UnreadPath> m_unread;
    QString m_failure;
    QTimer m_turn;
};

} // namespace rw
