#include "ConversionRun.h"

#include "ConverterWorkspace.h"
#include "ImageMagick.h"
#include "ProgressDisplay.h"
#include "RunAndWait.h"
#include "app/ErrorReport.h"
#include "app/EventPump.h"
#include "app/Pointer.h"
#include "app/Settings.h"
#include "joblist/JobList.h"
#include "platform/Dialogs.h"

namespace rw {

namespace {

const QString Done = QStringLiteral("Done.");
const QString NoFolder = QStringLiteral("Folder does not exist. Please select another folder.");
const QString NoFiles = QStringLiteral("No files added.");

} // namespace

void ConversionRun::PushButton2_Click()
{
    if (m_isConverting)
        return;
    m_isConverting = true;
    RunContext& c = m_context;
    Steps steps(c.reporter, location::StartConverting);

    auto tell = [&](const QString& text) {
        c.dialogs.messageBox(c.applicationTitle, text, MessageButtons::Ok, MessageIcon::None);
    };
    if (steps.test(
            104, [&] { return c.jobs.count() == 0; }, false)) {
        steps.run(154, [&] { tell(NoFiles); });
    } else if (steps.test(
                   106,
                   [&] {
                       const OutputChoice choice = c.controls.outputChoice();
                       return FolderExists(choice.chosenFolder) || choice.besideSource;
                   },
                   true)) {
        steps.run(106, [&] { c.pointer.setPointer(Pointer::Busy); });
        convertAll();
    } else {
        steps.run(152, [&] { tell(NoFolder); });
    }
    m_isConverting = false;
}

void ConversionRun::convertAll()
{
    RunContext& c = m_context;
    Steps steps(c.reporter, location::StartConverting);
    m_failures.clear();

    QString whyNot;
    std::optional<ConverterTool> tool;
    std::unique_ptr<ConverterWorkspace> workspace;
    steps.run(108, [&] {
        tool = locateConverter(c.settings.text(Setting::Converter), &whyNot);
        if (tool)
            workspace = ConverterWorkspace::create(&whyNot);
    });
    WaitLimits limits;
    limits.tickMs = c.tickMs;
    // A limit that cannot be read is reported and the default one holds.
    limits.wallClockSeconds = settingDefault(Setting::ConverterTimeLimit).toInt();
    steps.run(110,
              [&] { limits.wallClockSeconds = c.settings.number(Setting::ConverterTimeLimit); });

    const bool ready = tool && workspace;
    int attempted = 0;
    if (ready) {
        const int rows = c.jobs.count();
        for (int i = 1; i <= rows && !c.pump.stopRequested(); ++i) {
            QString source;
            if (!steps.run(116, [&] { source = c.jobs.rowText(i); }))
                continue; // the row has gone; the report said so
            ++attempted;
            steps.run(118,
                      [&] { c.bar.setValue(roundHalfEven(double(i) / c.jobs.count() * 100)); });
            steps.run(120, [&] {
                c.bar.setCaption(QStringLiteral("Processing: ") + FileNameOf(source));
            });
            steps.run(122, [&] { c.pump.yield(); });
            steps.run(124, [&] { c.pointer.setPointer(Pointer::Busy); });

            std::optional<QString> output;
            steps.run(132, [&] { output = OutputPathFor(source, c.controls.outputChoice()); });
            if (!output) {
                m_failures.append({source, QStringLiteral("No output option is selected.")});
                continue;
            }
            steps.run(138, [&] {
                auto prepared = workspace->prepare(*tool, source, *output, limits.wallClockSeconds);
                if (const QString* reason = std::get_if<QString>(&prepared)) {
                    m_failures.append({source, *reason});
                    return;
                }
                const ProcessOutcome outcome =
                    RunAndWait(std::get<ProcessSpec>(prepared), &c.bar, c.bar.caption(),
                               c.bar.value(), c.jobs.count(), limits, c.pump);
                QString reason;
                if (outcome.result == FailedStartResult)
                    reason =
                        QStringLiteral("The converter could not be started: ") + outcome.startError;
                else if (outcome.timedOut)
                    reason = QStringLiteral("Stopped after %1 seconds without finishing.")
                                 .arg(limits.wallClockSeconds);
                const QString judged = workspace->finish(
                    *output, outcome.result, outcome.crashed || outcome.timedOut || outcome.stopped,
                    outcome.errorOutput);
                if (reason.isEmpty())
                    reason = judged;
                if (!reason.isEmpty() && !outcome.stopped)
                    m_failures.append({source, reason});
            });
        }
    }

    steps.run(142, [&] { workspace.reset(); });
    steps.run(144, [&] { c.pointer.setPointer(Pointer::Default); });
    steps.run(146, [&] { c.bar.setValue(0); });
    steps.run(148, [&] { c.bar.setCaption(IdleCaption); });
    if (c.pump.stopRequested())
        return;
    if (!ready) {
        steps.run(150, [&] {
            c.dialogs.messageBox(c.applicationTitle,
                                 QStringLiteral("Nothing was converted.\r\r") + whyNot,
                                 MessageButtons::Ok, MessageIcon::Exclamation);
        });
        return;
    }
    steps.run(150, [&] { tellTheOutcome(attempted); });
}

void ConversionRun::tellTheOutcome(int attempted)
{
    RunContext& c = m_context;
    if (m_failures.isEmpty()) {
        c.dialogs.messageBox(c.applicationTitle, Done, MessageButtons::Ok, MessageIcon::None);
        return;
    }
    QStringList lines;
    lines.reserve(m_failures.size());
    for (const FailedFile& failed : m_failures)
        lines << failed.source + QStringLiteral("\n    ") + failed.reason;
    const QString summary =
        m_failures.size() == 1
            ? QStringLiteral("Done, but 1 of %1 files could not be converted:\r\r%2\r%3")
                  .arg(attempted)
                  .arg(m_failures.first().source, m_failures.first().reason)
            : QStringLiteral("Done, but %1 of %2 files could not be converted. The details list "
                             "each of them with the reason.")
                  .arg(m_failures.size())
                  .arg(attempted);
    c.dialogs.messageWithDetails(c.applicationTitle, summary, lines.join(u'\n'));
}

} // namespace rw
