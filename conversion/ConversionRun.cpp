#include "ConversionRun.h"

#include "ClosingMessage.h"
#include "ConverterWorkspace.h"
#include "FileConverter.h"
#include "ImageMagickConverter.h"
#include "OutputFiles.h"
#include "ProgressDisplay.h"
#include "RenderWorkerConverter.h"
#include "RunAndWait.h"
#include "SourceKind.h"
#include "base/ErrorReport.h"
#include "base/JobRows.h"
#include "base/PathText.h"
#include "base/Settings.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>

#include <algorithm>

namespace rw {

namespace {

const QString NoFolder = QStringLiteral("Folder does not exist. Please select another folder.");
const QString NoFiles = QStringLiteral("No files added.");

// How long the files under way may take to finish after "Stop Converting".
constexpr int StopGraceMs = 1500;

} // namespace

// The sizes of one row: how many are still to start or running, and the first failure.
struct ConversionRun::RowState
{
    QString source;
    int toStart = 0;
    int running = 0;
    bool failed = false;
    QString reason;
    QStringList outputs; // the PNGs written or kept
    bool allSkipped = true;
    QElapsedTimer clock;
    QString caption;                // what the bar said when it started
    std::optional<SourceKind> kind; // what the file holds, read once for all its sizes
};

// The bar as a run shows it. With one converter it takes each value as given. With several,
// a file that started earlier may still be creeping on within its own share while later
// files have moved the bar on: the bar then never goes back within the run.
class ConversionRun::RunBar final : public ProgressDisplay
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

// One place for a conversion: its converters (made when first needed) and the file it
// works on.
struct ConversionRun::Slot
{
    std::unique_ptr<RenderWorkerConverter> worker;
    std::unique_ptr<ImageMagickConverter> magick;
    bool running = false;
    int row = 0;
    QString source;
    QString output;    // the PNG, or its stand-in while its name waits for the size
    quint64 order = 0; // when it started, to find the newest
    std::optional<WaitDisplay> display;

    // The converters made so far.
    QList<FileConverter*> converters() const
    {
        QList<FileConverter*> made;
        if (worker)
            made << worker.get();
        if (magick)
            made << magick.get();
        return made;
    }
    void cancel()
    {
        for (FileConverter* converter : converters())
            converter->cancel();
    }
};

ConversionRun::ConversionRun(RunContext context, QObject* parent)
    : QObject(parent), m_context(std::move(context))
{
    connect(&m_locator, &ConverterLocator::located, this, &ConversionRun::converterLocated);
    m_beat = m_context.clock ? m_context.clock->beat() : std::make_unique<TimerBeat>();
    m_stopGrace.setSingleShot(true);
    connect(&m_stopGrace, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::Stopping)
            endRun(true);
    });
}

ConversionRun::~ConversionRun()
{
    clearConverters(true);
}

