// rasterwell-convert: the window's conversion run from a command line, for scripts, servers
// and many machines. It uses the same libraries, so the same rules and the same PNG bytes.
#include "CommandLine.h"
#include "base/BuildSettings.h"
#include "base/ErrorReport.h"
#include "base/EventPump.h"
#include "base/Pacer.h"
#include "base/PathText.h"
#include "base/Settings.h"
#include "conversion/ConversionRun.h"
#include "conversion/OutputFiles.h"
#include "conversion/ProgressDisplay.h"
#include "conversion/RenderWorkerConverter.h"
#include "joblist/FolderWalk.h"
#include "joblist/JobList.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/IniSettingsStore.h"
#include "platform/MemorySettingsStore.h"
#include "platform/SignalWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace rw;

namespace {

constexpr int Converted = 0;
constexpr int SomeFailed = 1;
constexpr int UsageError = 2;
// A run ended by a signal exits with 128 + its number, as a shell reports a command it ended.
constexpr int SignalledBase = 128;

void say(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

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
    if (!settings.problem().isEmpty())
        say(stderr, QStringLiteral("rasterwell-convert: the settings file %1 cannot be read (%2); "
                                   "its presets are not used.")
                        .arg(file, settings.problem()));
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

// A run from the command line has nobody to ask: what the window would show is kept, and
// nothing is ever chosen.
class NoDialogs final : public Dialogs
{
public:
    MessageAnswer messageBox(const QString&, const QString& text, MessageButtons,
                             MessageIcon) override
    {
        lastMessage = text;
        return MessageAnswer::No;
    }
    void messageWithDetails(const QString&, const QString& text, const QString&,
                            MessageIcon) override
    {
        lastMessage = text;
    }
    QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFileNames(const QString&, const QString&) override { return {}; }
    QString pickFolder(const QString&, const QString&) override { return {}; }
    bool confirm(const QString&, const QString&, const QString&, const QString&) override
    {
        return false;
    }
    QString lastMessage;
};

class Output final : public OutputControls
{
public:
    OutputChoice outputChoice() const override { return choice; }
    OutputChoice choice;
};

// The window's bar, kept but not drawn: the terminal gets a line of its own (see main).
class UnseenBar final : public ProgressDisplay
{
public:
    int value() const override { return m_value; }
    void setValue(int value) override { m_value = value; }
    QString caption() const override { return m_caption; }
    void setCaption(const QString& caption) override { m_caption = caption; }

private:
    int m_value = 0;
    QString m_caption;
};

// The files of a folder tree, by the folder import's rules; files whose names cannot be
// carried go to `unconvertible`, so they are named as failed rather than left out unseen, and
// the folders that could not be read and the paths too long go to `unread`.
QStringList walk(const QString& folder, const QString& extension, ErrorReporter& reporter,
                 QStringList& unconvertible, QList<UnreadPath>& unread)
{
    EventPump pump;
    QStringList folders{folder.endsWith(u'/') ? folder : folder + u'/'};
    FolderWalk walker(reporter, pump);
    walker.GetSubDirectories2016(folders, true);
    noteUnread(unread, walker.unread());
    const QString pattern =
        extension == u"*" ? QStringLiteral("*") : QStringLiteral("*.") + extension;
    QStringList files;
    for (const QString& entry : folders) {
        const QString at = entry.chopped(1);
        const QString prefix = at == u"/" ? QString() : at;
        const FolderListing listing = listFolder(at, pattern);
        for (const QString& name : listing.names) {
            const QString path = prefix + u'/' + name;
            if (admitFolderFile(name, path))
                files << CollapseBackslashes(path);
        }
        for (const QString& name : listing.undecodable)
            unconvertible << prefix + u'/' + name;
        noteUnread(unread, listing.unread);
    }
    return files;
}

QJsonObject record(const QString& source, const QStringList& outputs, const QString& status,
                   const QString& reason, qint64 milliseconds)
{
    QJsonObject object{{QStringLiteral("source"), source},
                       {QStringLiteral("outputs"), QJsonArray::fromStringList(outputs)},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("milliseconds"), milliseconds}};
    if (!reason.isEmpty())
        object.insert(QStringLiteral("reason"), reason);
    return object;
}

// Where each source's PNG files would go, without drawing anything.
int dryRun(const cli::Request& request, const QStringList& sources)
{
    const Result<QList<SizeEntry>> entries = sizeEntries(request.options);
    if (!entries)
        return usage(entries.reason());
    const QString nameTemplate = effectiveTemplate(request.options);
    QStringList absolutes;
    for (const QString& source : sources)
        absolutes << QFileInfo(source).absoluteFilePath();
    const QString top = commonFolder(absolutes);
    // Names as the run gives them: a later file that comes to a name already given is numbered.
    RunSources identities;
    PngNames names;
    for (qsizetype i = 0; i < sources.size(); ++i) {
        QString folder = request.beside ? FolderOf(absolutes[i]) : request.outputFolder + u'/';
        if (!request.beside && request.options.keepFolderTree) {
            const QString below = relativeFolder(top, absolutes[i]);
            if (!below.isEmpty())
                folder += below + u'/';
        }
        QStringList outputs;
        for (const SizeEntry& entry : *entries)
            outputs << names.claim(
                QDir::cleanPath(folder +
                                fillTemplate(nameTemplate, nameFieldsFor(sources[i], entry)) +
                                QStringLiteral(".png")),
                identities.identity(absolutes[i]));
        if (request.json)
            say(stdout, QString::fromUtf8(QJsonDocument(record(sources[i], outputs,
                                                               QStringLiteral("planned"), {}, 0))
                                              .toJson(QJsonDocument::Compact)));
        else
            say(stdout, sources[i] + QStringLiteral(" -> ") + outputs.join(QStringLiteral(", ")));
    }
    return Converted;
}

// The paths of the command line, then those of --files-from.
Result<QStringList> givenPaths(const cli::Request& request)
{
    QStringList paths = request.paths;
    if (request.filesFrom.isEmpty())
        return paths;
    QFile list;
    const bool opened = request.filesFrom == u"-"
                            ? list.open(stdin, QIODevice::ReadOnly)
                            : (list.setFileName(request.filesFrom), list.open(QIODevice::ReadOnly));
    if (!opened)
        return failed(
            QStringLiteral("Cannot read %1: %2").arg(request.filesFrom, list.errorString()));
    paths << cli::splitFileList(list.readAll(), request.nulSeparated);
    return paths;
}

// The run reads its options from settings, as the window's does: these hold only memory.
void runSettings(Settings& settings, const cli::Request& request)
{
    saveOptions(settings, request.options);
    // Without -j the run takes one converter per core, as the window does.
    settings.save(Setting::Converters,
                  request.jobs > 0 ? QString::number(request.jobs) : QString());
    if (!request.renderer.isEmpty())
        settings.save(Setting::Renderer, request.renderer);
    if (request.timeLimit > 0)
        settings.save(Setting::ConverterTimeLimit, QString::number(request.timeLimit));
    // The options show where the window would open the folder; here nothing opens.
    settings.saveBoolean(Setting::OpenOutputFolder, false);
}

// The one line said at the end.
QString summary(const ConversionRun& run, int total, qint64 milliseconds, int unconvertible,
                const QList<UnreadPath>& unread, bool interrupted)
{
    QString text = QStringLiteral("%1 of %2 files converted in %3")
                       .arg(run.filesConverted())
                       .arg(total)
                       .arg(minutesAndSeconds(milliseconds));
    if (run.filesFailed() > 0)
        text += QStringLiteral(", %1 failed").arg(run.filesFailed());
    if (run.filesSkipped() > 0)
        text += QStringLiteral(", %1 PNG files already there were kept").arg(run.filesSkipped());
    if (run.nameCollisions() > 0)
        text += QStringLiteral(", %1 shared a name with another file and got a numbered PNG")
                    .arg(run.nameCollisions() == 1 ? QStringLiteral("1 file")
                                                   : QStringLiteral("%1 files")
                                                         .arg(run.nameCollisions()));
    if (unconvertible > 0)
        text += QStringLiteral(", %1 not converted for their names").arg(unconvertible);
    for (const QString& count : unreadCounts(unread))
        text += QStringLiteral(", ") + count;
    if (interrupted)
        text += QStringLiteral("; interrupted");
    return text + u'.';
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rasterwell-convert"));

    const QStringList arguments = QCoreApplication::arguments().mid(1);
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

    // A preset first, the flags over it.
    MemorySettingsStore store;
    Settings settings(store);
    if (!request.preset.isEmpty()) {
        store.saveSetting(settingKey(Setting::Presets), presetsText());
        const Result<ConversionOptions> chosen = preset(settings, request.preset);
        if (!chosen)
            return usage(chosen.reason());
        const Result<ConversionOptions> options = cli::applyOptionFlags(arguments, *chosen);
        if (!options)
            return usage(options.reason());
        request.options = *options;
    }

    if (!request.beside) {
        QFileInfo folder(request.outputFolder);
        if (!folder.isDir()) {
            if (folder.exists() || !request.makeFolder)
                return usage(QStringLiteral("The output folder %1 does not exist (--mkdir makes "
                                            "it).")
                                 .arg(request.outputFolder));
            if (!QDir().mkpath(request.outputFolder))
                return usage(QStringLiteral("The output folder %1 cannot be made.")
                                 .arg(request.outputFolder));
        }
        request.outputFolder = QFileInfo(request.outputFolder).absoluteFilePath();
    }

    StderrReporter reporter;
    const Result<QStringList> paths = givenPaths(request);
    if (!paths)
        return usage(paths.reason());
    JobList files;
    QStringList unconvertible;
    QList<UnreadPath> unread;
    for (const QString& path : *paths) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (!QFileInfo(absolute).isDir()) {
            files.append(absolute); // converted whatever its type, as a drop does
            continue;
        }
        const qsizetype known = unread.size();
        files.append(walk(absolute, request.extension, reporter, unconvertible, unread));
        // Named as find names them, as soon as each tree is walked.
        for (const UnreadPath& place : unread.mid(known)) {
            say(stderr, QStringLiteral("rasterwell-convert: %1: %2").arg(place.path, place.reason));
            if (request.json)
                say(stdout,
                    QString::fromUtf8(QJsonDocument(record(place.path, {}, QStringLiteral("failed"),
                                                           unreadReason(place), 0))
                                          .toJson(QJsonDocument::Compact)));
        }
    }
    // Qt carries file names as text; a name that is not UTF-8 cannot reach the converters.
    const QString notText = QStringLiteral("The file's name is not valid UTF-8, which this "
                                           "version cannot convert; rename it to convert it.");
    for (const QString& name : std::as_const(unconvertible)) {
        say(stderr, QStringLiteral("rasterwell-convert: %1: %2").arg(name, notText));
        if (request.json)
            say(stdout, QString::fromUtf8(
                            QJsonDocument(record(name, {}, QStringLiteral("failed"), notText, 0))
                                .toJson(QJsonDocument::Compact)));
    }
    const bool leftOut = !unconvertible.isEmpty() || !unread.isEmpty();
    if (files.count() == 0) {
        if (leftOut)
            return SomeFailed;
        if (!request.quiet)
            say(stderr, QStringLiteral("rasterwell-convert: no files to convert."));
        return Converted;
    }
    if (request.dryRun) {
        const int planned = dryRun(request, files.rows());
        return planned == Converted && leftOut ? SomeFailed : planned;
    }

