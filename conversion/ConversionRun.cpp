#include "ConversionRun.h"

#include "ConverterWorkspace.h"
#include "FileConverter.h"
#include "ImageMagickConverter.h"
#include "NameTemplate.h"
#include "OutputFiles.h"
#include "RenderWorkerConverter.h"
#include "SourceKind.h"
#include "WorkerRequest.h"
#include "base/PathText.h"
#include "platform/Clock.h"

#include <QThread>

#include <algorithm>

namespace rw {

namespace {

// How long the files under way may take to finish after "Stop Converting".
constexpr int StopGraceMs = 1500;

} // namespace

RunLimits defaultLimits()
{
    RunLimits limits;
    limits.converters = qBound(1, QThread::idealThreadCount(), MostConverters);
    limits.timeLimitSeconds = DefaultTimeLimit;
    limits.memoryBytes = qint64(DefaultMemoryLimitMiB) << 20;
    return limits;
}

qint64 RunProgress::longestRunningMs() const
{
    qint64 longest = 0;
    for (const RunningFile& file : running)
        longest = std::max(longest, file.elapsedMs);
    return longest;
}

// The sizes of one file: how many are still to start or running, and the first failure.
struct ConversionRun::FileState
{
    FilePath source;
    int toStart = 0;
    int running = 0;
    bool failed = false;
    QString reason;
    QList<FilePath> outputs; // the PNGs written or kept
    bool allSkipped = true;
    QElapsedTimer clock;
    std::optional<SourceKind> kind; // what the file holds, read once for all its sizes
};

// One place for a conversion: its converters (made when first needed) and the file it
// works on.
struct ConversionRun::Slot
{
    int number = 0;
    std::unique_ptr<RenderWorkerConverter> worker;
    std::unique_ptr<ImageMagickConverter> magick;
    bool running = false;
    // The file waits here until the run knows whether convert is there.
    std::optional<OutputPlan> waiting;
    int index = 0;
    QString output;    // the PNG, or its stand-in while its name waits for the size
    quint64 order = 0; // when it started, to find the newest
    int ticks = 0;

