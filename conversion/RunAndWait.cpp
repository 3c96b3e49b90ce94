#include "RunAndWait.h"

#include "ProgressDisplay.h"
#include "app/EventPump.h"

#include <QEventLoop>
#include <QTimer>

#include <cmath>

namespace rw {

namespace {

constexpr int CountingThreshold = 50;
constexpr int EstimateInterval = 150;
constexpr int EstimateDivisor = 10;

} // namespace

int roundHalfEven(double value)
{
    // nearbyint rounds in the floating-point rounding mode, which is ties-to-even unless
    // someone changed it; the program never does.
    return static_cast<int>(std::nearbyint(value));
}

int progressEstimate(int polls, int startValue, int fileCount)
{
    const int step = roundHalfEven(100.0 / fileCount / EstimateDivisor);
    const int limit = roundHalfEven(100.0 / fileCount + startValue - step);
    const double estimate =
        double(polls - CountingThreshold) / EstimateInterval * step + startValue;
    return estimate < limit ? roundHalfEven(estimate) : limit;
}

ProcessOutcome RunAndWait(const ProcessSpec& spec, ProgressDisplay* bar, const QString& caption,
                          int startValue, int fileCount, const WaitLimits& limits, EventPump& pump)
{
    ProcessOutcome outcome;
    ChildProcess child;
    if (!child.start(spec)) {
        outcome.result = FailedStartResult;
        outcome.startError = child.errorString();
        return outcome;
    }

    QEventLoop loop;
    QObject::connect(&child, &ChildProcess::finished, &loop, &QEventLoop::quit);

    int polls = 0;
    QTimer tick;
    tick.setInterval(limits.tickMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (pump.stopRequested()) {
            outcome.stopped = true;
            child.endGroup();
            return;
        }
        if (!bar)
            return;
        ++polls;
        if (polls < CountingThreshold)
            return;
        const int counted = polls - CountingThreshold;
        bar->setCaption(caption + (caption.isEmpty() ? QString() : QStringLiteral(", ")) +
                        QStringLiteral("Please wait.. ") + QString::number(counted));
        if (counted % EstimateInterval == 0)
            bar->setValue(progressEstimate(polls, startValue, fileCount));
    });
    tick.start();

    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        outcome.timedOut = true;
        child.endGroup();
    });
    if (limits.wallClockSeconds > 0)
        deadline.start(limits.wallClockSeconds * 1000);

    if (child.isRunning())
        loop.exec();
    tick.stop();
    deadline.stop();

    outcome.result = child.exitCode();
    outcome.crashed = child.crashed();
    outcome.errorOutput = child.errorOutput();
    if (bar)
        bar->setCaption(caption.isEmpty() ? IdleCaption : caption);
    return outcome;
}

} // namespace rw
