#pragma once

#include "ClosingMessage.h"
#include "ConversionOptions.h"
#include "FileConverter.h"
#include "ImageMagick.h"
#include "OutputFiles.h"
#include "OutputPath.h"
#include "base/Busy.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace rw {

class Beat;
class Clock;
class ConverterWorkspace;
class Dialogs;
class ErrorReporter;
class FileConverter;
class JobRows;
class ProgressDisplay;
class Settings;
class Steps;
class WaitDisplay;

// The output options as the window shows them at this moment.
class OutputControls
{
public:
    virtual ~OutputControls() = default;
    virtual OutputChoice outputChoice() const = 0;
};

// What a run works with.
struct RunContext
{
    JobRows& jobs;
    OutputControls& controls;
    ProgressDisplay& bar;
    BusyState& busy;
    ErrorReporter& reporter;
    Dialogs& dialogs;
    Settings& settings;
    QString applicationTitle;
    QString renderWorker;   // the render worker program; empty when there is none
    int tickMs = 100;       // one poll of the progress display
    Clock* clock = nullptr; // beats the polls; a timer when there is none
};

// What became of one file of a run, told as soon as all its PNGs are done.
struct FileReport
{
    enum Status
    {
        Converted,
        Skipped, // every PNG of it was there already and was left as it was
        Failed,
    };
    int row = 0;
    QString source;
    QStringList outputs; // the PNGs written or kept
    Status status = Converted;
    QString reason; // why it failed
    qint64 milliseconds = 0;
};

// "Start Converting": converts every row of the job list into a PNG at the output path, with
// progress on the bar. The run never waits: it starts a converter, returns to the event loop
// and goes on when the converter reports back, so the window (and any dialog opened from it)
// stays live. A file that fails does not stop the run; the user is told afterwards which
// files failed and why.
class ConversionRun final : public QObject
{
    Q_OBJECT

public:
    explicit ConversionRun(RunContext context, QObject* parent = nullptr);
    ~ConversionRun() override;

    // Starts a run and returns at once; finished() follows once the user has been told. A
    // second start while a run is under way does nothing.
    void PushButton2_Click();
    // True from the start of a run until the user has been told how it went.
    bool isConverting() const { return m_phase != Phase::Idle; }
    // True until the converters are gone and the bar is reset, before the user is told.
    bool isWorking() const { return isConverting() && m_phase != Phase::Telling; }
    // "Stop Converting": starts no further file, ends the running ones (nothing half-written
    // is left; the PNGs made stay) and tells how far the run got.
    void stop();
    // The window is closing: ends every converter at once, tells nothing.
    void abandon();
    // Files finished so far (converted or failed) and the files of the run.
    int filesDone() const { return m_done; }
    int filesInRun() const { return m_rows; }
    int filesConverted() const { return m_converted; }
    int filesFailed() const { return int(m_failedRows.size()); }
    // How long the file under way that started first has run so far; 0 when none runs.
    qint64 longestRunningMs() const;
    // Whether the last run was stopped before its end.
    bool wasStopped() const { return m_stopped; }
    void setPollInterval(int milliseconds) { m_context.tickMs = milliseconds; }
    const QList<FailedFile>& failures() const { return m_failures; }
    // PNGs of the last run left as they were because they were there already (with several
    // sizes a file may have several), and files whose PNG name another file of the run had,
    // which got a numbered name instead.
    int filesSkipped() const { return int(m_skipped.size()); }
    int nameCollisions() const { return int(m_collisions.size()); }
    const QList<SkippedFile>& skipped() const { return m_skipped; }
    const QList<NameCollision>& collisions() const { return m_collisions; }
    // The folder the last run's PNGs went to (the chosen one, or the deepest folder holding
    // them all); empty when none was written.
    QString outputFolder() const { return m_outputFolder; }
    // What the folder walks that filled the list could not read, for the closing message of
    // the runs that follow.
    void setUnread(const QList<UnreadPath>& unread) { m_unread = unread; }

Q_SIGNALS:
    void started();
    // The converters are gone, the busy state is free and the bar is reset; only the telling
    // of the outcome is left (or nothing, when the window closes).
    void released();
    // One more file has finished, converted or not.
    void fileFinished();
    // The same, with what became of it.
    void fileReported(const rw::FileReport& report);
    void finished();
    // "When a run ends: open the output folder": after the user has been told, before
    // finished(), when the run wrote or kept any PNG.
    void outputFolderToOpen(const QString& folder);

private:
    enum class Phase
    {
        Idle,
        Locating,
        Converting,
        Stopping, // no new file; the running ones have a moment to finish
        Telling,
    };
    struct Slot;
    struct RowState;
    class RunBar;