    runSettings(settings, request);

    Output output;
    output.choice = {!request.beside, request.beside,
                     request.beside ? QString() : request.outputFolder};
    UnseenBar bar;
    BusyState busy;
    NoDialogs dialogs;
    ConversionRun run(RunContext{files, output, bar, busy, reporter, dialogs, settings,
                                 QStringLiteral("Rasterwell"),
                                 findRenderWorker(QCoreApplication::applicationDirPath())});

    const bool terminal = ::isatty(STDERR_FILENO) && !request.quiet;
    QElapsedTimer clock;
    // On a terminal a line is redrawn in place, at most ten times a second.
    bool lineShown = false;
    Pacer progress(100, [&] {
        const QByteArray bytes =
            "\r\033[K" + progressText(run, clock.elapsed(), true).toLocal8Bit();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
        lineShown = true;
    });
    QObject::connect(&run, &ConversionRun::fileReported, &run, [&](const FileReport& report) {
        if (request.json) {
            static const char* const names[] = {"converted", "skipped", "failed"};
            say(stdout, QString::fromUtf8(QJsonDocument(record(report.source, report.outputs,
                                                               QLatin1String(names[report.status]),
                                                               report.reason, report.milliseconds))
                                              .toJson(QJsonDocument::Compact)));
        }
        if (terminal)
            progress.request();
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

    QObject::connect(&run, &ConversionRun::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    clock.start();
    run.PushButton2_Click();
    if (run.isConverting())
        app.exec();
    if (lineShown)
        std::fputs("\r\033[K", stderr);

    if (run.filesDone() == 0 && dialogs.lastMessage.startsWith(QLatin1String("Nothing was"))) {
        say(stderr,
            QStringLiteral("rasterwell-convert: ") +
                QString(dialogs.lastMessage).replace(QLatin1String("\r\r"), QLatin1String(" ")));
        return SomeFailed;
    }
    for (const FailedFile& failure : run.failures())
        say(stderr,
            QStringLiteral("rasterwell-convert: %1: %2").arg(failure.source, failure.reason));
    if (!request.quiet)
        say(stderr, summary(run, stoppedBy != 0 ? files.count() : run.filesInRun(), clock.elapsed(),
                            int(unconvertible.size()), unread, stoppedBy != 0));
    if (stoppedBy != 0)
        return SignalledBase + stoppedBy;
    return run.filesFailed() > 0 || leftOut ? SomeFailed : Converted;
}
