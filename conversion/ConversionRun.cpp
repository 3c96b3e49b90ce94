#include "ConversionRun.h"

#include "ConverterWorkspace.h"
#include "FileConverter.h"
#include "ImageMagick.h"
#include "ImageMagickConverter.h"
#include "NameTemplate.h"
#include "OutputFiles.h"
#include "RenderWorkerConverter.h"
#include "RunPlanner.h"
#include "SourceKind.h"
#include "WorkerRequest.h"
#include "platform/ChildProcess.h"
#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace rw {

namespace {

// How long the files under way may take to finish after "Stop Converting".
constexpr int StopGraceMs = 1500;
// How long files that need no converter (their images up to date) are taken up one after
// another before the event loop has its turn, so whoever follows the run keeps up.
constexpr int FillSliceMs = 20;

} // namespace

RunLimits defaultLimits()
{
    RunLimits limits;
    limits.converters = qBound(1, QThread::idealThreadCount(), MostConverters);
    limits.timeLimitSeconds = DefaultTimeLimit;
    limits.memoryBytes = qint64(DefaultMemoryLimitMiB) << 20;
    return limits;
}

Status checkFontFolder(const FilePath& folder)
{
    if (folder.isEmpty())
        return {};
    struct stat info = {};
    if (::stat(folder.bytes().constData(), &info) != 0)
        return failed(QObject::tr("The fonts folder %1 does not exist.").arg(folder.display()));
    if (!S_ISDIR(info.st_mode))
        return failed(QObject::tr("The fonts folder %1 is not a folder.").arg(folder.display()));
    return {};
}

qint64 RunProgress::longestRunningMs() const
{
    qint64 longest = 0;
    for (const RunningFile& file : running)
        longest = std::max(longest, file.elapsedMs);
    return longest;
}

class ConversionRun::Impl
{
public:
    Impl(ConversionRun& run, RunEnvironment environment);
    ~Impl();

    enum class Phase
    {
        Idle,
        Preparing, // before the first file: convert is being found, or the files start next
        Converting,
        Stopping, // no new file; the running ones have a moment to finish
    };
    struct Slot;
    struct FileState;

    void start(const RunRequest& request);
    void stop();
    void abandon();
    RunProgress progress() const;
    void converterLocated(const Result<ConverterTool>& tool);
    // Starts finding convert, once a run.
    void locateConverter();
    // Starts the render workers the run will want, before its slower set-up.
    void startWorkersAhead();
    void startFiles();
    void fillSlots();
    // fillSlots() again from the event loop.
    void fillLater();
    bool startNext(Slot& slot);
    // The image at `png` of the file is left as it is, up to date.
    void keepUpToDate(int index, const FilePath& png);
    // What the planner makes of one entry of a file, for its converter.
    Result<OutputPlan> planFor(const FilePath& source, int entry);
    void startConversion(Slot& slot, const OutputPlan& plan);
    // Hands the slot's file to its converter, once convert is known when the file needs it.
    void convertNow(Slot& slot, const OutputPlan& plan);
    bool needsConvert(const SourceKind& kind) const;
    // The converter of the slot for a file, by what the file holds.
    Result<FileConverter*> converterFor(Slot& slot, bool drawing);
    void conversionDone(Slot& slot, FileConverter* converter, const Status& outcome);
    void notePlaced(const FilePath& source, const PlacedPng& placed);
    // Copies the file as it is beside its images (an icon theme's scalable/), when it is a
    // drawing; a failure fails the file as an image's would.
    void copyDrawing(int index);
    void fileEnded(int index, const Status& outcome);
    RunningFile running(const Slot& slot) const;
    void beat();
    void endRun(bool stopped, Status ran = {});
    void dropLocator();
    // Ends every converter; `now` deletes them at once, else from the event loop.
    void clearConverters(bool now = false);