void ConversionRun::PushButton2_Click()
{
    if (isConverting() || m_context.busy.isBusy(Activity::Conversion))
        return;
    RunContext& c = m_context;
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
        steps.run(152, [&] { tell(NoFolder); });
        return;
    }

    steps.run(106, [&] { m_busy.acquire(c.busy, Activity::Conversion); });
    m_phase = Phase::Locating;
    m_failedRows.clear();
    m_failures.clear();
    m_rowStates.clear();
    m_writtenBy.clear();
    m_sources = {};
    m_names = {};
    m_ownerSources.clear();
    m_placedPngs.clear();
    m_skipped.clear();
    m_collisions.clear();
    m_outputFolder.clear();
    m_nextEntry = 0;
    m_attempted = m_done = m_converted = 0;
    m_stopped = false;
    m_tool.reset();
    m_whyNot.clear();
    m_magickWhyNot.clear();
    // The rows that are there now are the run's; rows added from here on wait for the next.
    m_rows = 0;
    steps.run(114, [&] { m_rows = c.jobs.count(); });
    // No PNG of the run may land on any of its files.
    steps.run(114, [&] {
        for (int i = 1; i <= m_rows; ++i)
            m_sources.add(absolutePath(c.jobs.rowText(i)));
    });
    Q_EMIT started();

    // Settings that cannot be read are reported, and their defaults hold.
    m_limitSeconds = settingDefault(Setting::ConverterTimeLimit).toInt();
    steps.run(110, [&] { m_limitSeconds = c.settings.number(Setting::ConverterTimeLimit); });
    m_limitSeconds = std::min(m_limitSeconds, LongestTimeLimit);
    m_converters = QThread::idealThreadCount();
    steps.run(110, [&] {
        if (!c.settings.text(Setting::Converters).trimmed().isEmpty())
            m_converters = c.settings.number(Setting::Converters);
    });
    m_converters = qBound(1, m_converters, MostConverters);
    m_memoryBytes = qint64(settingDefault(Setting::RendererMemoryLimit).toInt()) << 20;
    steps.run(110, [&] {
        m_memoryBytes = qint64(c.settings.number(Setting::RendererMemoryLimit)) << 20;
    });
    m_useImageMagick = false;
    steps.run(110, [&] {
        const QString renderer = c.settings.text(Setting::Renderer).trimmed();
        m_useImageMagick = renderer.compare(QLatin1String("ImageMagick"), Qt::CaseInsensitive) == 0;
    });

    if (!readOptions()) {
        endRun(false);
        return;
    }

    // ImageMagick is looked for in every run: it converts whatever is not SVG.
    if (!steps.run(108, [&] { m_locator.start(c.settings.text(Setting::Converter)); })) {
        m_magickWhyNot = QObject::tr("ImageMagick's convert could not be looked for.");
        converterLocated(failed(m_magickWhyNot));
    }
}

bool ConversionRun::readOptions()
{
    RunContext& c = m_context;
    const Result<ConversionOptions> options = rw::readOptions(c.settings);
    if (!options) {
        m_whyNot = options.reason();
        return false;
    }
    m_options = *options;
    if (const Status usable = checkOptions(m_options); !usable) {
        m_whyNot = usable.reason();
        return false;
    }
    m_entries = *sizeEntries(m_options);
    m_entryPlans.clear();
    for (const SizeEntry& entry : std::as_const(m_entries)) {
        OutputPlan plan;
        plan.existing = m_options.existing;
        plan.workerOptions = workerOptions(entry, m_options.background);
        plan.magick = magickOptions(entry, m_options.background);
        m_entryPlans.append(plan);
    }
    m_nameTemplate = effectiveTemplate(m_options);
    m_treeTop.clear();
    if (m_options.keepFolderTree) {
        // The sub-folders are mirrored below the deepest folder that holds every file.
        QStringList sources;
        Steps steps(c.reporter, location::StartConverting);
        steps.run(114, [&] {
            for (int i = 1; i <= m_rows; ++i)
                sources << absolutePath(c.jobs.rowText(i));
        });
        m_treeTop = commonFolder(sources);
    }
    return true;
}

void ConversionRun::converterLocated(const Result<ConverterTool>& tool)
{
    if (m_phase != Phase::Locating)
        return;
    if (tool)
        m_tool = *tool;
    else
        m_magickWhyNot = tool.reason();
    // A missing program fails only the files that need it.
    if (m_useImageMagick && !m_tool)
        m_whyNot = m_magickWhyNot;
    if (!m_whyNot.isEmpty()) {
        endRun(false);
        return;
    }
    startFiles();
}

void ConversionRun::startFiles()
{
    m_phase = Phase::Converting;
    m_nextRow = 1;
    m_started = 0;
    for (int i = 0; i < m_converters; ++i)
        m_slots.push_back(std::make_unique<Slot>());
    m_bar = std::make_unique<RunBar>(m_context.bar, m_converters > 1);
    m_beat->start(m_context.tickMs, [this] { poll(); });
    fillSlots();
}