    void converterLocated(const Result<ConverterTool>& tool);
    void startFiles();
    void fillSlots();
    bool startRow(Slot& slot);
    bool readOptions();
    Result<OutputPlan> planFor(const QString& source, const QString& output, int entry,
                               bool toChosenFolder);
    void startFile(Slot& slot, const QString& source, const OutputPlan& plan);
    // The converter of the slot for a file, by what the file holds.
    Result<FileConverter*> converterFor(Slot& slot, bool drawing);
    void fileConverted(Slot& slot, FileConverter* converter, const Status& outcome);
    // `placed` holds an absolute path.
    void notePlaced(const Slot& slot, const PlacedPng& placed);
    bool jobEnded(int row, const Status& outcome);
    // The PNG name a file gets for `png`: its own, or a numbered one when a different file of
    // the run has it (told as a collision). `owner` is the source's identity.
    QString claimName(const QString& png, const QString& source, const QString& owner);
    void poll();
    Slot* newestRunning();
    void endRun(bool stopped);
    // Ends the converters, frees the busy state and resets the bar.
    void releaseRun(Steps& steps, bool convertersNow);
    void tellTheOutcome(bool stopped);
    // Ends every converter; `now` deletes them at once, else from the event loop.
    void clearConverters(bool now = false);

    RunContext m_context;
    Phase m_phase = Phase::Idle;
    BusyScope m_busy;
    ConverterLocator m_locator;
    std::optional<ConverterTool> m_tool;
    std::unique_ptr<ConverterWorkspace> m_workspace;
    QString m_whyNot;       // why nothing can be converted
    QString m_magickWhyNot; // why ImageMagick cannot convert
    bool m_useImageMagick = false;
    int m_converters = 1;
    qint64 m_memoryBytes = 0;
    int m_limitSeconds = 0;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::unique_ptr<RunBar> m_bar; // what the run shows on the context's bar
    std::unique_ptr<Beat> m_beat;
    QTimer m_stopGrace;
    int m_rows = 0;    // the count taken when the run started
    int m_nextRow = 1; // the next row to start, from 1
    int m_attempted = 0;
    int m_done = 0;
    int m_converted = 0;
    quint64 m_started = 0;
    bool m_filling = false;
    bool m_stopped = false;
    QList<std::pair<int, FailedFile>> m_failedRows;
    QList<FailedFile> m_failures;

    // The options of the run, read when it starts.
    ConversionOptions m_options;
    QList<SizeEntry> m_entries;
    QList<OutputPlan> m_entryPlans; // each entry's options for the converters, made once
    QString m_nameTemplate;
    QString m_treeTop;   // keep the folder tree: the deepest folder of all the run's files
    int m_nextEntry = 0; // the next size of m_nextRow to start
    QHash<int, RowState> m_rowStates;
    QHash<QString, QString> m_writtenBy;    // PNG written in this run -> its source
    RunSources m_sources;                   // the run's files, which no PNG may land on
    PngNames m_names;                       // the PNG names claimed in this run
    QHash<QString, QString> m_ownerSources; // a source's identity -> the source as listed
    QStringList m_placedPngs;
    QList<SkippedFile> m_skipped;
    QList<NameCollision> m_collisions;
    QString m_outputFolder;
    QList<UnreadPath> m_unread;
};

// "m:ss" of a span of time, to the nearest second.
QString minutesAndSeconds(qint64 milliseconds);
// How long the rest of a run will take at the pace so far: the time per file done, times the
// files left. None before the first file is done or after the last, nor while a file still
// running has taken longer than that already: the pace then says nothing about what is left.
std::optional<qint64> timeLeft(int done, int total, qint64 elapsedMs, qint64 longestRunningMs);
// How far a run is, as the status bar and the command line tell it:
// "12 of 324 done, 1 failed, about 0:08 left", with the time so far before the estimate
// when `withElapsed`.
QString progressText(const ConversionRun& run, qint64 elapsedMs, bool withElapsed);

} // namespace rw
