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