void ConversionRun::fillSlots()
{
    // A report box shown while a row starts runs the event loop, where another file may end
    // and call in here again; the outer call goes on filling.
    if (m_filling)
        return;
    m_filling = true;
    for (auto& slot : m_slots) {
        while (!slot->running && m_nextRow <= m_rows && m_phase == Phase::Converting) {
            if (!startRow(*slot))
                break;
        }
    }
    m_filling = false;
    // With several files at once the caption never names one that has ended (or failed
    // before it ran) while others still run: it names the newest of those.
    if (Slot* newest = newestRunning(); m_converters > 1 && newest && newest->display)
        Steps(m_context.reporter, location::StartConverting).run(138, [&] {
            newest->display->showCaption();
        });
    const bool idle =
        std::none_of(m_slots.begin(), m_slots.end(), [](const auto& s) { return s->running; });
    if (m_phase == Phase::Converting && m_nextRow > m_rows && idle)
        endRun(false);
    else if (m_phase == Phase::Stopping && idle)
        endRun(true);
}

bool ConversionRun::startRow(Slot& slot)
{
    RunContext& c = m_context;
    Steps steps(c.reporter, location::StartConverting);
    const int i = m_nextRow;
    const bool firstSize = m_nextEntry == 0;
    QString source;
    if (firstSize) {
        if (!steps.run(116, [&] { source = c.jobs.rowText(i); })) {
            ++m_nextRow; // the row has gone; the report said so
            return true;
        }
    } else {
        source = m_rowStates.value(i).source;
    }
    OutputChoice choice;
    std::optional<QString> output;
    steps.run(132, [&] {
        choice = c.controls.outputChoice();
        output = outputPathFor(source, choice);
    });
    std::optional<Result<OutputPlan>> plan;
    if (output)
        plan = planFor(source, *output, m_nextEntry, choice.toChosenFolder);
    // The same file listed twice comes to the same PNG: the later listing waits for the
    // earlier one rather than write beside it at the same moment.
    if (plan && *plan && std::any_of(m_slots.begin(), m_slots.end(), [&](const auto& other) {
            return other->running && other->output == (*plan)->path.toText();
        }))
        return false;

    if (firstSize) {
        ++m_attempted;
        steps.run(118, [&] { m_bar->setValue(roundHalfEven(double(i) / c.jobs.count() * 100)); });
        steps.run(120,
                  [&] { m_bar->setCaption(QStringLiteral("Processing: ") + FileNameOf(source)); });
        m_rowStates.insert(
            i,
            RowState{
                source, int(m_entries.size()), 0, false, {}, {}, true, {}, m_bar->caption(), {}});
        m_rowStates[i].clock.start();
    }
    if (!output) {
        // No PNG of this row can go anywhere.
        m_nextEntry = 0;
        ++m_nextRow;
        m_rowStates[i].toStart = 0;
        jobEnded(i, failed(QStringLiteral("No output option is selected.")));
        return true;
    }
    if (++m_nextEntry == m_entries.size()) {
        m_nextEntry = 0;
        ++m_nextRow;
    }
    --m_rowStates[i].toStart;
    if (!*plan) {
        jobEnded(i, failed(plan->reason()));
        return true;
    }
    slot.row = i;
    slot.source = source;
    slot.output = (*plan)->path.toText();
    steps.run(138, [&] { startFile(slot, source, **plan); });
    return true;
}

Result<OutputPlan> ConversionRun::planFor(const QString& source, const QString& output, int entry,
                                          bool toChosenFolder)
{
    OutputPlan plan = m_entryPlans[entry];
    QString folder = FolderOf(output);
    if (!m_treeTop.isEmpty() && toChosenFolder) {
        const QString below = relativeFolder(m_treeTop, absolutePath(source));
        if (!below.isEmpty()) {
            if (Status made = makeFolders(folder.chopped(1), below); !made)
                return failed(made.reason());
            folder += below + u'/';
        }
    }
    const NameFields fields = nameFieldsFor(source, m_entries[entry]);
    const QString sourcePath = absolutePath(source);
    const QString owner = m_sources.identity(sourcePath);
    const QString png = folder + fillTemplate(m_nameTemplate, fields) + QStringLiteral(".png");
    plan.path = FilePath::fromText(png);
    if (needsDrawnSize(m_nameTemplate, fields)) {
        // The name is known once the file is drawn; it is claimed and checked then.
        plan.nameForSize = [this, folder, fields, nameTemplate = m_nameTemplate, source,
                            owner](QSize size) {
            NameFields drawn = fields;
            drawn.width = size.width();
            drawn.height = size.height();
            return FilePath::fromText(
                claimName(folder + fillTemplate(nameTemplate, drawn) + QStringLiteral(".png"),
                          source, owner));
        };
        plan.refusal = [this, sourcePath](const FilePath& png) {
            return checkOverwrite(m_sources, sourcePath, png.toText());
        };
        return plan;
    }
    const QString claimed = claimName(png, source, owner);
    plan.path = FilePath::fromText(claimed);
    if (const Status allowed = checkOverwrite(m_sources, sourcePath, claimed); !allowed)
        return failed(allowed.reason());
    return plan;
}

