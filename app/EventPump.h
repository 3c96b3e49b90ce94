#pragma once

namespace rw {

// Lets the event loop run in the middle of a long operation, so the window repaints and
// takes input. Once the window is closing, long operations see stopRequested() and end.
class EventPump
{
public:
    virtual ~EventPump() = default;
    virtual void yield();
    bool stopRequested() const { return m_stop; }
    void requestStop() { m_stop = true; }

private:
    bool m_stop = false;
};

} // namespace rw
