#pragma once

#include <QRandomGenerator>

namespace rw {

// Time of day and random numbers, so that a rare draw can be made certain in a test.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual int secondsSinceMidnight() const = 0;
    // Reseeds the generator that uniform() draws from.
    virtual void seed(unsigned value) = 0;
    // A value in [0, 1).
    virtual double uniform() = 0;
};

class SystemClock final : public Clock
{
public:
    int secondsSinceMidnight() const override;
    void seed(unsigned value) override;
    double uniform() override;

private:
    QRandomGenerator m_generator;
};

} // namespace rw
