#pragma once

#include "CommandLine.h"
#include "platform/Result.h"

#include <QString>

namespace rw::cli {

// A folder of this user's alone in the temporary folder, removed with what it holds when this
// goes: the copy of a drawing piped in, or the image drawn for standard output.
class PrivateFolder
{
public:
    PrivateFolder() = default;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    ~PrivateFolder();
    // Makes it, named rasterwell-TAG-XXXXXX; false when it cannot be made.
    bool make(const char* tag);
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// Whether the request reads its one drawing from standard input ("-"), or writes its one image
// to standard output (-o -).
bool readsStandardInput(const Request& request);
bool writesStandardOutput(const Request& request);

// What a pipe cannot go with, once the options (and a preset) are known; the reason names `-`
// or `-o`.
Status checkPipes(const Request& request);

// Copies standard input into `folder` as stdin.svg, so that {name} is "stdin"; more than a
// drawing file may hold is a failure. A SIGINT, SIGTERM or SIGHUP while it waits ends the copy:
// `signalled` is set to its number.
Result<QString> takeStandardInput(const PrivateFolder& folder, int& signalled);

// The one image below `folder`, written whole to standard output; a failure writes nothing
// more once it is known.
Status sendToStandardOutput(const PrivateFolder& folder);

} // namespace rw::cli