    ConversionRun& q; // the run whose signals tell what happens
    RunEnvironment m_environment;
    RunRequest m_request;
    Phase m_phase = Phase::Idle;
    bool m_stopAsked = false; // told to stop, from the moment it was asked
    // Made when the first file that needs convert comes up: a run of drawings for the render
    // workers never starts one.
    std::unique_ptr<ConverterLocator> m_locator;
    bool m_converterKnown = false; // the locator has answered
    quint64 m_runNumber = 0;       // tells a queued step which run it was meant for
    std::optional<ConverterTool> m_tool;
    QString m_magickWhyNot; // why ImageMagick cannot convert
    std::unique_ptr<ConverterWorkspace> m_workspace;
    std::vector<std::unique_ptr<Slot>> m_slots;
    // Render workers started ahead of the run (adoptWorker()), and the converters the run
    // made ahead of its files with their workers started; each slot takes the next one.
    std::vector<std::unique_ptr<StartedChild>> m_workersAhead;
    std::vector<std::unique_ptr<RenderWorkerConverter>> m_convertersAhead;
    std::unique_ptr<Beat> m_beat;
    QTimer m_stopGrace;
    int m_next = 1;      // the next file to take up, from 1
    int m_nextEntry = 0; // the next size of that file to start
    quint64 m_started = 0;
    bool m_filling = false;
    bool m_fillQueued = false;
    RunOutcome m_outcome;
    QList<std::pair<int, FailedFile>> m_failedFiles;

    std::optional<RunPlanner> m_planner; // each file's images, their names and refusals
    QList<OutputPlan> m_entryPlans;      // each entry's options for the converters, made once
    QHash<int, FileState> m_files;
    QHash<FilePath, FilePath> m_writtenBy; // PNG written in this run -> its source
};

// The sizes of one file: how many are still to start or running, and the first failure.
struct ConversionRun::Impl::FileState
{
    FilePath source;
    int toStart = 0;
    int running = 0;
    bool failed = false;
    QString reason;
    QList<FilePath> outputs; // the PNGs written or kept
    QStringList warnings;    // of all its images, each once
    bool allSkipped = true;
    bool allUpToDate = true;
    // When the file was modified, read once for all its sizes when images newer than it
    // are left.
    std::optional<FileTime> modified;
    bool modifiedRead = false;
    QElapsedTimer clock;
    std::optional<SourceKind> kind; // what the file holds, read once for all its sizes
};

