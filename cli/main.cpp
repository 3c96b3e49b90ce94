// rasterwell-convert: the window's conversion run from a command line, for scripts, servers
// and many machines. It uses the same libraries, so the same rules and the same PNG bytes.
#include "CommandLine.h"
#include "TerminalReporter.h"
#include "base/BuildSettings.h"
#include "base/ErrorReport.h"
#include "base/PathText.h"
#include "base/Settings.h"
#include "conversion/ConversionRun.h"
#include "conversion/NameTemplate.h"
#include "conversion/OutputFiles.h"
#include "conversion/RenderWorkerConverter.h"
#include "conversion/RunPlanner.h"
#include "joblist/FolderImport.h"
#include "platform/FilePath.h"
#include "platform/FileSystem.h"
#include "platform/IniSettingsStore.h"
#include "platform/MemorySettingsStore.h"
#include "platform/SignalWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rw;
using cli::say;

namespace {

constexpr int Converted = 0;
constexpr int SomeFailed = 1;
constexpr int UsageError = 2;
// A run ended by a signal exits with 128 + its number, as a shell reports a command it ended.
constexpr int SignalledBase = 128;

int usage(const QString& why)
{
    say(stderr, QStringLiteral("rasterwell-convert: ") + why);
    return UsageError;
}

// The user's settings file, read for presets only; nothing is ever written to it from here.
QString presetsText()
{
    const QString file = IniSettingsStore::defaultFilePath(SettingsApplication);
    const IniSettingsStore settings(file, SettingsSection);
    if (const Status& usable = settings.fileUsable(); !usable)
        say(stderr, QStringLiteral("rasterwell-convert: the settings file %1 cannot be read (%2); "
                                   "its presets are not used.")
                        .arg(file, usable.reason()));
    return settings.getSetting(settingKey(Setting::Presets), {});
}

// Reports of failed steps go to standard error; a run never stops for them.
class StderrReporter final : public ErrorReporter
{
public:
    void reportApplicationError(const QString&, qint32 step, const QString& description) override
    {
        say(stderr, QStringLiteral("rasterwell-convert: %1 (step %2)").arg(description).arg(step));
    }
};

// The files of a folder tree, by the folder import's rules; the folders that could not be read
// and the paths too long go to `unread`.
QList<FilePath> walk(const FilePath& folder, const QString& extension, ErrorReporter& reporter,
                     QList<UnreadPath>& unread)
{
    FolderImport import(reporter);
    QList<FilePath> files;
    QObject::connect(&import, &FolderImport::filesFound,
                     [&](const QList<FilePath>& found) { files << found; });
    const QString pattern =
        extension == u"*" ? QStringLiteral("*") : QStringLiteral("*.") + extension;
    import.start(folder, pattern);
    // Nothing else is going on yet: the walk may have the process to itself.
    import.runToEnd();
    if (!import.failure().isEmpty())
        say(stderr, QStringLiteral("rasterwell-convert: ") + import.failure());
    noteUnread(unread, import.unread());
    return files;
}

// Where each source's images would go, without drawing anything: the run's own plan.
int dryRun(const cli::Request& request, const OutputRule& rule, const QList<FilePath>& files,
           cli::TerminalReporter& out)
{
    Result<RunPlanner> planner = RunPlanner::make(files, rule, request.options);
    if (!planner)
        return usage(planner.reason());
    for (const FilePath& source : files)
        out.planned(source, planner->preview(source));
    return Converted;
}

// The paths of the command line, then those of --files-from.
Result<QStringList> givenPaths(const cli::Request& request)
{
    QStringList paths = request.paths;
    if (request.filesFrom.isEmpty())
        return paths;
    QFile list;
    if (request.filesFrom == u"-") {
        if (!list.open(stdin, QIODevice::ReadOnly))
            return failed(
                QStringLiteral("Cannot read %1: %2").arg(request.filesFrom, list.errorString()));
    } else {
        // Opened by its bytes: QFile would spell a name that is not UTF-8 with other bytes.
        const QByteArray name = fs::encodeName(request.filesFrom);
        int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        struct stat info = {};
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(fd);
            fd = -1;
            errno = EISDIR;
        }
        if (fd < 0 || !list.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            const QString why = qt_error_string(errno);
            if (fd >= 0)
                ::close(fd);
            return failed(
                QStringLiteral("Cannot read %1: %2").arg(FilePath::displayText(name), why));
        }
    }
    paths << cli::splitFileList(list.readAll(), request.nulSeparated);
    return paths;
}

// The options of a preset the user's settings file holds, with the flags over them.
Result<ConversionOptions> presetOptions(const QStringList& arguments, const QString& name)
{
    MemorySettingsStore store;
    store.saveSetting(settingKey(Setting::Presets), presetsText());
    return cli::optionsOverPreset(arguments, Settings(store), name);
}

// Makes the output folder when asked to; the folder as an absolute path.
Result<FilePath> outputFolder(const cli::Request& request)
{
    const FilePath folder = FilePath::fromText(request.outputFolder);
    if (!fs::folderExists(request.outputFolder)) {
        if (fs::fileExists(request.outputFolder) || !request.makeFolder)
            return failed(QStringLiteral("The output folder %1 does not exist (--mkdir makes it).")
                              .arg(request.outputFolder));
        // By its bytes: Qt would make a name that is not UTF-8 with other bytes.
        if (!fs::makeFolders(folder.toText()))
            return failed(
                QStringLiteral("The output folder %1 cannot be made.").arg(request.outputFolder));
    }
    return folder;
}

