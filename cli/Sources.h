#pragma once

#include "CommandLine.h"
#include "base/UnreadPath.h"
#include "platform/FilePath.h"
#include "platform/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace rw::cli {

class TerminalReporter;

// The paths of the command line, then those of --files-from; a list that cannot be read is a
// failure naming it.
Result<QStringList> givenPaths(const Request& request);

// The files to convert, and what could not be taken.
struct Sources
{
    QList<FilePath> files;
    QList<UnreadPath> unread;
    bool leftOut() const { return !unread.isEmpty(); }
};

// Each given path made absolute: a folder adds the files of its tree that match `extension`
// ("*" for every file) by the folder import's rules; anything else is converted whatever its
// type, as a drop is. What could not be read is told on `out` as soon as each tree is walked.
Sources gatherSources(const QStringList& paths, const QString& extension, TerminalReporter& out);

} // namespace rw::cli
