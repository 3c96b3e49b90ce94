#pragma once

#include "RunOutcome.h"
#include "RunRequest.h"

#include <QObject>
#include <QString>

#include <memory>

namespace rw {

class Clock;
class StartedChild;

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
    // A render worker started ahead of the run (RenderWorkerConverter::startWorkerAhead), for
    // the next run's first converter; ended with that run when no file needs it.
    void adoptWorker(std::unique_ptr<StartedChild> worker);
    bool isRunning() const;
    // Starts no further file, ends the running ones (nothing half-written is left; the PNGs
    // made stay) and finishes with the run marked as stopped.
    void stop();
    // Ends every converter at once and finishes with nothing to tell: the program is closing.
    void abandon();
    // How far the run is now.
    RunProgress progress() const;
    void setTickInterval(int milliseconds);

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
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace rw