// The files to convert, and what could not be taken: each named as soon as it is known.
struct Sources
{
    QList<FilePath> files;
    QList<UnreadPath> unread;
    bool leftOut() const { return !unread.isEmpty(); }
};

Sources gatherSources(const QStringList& paths, const QString& extension, ErrorReporter& reporter,
                      cli::TerminalReporter& out)
{
    Sources sources;
    for (const QString& path : paths) {
        const FilePath absolute = FilePath::fromText(path);
        // The test takes a text that carries the very bytes of the name (fs::decodeName).
        if (!fs::folderExists(absolute.toText())) {
            sources.files << absolute; // converted whatever its type, as a drop does
            continue;
        }
        const qsizetype known = sources.unread.size();
        sources.files << walk(absolute, extension, reporter, sources.unread);
        // Named as find names them, as soon as each tree is walked.
        for (const UnreadPath& place : sources.unread.mid(known))
            out.leftOut(place.path, place.reason, unreadReason(place));
    }
    return sources;
}

// The run the flags ask for: each value was checked as its flag was read.
RunRequest runRequest(const cli::Request& request, const OutputRule& rule, const Sources& sources)
{
    RunRequest run;
    run.files = sources.files;
    run.output = rule;
    run.options = request.options;
    run.options.openOutputFolder = false; // nothing opens from here
    run.renderer = request.renderer;
    // Without -j the run takes one converter per core, as the window does.
    if (request.jobs > 0)
        run.limits.converters = request.jobs;
    if (request.timeLimit > 0)
        run.limits.timeLimitSeconds = request.timeLimit;
    return run;
}

// Converts the sources, telling each file as it ends; the exit status.
int convert(const cli::Request& request, const OutputRule& rule, const Sources& sources,
            cli::TerminalReporter& out)
{
    ConversionRun run({findRenderWorker(QCoreApplication::applicationDirPath())});
    out.follow(run);
    RunOutcome outcome;
    QObject::connect(&run, &ConversionRun::finished, QCoreApplication::instance(),
                     [&](const RunOutcome& ended) {
                         outcome = ended;
                         QCoreApplication::quit();
                     });

    // Ctrl-C, a kill, or the terminal or ssh connection gone (GNU parallel on other machines):
    // the first stops as the window's Stop does; a second one does not wait.
    int stoppedBy = 0;
    SignalWatcher stopSignals({SIGINT, SIGTERM, SIGHUP});
    QObject::connect(&stopSignals, &SignalWatcher::received, &run, [&](int number) {
        if (stoppedBy != 0) {
            run.abandon();
            return;
        }
        stoppedBy = number;
        run.stop();
    });
    run.start(runRequest(request, rule, sources));
    if (run.isRunning())
        QCoreApplication::exec();

    if (!outcome.ran) {
        out.nothingConverted(QStringLiteral("Nothing was converted. ") + outcome.ran.reason());
        return SomeFailed;
    }
    out.closing(outcome, sources.unread, stoppedBy != 0);
    if (stoppedBy != 0)
        return SignalledBase + stoppedBy;
    return !outcome.failures.isEmpty() || sources.leftOut() ? SomeFailed : Converted;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rasterwell-convert"));

    // Every value is checked before anything is made or converted.
    // Taken as bytes: the application's own list decodes them by the locale, which loses a
    // name that is not UTF-8.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << fs::decodeName(QByteArray(argv[i]));
    Result<cli::Request> parsed = cli::parseArguments(arguments);
    if (!parsed)
        return usage(parsed.reason());
    cli::Request request = *parsed;
    if (request.help) {
        std::fputs(cli::helpText().toLocal8Bit().constData(), stdout);
        return Converted;
    }
    if (request.version) {
        say(stdout, QStringLiteral("rasterwell-convert %1").arg(QString::fromUtf8(build::Version)));
        return Converted;
    }
    if (!request.preset.isEmpty()) { // a preset first, the flags over it
        const Result<ConversionOptions> options = presetOptions(arguments, request.preset);
        if (!options)
            return usage(options.reason());
        request.options = *options;
    }
    // Where the images go, as a path from here on.
    OutputRule rule;
    if (!request.beside) {
        const Result<FilePath> folder = outputFolder(request);
        if (!folder)
            return usage(folder.reason());
        rule = OutputRule::intoFolder(*folder);
    }
    const Result<QStringList> paths = givenPaths(request);
    if (!paths)
        return usage(paths.reason());

    StderrReporter reporter;
    cli::TerminalReporter out(
        {request.json, request.quiet, ::isatty(STDERR_FILENO) && !request.quiet});
    const Sources sources = gatherSources(*paths, request.extension, reporter, out);
    if (sources.files.isEmpty()) {
        if (sources.leftOut())
            return SomeFailed;
        if (!request.quiet)
            say(stderr, QStringLiteral("rasterwell-convert: no files to convert."));
        return Converted;
    }
    if (request.dryRun) {
        const int planned = dryRun(request, rule, sources.files, out);
        return planned == Converted && sources.leftOut() ? SomeFailed : planned;
    }
    return convert(request, rule, sources, out);
}
