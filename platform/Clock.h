#pragma once

#include <QRandomGenerator>
#include <QTimer>

#include <functional>
#include <memory>

namespace rw {

// A steady beat, such as the polls of a slow file's progress.
class Beat
{
public:
    virtual ~Beat() = default;
    // Calls `onBeat` every `intervalMs` until stop(); a second start starts afresh.
    virtual void start(int intervalMs, std::function<void()> onBeat) = 0;
    virtual void stop() = 0;
};

// A beat kept by a timer of the event loop.
class TimerBeat final : public Beat
{
public:
    void start(int intervalMs, std::function<void()> onBeat) override;
    void stop() override;

private:
    QTimer m_timer;
    QMetaObject::Connection m_connection;
};

// Time of day, random numbers and beats, so that a rare draw can be made certain in a test
// and a test can beat the time itself.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual int secondsSinceMidnight() const = 0;
    // Reseeds the generator that uniform() draws from.
    virtual void seed(unsigned value) = 0;
    // A value in [0, 1).
    virtual double uniform() = 0;
    // A beat, not yet started; a timer's unless the clock keeps time its own way.
    virtual std::unique_ptr<Beat> beat() { return std::make_unique<TimerBeat>(); }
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
