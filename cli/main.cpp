// rasterwell-convert: the window's conversion run from a command line, for scripts, servers
// and many machines. It uses the same libraries, so the same rules and the same PNG bytes.
#include "CommandLine.h"
#include "ConvertCommand.h"
#include "ExitCode.h"
#include "OutputFolder.h"
#include "Pipes.h"
#include "Sources.h"
#include "TerminalReporter.h"
#include "UserPresets.h"
#include "base/BuildSettings.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

using namespace rw;
using namespace rw::cli;

int main(int argc, char* argv[])
{
    // Every value is checked before anything is made or converted.
    // Taken as bytes: the application's own list decodes them by the locale, which loses a
    // name that is not UTF-8.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << fs::decodeName(QByteArray(argv[i]));
    Result<Request> parsed = parseArguments(arguments);
    // The render worker starts before anything slow here (Qt, the presets, the output folder,
    // the walk), so that its own start runs beside ours. Unused, it ends with this function.
    std::unique_ptr<StartedChild> worker = parsed ? startWorkerAhead(*parsed) : nullptr;

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rasterwell-convert"));
    if (!parsed)
        return usage(parsed.reason());
    Request request = *parsed;
    if (request.help) {
        std::fputs(helpText().toLocal8Bit().constData(), stdout);
        return Converted;
    }
    if (request.version) {
        say(stdout, QStringLiteral("rasterwell-convert %1").arg(QString::fromUtf8(build::Version)));
        return Converted;
    }
    if (request.listPresets) {
        const QStringList names = userPresetNames();
        for (const QString& name : names)
            say(stdout, name);
        if (names.isEmpty() && !request.quiet)
            say(stderr, QStringLiteral("rasterwell-convert: there are no presets (the window's "
                                       "Options dialog saves them)."));
        return Converted;
    }
    if (!request.preset.isEmpty()) { // a preset first, the flags over it
        const Result<ConversionOptions> options = presetOptions(arguments, request.preset);
        if (!options)
            return usage(options.reason());
        request.options = *options;
        if (const Status read = readPresetStylesheet(request); !read)
            return usage(read.reason());
    }
    if (const Status pipes = checkPipes(request); !pipes)
        return usage(pipes.reason());
    const bool toStandardOutput = writesStandardOutput(request);
    if (toStandardOutput && ::isatty(STDOUT_FILENO))
        return usage(QStringLiteral("-o -: refusing to write an image to a terminal; send it to "
                                    "a file or a pipe."));
    // Where the images go, as a path from here on; for standard output, a folder of our own
    // that the one image is drawn into first, so a failure writes nothing there.
    PrivateFolder drawnInto;
    Result<OutputRule> rule = failed(QString());
    if (toStandardOutput) {
        if (!drawnInto.make("out")) {
            say(stderr, QStringLiteral("rasterwell-convert: -o -: cannot make a temporary "
                                       "folder: ") +
                            qt_error_string(errno));
            return SomeFailed;
        }
        rule = OutputRule::intoFolder(FilePath::fromText(drawnInto.path()));
    } else {
        rule = outputRule(request);
    }
    if (!rule)
        return usage(rule.reason());
    Result<QStringList> paths = givenPaths(request);
    if (!paths)
        return usage(paths.reason());
    // A drawing piped in is kept as stdin.svg in a folder of our own, removed at the end.
    PrivateFolder piped;
    if (readsStandardInput(request)) {
        if (!piped.make("stdin")) {
            say(stderr, QStringLiteral("rasterwell-convert: -: cannot make a temporary folder: ") +
                            qt_error_string(errno));
            return SomeFailed;
        }
        int signalled = 0;
        const Result<QString> copy = takeStandardInput(piped, signalled);
        if (!copy) {
            say(stderr, QStringLiteral("rasterwell-convert: ") + copy.reason());
            return signalled != 0 ? SignalledBase + signalled : SomeFailed;
        }
        paths = QStringList{*copy};
    }

    TerminalReporter out({request.json, request.quiet, ::isatty(STDERR_FILENO) && !request.quiet,
                          piped.path().isEmpty() ? QString() : (*paths)[0]});
    const Sources sources = gatherSources(*paths, request.extension, out);
    if (sources.files.isEmpty()) {
        if (sources.leftOut())
            return SomeFailed;
        if (!request.quiet)
            say(stderr, QStringLiteral("rasterwell-convert: no files to convert."));
        return Converted;
    }
    if (request.dryRun)
        return dryRun(request, *rule, sources, out);
    if (toStandardOutput && sources.files.size() != 1)
        return usage(QStringLiteral("-o - writes one image to standard output; not with %1 "
                                    "files.")
                         .arg(sources.files.size()));
    const int status = convert(request, *rule, sources, out, std::move(worker));
    if (!toStandardOutput || status != Converted)
        return status;
    if (const Status sent = sendToStandardOutput(drawnInto); !sent) {
        say(stderr, QStringLiteral("rasterwell-convert: ") + sent.reason());
        return SomeFailed;
    }
    return Converted;
}
