/*
 * Runs one child process without waiting for it, ending its whole group when an optional
 * wall-clock limit runs out; collect, connected to the child's finished signal, fills the outcome
 * and emits finished.
 */
#include "TimedProcess.h"

namespace rw {

TimedProcess::TimedProcess(Clock* clock, QObject* parent)
    : QObject(parent), m_deadline(clock ? clock->beat() : std::make_unique<TimerBeat>())
{
    connect(&m_child, &ChildProcess::finished, this, &TimedProcess::collect);
}

Status TimedProcess::start(const ProcessRequest& request, int wallClockSeconds)
{
    // Cleared first so flags from an earlier run, such as timedOut or stopped, do not carry over.
    m_outcome = {};
    m_outcome.started = m_child.start(request);
    if (!m_outcome.started) {
        m_outcome.result = FailedStartResult;
        return m_outcome.started;
    }
    if (wallClockSeconds > 0)
        m_deadline->start(wallClockSeconds * 1000, [this] {
            m_deadline->stop();
            m_outcome.timedOut = true;
            m_child.endGroup();
        });
    return {};
}

void TimedProcess::stop()
{
    if (!m_child.isRunning())
        return;
    m_outcome.stopped = true;
    m_child.endGroup();
}

void TimedProcess::collect()
{
    // Stopped first so a deadline still pending cannot mark an already finished process as timed
    // out.
    m_deadline->stop();
    m_outcome.result = m_child.exitCode();
    m_outcome.crashed = m_child.crashed();
    m_outcome.errorOutput = m_child.errorOutput();
    m_outcome.started = m_child.started();
    Q_EMIT finished(m_outcome);
}

} // namespace rw