    bool busy() const { return running || waiting; }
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

ConversionRun::ConversionRun(RunEnvironment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
    m_beat = m_environment.clock ? m_environment.clock->beat() : std::make_unique<TimerBeat>();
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

void ConversionRun::start(const RunRequest& request)
{
    if (isRunning())
        return;
    m_request = request;
    RunLimits& limits = m_request.limits;
    limits.converters = qBound(1, limits.converters, MostConverters);
    limits.timeLimitSeconds = qBound(0, limits.timeLimitSeconds, LongestTimeLimit);
    m_outcome = {};
    m_outcome.total = int(m_request.files.size());
    m_failedFiles.clear();
    m_files.clear();
    m_writtenBy.clear();
    m_sources = {};
    m_names = {};
    m_ownerSources.clear();
    m_next = 1;
    m_nextEntry = 0;
    m_started = 0;
    m_tool.reset();
    m_magickWhyNot.clear();
    m_converterKnown = false;
    ++m_runNumber;
    m_phase = Phase::Preparing;
    // No PNG of the run may land on any of its files.
    for (const FilePath& file : std::as_const(m_request.files))
        m_sources.add(file.toText());

    const ConversionOptions& options = m_request.options;
    if (Status usable = checkOptions(options); !usable) {
        endRun(false, std::move(usable));
        return;
    }
    m_entries = *outputEntries(options);
    m_entryPlans.clear();
    for (const SizeEntry& entry : std::as_const(m_entries)) {
        OutputPlan plan;
        plan.existing = options.existing;
        plan.extension = formatExtension(options.format);
        plan.workerOptions = workerOptionsFor(entry, options);
        plan.magick = magickOptionsFor(entry, options);
        m_entryPlans.append(plan);
    }
    m_nameTemplate = effectiveTemplate(options);
    m_treeTop.clear();
    if (options.keepFolderTree) {
        // The sub-folders are mirrored below the deepest folder that holds every file.
        QStringList sources;
        for (const FilePath& file : std::as_const(m_request.files))
            sources << file.toText();
        m_treeTop = commonFolder(sources);
    }
    // With ImageMagick chosen for every file, a missing convert ends the run before any file.
    // Otherwise it is looked for when the first file that needs it comes up.
    if (m_request.renderer == Renderer::ImageMagick) {
        locateConverter();
        return;
    }
    // From the event loop, as when convert is looked for first, so whoever started the run
    // is ready for its signals.
    QMetaObject::invokeMethod(
        this,
        [this, run = m_runNumber] {
            if (m_phase == Phase::Preparing && run == m_runNumber)
                startFiles();
        },
        Qt::QueuedConnection);
}

void ConversionRun::locateConverter()
{
    if (m_locator)
        return;
    m_locator = std::make_unique<ConverterLocator>();
    connect(m_locator.get(), &ConverterLocator::located, this, &ConversionRun::converterLocated);
    m_locator->start(m_request.converterProgram);
}

bool ConversionRun::needsConvert(const SourceKind& kind) const
{
    return m_request.renderer == Renderer::ImageMagick || !kind.drawing;
}

void ConversionRun::converterLocated(const Result<ConverterTool>& tool)
{
    if (m_phase == Phase::Idle || m_converterKnown)
        return;
    m_converterKnown = true;
    if (tool)
        m_tool = *tool;
    else
        m_magickWhyNot = tool.reason();
    if (m_phase == Phase::Preparing) {
        if (!m_tool) {
            endRun(false, failed(m_magickWhyNot));
            return;
        }
        startFiles();
        return;
    }
    // The files that waited go on now; a missing program fails only them.
    for (std::size_t i = 0; i < m_slots.size() && m_phase == Phase::Converting; ++i) {
        Slot& slot = *m_slots[i];
        if (std::optional<OutputPlan> plan = std::exchange(slot.waiting, std::nullopt))
            convertNow(slot, *plan);
    }
    if (m_phase == Phase::Converting)
        fillSlots();
}

void ConversionRun::startFiles()
{
    m_phase = Phase::Converting;
    for (int i = 0; i < m_request.limits.converters; ++i) {
        m_slots.push_back(std::make_unique<Slot>());
        m_slots.back()->number = i;
    }
    m_beat->start(m_environment.tickMs, [this] { beat(); });
    fillSlots();
}

void ConversionRun::fillSlots()
{
    // Whoever follows the run may run an event loop in a signal (a box it shows), where
    // another file may end and call in here again; the outer call goes on filling.
    if (m_filling)
        return;
    m_filling = true;
    for (auto& slot : m_slots) {
        while (!slot->busy() && m_next <= m_outcome.total && m_phase == Phase::Converting) {
            if (!startNext(*slot))
                break;
        }
    }
    m_filling = false;
    const bool idle =
        std::none_of(m_slots.begin(), m_slots.end(), [](const auto& s) { return s->busy(); });
    if (m_phase == Phase::Converting && m_next > m_outcome.total && idle)
        endRun(false);
    else if (m_phase == Phase::Stopping && idle)
        endRun(true);
}

bool ConversionRun::startNext(Slot& slot)
{
    const int i = m_next;
    const FilePath source = m_request.files.at(i - 1);
    const bool firstSize = m_nextEntry == 0;
    const std::optional<QString> output = outputPathFor(source.toText(), m_request.output);
    std::optional<Result<OutputPlan>> plan;
    if (output)
        plan = planFor(source, *output, m_nextEntry);
    // The same file listed twice comes to the same PNG: the later listing waits for the
    // earlier one rather than write beside it at the same moment.
    if (plan && *plan && std::any_of(m_slots.begin(), m_slots.end(), [&](const auto& other) {
            return other->busy() && other->output == (*plan)->path.toText();
        }))
        return false;

    if (firstSize) {
        ++m_outcome.attempted;
        FileState state;
        state.source = source;
        state.toStart = int(m_entries.size());
        state.clock.start();
        m_files.insert(i, state);
        Q_EMIT fileStarted({i, source});
    }
    if (!output) {
        // No PNG of this file can go anywhere.
        m_nextEntry = 0;
        ++m_next;
        m_files[i].toStart = 0;
        fileEnded(i, failed(QStringLiteral("No output option is selected.")));
        return true;
    }
    if (++m_nextEntry == m_entries.size()) {
        m_nextEntry = 0;
        ++m_next;
    }
    --m_files[i].toStart;
    if (!*plan) {
        fileEnded(i, failed(plan->reason()));
        return true;
    }
    slot.index = i;
    slot.output = (*plan)->path.toText();
    startConversion(slot, **plan);
    return true;
}

Result<OutputPlan> ConversionRun::planFor(const FilePath& source, const QString& output, int entry)
{
    OutputPlan plan = m_entryPlans[entry];
    QString folder = FolderOf(output);
    const QString sourcePath = source.toText();
    if (!m_treeTop.isEmpty() && m_request.output.toChosenFolder) {
        const QString below = relativeFolder(m_treeTop, sourcePath);
        if (!below.isEmpty()) {
            if (Status made = makeFolders(folder.chopped(1), below); !made)
                return failed(made.reason());
            folder += below + u'/';
        }
    }
    const NameFields fields = nameFieldsFor(sourcePath, m_entries[entry]);
    const QString owner = m_sources.identity(sourcePath);
    const QString extension = u'.' + plan.extension;
    const QString png = folder + fillTemplate(m_nameTemplate, fields) + extension;
    if (needsDrawnSize(m_nameTemplate, fields)) {
        // The name is known once the file is drawn; it is claimed and checked then.
        plan.path = FilePath::fromText(png);
        plan.nameForSize = [this, folder, fields, nameTemplate = m_nameTemplate, sourcePath, owner,
                            extension](QSize size) {
            NameFields drawn = fields;
            drawn.width = size.width();
            drawn.height = size.height();
            return FilePath::fromText(claimName(
                folder + fillTemplate(nameTemplate, drawn) + extension, sourcePath, owner));
        };
        plan.refusal = [this, sourcePath](const FilePath& drawnPng) {
            return checkOverwrite(m_sources, sourcePath, drawnPng.toText());
        };
        return plan;
    }
    const QString claimed = claimName(png, sourcePath, owner);
    if (Status free = checkOverwrite(m_sources, sourcePath, claimed); !free)
        return failed(free.reason());
    plan.path = FilePath::fromText(claimed);
    return plan;
}

void ConversionRun::startConversion(Slot& slot, const OutputPlan& plan)
{
    FileState& file = m_files[slot.index];
    if (!file.kind)
        file.kind = sourceKind(file.source.toText());
    OutputPlan planned = plan;
    planned.kind = file.kind;
    // Counted as under way from here, so that the file is not told as ended while it waits.
    ++file.running;
    if (needsConvert(*file.kind) && !m_converterKnown) {
        slot.waiting = std::move(planned);
        locateConverter();
        return;
    }
    convertNow(slot, planned);
}

void ConversionRun::convertNow(Slot& slot, const OutputPlan& plan)
{
    FileState& file = m_files[slot.index];
    const Result<FileConverter*> converter = converterFor(slot, plan.kind->drawing);
    if (!converter) {
        --file.running;
        fileEnded(slot.index, failed(converter.reason()));
        return;
    }
    slot.running = true;
    slot.order = ++m_started;
    slot.ticks = 0;
    Q_EMIT conversionStarted(running(slot));
    (*converter)->convertTo(file.source, plan);
}

QString ConversionRun::claimName(const QString& png, const QString& source, const QString& owner)
{
    if (!m_ownerSources.contains(owner))
        m_ownerSources.insert(owner, source);
    const QString claimed = m_names.claim(png, owner);
    QList<NameCollision>& collisions = m_outcome.collisions;
    if (claimed != png &&
        std::none_of(collisions.cbegin(), collisions.cend(),
                     [&](const NameCollision& c) { return c.source == source && c.png == png; }))
        collisions.append({png, m_ownerSources.value(m_names.ownerOf(png)), source, claimed});
    return claimed;
}

void ConversionRun::fileEnded(int index, const Status& outcome)
{
    auto state = m_files.find(index);
    if (state == m_files.end())
        return;
    if (!outcome && !state->failed) {
        state->failed = true;
        state->reason = outcome.reason();
    }
    if (state->toStart > 0 || state->running > 0)
        return;
    const QString source = state->source.toText();
    if (state->failed) {
        m_failedFiles.append({index, {source, state->reason}});
        // A file that failed got no numbered PNG to tell of.
        m_outcome.collisions.removeIf([&](const NameCollision& c) { return c.source == source; });
    } else
        ++m_outcome.converted;
    FileReport report;
    report.index = index;
    report.source = state->source;
    report.outputs = state->outputs;
    report.status = state->failed                                    ? FileReport::Failed
                    : state->allSkipped && !state->outputs.isEmpty() ? FileReport::Skipped
                                                                     : FileReport::Converted;
    report.reason = state->reason;
    report.milliseconds = state->clock.isValid() ? state->clock.elapsed() : 0;
    m_files.erase(state);
    Q_EMIT fileReported(report);
}

void ConversionRun::notePlaced(const FilePath& source, const PlacedPng& placed)
{
    const QString png = placed.path.toText();
    m_outcome.written.append(png);
    // The same file twice in the list: the PNG its first listing wrote is no PNG of an
    // earlier day. (Two different files never share a name: the later one gets a number.)
    if (m_writtenBy.contains(png))
        return;
    if (placed.skipped)
        m_outcome.skipped.append({source.toText(), png});
    else
        m_writtenBy.insert(png, source.toText());
}

Result<FileConverter*> ConversionRun::converterFor(Slot& slot, bool drawing)
{
    auto connectTo = [&](FileConverter* converter) {
        Slot* at = &slot;
        connect(converter, &FileConverter::converted, this,
                [this, at, converter](const Status& outcome) {
                    conversionDone(*at, converter, outcome);
                });
    };
    const RunLimits& limits = m_request.limits;
    // What the file holds decides, not its name: a drawing called .jpg is drawn by librsvg.
    if (m_request.renderer == Renderer::Librsvg && drawing) {
        if (m_environment.renderWorker.isEmpty())
            return failed(QObject::tr("The renderer rasterwell-render, which draws SVG files, "
                                      "was not found beside the program. Install the program "
                                      "again."));
        if (!slot.worker) {
            slot.worker = std::make_unique<RenderWorkerConverter>(
                m_environment.renderWorker, limits.timeLimitSeconds, limits.memoryBytes);
            connectTo(slot.worker.get());
        }
        return static_cast<FileConverter*>(slot.worker.get());
    }
    if (!m_tool)
        return failed(m_magickWhyNot);
    if (!m_workspace) {
        Result<std::unique_ptr<ConverterWorkspace>> workspace =
            ConverterWorkspace::create({limits.timeLimitSeconds, limits.memoryBytes});
        if (!workspace)
            return failed(workspace.reason());
        m_workspace = std::move(*workspace);
    }
    if (!slot.magick) {
        slot.magick =
            std::make_unique<ImageMagickConverter>(*m_tool, *m_workspace, limits.timeLimitSeconds);
        connectTo(slot.magick.get());
    }
    return static_cast<FileConverter*>(slot.magick.get());
}

void ConversionRun::conversionDone(Slot& slot, FileConverter* converter, const Status& outcome)
{
    if (!slot.running)
        return;
    slot.running = false;
    const auto state = m_files.find(slot.index);
    if (state != m_files.end())
        --state->running;
    Q_EMIT conversionEnded(running(slot));
    if (outcome && state != m_files.end()) {
        const PlacedPng placed = converter->placed();
        notePlaced(state->source, placed);
        state->outputs.append(placed.path);
        state->allSkipped = state->allSkipped && placed.skipped;
    }
    fileEnded(slot.index, outcome);
    fillSlots();
}

RunningFile ConversionRun::running(const Slot& slot) const
{
    const auto file = m_files.constFind(slot.index);
    const qint64 elapsed =
        file != m_files.cend() && file->clock.isValid() ? file->clock.elapsed() : 0;
    return {slot.number, slot.index, slot.ticks, elapsed};
}

RunProgress ConversionRun::progress() const
{
    RunProgress progress;
    progress.total = m_outcome.total;
    progress.converted = m_outcome.converted;
    progress.failed = int(m_failedFiles.size());
    progress.done = progress.converted + progress.failed;
    QList<const Slot*> running;
    for (const auto& slot : m_slots)
        if (slot->running)
            running << slot.get();
    std::sort(running.begin(), running.end(),
              [](const Slot* a, const Slot* b) { return a->order < b->order; });
    for (const Slot* slot : std::as_const(running))
        progress.running << this->running(*slot);
    return progress;
}

void ConversionRun::beat()
{
    for (auto& slot : m_slots)
        if (slot->running)
            ++slot->ticks;
    Q_EMIT progressed(progress());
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
    // From the event loop: a stop may come from within a signal of the run, which must not
    // lose its converters under it. The files under way get a moment to finish, so that what
    // is counted as converted is what is on disk; then whatever still runs is ended.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_phase == Phase::Preparing) {
                endRun(true);
            } else if (m_phase == Phase::Converting) {
                m_phase = Phase::Stopping;
                // What waits for convert has not started: it is simply not converted.
                for (auto& slot : m_slots)
                    if (std::exchange(slot->waiting, std::nullopt))
                        --m_files[slot->index].running;
                m_stopGrace.start(StopGraceMs);
                fillSlots();
            }
        },
        Qt::QueuedConnection);
}

