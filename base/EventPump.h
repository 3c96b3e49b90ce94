#pragma once

#include <QElapsedTimer>

namespace rw {

// Lets the event loop run in the middle of a long operation, so the window repaints and
// takes input. Once the window is closing, long operations see stopRequested() and end.
class EventPump
{
public:
    virtual ~EventPump() = default;
    // Runs the pending events, at most once every few milliseconds: each turn of the loop
    // lays the job list out anew, so turning it for every folder of a big tree would cost
    // more than the walk itself.
    virtual void yield();
    bool stopRequested() const { return m_stop; }
    void requestStop() { m_stop = true; }

private:
    QElapsedTimer m_sinceLastTurn;
    bool m_stop = false;
};

} // namespace rw
