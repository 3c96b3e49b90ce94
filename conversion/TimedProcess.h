#pragma once

#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QObject>

#include <memory>

namespace rw {

// The result of a start that failed: the object-error base plus "file not found".
inline constexpr int FailedStartResult = -2147221504 + 53;

// What became of one process.
struct ProcessOutcome
{
    int result = 0;        // its exit code, or FailedStartResult
    bool crashed = false;  // ended by a signal
    bool timedOut = false; // ended by the wall-clock limit
    bool stopped = false;  // ended by stop()
    QByteArray errorOutput;
    Status started; // why the program could not be run, when it could not
};

// One process, started and followed without waiting for it: finished() comes as soon as it
// ends, when the wall-clock limit has ended its whole group, or after stop().
class TimedProcess final : public QObject
{
    Q_OBJECT

public:
    // The wall-clock limit is kept by a beat of `clock` (a timer's when there is none), so a
    // test can say when the time is up.
    explicit TimedProcess(Clock* clock = nullptr, QObject* parent = nullptr);

    // Fails when the process could not start; outcome() then holds FailedStartResult and
    // finished() does not follow. wallClockSeconds 0 sets no limit.
    Status start(const ProcessRequest& request, int wallClockSeconds);
    // Ends the whole group; finished() follows with outcome().stopped.
    void stop();
    bool isRunning() const { return m_child.isRunning(); }
    const ProcessOutcome& outcome() const { return m_outcome; }

Q_SIGNALS:
    void finished(const rw::ProcessOutcome& outcome);

private:
    void collect();

    ChildProcess m_child;
    std::unique_ptr<Beat> m_deadline;
    ProcessOutcome m_outcome;
};

} // namespace rw