void ConversionRun::startFile(Slot& slot, const QString& source, const OutputPlan& plan)
{
    RowState& row = m_rowStates[slot.row];
    if (!row.kind)
        row.kind = sourceKind(absolutePath(source));
    const Result<FileConverter*> converter = converterFor(slot, row.kind->drawing);
    if (!converter) {
        jobEnded(slot.row, failed(converter.reason()));
        return;
    }
    slot.running = true;
    ++row.running;
    slot.order = ++m_started;
    // The bar follows the file that started last: a further size of an earlier row names
    // that row again.
    m_bar->setCaption(row.caption);
    slot.display.emplace(m_bar.get(), row.caption, m_bar->value(), m_context.jobs.count());
    OutputPlan planned = plan;
    planned.kind = row.kind;
    (*converter)->convertTo(FilePath::fromText(source), planned);
}

QString ConversionRun::claimName(const QString& png, const QString& source, const QString& owner)
{
    if (!m_ownerSources.contains(owner))
        m_ownerSources.insert(owner, source);
    const QString claimed = m_names.claim(png, owner);
    if (claimed != png &&
        std::none_of(m_collisions.cbegin(), m_collisions.cend(),
                     [&](const NameCollision& c) { return c.source == source && c.png == png; }))
        m_collisions.append({png, m_ownerSources.value(m_names.ownerOf(png)), source, claimed});
    return claimed;
}

bool ConversionRun::jobEnded(int row, const Status& outcome)
{
    auto state = m_rowStates.find(row);
    if (state == m_rowStates.end())
        return false;
    if (!outcome && !state->failed) {
        state->failed = true;
        state->reason = outcome.reason();
    }
    if (state->toStart > 0 || state->running > 0)
        return false;
    ++m_done;
    if (state->failed) {
        m_failedRows.append({row, {state->source, state->reason}});
        // A file that failed got no numbered PNG to tell of.
        m_collisions.removeIf([&](const NameCollision& c) { return c.source == state->source; });
    } else
        ++m_converted;
    FileReport report;
    report.row = row;
    report.source = state->source;
    report.outputs = state->outputs;
    report.status = state->failed                                    ? FileReport::Failed
                    : state->allSkipped && !state->outputs.isEmpty() ? FileReport::Skipped
                                                                     : FileReport::Converted;
    report.reason = state->reason;
    report.milliseconds = state->clock.isValid() ? state->clock.elapsed() : 0;
    m_rowStates.erase(state);
    Q_EMIT fileReported(report);
    return true;
}

void ConversionRun::notePlaced(const Slot& slot, const PlacedPng& placed)
{
    const QString png = placed.path.toText();
    m_placedPngs.append(png);
    // The same file twice in the list: the PNG its first listing wrote is no PNG of an
    // earlier day. (Two different files never share a name: the later one gets a number.)
    if (m_writtenBy.contains(png))
        return;
    if (placed.skipped)
        m_skipped.append({slot.source, png});
    else
        m_writtenBy.insert(png, slot.source);
}

