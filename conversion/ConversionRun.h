#pragma once

#include "ConversionOptions.h"
#include "FileConverter.h"
#include "ImageMagick.h"
#include "OutputFiles.h"
#include "OutputPath.h"
#include "RunOutcome.h"
#include "RunRequest.h"

#include <QElapsedTimer>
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
class FileConverter;
struct SourceKind;

// What a run is given besides its request: where the render worker is and what beats its
// progress.
struct RunEnvironment
{
    QString renderWorker;   // the render worker program; empty when there is none
    Clock* clock = nullptr; // beats the progress; a timer when there is none
    int tickMs = 100;       // one beat
};

// Converts the files of a request into PNG files. It never waits: it starts converters,
// returns to the event loop and goes on when one reports back. A file that fails does not
// stop the run. It shows nothing itself: its signals tell what happens, and the window and the
// command line each present it.
class ConversionRun final : public QObject
{
    Q_OBJECT

public:
    explicit ConversionRun(RunEnvironment environment, QObject* parent = nullptr);
    ~ConversionRun() override;

    // Starts converting and returns at once; finished() follows. A request a run would refuse
    // (options it cannot use) finishes at once with the reason. Does nothing while a run is
    // under way.
    void start(const RunRequest& request);
    bool isRunning() const { return m_phase != Phase::Idle; }
    // Starts no further file, ends the running ones (nothing half-written is left; the PNGs
    // made stay) and finishes with the run marked as stopped.
    void stop();
    // Ends every converter at once and finishes with nothing to tell: the program is closing.
    void abandon();
    // How far the run is now.
    RunProgress progress() const;
    void setTickInterval(int milliseconds) { m_environment.tickMs = milliseconds; }

Q_SIGNALS:
    // The run has taken up a file.
    void fileStarted(const rw::FileStart& file);
    // One PNG of a file went to a converter, and came back.
    void conversionStarted(const rw::RunningFile& file);
    void conversionEnded(const rw::RunningFile& file);
    // Every PNG of a file is done, converted or not.
    void fileReported(const rw::FileReport& report);
    // A beat of the run's clock while files are under way.
    void progressed(const rw::RunProgress& progress);
    // The converters are gone; nothing of the run runs any more.
    void finished(const rw::RunOutcome& outcome);

private:
    enum class Phase
    {
        Idle,
        Preparing, // before the first file: convert is being found, or the files start next
        Converting,
        Stopping, // no new file; the running ones have a moment to finish
    };
    struct Slot;
    struct FileState;

    void converterLocated(const Result<ConverterTool>& tool);
    // Starts finding convert, once a run.
    void locateConverter();
    void startFiles();
    void fillSlots();
    bool startNext(Slot& slot);
    Result<OutputPlan> planFor(const FilePath& source, const QString& output, int entry);
    void startConversion(Slot& slot, const OutputPlan& plan);
    // Hands the slot's file to its converter, once convert is known when the file needs it.
    void convertNow(Slot& slot, const OutputPlan& plan);
    bool needsConvert(const SourceKind& kind) const;
    // The converter of the slot for a file, by what the file holds.
    Result<FileConverter*> converterFor(Slot& slot, bool drawing);
    void conversionDone(Slot& slot, FileConverter* converter, const Status& outcome);
    void notePlaced(const FilePath& source, const PlacedPng& placed);
    void fileEnded(int index, const Status& outcome);
    // The PNG name a file gets for `png`: its own, or a numbered one when a different file of
    // the run has it (told as a collision). `owner` is the source's identity.
    QString claimName(const QString& png, const QString& source, const QString& owner);
    RunningFile running(const Slot& slot) const;
    void beat();
    void endRun(bool stopped, Status ran = {});
    void dropLocator();
    // Ends every converter; `now` deletes them at once, else from the event loop.
    void clearConverters(bool now = false);

    RunEnvironment m_environment;
    RunRequest m_request;
    Phase m_phase = Phase::Idle;
    // Made when the first file that needs convert comes up: a run of drawings for the render
    // workers never starts one.
    std::unique_ptr<ConverterLocator> m_locator;
    bool m_converterKnown = false; // the locator has answered
    quint64 m_runNumber = 0;       // tells a queued step which run it was meant for
    std::optional<ConverterTool> m_tool;
    QString m_magickWhyNot; // why ImageMagick cannot convert
    std::unique_ptr<ConverterWorkspace> m_workspace;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::unique_ptr<Beat> m_beat;
    QTimer m_stopGrace;
    int m_next = 1;      // the next file to take up, from 1
    int m_nextEntry = 0; // the next size of that file to start
    quint64 m_started = 0;
    bool m_filling = false;
    RunOutcome m_outcome;
    QList<std::pair<int, FailedFile>> m_failedFiles;

    QList<SizeEntry> m_entries;
    QList<OutputPlan> m_entryPlans; // each entry's options for the converters, made once
    QString m_nameTemplate;
    QString m_treeTop; // keep the folder tree: the deepest folder of all the run's files
    QHash<int, FileState> m_files;
    QHash<QString, QString> m_writtenBy;    // PNG written in this run -> its source
    RunSources m_sources;                   // the run's files, which no PNG may land on
    PngNames m_names;                       // the PNG names claimed in this run
    QHash<QString, QString> m_ownerSources; // a source's identity -> the source as listed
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
QString progressText(const RunProgress& progress, qint64 elapsedMs, bool withElapsed);

} // namespace rw
