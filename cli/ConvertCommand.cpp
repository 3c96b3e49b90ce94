#include "ConvertCommand.h"

#include "ExitCode.h"
#include "OutputFolder.h"
#include "TerminalReporter.h"
#include "conversion/ConversionRun.h"
#include "conversion/RenderWorkerConverter.h"
#include "conversion/RunPlanner.h"
#include "platform/ChildProcess.h"
#include "platform/SignalWatcher.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>

namespace rw::cli {

int dryRun(const Request& request, const OutputRule& rule, const Sources& sources,
           TerminalReporter& out)
{
    Result<RunPlanner> planner = RunPlanner::make(sources.files, rule, request.options);
    if (!planner)
        return usage(planner.reason());
    if (wouldMakeFolder(request))
        out.wouldCreate(request.outputFolder);
    for (const FilePath& source : sources.files)
        out.planned(source, planner->preview(source));
    return sources.leftOut() ? SomeFailed : Converted;
}

std::unique_ptr<StartedChild> startWorkerAhead(const Request& request)
{
    // A rerun that leaves images newer than their drawings may draw nothing at all: its
    // workers start as files come up that need them.
    if (request.help || request.version || request.listPresets || request.dryRun ||
        request.renderer != Renderer::Librsvg || request.options.existing == ExistingPng::Newer)
        return {};
    // Where QCoreApplication finds this program too, without waiting for it.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (program.isEmpty())
        return {};
    const QString worker = findRenderWorker(QFileInfo(program).absolutePath());
    if (worker.isEmpty())
        return {};
    Result<std::unique_ptr<StartedChild>> started =
        RenderWorkerConverter::startWorkerAhead(worker, defaultLimits().memoryBytes);
    return started ? std::move(*started) : nullptr;
}

int convert(const Request& request, const OutputRule& rule, const Sources& sources,
            TerminalReporter& out, std::unique_ptr<StartedChild> worker)
{
    ConversionRun run({findRenderWorker(QCoreApplication::applicationDirPath())});
    run.adoptWorker(std::move(worker));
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
        out.stopping();
    });
    run.start(runRequest(request, rule, sources.files));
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

} // namespace rw::cli