Result<FileConverter*> ConversionRun::converterFor(Slot& slot, bool drawing)
{
    auto connectTo = [&](FileConverter* converter) {
        Slot* at = &slot;
        connect(converter, &FileConverter::converted, this,
                [this, at, converter](const Status& outcome) {
                    fileConverted(*at, converter, outcome);
                });
    };
    // What the file holds decides, not its name: a drawing called .jpg is drawn by librsvg.
    if (!m_useImageMagick && drawing) {
        if (m_context.renderWorker.isEmpty())
            return failed(QObject::tr("The renderer rasterwell-render, which draws SVG files, "
                                      "was not found beside the program. Install the program "
                                      "again."));
        if (!slot.worker) {
            slot.worker = std::make_unique<RenderWorkerConverter>(m_context.renderWorker,
                                                                  m_limitSeconds, m_memoryBytes);
            connectTo(slot.worker.get());
        }
        return static_cast<FileConverter*>(slot.worker.get());
    }
    if (!m_tool)
        return failed(m_magickWhyNot);
    if (!m_workspace) {
        Result<std::unique_ptr<ConverterWorkspace>> workspace =
            ConverterWorkspace::create({m_limitSeconds, m_memoryBytes});
        if (!workspace)
            return failed(workspace.reason());
        m_workspace = std::move(*workspace);
    }
    if (!slot.magick) {
        slot.magick = std::make_unique<ImageMagickConverter>(*m_tool, *m_workspace, m_limitSeconds);
        connectTo(slot.magick.get());
    }
    return static_cast<FileConverter*>(slot.magick.get());
}

void ConversionRun::fileConverted(Slot& slot, FileConverter* converter, const Status& outcome)
{
    if (!slot.running)
        return;
    const bool hadTheBar = newestRunning() == &slot;
    slot.running = false;
    const auto state = m_rowStates.find(slot.row);
    if (state != m_rowStates.end())
        --state->running;
    if (outcome) {
        const PlacedPng placed = converter->placed();
        notePlaced(slot, placed);
        if (state != m_rowStates.end()) {
            state->outputs.append(placed.path.toText());
            state->allSkipped = state->allSkipped && placed.skipped;
        }
    }
    const bool rowDone = jobEnded(slot.row, outcome);
    // One file at a time: its caption comes back once it has ended. With several, the bar goes
    // to the newest file still running (see fillSlots()).
    if (m_converters == 1 && hadTheBar && slot.display && slot.display->polls() > 0)
        Steps(m_context.reporter, location::StartConverting).run(138, [&] {
            slot.display->restore();
        });
    slot.display.reset();
    if (rowDone)
        Q_EMIT fileFinished();
    fillSlots();
}

ConversionRun::Slot* ConversionRun::newestRunning()
{
    Slot* newest = nullptr;
    for (auto& slot : m_slots)
        if (slot->running && (!newest || slot->order > newest->order))
            newest = slot.get();
    return newest;
}

qint64 ConversionRun::longestRunningMs() const
{
    qint64 longest = 0;
    for (const RowState& row : m_rowStates)
        if (row.running > 0 && row.clock.isValid())
            longest = std::max(longest, row.clock.elapsed());
    return longest;
}

void ConversionRun::poll()
{
    // Every file under way counts its polls; the one that started last has the bar.
    Slot* shown = newestRunning();
    for (auto& slot : m_slots)
        if (slot->running && slot->display)
            Steps(m_context.reporter, location::StartConverting).run(138, [&] {
                slot->display->poll(slot.get() == shown);
            });
}

void ConversionRun::clearConverters(bool now)
{
    m_beat->stop();
    for (auto& slot : m_slots) {
        for (FileConverter* converter : slot->converters())
            converter->disconnect(this);
        slot->cancel();
        // A run usually ends inside the last converter's own signal, which must not lose its
        // object under it; the converters go once the event loop is back. Nothing of theirs
        // runs any more, and none touches the workspace after cancel().
        if (!now) {
            if (slot->worker)
                slot->worker.release()->deleteLater();
            if (slot->magick)
                slot->magick.release()->deleteLater();
        }
    }
    m_slots.clear();
}

