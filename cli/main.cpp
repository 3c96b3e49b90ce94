// rasterwell-convert: the window's conversion run from a command line, for scripts, servers
// and many machines. It uses the same libraries, so the same rules and the same PNG bytes.
#include "CommandLine.h"
#include "ConvertCommand.h"
#include "ExitCode.h"
#include "OutputFolder.h"
#include "Sources.h"
#include "TerminalReporter.h"
#include "UserPresets.h"
#include "base/BuildSettings.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>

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
    // Where the images go, as a path from here on.
    const Result<OutputRule> rule = outputRule(request);
    if (!rule)
        return usage(rule.reason());
    const Result<QStringList> paths = givenPaths(request);
    if (!paths)
        return usage(paths.reason());

    TerminalReporter out({request.json, request.quiet, ::isatty(STDERR_FILENO) && !request.quiet});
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
    return convert(request, *rule, sources, out, std::move(worker));
}
