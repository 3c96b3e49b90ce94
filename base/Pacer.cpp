/*
 * request shows at once when the interval has passed. Otherwise it arms a single-shot timer for
 * the rest of the interval, and requests made while that timer waits fold into it.
 */
#include "Pacer.h"

namespace rw {

Pacer::Pacer(int intervalMs, std::function<void()> show)
    : m_intervalMs(intervalMs), m_show(std::move(show))
{
    m_pending.setSingleShot(true);
    QObject::connect(&m_pending, &QTimer::timeout, [this] { showNow(); });
}

void Pacer::request()
{
    if (m_pending.isActive())
        return;
    // Never shown yet counts as a full interval ago, so the first request shows at once.
    const qint64 since = m_lastShown.isValid() ? m_lastShown.elapsed() : m_intervalMs;
    if (since >= m_intervalMs)
        showNow();
    else
        m_pending.start(int(m_intervalMs - since));
}

void Pacer::showNow()
{
    m_lastShown.start();
    m_show();
}

} // namespace rw
