#pragma once

#include "platform/ChildProcess.h"

#include <QByteArray>
#include <QString>

namespace rw {

class EventPump;
class ProgressDisplay;

// The result of a start that failed: the object-error base plus "file not found".
inline constexpr int FailedStartResult = -2147221504 + 53;

// How a wait is paced and bounded.
struct WaitLimits
{
    int tickMs = 100;         // one poll of the progress display
    int wallClockSeconds = 0; // the whole process group ends after this; 0 for no limit
};

// What became of one process.
struct ProcessOutcome
{
    int result = 0;        // its exit code, or FailedStartResult
    bool crashed = false;  // ended by a signal
    bool timedOut = false; // ended by the wall-clock limit
    bool stopped = false;  // ended because the program is closing
    QByteArray errorOutput;
    QString startError;
};

// Steps of the progress estimate; each is rounded half to even.
int roundHalfEven(double value);
// The bar value the estimate shows after `polls` polls of one file (from the 50th on).
int progressEstimate(int polls, int startValue, int fileCount);

// Starts the process and waits for it in the event loop, so the window stays usable. The end
// is noticed at once. Every tick counts a poll: from the 50th the caption counts
// ("<caption>, Please wait.. <n>") and the bar creeps on within the file's share; the caption
// comes back when the process ends.
ProcessOutcome RunAndWait(const ProcessSpec& spec, ProgressDisplay* bar, const QString& caption,
                          int startValue, int fileCount, const WaitLimits& limits, EventPump& pump);

} // namespace rw
