#include "ConversionRun.h"

#include "ConverterWorkspace.h"
#include "FileConverter.h"
#include "ImageMagickConverter.h"
#include "ProgressDisplay.h"
#include "RenderWorkerConverter.h"
#include "RunAndWait.h"
#include "base/ErrorReport.h"
#include "base/JobRows.h"
#include "base/Settings.h"
#include "platform/Dialogs.h"

#include <QThread>

#include <algorithm>

namespace rw {

namespace {

const QString Done = QStringLiteral("Done.");
const QString NoFolder = QStringLiteral("Folder does not exist. Please select another folder.");
const QString NoFiles = QStringLiteral("No files added.");

// How long the files under way may take to finish after "Stop Converting".
constexpr int StopGraceMs = 1500;

// The render workers draw SVG; everything else is ImageMagick's.
bool isSvg(const QString& path)
{
    return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".svgz"), Qt::CaseInsensitive);
}

} // namespace

// One place for a conversion: its converters (made when first needed) and the file it
// works on.
struct ConversionRun::Slot
{
    std::unique_ptr<RenderWorkerConverter> worker;
    std::unique_ptr<ImageMagickConverter> magick;
    bool running = false;
    int row = 0;
    QString source;
    QString output;
    quint64 order = 0; // when it started, to find the oldest
    std::optional<WaitDisplay> display;

    void cancel()
    {
        for (FileConverter* converter : {static_cast<FileConverter*>(worker.get()),
                                         static_cast<FileConverter*>(magick.get())})
            if (converter)
                converter->cancel();
    }
};

ConversionRun::ConversionRun(RunContext context, QObject* parent)
    : QObject(parent), m_context(std::move(context))
{
    connect(&m_locator, &ConverterLocator::located, this, &ConversionRun::converterLocated);
    connect(&m_tick, &QTimer::timeout, this, &ConversionRun::poll);
    m_stopGrace.setSingleShot(true);
    connect(&m_stopGrace, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::Stopping)
            endRun(true);
    });
}

ConversionRun::~ConversionRun()
{
    clearConverters();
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
    m_attempted = m_done = m_converted = 0;
    m_stopped = false;
    m_tool.reset();
    m_whyNot.clear();
    m_magickWhyNot.clear();
    // The rows that are there now are the run's; rows added from here on wait for the next.
    m_rows = 0;
    steps.run(114, [&] { m_rows = c.jobs.count(); });
    Q_EMIT started();

    // Settings that cannot be read are reported, and their defaults hold.
    m_limitSeconds = settingDefault(Setting::ConverterTimeLimit).toInt();
    steps.run(110, [&] { m_limitSeconds = c.settings.number(Setting::ConverterTimeLimit); });
    m_converters = QThread::idealThreadCount();
    steps.run(110, [&] {
        if (!c.settings.text(Setting::Converters).trimmed().isEmpty())
            m_converters = c.settings.number(Setting::Converters);
    });
    m_converters = qBound(1, m_converters, 64);
    m_memoryBytes = qint64(settingDefault(Setting::RendererMemoryLimit).toInt()) << 20;
    steps.run(110, [&] {
        m_memoryBytes = qint64(c.settings.number(Setting::RendererMemoryLimit)) << 20;
    });
    m_useImageMagick = false;
    steps.run(110, [&] {
        const QString renderer = c.settings.text(Setting::Renderer).trimmed();
        m_useImageMagick = renderer.compare(QLatin1String("ImageMagick"), Qt::CaseInsensitive) == 0;
    });

    // ImageMagick is looked for in every run: it converts whatever is not SVG.
    if (!steps.run(108, [&] { m_locator.start(c.settings.text(Setting::Converter)); })) {
        m_magickWhyNot = QObject::tr("ImageMagick's convert could not be looked for.");
        converterLocated(failed(m_magickWhyNot));
    }
}

void ConversionRun::converterLocated(const Result<ConverterTool>& tool)
{
    if (m_phase != Phase::Locating)
        return;
    if (tool)
        m_tool = *tool;
    else
        m_magickWhyNot = tool.reason();
    if (m_useImageMagick && !m_tool)
        m_whyNot = m_magickWhyNot;
    else if (!m_useImageMagick && m_context.renderWorker.isEmpty())
        m_whyNot = QObject::tr("The renderer rasterwell-render was not found beside the "
                               "program. Install the program again.");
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
    m_tick.start(m_context.tickMs);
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
    QString source;
    if (!steps.run(116, [&] { source = c.jobs.rowText(i); })) {
        ++m_nextRow; // the row has gone; the report said so
        return true;
    }
    std::optional<QString> output;
    steps.run(132, [&] { output = outputPathFor(source, c.controls.outputChoice()); });
    // Two rows that write the same PNG never run at once: the later one waits, so its
    // result is the one that stays, as when files go one at a time.
    if (output && std::any_of(m_slots.begin(), m_slots.end(), [&](const auto& other) {
            return other->running && other->output == *output;
        }))
        return false;

    ++m_nextRow;
    ++m_attempted;
    steps.run(118, [&] { c.bar.setValue(roundHalfEven(double(i) / c.jobs.count() * 100)); });
    steps.run(120,
              [&] { c.bar.setCaption(QStringLiteral("Processing: ") + FileNameOf(source)); });
    if (!output) {
        ++m_done;
        m_failedRows.append({i, {source, QStringLiteral("No output option is selected.")}});
        return true;
    }
    slot.row = i;
    slot.source = source;
    slot.output = *output;
    steps.run(138, [&] { startFile(slot, source, *output); });
    return true;
}

