#include "RunAndWait.h"

namespace rw {

RunAndWait::RunAndWait(QObject* parent) : QObject(parent)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        m_outcome.timedOut = true;
        m_child.endGroup();
    });
    connect(&m_child, &ChildProcess::finished, this, &RunAndWait::collect);
}

bool RunAndWait::start(const ProcessRequest& request, int wallClockSeconds)
{
    m_outcome = {};
    if (!m_child.start(request)) {
        m_outcome.result = FailedStartResult;
        m_outcome.startError = m_child.errorString();
        return false;
    }
    if (wallClockSeconds > 0)
        m_deadline.start(wallClockSeconds * 1000);
    return true;
}

void RunAndWait::stop()
{
    if (!m_child.isRunning())
        return;
    m_outcome.stopped = true;
    m_child.endGroup();
}

void RunAndWait::collect()
{
    m_deadline.stop();
    m_outcome.result = m_child.exitCode();
    m_outcome.crashed = m_child.crashed();
    m_outcome.errorOutput = m_child.errorOutput();
    if (!m_child.errorString().isEmpty() && m_outcome.startError.isEmpty() &&
        m_child.exitCode() == -1 && !m_child.crashed())
        m_outcome.startError = m_child.errorString();
    Q_EMIT finished(m_outcome);
}

} // namespace rw