// One place for a conversion: its converters (made when first needed) and the file it
// works on.
struct ConversionRun::Impl::Slot
{
    int number = 0;
    std::unique_ptr<RenderWorkerConverter> worker;
    std::unique_ptr<ImageMagickConverter> magick;
    bool running = false;
    // The file waits here until the run knows whether convert is there.
    std::optional<OutputPlan> waiting;
    int index = 0;
    FilePath output;   // the PNG, or its stand-in while its name waits for the size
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

ConversionRun::Impl::Impl(ConversionRun& run, RunEnvironment environment)
    : q(run), m_environment(std::move(environment))
{
    m_beat = m_environment.clock ? m_environment.clock->beat() : std::make_unique<TimerBeat>();
    m_stopGrace.setSingleShot(true);
    QObject::connect(&m_stopGrace, &QTimer::timeout, &q, [this] {
        if (m_phase == Phase::Stopping)
            endRun(true);
    });
}

ConversionRun::Impl::~Impl()
{
    clearConverters(true);
}

ConversionRun::ConversionRun(RunEnvironment environment, QObject* parent)
    : QObject(parent), m_impl(std::make_unique<Impl>(*this, std::move(environment)))
{
}

ConversionRun::~ConversionRun() = default;

void ConversionRun::start(const RunRequest& request)
{
    m_impl->start(request);
}

void ConversionRun::adoptWorker(std::unique_ptr<StartedChild> worker)
{
    if (worker)
        m_impl->m_workersAhead.push_back(std::move(worker));
}

bool ConversionRun::isRunning() const
{
    return m_impl->m_phase != Impl::Phase::Idle;
}

void ConversionRun::stop()
{
    m_impl->stop();
}

void ConversionRun::abandon()
{
    m_impl->abandon();
}

RunProgress ConversionRun::progress() const
{
    return m_impl->progress();
}

void ConversionRun::setTickInterval(int milliseconds)
{
    m_impl->m_environment.tickMs = milliseconds;
}

void ConversionRun::Impl::start(const RunRequest& request)
{
    if (m_phase != Phase::Idle)
        return;
    m_request = request;
    RunLimits& limits = m_request.limits;
    limits.converters = qBound(1, limits.converters, MostConverters);
    limits.timeLimitSeconds = qBound(0, limits.timeLimitSeconds, LongestTimeLimit);
    m_outcome = {};
    m_outcome.format = m_request.options.format;
    m_outcome.total = int(m_request.files.size());
    m_stopAsked = false;
    m_failedFiles.clear();
    m_files.clear();
    m_writtenBy.clear();
    m_planner.reset();
    m_next = 1;
    m_nextEntry = 0;
    m_started = 0;
    m_fillQueued = false;
    m_tool.reset();
    m_magickWhyNot.clear();
    m_converterKnown = false;
    ++m_runNumber;
    m_phase = Phase::Preparing;

    const ConversionOptions& options = m_request.options;
    if (Status usable = checkOptions(options); !usable) {
        endRun(false, std::move(usable));
        return;
    }
    if (Status fonts = checkFontFolder(m_request.fontFolder); !fonts) {
        endRun(false, std::move(fonts));
        return;
    }
    QByteArray stylesheetText;
    if (!options.stylesheet.isEmpty()) {
        Result<QByteArray> read = m_request.stylesheetText
                                      ? Result<QByteArray>(*m_request.stylesheetText)
                                      : readStylesheet(options.stylesheet);
        if (!read) {
            endRun(false, failed(read.reason()));
            return;
        }
        stylesheetText = *read;
    }
    const QByteArray css = userStylesheet(stylesheetText, options.colour);
    startWorkersAhead();
    Result<RunPlanner> planner = RunPlanner::make(m_request.files, m_request.output, options);
    if (!planner) {
        endRun(false, failed(planner.reason()));
        return;
    }
    m_planner = std::move(*planner);
    m_entryPlans.clear();
    for (const SizeEntry& entry : m_planner->entries()) {
        OutputPlan plan;
        plan.existing = options.existing;
        plan.extension = formatExtension(options.format);
        plan.format = options.format;
        plan.workerOptions = workerOptionsFor(entry, options);
        plan.magick = magickOptionsFor(entry, options);
        plan.elementId = options.elementId;
        plan.stylesheet = css;
        plan.magick.stylesheet = css;
        m_entryPlans.append(plan);
    }
    // With ImageMagick chosen for every file, a missing convert ends the run before any file.
    // Otherwise it is looked for when the first file that needs it comes up.
    if (m_request.renderer == Renderer::ImageMagick) {
        if (Status writes = magickWrites(options.format); !writes) {
            endRun(false, std::move(writes));
            return;
        }
        locateConverter();
        return;
    }
    // From the event loop, as when convert is looked for first, so whoever started the run
    // is ready for its signals.
    QMetaObject::invokeMethod(
        &q,
        [this, run = m_runNumber] {
            if (m_phase == Phase::Preparing && run == m_runNumber)
                startFiles();
        },
        Qt::QueuedConnection);
}

void ConversionRun::Impl::startWorkersAhead()
{
    // One per converter, never more than files; all of them once the number of files is
    // known. A worker started ahead of the run goes to the first of them.
    const RunLimits& limits = m_request.limits;
    m_convertersAhead.clear();
    if (m_request.renderer != Renderer::Librsvg || m_environment.renderWorker.isEmpty()) {
        m_workersAhead.clear();
        return;
    }
    qsizetype wanted = std::min<qsizetype>(limits.converters, m_request.files.size());
    // Images that are up to date need no worker, and a tree of them none at all: beyond those
    // started already, the workers start as files that need them come up.
    if (m_request.options.existing == ExistingPng::Newer)
        wanted = std::min<qsizetype>(wanted, qsizetype(m_workersAhead.size()));
    for (qsizetype i = 0; i < wanted; ++i) {
        auto converter = std::make_unique<RenderWorkerConverter>(
            m_environment.renderWorker, limits.timeLimitSeconds, limits.memoryBytes);
        converter->setSyncImages(m_request.syncImages);
        converter->setFontFolder(m_request.fontFolder);
        if (!m_workersAhead.empty()) {
            converter->adopt(std::move(m_workersAhead.back()));
            m_workersAhead.pop_back();
        } else {
            converter->startAhead();
        }
        m_convertersAhead.push_back(std::move(converter));
    }
    m_workersAhead.clear();
}

void ConversionRun::Impl::locateConverter()
{
    if (m_locator)
        return;
    m_locator = std::make_unique<ConverterLocator>();
    QObject::connect(m_locator.get(), &ConverterLocator::located, &q,
                     [this](const Result<ConverterTool>& tool) { converterLocated(tool); });
    m_locator->start(m_request.converterProgram);
}

bool ConversionRun::Impl::needsConvert(const SourceKind& kind) const
{
    return m_request.renderer == Renderer::ImageMagick || !kind.drawing;
}

void ConversionRun::Impl::converterLocated(const Result<ConverterTool>& tool)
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

void ConversionRun::Impl::startFiles()
{
    m_phase = Phase::Converting;
    for (int i = 0; i < m_request.limits.converters; ++i) {
        m_slots.push_back(std::make_unique<Slot>());
        m_slots.back()->number = i;
    }
    m_beat->start(m_environment.tickMs, [this] { beat(); });
    fillSlots();
}

void ConversionRun::Impl::fillSlots()
{
    // Whoever follows the run may run an event loop in a signal (a box it shows), where
    // another file may end and call in here again; the outer call goes on filling.
    if (m_filling)
        return;
    m_filling = true;
    QElapsedTimer spent;
    spent.start();
    for (auto& slot : m_slots) {
        while (!slot->busy() && m_next <= m_outcome.total && m_phase == Phase::Converting) {
            // Files that need no converter are taken up here one after another; a long row of
            // them goes on after the event loop has had its turn.
            if (spent.elapsed() >= FillSliceMs) {
                fillLater();
                break;
            }
            if (!startNext(*slot))
                break;
        }
    }
    m_filling = false;
    // Every file has its converter: a worker started ahead that none took is not needed.
    if (m_next > m_outcome.total)
        m_convertersAhead.clear();
    const bool idle =
        std::none_of(m_slots.begin(), m_slots.end(), [](const auto& s) { return s->busy(); });
    if (m_phase == Phase::Converting && m_next > m_outcome.total && idle)
        endRun(false);
    else if (m_phase == Phase::Stopping && idle)
        endRun(true);
}

void ConversionRun::Impl::fillLater()
{
    if (m_fillQueued)
        return;
    m_fillQueued = true;
    QMetaObject::invokeMethod(
        &q,
        [this, run = m_runNumber] {
            if (run != m_runNumber)
                return;
            m_fillQueued = false;
            if (m_phase == Phase::Converting || m_phase == Phase::Stopping)
                fillSlots();
        },
        Qt::QueuedConnection);
}

bool ConversionRun::Impl::startNext(Slot& slot)
{
    const int i = m_next;
    const FilePath source = m_request.files.at(i - 1);
    const bool firstSize = m_nextEntry == 0;
    const Result<OutputPlan> plan = planFor(source, m_nextEntry);
    // The same file listed twice comes to the same PNG: the later listing waits for the
    // earlier one rather than write beside it at the same moment.
    if (plan && std::any_of(m_slots.begin(), m_slots.end(), [&](const auto& other) {
            return other->busy() && other->output == plan->path;
        }))
        return false;

    const int entries = int(m_planner->entries().size());
    if (firstSize) {
        ++m_outcome.attempted;
        FileState state;
        state.source = source;
        state.toStart = entries;
        state.clock.start();
        m_files.insert(i, state);
        Q_EMIT q.fileStarted({i, source});
        if (m_planner->copiesDrawings())
            copyDrawing(i);
    }
    if (++m_nextEntry == entries) {
        m_nextEntry = 0;
        ++m_next;
    }
    --m_files[i].toStart;
    if (!plan) {
        fileEnded(i, failed(plan.reason()));
        return true;
    }
    OutputPlan planned = *plan;
    if (planned.existing == ExistingPng::Newer) {
        FileState& file = m_files[i];
        if (!file.modifiedRead) {
            file.modified = modifiedTime(source);
            file.modifiedRead = true;
        }
        // Decided here, so an image up to date costs a look at two files, not a converter.
        // One whose name waits for the size it is drawn at is compared once it is drawn.
        if (planned.nameForSize) {
            planned.drawingModified = file.modified;
        } else if (file.modified && isUpToDate(planned.path, *file.modified)) {
            keepUpToDate(i, planned.path);
            return true;
        } else {
            planned.existing = ExistingPng::Replace;
        }
    }
    slot.index = i;
    slot.output = planned.path;
    startConversion(slot, planned);
    return true;
}

void ConversionRun::Impl::keepUpToDate(int index, const FilePath& png)
{
    FileState& file = m_files[index];
    notePlaced(file.source, {png, false, true});
    file.outputs.append(png);
    file.allSkipped = false;
    fileEnded(index, {});
}

Result<OutputPlan> ConversionRun::Impl::planFor(const FilePath& source, int entry)
{
    const Result<PlannedImage> image = m_planner->image(source, entry, RunPlanner::Folders::Make);
    if (!image)
        return failed(image.reason());
    OutputPlan plan = m_entryPlans[entry];
    plan.path = image->path;
    if (image->waitsForSize) {
        plan.drawFolder = image->drawFolder;
        // The name is known once the file is drawn; it is claimed and checked then.
        plan.nameForSize = [this, source, entry](QSize size) {
            return m_planner->drawnImage(source, entry, size);
        };
        plan.refusal = [this, source](const FilePath& drawnPng) {
            return m_planner->refusal(source, drawnPng);
        };
    }
    return plan;
}

void ConversionRun::Impl::startConversion(Slot& slot, const OutputPlan& plan)
{
    FileState& file = m_files[slot.index];
    if (!file.kind)
        file.kind = sourceKind(file.source);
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

void ConversionRun::Impl::convertNow(Slot& slot, const OutputPlan& plan)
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
    Q_EMIT q.conversionStarted(running(slot));
    (*converter)->convertTo(file.source, plan);
}

void ConversionRun::Impl::fileEnded(int index, const Status& outcome)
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
    const bool kept = !state->outputs.isEmpty();
    FileReport report;
    report.index = index;
    report.source = state->source;
    report.outputs = state->outputs;
    report.status = state->failed                ? FileReport::Failed
                    : state->allSkipped && kept  ? FileReport::Skipped
                    : state->allUpToDate && kept ? FileReport::UpToDate
                                                 : FileReport::Converted;
    if (report.status == FileReport::Failed) {
        m_failedFiles.append({index, {state->source, state->reason}});
        m_planner->dropCollisionsOf(state->source);
    } else if (report.status == FileReport::UpToDate) {
        ++m_outcome.upToDate;
    } else {
        ++m_outcome.converted;
    }
    report.reason = state->reason;
    report.warnings = state->warnings;
    report.milliseconds = state->clock.isValid() ? state->clock.elapsed() : 0;
    m_files.erase(state);
    Q_EMIT q.fileReported(report);
}