void ConversionRun::stop()
{
    // From the event loop: a stop may come from within the run's own step (a signal of the
    // bar, a box it shows), which must not lose its converters under it. The files under
    // way get a moment to finish, so that what is counted as converted is what is on disk;
    // then whatever still runs is ended.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_phase == Phase::Locating) {
                endRun(true);
            } else if (m_phase == Phase::Converting) {
                m_phase = Phase::Stopping;
                m_stopGrace.start(StopGraceMs);
                fillSlots();
            }
        },
        Qt::QueuedConnection);
}

void ConversionRun::endRun(bool stopped)
{
    RunContext& c = m_context;
    Steps steps(c.reporter, location::StartConverting);
    const bool located = m_phase == Phase::Converting || m_phase == Phase::Stopping;
    m_stopped = stopped;
    m_phase = Phase::Telling;
    releaseRun(steps, false);

    std::stable_sort(m_failedRows.begin(), m_failedRows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [row, failed] : m_failedRows)
        m_failures.append(failed);

    if (!located && !stopped) {
        steps.run(150, [&] {
            c.dialogs.messageBox(c.applicationTitle,
                                 QStringLiteral("Nothing was converted.\r\r") + m_whyNot,
                                 MessageButtons::Ok, MessageIcon::Exclamation);
        });
    } else {
        steps.run(150, [&] { tellTheOutcome(stopped); });
    }
    if (!m_placedPngs.isEmpty()) {
        const OutputChoice choice = c.controls.outputChoice();
        m_outputFolder = choice.toChosenFolder ? choice.chosenFolder : commonFolder(m_placedPngs);
        if (m_options.openOutputFolder)
            Q_EMIT outputFolderToOpen(m_outputFolder);
    }
    m_phase = Phase::Idle;
    Q_EMIT finished();
}

void ConversionRun::releaseRun(Steps& steps, bool convertersNow)
{
    m_stopGrace.stop();
    steps.run(142, [&] {
        clearConverters(convertersNow);
        m_workspace.reset();
    });
    steps.run(144, [&] { m_busy.release(); });
    steps.run(146, [&] { m_context.bar.setValue(0); });
    steps.run(148, [&] { m_context.bar.setCaption(IdleCaption); });
    Q_EMIT released();
}

void ConversionRun::abandon()
{
    if (m_phase == Phase::Idle || m_phase == Phase::Telling)
        return;
    Steps steps(m_context.reporter, location::StartConverting);
    m_phase = Phase::Idle;
    // Never from within a converter: the window or a signal asks, so they can go at once.
    releaseRun(steps, true);
    Q_EMIT finished();
}

QString minutesAndSeconds(qint64 milliseconds)
{
    const qint64 seconds = (milliseconds + 500) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> timeLeft(int done, int total, qint64 elapsedMs, qint64 longestRunningMs)
{
    if (done <= 0 || done >= total)
        return std::nullopt;
    const qint64 left = elapsedMs * (total - done) / done;
    if (longestRunningMs > left)
        return std::nullopt;
    return left;
}

QString progressText(const ConversionRun& run, qint64 elapsedMs, bool withElapsed)
{
    const int done = run.filesDone();
    const int total = run.filesInRun();
    QString text = QStringLiteral("%1 of %2 done").arg(done).arg(total);
    if (run.filesFailed() > 0)
        text += QStringLiteral(", %1 failed").arg(run.filesFailed());
    if (withElapsed)
        text += QStringLiteral(", %1 elapsed").arg(minutesAndSeconds(elapsedMs));
    if (const std::optional<qint64> left = timeLeft(done, total, elapsedMs, run.longestRunningMs()))
        text += QStringLiteral(", about %1 left").arg(minutesAndSeconds(*left));
    return text;
}

void ConversionRun::tellTheOutcome(bool stopped)
{
    RunContext& c = m_context;
    const ClosingMessage message = closingMessage(
        {stopped, m_converted, m_rows, m_attempted, m_failures, m_skipped, m_collisions, m_unread});
    if (message.details.isEmpty())
        c.dialogs.messageBox(c.applicationTitle, message.text, MessageButtons::Ok, message.icon);
    else
        c.dialogs.messageWithDetails(c.applicationTitle, message.text, message.details,
                                     message.icon);
}

} // namespace rw