void ConversionRun::dropLocator()
{
    if (!m_locator)
        return;
    // The run may end inside the locator's own signal.
    m_locator->disconnect(this);
    m_locator.release()->deleteLater();
}

void ConversionRun::endRun(bool stopped, Status ran)
{
    m_stopGrace.stop();
    dropLocator();
    clearConverters(false);
    m_workspace.reset();
    std::stable_sort(m_failedFiles.begin(), m_failedFiles.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, failed] : std::as_const(m_failedFiles))
        m_outcome.failures.append(failed);
    m_outcome.stopped = stopped;
    m_outcome.ran = std::move(ran);
    if (!m_outcome.written.isEmpty())
        m_outcome.outputFolder = m_request.output.toChosenFolder ? m_request.output.chosenFolder
                                                                 : commonFolder(m_outcome.written);
    m_phase = Phase::Idle;
    const RunOutcome outcome = m_outcome;
    Q_EMIT finished(outcome);
}

void ConversionRun::abandon()
{
    if (m_phase == Phase::Idle)
        return;
    m_phase = Phase::Idle;
    m_stopGrace.stop();
    dropLocator();
    // Never from within a converter: the window or a signal asks, so they can go at once.
    clearConverters(true);
    m_workspace.reset();
    RunOutcome outcome = m_outcome;
    outcome.abandoned = true;
    Q_EMIT finished(outcome);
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

QString progressText(const RunProgress& progress, qint64 elapsedMs, bool withElapsed)
{
    QString text = QStringLiteral("%1 of %2 done").arg(progress.done).arg(progress.total);
    if (progress.failed > 0)
        text += QStringLiteral(", %1 failed").arg(progress.failed);
    if (withElapsed)
        text += QStringLiteral(", %1 elapsed").arg(minutesAndSeconds(elapsedMs));
    if (const std::optional<qint64> left =
            timeLeft(progress.done, progress.total, elapsedMs, progress.longestRunningMs()))
        text += QStringLiteral(", about %1 left").arg(minutesAndSeconds(*left));
    return text;
}

} // namespace rw