void ConversionRun::startFile(Slot& slot, const QString& source, const QString& output)
{
    QString whyNot;
    FileConverter* converter = converterFor(slot, source, &whyNot);
    if (!converter) {
        ++m_done;
        m_failedRows.append({slot.row, {source, whyNot}});
        return;
    }
    slot.running = true;
    slot.order = ++m_started;
    slot.display.emplace(&m_context.bar, m_context.bar.caption(), m_context.bar.value(),
                         m_context.jobs.count());
    converter->convert(source, output);
}

FileConverter* ConversionRun::converterFor(Slot& slot, const QString& source, QString* whyNot)
{
    auto connectTo = [&](FileConverter* converter) {
        Slot* at = &slot;
        connect(converter, &FileConverter::converted, this,
                [this, at](const Status& outcome) { fileConverted(*at, outcome); });
    };
    if (!m_useImageMagick && isSvg(source)) {
        if (!slot.worker) {
            slot.worker = std::make_unique<RenderWorkerConverter>(m_context.renderWorker,
                                                                  m_limitSeconds, m_memoryBytes);
            connectTo(slot.worker.get());
        }
        return slot.worker.get();
    }
    if (!m_tool) {
        *whyNot = m_magickWhyNot;
        return nullptr;
    }
    if (!m_workspace) {
        Result<std::unique_ptr<ConverterWorkspace>> workspace = ConverterWorkspace::create();
        if (!workspace) {
            *whyNot = workspace.reason();
            return nullptr;
        }
        m_workspace = std::move(*workspace);
    }
    if (!slot.magick) {
        slot.magick = std::make_unique<ImageMagickConverter>(*m_tool, *m_workspace, m_limitSeconds);
        connectTo(slot.magick.get());
    }
    return slot.magick.get();
}

void ConversionRun::fileConverted(Slot& slot, const Status& outcome)
{
    if (!slot.running)
        return;
    const bool wasOldest = oldestRunning() == &slot;
    slot.running = false;
    ++m_done;
    if (outcome)
        ++m_converted;
    else
        m_failedRows.append({slot.row, {slot.source, outcome.reason()}});
    if (wasOldest && slot.display && slot.display->polls() > 0)
        Steps(m_context.reporter, location::StartConverting).run(138, [&] {
            slot.display->restore();
        });
    slot.display.reset();
    Q_EMIT fileFinished();
    fillSlots();
}

ConversionRun::Slot* ConversionRun::oldestRunning()
{
    Slot* oldest = nullptr;
    for (auto& slot : m_slots)
        if (slot->running && (!oldest || slot->order < oldest->order))
            oldest = slot.get();
    return oldest;
}

void ConversionRun::poll()
{
    // The slow-file display follows the file that has run longest.
    if (Slot* oldest = oldestRunning(); oldest && oldest->display)
        Steps(m_context.reporter, location::StartConverting).run(138, [&] {
            oldest->display->poll();
        });
}

void ConversionRun::clearConverters()
{
    m_tick.stop();
    for (auto& slot : m_slots) {
        for (FileConverter* converter : {static_cast<FileConverter*>(slot->worker.get()),
                                         static_cast<FileConverter*>(slot->magick.get())})
            if (converter)
                converter->disconnect(this);
        slot->cancel();
    }
    // The converters go before the workspace their files were staged in.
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
    m_stopGrace.stop();
    steps.run(142, [&] {
        clearConverters();
        m_workspace.reset();
    });
    steps.run(144, [&] { m_busy.release(); });
    steps.run(146, [&] { c.bar.setValue(0); });
    steps.run(148, [&] { c.bar.setCaption(IdleCaption); });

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
    m_phase = Phase::Idle;
    Q_EMIT finished();
}

void ConversionRun::abandon()
{
    if (m_phase == Phase::Idle || m_phase == Phase::Telling)
        return;
    RunContext& c = m_context;
    Steps steps(c.reporter, location::StartConverting);
    m_phase = Phase::Idle;
    m_stopGrace.stop();
    steps.run(142, [&] {
        clearConverters();
        m_workspace.reset();
    });
    steps.run(144, [&] { m_busy.release(); });
    steps.run(146, [&] { c.bar.setValue(0); });
    steps.run(148, [&] { c.bar.setCaption(IdleCaption); });
    Q_EMIT finished();
}

void ConversionRun::tellTheOutcome(bool stopped)
{
    RunContext& c = m_context;
    if (m_failures.isEmpty() && !stopped) {
        c.dialogs.messageBox(c.applicationTitle, Done, MessageButtons::Ok, MessageIcon::None);
        return;
    }
    const QString stopLine =
        stopped ? QStringLiteral("Stopped. %1 of %2 files were converted.").arg(m_converted).arg(m_rows)
                : QString();
    if (m_failures.isEmpty()) {
        c.dialogs.messageBox(c.applicationTitle, stopLine, MessageButtons::Ok, MessageIcon::None);
        return;
    }
    QStringList lines;
    lines.reserve(m_failures.size());
    for (const FailedFile& failed : m_failures)
        lines << failed.source + QStringLiteral("\n    ") + failed.reason;
    const QString lead = stopped ? stopLine + QStringLiteral(" Of the files that ran, ")
                                 : QStringLiteral("Done, but ");
    const QString summary =
        m_failures.size() == 1
            ? lead + QStringLiteral("1 of %1 files could not be converted:\r\r%2\r%3")
                         .arg(m_attempted)
                         .arg(m_failures.first().source, m_failures.first().reason)
            : lead + QStringLiteral("%1 of %2 files could not be converted. The details list "
                                    "each of them with the reason.")
                         .arg(m_failures.size())
                         .arg(m_attempted);
    c.dialogs.messageWithDetails(c.applicationTitle, summary, lines.join(u'\n'));
}

} // namespace rw