void ConversionRun::Impl::copyDrawing(int index)
{
    FileState& file = m_files[index];
    if (!file.kind)
        file.kind = sourceKind(file.source);
    if (!file.kind->drawing)
        return;
    const Result<FilePath> copy = m_planner->drawingCopy(
        file.source, file.kind->compressed ? "svgz" : "svg", RunPlanner::Folders::Make);
    if (!copy)
        return fileEnded(index, failed(copy.reason()));
    const ExistingPng existing = m_request.options.existing;
    if (existing == ExistingPng::Newer && !file.modifiedRead) {
        file.modified = modifiedTime(file.source);
        file.modifiedRead = true;
    }
    const Result<PlacedPng> placed = placeCopy(file.source, *copy, existing, file.modified);
    if (!placed)
        return fileEnded(index, failed(placed.reason()));
    notePlaced(file.source, *placed);
    file.outputs.append(placed->path);
    file.allSkipped = file.allSkipped && placed->skipped;
    file.allUpToDate = file.allUpToDate && placed->upToDate;
}

void ConversionRun::Impl::notePlaced(const FilePath& source, const PlacedPng& placed)
{
    const FilePath& png = placed.path;
    m_outcome.written.append(png);
    // The same file twice in the list: the PNG its first listing wrote is no PNG of an
    // earlier day. (Two different files never share a name: the later one gets a number.)
    if (m_writtenBy.contains(png))
        return;
    if (placed.skipped)
        m_outcome.skipped.append({source, png});
    else if (!placed.upToDate)
        m_writtenBy.insert(png, source);
}

