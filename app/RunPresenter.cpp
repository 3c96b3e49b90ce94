#include "RunPresenter.h"

#include "ClosingMessage.h"
#include "RowStates.h"
#include "base/ErrorReport.h"
#include "base/JobRows.h"
#include "base/PathText.h"
#include "base/Settings.h"
#include "conversion/OptionsText.h"
#include "conversion/RunProgressText.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <optional>

namespace rw {

namespace {

const QString NoFolder = QStringLiteral("Folder does not exist. Please select another folder.");
const QString NoFiles = QStringLiteral("No files added.");
const QString NoOption = QStringLiteral("No output option is selected.");

// Where the images go, as the output options say; nothing when neither is selected.
std::optional<OutputRule> ruleOf(const OutputChoice& choice)
{
    if (choice.toChosenFolder)
        return OutputRule::intoFolder(FilePath::fromText(choice.chosenFolder));
    if (choice.besideSource)
        return OutputRule::besideSource();
    return std::nullopt;
}

} // namespace

// The bar as a run shows it. With one converter it takes each value as given. With several,
// a file that started earlier may still be creeping on within its own share while later
// files have moved the bar on: the bar then never goes back within the run.
class RunPresenter::RunBar final : public ProgressDisplay
{
public:
    RunBar(ProgressDisplay& bar, bool neverBack) : m_bar(bar), m_neverBack(neverBack) {}
    int value() const override { return m_bar.value(); }
    void setValue(int value) override
    {
        m_bar.setValue(m_neverBack ? std::max(value, m_bar.value()) : value);
    }
    QString caption() const override { return m_bar.caption(); }
    void setCaption(const QString& caption) override
    {
        if (caption != m_bar.caption())
            m_bar.setCaption(caption);
    }

private:
    ProgressDisplay& m_bar;
    bool m_neverBack;
};

RunPresenter::RunPresenter(PresenterContext context, QObject* parent)
    : QObject(parent), m_context(std::move(context)), m_run(m_context.environment)
{
    connect(&m_run, &ConversionRun::fileStarted, this, &RunPresenter::fileStarted);
    connect(&m_run, &ConversionRun::conversionStarted, this, &RunPresenter::conversionStarted);
    connect(&m_run, &ConversionRun::conversionEnded, this, &RunPresenter::conversionEnded);
    connect(&m_run, &ConversionRun::fileReported, this, [this](const FileReport& report) {
        showReported(report);
        m_statusPace.request();
        Q_EMIT fileReported(report);
    });
    connect(&m_run, &ConversionRun::progressed, this, &RunPresenter::progressed);
    connect(&m_run, &ConversionRun::finished, this, &RunPresenter::runFinished);
}

RunPresenter::~RunPresenter()
{
    // The run goes first: nothing of it may reach a presenter half gone.
    m_run.disconnect(this);
}

void RunPresenter::start()
{
    if (isConverting() || m_context.busy.isBusy(Activity::Conversion))
        return;
    PresenterContext& c = m_context;
    Steps steps(c.reporter, location::StartConverting);
    auto tell = [&](const QString& text) {
        c.dialogs.messageBox(c.applicationTitle, text, MessageButtons::Ok, MessageIcon::None);
    };
    if (steps.test(
            104, [&] { return c.jobs.count() == 0; }, false)) {
        steps.run(154, [&] { tell(NoFiles); });
        return;
    }
    if (!steps.test(
            106,
            [&] {
                const OutputChoice choice = c.controls.outputChoice();
                return FolderExists(choice.chosenFolder) || choice.besideSource;
            },
            true)) {
        bool made = false;
        steps.run(152, [&] { made = offerToMakeFolder(c.controls.outputChoice()); });
        if (!made)
            return;
    }
    // Neither option: no image of any file could go anywhere.
    if (!ruleOf(c.controls.outputChoice())) {
        tell(NoOption);
        return;
    }

    steps.run(106, [&] { m_busy.acquire(c.busy, Activity::Conversion); });
    m_phase = Phase::Working;
    m_outcome = {};
    m_captions.clear();
    m_displays.clear();
    Result<RunRequest> made = request(steps);
    m_clock.start();
    c.view.showRunning(true);
    showProgress();
    Q_EMIT started();
    if (!made) {
        RunOutcome nothing;
        nothing.ran = failed(made.reason());
        runFinished(nothing);
        return;
    }
    if (c.rows)
        c.rows->startRun(int(made->files.size()));
    m_converters = made->limits.converters;
    m_openOutputFolder = made->options.openOutputFolder;
    m_bar = std::make_unique<RunBar>(c.bar, m_converters > 1);
    m_run.start(*made);
}

void RunPresenter::stop()
{
    if (!isWorking())
        return;
    m_run.stop();
    // Still working, the line loses its estimate at once; a run that has ended already has
    // told its counts.
    if (isWorking())
        showProgress();
}

bool RunPresenter::offerToMakeFolder(const OutputChoice& choice)
{
    PresenterContext& c = m_context;
    const QString& folder = choice.chosenFolder;
    // Only a folder named in full is made: a relative one would land wherever the program
    // happened to start.
    if (!choice.toChosenFolder || !fs::folderCouldBeMade(folder)) {
        c.dialogs.messageBox(c.applicationTitle, NoFolder, MessageButtons::Ok, MessageIcon::None);
        return false;
    }
    // One question, answered by what the buttons do.
    if (!c.dialogs.confirm(c.applicationTitle,
                           QStringLiteral("The folder %1 does not exist. Create it?").arg(folder),
                           QStringLiteral("Create"), QStringLiteral("Cancel")))
        return false;
    const Status made = fs::makeFolders(folder);
    if (!made)
        c.dialogs.messageBox(
            c.applicationTitle,
            QStringLiteral("The folder %1 could not be created: %2.").arg(folder, made.reason()),
            MessageButtons::Ok, MessageIcon::Exclamation);
    return made.ok();
}

Result<RunRequest> RunPresenter::request(Steps& steps)
{
    PresenterContext& c = m_context;
    RunRequest request;
    // The rows that are there now are the run's; rows added from here on wait for the next.
    int rows = 0;
    steps.run(114, [&] { rows = c.jobs.count(); });
    for (int i = 1; i <= rows; ++i)
        steps.run(116, [&] { request.files << orFail(c.jobs.rowPath(i)); });
    // Read once: a run goes where the controls said when it started.
    steps.run(132, [&] {
        m_output = c.controls.outputChoice();
        request.output = ruleOf(m_output).value_or(OutputRule::besideSource());
    });
    // A folder that takes no files is told once, by name, rather than by every file in turn.
    if (m_output.toChosenFolder)
        if (const Status writable = fs::folderWritable(m_output.chosenFolder); !writable)
            return failed(QStringLiteral("The output folder %1 cannot be written to: %2.")
                              .arg(m_output.chosenFolder, writable.reason()));

    // Settings that cannot be read are reported, and their defaults hold.
    RunLimits& limits = request.limits;
    steps.run(110, [&] {
        limits.timeLimitSeconds =
            std::min(orFail(c.settings.number(Setting::ConverterTimeLimit)), LongestTimeLimit);
    });
    steps.run(110, [&] {
        if (!c.settings.text(Setting::Converters).trimmed().isEmpty())
            limits.converters =
                qBound(1, orFail(c.settings.number(Setting::Converters)), MostConverters);
    });
    steps.run(110, [&] {
        limits.memoryBytes = qint64(orFail(c.settings.number(Setting::RendererMemoryLimit))) << 20;
    });
    steps.run(110, [&] {
        const QString renderer = c.settings.text(Setting::Renderer).trimmed();
        if (renderer.compare(QLatin1String("ImageMagick"), Qt::CaseInsensitive) == 0)
            request.renderer = Renderer::ImageMagick;
    });
    steps.run(108, [&] { request.converterProgram = c.settings.text(Setting::Converter); });
    steps.run(110, [&] { request.syncImages = orFail(c.settings.boolean(Setting::SyncImages)); });
    // A folder that is not there is refused by the run, which names it.
    if (const QString fonts = c.settings.text(Setting::FontFolder).trimmed(); !fonts.isEmpty())
        request.fontFolder = FilePath::fromText(fonts);
    const Result<ConversionOptions> options = readOptions(c.settings);
    if (!options)
        return failed(options.reason());
    request.options = *options;
    // Read once, here: every file of the run gets the same text.
    if (!options->stylesheet.isEmpty()) {
        Result<QByteArray> text = readStylesheet(options->stylesheet);
        if (!text)
            return failed(QStringLiteral("%1 (Convert → Options…, Stylesheet)").arg(text.reason()));
        request.stylesheetText = *text;
    }
    return request;
}

void RunPresenter::fileStarted(const FileStart& file)
{
    if (m_context.rows)
        m_context.rows->set(file.index, RowStates::Converting);
    Steps steps(m_context.reporter, location::StartConverting);
    steps.run(118, [&] {
        m_bar->setValue(roundHalfEven(double(file.index) / m_context.jobs.count() * 100));
    });
    steps.run(120, [&] {
        m_bar->setCaption(QStringLiteral("Processing: ") + FileNameOf(file.source.display()));
    });
    m_captions.insert(file.index, m_bar->caption());
}

void RunPresenter::showReported(const FileReport& report)
{
    if (!m_context.rows)
        return;
    QStringList outputs;
    for (const FilePath& output : report.outputs)
        outputs << output.display();
    switch (report.status) {
    case FileReport::Converted: {
        QString detail = outputs.join(QStringLiteral(", "));
        for (const QString& warning : report.warnings)
            detail += u'\n' + tr("Warning: %1").arg(warning);
        m_context.rows->set(report.index, RowStates::Converted, detail);
        break;
    }
    case FileReport::Skipped:
        m_context.rows->set(report.index, RowStates::Skipped,
                            outputs.join(QStringLiteral(", ")) + QStringLiteral(" already there"));
        break;
    case FileReport::Failed:
        m_context.rows->set(report.index, RowStates::Failed, report.reason);
        break;
    case FileReport::UpToDate:
        m_context.rows->set(report.index, RowStates::UpToDate, outputs.join(QStringLiteral(", ")));
        break;
    }
}

void RunPresenter::conversionStarted(const RunningFile& file)
{
    // The bar follows the file that started last: a further size of an earlier file names
    // that file again.
    Steps(m_context.reporter, location::StartConverting).run(138, [&] {
        const QString caption = m_captions.value(file.index);
        m_bar->setCaption(caption);
        m_displays.erase(file.slot);
        m_displays.emplace(
            file.slot, WaitDisplay(m_bar.get(), caption, m_bar->value(), m_context.jobs.count()));
    });
}

void RunPresenter::conversionEnded(const RunningFile& file)
{
    Steps steps(m_context.reporter, location::StartConverting);
    const auto ended = m_displays.find(file.slot);
    if (ended == m_displays.end())
        return;
    // One file at a time: its caption comes back once it has ended.
    if (m_converters == 1 && ended->second.polls() > 0)
        steps.run(138, [&] { ended->second.restore(); });
    m_displays.erase(ended);
    // With several files at once the caption never names one that has ended while others
    // still run: it names the newest of those.
    if (m_converters > 1) {
        const RunProgress now = m_run.progress();
        if (!now.running.isEmpty())
            if (const auto newest = m_displays.find(now.running.last().slot);
                newest != m_displays.end())
                steps.run(138, [&] { newest->second.showCaption(); });
    }
}

void RunPresenter::progressed(const RunProgress& progress)
{
    // Time passes, and the estimate with it.
    m_statusPace.request();
    if (progress.running.isEmpty())
        return;
    // Every file under way counts its beats; the one that started last has the bar.
    const int shown = progress.running.last().slot;
    for (const RunningFile& file : progress.running)
        if (const auto display = m_displays.find(file.slot); display != m_displays.end())
            Steps(m_context.reporter, location::StartConverting).run(138, [&] {
                display->second.advanceTo(file.ticks, file.slot == shown);
            });
}

void RunPresenter::runFinished(const RunOutcome& outcome)
{
    PresenterContext& c = m_context;
    Steps steps(c.reporter, location::StartConverting);
    m_outcome = outcome;
    m_phase = outcome.abandoned ? Phase::Idle : Phase::Telling;
    if (c.rows)
        c.rows->endRun();
    m_displays.clear();
    steps.run(144, [&] { m_busy.release(); });
    steps.run(146, [&] { c.bar.setValue(0); });
    steps.run(148, [&] { c.bar.setCaption(IdleCaption); });
    m_statusPace.cancel();
    c.view.showRunning(false);
    // The counts are final before any box opens over them.
    showOutcome();
    Q_EMIT released();
    if (!outcome.abandoned) {
        steps.run(150, [&] { tell(outcome); });
        if (!outcome.written.isEmpty() && m_openOutputFolder)
            Q_EMIT outputFolderToOpen(m_output.toChosenFolder ? m_output.chosenFolder
                                                              : outcome.outputFolder.toText());
    }
    m_phase = Phase::Idle;
    Q_EMIT finished();
}

void RunPresenter::showProgress()
{
    m_context.view.showStatus(progressText(m_run.progress(), m_clock.elapsed(), false));
}

void RunPresenter::showOutcome()
{
    const RunOutcome& run = m_outcome;
    auto files = [](int count) {
        return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
    };
    // The chosen folder as the user wrote it, named even when nothing reached it: that is
    // where the files were to go.
    const QString where = m_output.toChosenFolder
                              ? QStringLiteral("into %1").arg(m_output.chosenFolder)
                              : QStringLiteral("beside their sources");
    // A skipped file counts as done, but nothing was drawn for it.
    const int skipped = int(run.skipped.size());
    const int drawn = run.converted - skipped;
    // An up-to-date file is not counted as converted: nothing was drawn for it either.
    const int upToDate = run.upToDate;
    const bool onlyUpToDate =
        run.ran && !run.stopped && run.failures.isEmpty() && drawn == 0 && upToDate > 0;
    QString text;
    if (!run.ran)
        text = QStringLiteral("Nothing was converted");
    else if (run.stopped)
        text = QStringLiteral("Stopped: %1 of %2 converted %3")
                   .arg(drawn)
                   .arg(files(run.total), where);
    else if (!run.failures.isEmpty())
        text = QStringLiteral("Converted %1 of %2 %3; %4 failed")
                   .arg(drawn)
                   .arg(files(run.total), where)
                   .arg(run.failures.size());
    else if (onlyUpToDate && skipped == 0)
        text = QStringLiteral("Nothing to convert: %1 up to date").arg(files(upToDate));
    else if (drawn == 0 && skipped > 0 && upToDate == 0)
        text = QStringLiteral("Skipped %1: their %2s were there already")
                   .arg(files(skipped), formatName(run.format));
    else if (skipped > 0 || upToDate > 0)
        text = QStringLiteral("Converted %1 of %2 %3").arg(drawn).arg(files(run.total), where);
    else
        text = QStringLiteral("Converted %1 %2").arg(files(drawn), where);
    if (upToDate > 0 && !(onlyUpToDate && skipped == 0))
        text += QStringLiteral("; %1 up to date").arg(upToDate);
    if (skipped > 0 && (drawn > 0 || !run.failures.isEmpty() || run.stopped || upToDate > 0))
        text += QStringLiteral("; %1 skipped").arg(skipped);
    m_context.view.showStatus(text);
}

void RunPresenter::tell(const RunOutcome& outcome)
{
    PresenterContext& c = m_context;
    if (!outcome.ran) {
        c.dialogs.messageBox(c.applicationTitle,
                             QStringLiteral("Nothing was converted.\r\r") + outcome.ran.reason(),
                             MessageButtons::Ok, MessageIcon::Exclamation);
        return;
    }
    const ClosingMessage message = closingMessage(
        {outcome.stopped, outcome.converted, outcome.total, outcome.attempted, outcome.failures,
         outcome.skipped, outcome.collisions, m_unread, outcome.format, outcome.upToDate});
    if (message.details.isEmpty())
        c.dialogs.messageBox(c.applicationTitle, message.text, MessageButtons::Ok, message.icon);
    else
        c.dialogs.messageWithDetails(c.applicationTitle, message.text, message.details,
                                     message.icon);
}

void RunPresenter::abandon()
{
    if (m_phase != Phase::Working)
        return;
    if (m_run.isRunning()) {
        m_run.abandon(); // finishes at once
        return;
    }
    RunOutcome abandoned = m_outcome;
    abandoned.abandoned = true;
    runFinished(abandoned);
}

} // namespace rw
