#pragma once

#include "conversion/ConversionOptions.h"
#include "conversion/RunRequest.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace rw {
class Settings;
}

namespace rw::cli {

// What the command line asks for.
struct Request
{
    QStringList paths;
    QString outputFolder; // -o; empty with --beside
    bool beside = false;
    bool makeFolder = false;
    QString extension = QStringLiteral("svg"); // "*" for every file
    QString filesFrom;                         // "-" for standard input
    bool nulSeparated = false;
    ConversionOptions options;
    // The text of options.stylesheet, read where its flag (or the preset) gave it.
    std::optional<QByteArray> stylesheetText;
    QString preset;
    int jobs = 0; // 0: one per core
    Renderer renderer = Renderer::Librsvg;
    int timeLimit = 0; // 0: the default
    bool syncImages = false;
    FilePath fontFolder; // --font-dir, absolute; empty for none
    bool dryRun = false;
    bool json = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool listPresets = false;
};

// The option flags, for --help and the man page's order.
QString helpText();

// Reads the arguments (without the program's name). A usage error is the failure's reason, a
// sentence to print as it is. Options from flags are applied over `base` (the defaults, or a
// preset the caller has read) in the order the flags were given.
Result<Request> parseArguments(const QStringList& arguments);
// Applies the option flags of the arguments over `options`.
Result<ConversionOptions> applyOptionFlags(const QStringList& arguments, ConversionOptions options);
// The options of the preset `name` from `settings` with the option flags of the arguments over
// them; a preset that is missing or that holds what a run would refuse is a failure naming it.
// A name matches without regard to case when no preset has it as given; a name not found is
// told with the names there are.
Result<ConversionOptions> optionsOverPreset(const QStringList& arguments, const Settings& settings,
                                            const QString& name);

// The run the request asks for, of `files` into `rule`: each value was checked as its flag was
// read. Nothing opens the output folder from the command line.
RunRequest runRequest(const Request& request, const OutputRule& rule, const QList<FilePath>& files);

// Reads the stylesheet a preset brought, when no flag gave one; the reason names the preset.
Status readPresetStylesheet(Request& request);

// Paths from --files-from: one per line, or NUL-separated; empty entries are dropped.
QStringList splitFileList(const QByteArray& bytes, bool nulSeparated);

} // namespace rw::cli