Result<FileConverter*> ConversionRun::Impl::converterFor(Slot& slot, bool drawing)
{
    auto connectTo = [&](FileConverter* converter) {
        Slot* at = &slot;
        QObject::connect(converter, &FileConverter::converted, &q,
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
            if (!m_convertersAhead.empty()) {
                slot.worker = std::move(m_convertersAhead.back());
                m_convertersAhead.pop_back();
            } else {
                slot.worker = std::make_unique<RenderWorkerConverter>(
                    m_environment.renderWorker, limits.timeLimitSeconds, limits.memoryBytes);
                slot.worker->setSyncImages(m_request.syncImages);
                slot.worker->setFontFolder(m_request.fontFolder);
            }
            connectTo(slot.worker.get());
        }
        return static_cast<FileConverter*>(slot.worker.get());
    }
    if (Status writes = magickWrites(m_request.options.format); !writes)
        return failed(writes.reason());
    if (!m_tool)
        return failed(m_magickWhyNot);
    if (!m_workspace) {
        Result<std::unique_ptr<ConverterWorkspace>> workspace =
            ConverterWorkspace::create({limits.timeLimitSeconds, limits.memoryBytes});
        if (!workspace)
            return failed(workspace.reason());
        if (Status fonts = (*workspace)->useFontFolder(m_request.fontFolder); !fonts)
            return failed(fonts.reason());
        m_workspace = std::move(*workspace);
    }
    if (!slot.magick) {
        slot.magick =
            std::make_unique<ImageMagickConverter>(*m_tool, *m_workspace, limits.timeLimitSeconds);
        connectTo(slot.magick.get());
    }
    return static_cast<FileConverter*>(slot.magick.get());
}

