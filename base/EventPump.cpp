#include "EventPump.h"

#include <QCoreApplication>

namespace rw {

namespace {
// Well below what a person notices, and below one frame of a 60 Hz screen.
constexpr qint64 TurnIntervalMs = 15;
} // namespace

void EventPump::yield()
{
    if (m_sinceLastTurn.isValid() && m_sinceLastTurn.elapsed() < TurnIntervalMs)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_sinceLastTurn.start();
}

} // namespace rw
