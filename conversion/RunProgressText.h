#pragma once

#include "RunOutcome.h"

#include <QString>

#include <optional>

// How a run's progress reads to a person: the window's status bar and the command line's
// progress line say it the same way.
namespace rw {

// "m:ss" of a span of time, to the nearest second.
QString minutesAndSeconds(qint64 milliseconds);
// How long the rest of a run will take at the pace so far: the time per file done, times the
// files left. None before the first file is done or after the last, nor while a file still
// running has taken longer than that already: the pace then says nothing about what is left.
std::optional<qint64> timeLeft(int done, int total, qint64 elapsedMs, qint64 longestRunningMs);
// How far a run is, as the status bar and the command line tell it:
// "12 of 324 done, 1 failed, about 0:08 left" ("12 of 324 done, 5 up to date, ..." when
// images were up to date), with the time so far before the estimate
// when `withElapsed`; no estimate once the run is stopping.
QString progressText(const RunProgress& progress, qint64 elapsedMs, bool withElapsed);

} // namespace rw