void ConversionRun::Impl::conversionDone(Slot& slot, FileConverter* converter,
                                         const Status& outcome)
{
    if (!slot.running)
        return;
    slot.running = false;
    const auto state = m_files.find(slot.index);
    if (state != m_files.end())
        --state->running;
    Q_EMIT q.conversionEnded(running(slot));
    if (outcome && state != m_files.end()) {
        const PlacedPng placed = converter->placed();
        notePlaced(state->source, placed);
        state->outputs.append(placed.path);
        state->allSkipped = state->allSkipped && placed.skipped;
        state->allUpToDate = state->allUpToDate && placed.upToDate;
        for (const QString& warning : converter->warnings())
            if (!state->warnings.contains(warning))
                state->warnings << warning;
    }
    fileEnded(slot.index, outcome);
    fillSlots();
}

RunningFile ConversionRun::Impl::running(const Slot& slot) const
{
    const auto file = m_files.constFind(slot.index);
    const qint64 elapsed =
        file != m_files.cend() && file->clock.isValid() ? file->clock.elapsed() : 0;
    return {slot.number, slot.index, slot.ticks, elapsed};
}

RunProgress ConversionRun::Impl::progress() const
{
    RunProgress progress;
    progress.total = m_outcome.total;
    progress.converted = m_outcome.converted;
    progress.upToDate = m_outcome.upToDate;
    progress.failed = int(m_failedFiles.size());
    progress.done = progress.converted + progress.upToDate + progress.failed;
    progress.stopping = m_stopAsked;
    QList<const Slot*> busy;
    for (const auto& slot : m_slots)
        if (slot->running)
            busy << slot.get();
    std::sort(busy.begin(), busy.end(),
              [](const Slot* a, const Slot* b) { return a->order < b->order; });
    for (const Slot* slot : std::as_const(busy))
        progress.running << running(*slot);
    return progress;
}

void ConversionRun::Impl::beat()
{
    for (auto& slot : m_slots)
        if (slot->running)
            ++slot->ticks;
    Q_EMIT q.progressed(progress());
}

void ConversionRun::Impl::clearConverters(bool now)
{
    m_beat->stop();
    m_workersAhead.clear();
    m_convertersAhead.clear();
    for (auto& slot : m_slots) {
        for (FileConverter* converter : slot->converters())
            converter->disconnect(&q);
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

void ConversionRun::Impl::stop()
{
    // Known at once, for what the run's progress tells, though the stop itself is queued.
    if (m_phase != Phase::Idle)
        m_stopAsked = true;
    // From the event loop: a stop may come from within a signal of the run, which must not
    // lose its converters under it. The files under way get a moment to finish, so that what
    // is counted as converted is what is on disk; then whatever still runs is ended.
    QMetaObject::invokeMethod(
        &q,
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

void ConversionRun::Impl::dropLocator()
{
    if (!m_locator)
        return;
    // The run may end inside the locator's own signal.
    m_locator->disconnect(&q);
    m_locator.release()->deleteLater();
}

void ConversionRun::Impl::endRun(bool stopped, Status ran)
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
    if (m_planner)
        m_outcome.collisions = m_planner->collisions();
    if (!m_outcome.written.isEmpty())
        m_outcome.outputFolder = m_request.output.isBesideSource()
                                     ? FilePath::commonFolder(m_outcome.written)
                                     : m_request.output.chosenFolder();
    m_phase = Phase::Idle;
    const RunOutcome outcome = m_outcome;
    Q_EMIT q.finished(outcome);
}

void ConversionRun::Impl::abandon()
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
    if (m_planner)
        outcome.collisions = m_planner->collisions();
    outcome.abandoned = true;
    Q_EMIT q.finished(outcome);
}

} // namespace rw
