#include "ConvertCommand.h"

#include "ExitCode.h"
#include "TerminalReporter.h"
#include "conversion/ConversionRun.h"
#include "conversion/RenderWorkerConverter.h"
#include "conversion/RunPlanner.h"
#include "platform/SignalWatcher.h"

#include <QCoreApplication>

#include <csignal>

namespace rw::cli {

int dryRun(const Request& request, const OutputRule& rule, const Sources& sources,
           TerminalReporter& out)
{
    Result<RunPlanner> planner = RunPlanner::make(sources.files, rule, request.options);
    if (!planner)
        return usage(planner.reason());
    for (const FilePath& source : sources.files)
        out.planned(source, planner->preview(source));
    return sources.leftOut() ? SomeFailed : Converted;
}

int convert(const Request& request, const OutputRule& rule, const Sources& sources,
            TerminalReporter& out)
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
