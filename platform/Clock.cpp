/*
 * Gives the clock the wall-clock time and a reseedable Qt generator, and keeps beats with an
 * event-loop timer.
 */
#include "Clock.h"

#include <QTime>

namespace rw {

int SystemClock::secondsSinceMidnight() const
{
    return QTime::currentTime().msecsSinceStartOfDay() / 1000;
}

void SystemClock::seed(unsigned value)
{
    m_generator.seed(value);
}

double SystemClock::uniform()
{
    return m_generator.generateDouble();
}

} // namespace rw

namespace rw {

void TimerBeat::start(int intervalMs, std::function<void()> onBeat)
{
    // Drops the previous callback, so a second start calls only the new one.
    QObject::disconnect(m_connection);
    m_connection = QObject::connect(&m_timer, &QTimer::timeout, std::move(onBeat));
    m_timer.start(intervalMs);
}

void TimerBeat::stop()
{
    m_timer.stop();
}

} // namespace rw
