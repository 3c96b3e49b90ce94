#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace rw {

// Shows something that changes faster than it is worth drawing: `show` runs at once when
// it last ran at least an interval ago, otherwise once the interval is over, so the latest
// state always gets shown and painting never holds up the work it reports on.
class Pacer final
{
public:
    Pacer(int intervalMs, std::function<void()> show);
    Pacer(const Pacer&) = delete;
    Pacer& operator=(const Pacer&) = delete;

    void request();
    // A show still waiting is dropped.
    void cancel() { m_pending.stop(); }

private:
    void showNow();

    int m_intervalMs;
    std::function<void()> m_show;
    QElapsedTimer m_lastShown;
    QTimer m_pending;
};

} // namespace rw
