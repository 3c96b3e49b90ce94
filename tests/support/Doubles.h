#pragma once

#include "platform/Clock.h"
#include "platform/Shell.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>

namespace rw::test {

// A clock whose draws the test decides, and whose beats come only when the test calls
// tick(): what the program does on a beat never depends on how fast the machine is.
class FixedClock final : public Clock
{
public:
    int secondsSinceMidnight() const override { return seconds; }
    void seed(unsigned value) override { seeds.append(value); }
    double uniform() override { return draw; }
    std::unique_ptr<Beat> beat() override { return std::make_unique<HandBeat>(*this); }

    // Beats every started beat `times` times.
    void tick(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            for (HandBeat* beat : QList<HandBeat*>(m_beats))
                if (m_beats.contains(beat) && beat->onBeat) {
                    // A copy: the call may stop the beat under it.
                    const std::function<void()> call = beat->onBeat;
                    call();
                }
    }

    int seconds = 43200;
    double draw = 0.5;
    QList<unsigned> seeds;

private:
    struct HandBeat final : Beat
    {
        explicit HandBeat(FixedClock& clock) : clock(clock) { clock.m_beats.append(this); }
        ~HandBeat() override { clock.m_beats.removeOne(this); }
        void start(int, std::function<void()> call) override { onBeat = std::move(call); }
        void stop() override { onBeat = nullptr; }
        FixedClock& clock;
        std::function<void()> onBeat;
    };
    QList<HandBeat*> m_beats;
};

// Records what the program asked the desktop to open.
class RecordingShell final : public Shell
{
public:
    bool openUrl(const QUrl& url) override
    {
        opened.append(url);
        return opens;
    }
    QList<QUrl> opened;
    bool opens = true; // false: as on a desktop with nothing to open the address with
};

} // namespace rw::test

#include "base/Busy.h"

namespace rw::test {

// The busy state, with every turn it took (true: became busy).
struct RecordedBusy
{
    RecordedBusy()
    {
        QObject::connect(&state, &BusyState::busyChanged, &state,
                         [this](bool busy) { history.append(busy); });
    }
    BusyState state;
    QList<bool> history;
};

} // namespace rw::test
