#include "ConversionRun.h"

#include "ConverterWorkspace.h"
#include "FileConverter.h"
#include "ImageMagickConverter.h"
#include "ProgressDisplay.h"
#include "RunAndWait.h"
#include "base/ErrorReport.h"
#include "base/JobRows.h"
#include "base/Settings.h"
#include "platform/Dialogs.h"

#include <algorithm>

namespace rw {

namespace {

const QString Done = QStringLiteral("Done.");
const QString NoFolder = QStringLiteral("Folder does not exist. Please select another folder.");
const QString NoFiles = QStringLiteral("No files added.");

} // namespace

// One converter and the file it works on.
struct ConversionRun::Slot
{
    std::unique_ptr<FileConverter> converter;
    bool running = false;
    int row = 0;
    QString source;
    QString output;
    quint64 order = 0; // when it started, to find the oldest
    std::optional<WaitDisplay> display;
};

ConversionRun::ConversionRun(RunContext context, QObject* parent)
    : QObject(parent), m_context(std::move(context))
{
    connect(&m_locator, &ConverterLocator::located, this, &ConversionRun::converterLocated);
    connect(&m_tick, &QTimer::timeout, this, &ConversionRun::poll);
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
    } else if (steps.test(
                   106,
                   [&] {
                       const OutputChoice choice = c.controls.outputChoice();
                       return FolderExists(choice.chosenFolder) || choice.besideSource;
                   },
                   true)) {
        steps.run(106, [&] { m_busy.acquire(c.busy, Activity::Conversion); });
        m_phase = Phase::Locating;
        m_failedRows.clear();
        m_failures.clear();
        m_attempted = 0;
        m_tool.reset();
        m_whyNot.clear();
        // The rows that are there now are the run's; rows added from here on wait for the next.
        m_rows = 0;
        steps.run(114, [&] { m_rows = c.jobs.count(); });
        if (!steps.run(108, [&] { m_locator.start(c.settings.text(Setting::Converter)); })) {
            m_whyNot = QObject::tr("The converter could not be looked for.");
            endRun();
        }
        return;
    } else {
        steps.run(152, [&] { tell(NoFolder); });
    }
}

void ConversionRun::converterLocated(const Result<ConverterTool>& tool)
{
    if (m_phase != Phase::Locating)
        return;
    RunContext& c = m_context;
    Steps steps(c.reporter, location::StartConverting);
    steps.run(108, [&] {
        if (!tool) {
            m_whyNot = tool.reason();
            return;
        }
        Result<std::unique_ptr<ConverterWorkspace>> workspace = ConverterWorkspace::create();
        if (!workspace) {
            m_whyNot = workspace.reason();
            return;
        }
        m_tool = *tool;
        m_workspace = std::move(*workspace);
    });
    // A limit that cannot be read is reported and the default one holds.
    m_limitSeconds = settingDefault(Setting::ConverterTimeLimit).toInt();
    steps.run(110, [&] { m_limitSeconds = c.settings.number(Setting::ConverterTimeLimit); });
    if (!m_tool || !m_workspace) {
        endRun();
        return;
    }
    startFiles();
}

void ConversionRun::startFiles()
{
    RunContext& c = m_context;
    m_phase = Phase::Converting;
    m_nextRow = 1;
    m_started = 0;
    auto slot = std::make_unique<Slot>();
    slot->converter = std::make_unique<ImageMagickConverter>(*m_tool, *m_workspace, m_limitSeconds);
    Slot* raw = slot.get();
    connect(slot->converter.get(), &FileConverter::converted, this,
            [this, raw](const Status& outcome) { fileConverted(*raw, outcome); });
    m_slots.push_back(std::move(slot));
    m_tick.start(c.tickMs);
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
        if (m_phase != Phase::Converting)
            break;
        while (!slot->running && m_nextRow <= m_rows && m_phase == Phase::Converting) {
            if (!startRow(*slot))
                break;
        }
    }
    m_filling = false;
    if (m_phase == Phase::Converting && m_nextRow > m_rows &&
        std::none_of(m_slots.begin(), m_slots.end(), [](const auto& s) { return s->running; }))
        endRun();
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
    steps.run(120, [&] { c.bar.setCaption(QStringLiteral("Processing: ") + FileNameOf(source)); });
    if (!output) {
        m_failedRows.append({i, {source, QStringLiteral("No output option is selected.")}});
        return true;
    }
    slot.running = true;
    slot.row = i;
    slot.source = source;
    slot.output = *output;
    slot.order = ++m_started;
    slot.display.emplace(&c.bar, c.bar.caption(), c.bar.value(), c.jobs.count());
    if (!steps.run(138, [&] { slot.converter->convert(source, *output); })) {
        slot.running = false;
        slot.display.reset();
        slot.converter->cancel();
    }
    return true;
}

void ConversionRun::fileConverted(Slot& slot, const Status& outcome)
{
    if (!slot.running)
        return;
    const bool wasOldest = oldestRunning() == &slot;
    slot.running = false;
    if (!outcome)
        m_failedRows.append({slot.row, {slot.source, outcome.reason()}});
    if (wasOldest && slot.display && slot.display->polls() > 0)
        Steps(m_context.reporter, location::StartConverting).run(138, [&] {
            slot.display->restore();
        });
    slot.display.reset();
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
        slot->converter->disconnect(this);
        slot->converter->cancel();
    }
    m_slots.clear();
}

void ConversionRun::endRun()
{
    RunContext& c = m_context;
    Steps steps(c.reporter, location::StartConverting);
    m_phase = Phase::Telling;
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

    if (!m_tool) {
        steps.run(150, [&] {
            c.dialogs.messageBox(c.applicationTitle,
                                 QStringLiteral("Nothing was converted.\r\r") + m_whyNot,
                                 MessageButtons::Ok, MessageIcon::Exclamation);
        });
    } else {
        steps.run(150, [&] { tellTheOutcome(); });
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
    steps.run(142, [&] {
        clearConverters();
        m_workspace.reset();
    });
    steps.run(144, [&] { m_busy.release(); });
    steps.run(146, [&] { c.bar.setValue(0); });
    steps.run(148, [&] { c.bar.setCaption(IdleCaption); });
    Q_EMIT finished();
}

void ConversionRun::tellTheOutcome()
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
                  .arg(m_attempted)
                  .arg(m_failures.first().source, m_failures.first().reason)
            : QStringLiteral("Done, but %1 of %2 files could not be converted. The details list "
                             "each of them with the reason.")
                  .arg(m_failures.size())
                  .arg(m_attempted);
    c.dialogs.messageWithDetails(c.applicationTitle, summary, lines.join(u'\n'));
}

} // namespace rw
