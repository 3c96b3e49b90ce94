#pragma once

#include "joblist/ListHost.h"

namespace rw {

// The main window's pointer. Busy shows while the busy state is held; hovering a button
// shows the custom picture otherwise.
enum class Pointer
{
    Default = 0,
    Arrow = 1,
    Busy = 11,
    Custom = 99
};

class PointerState : public ListHost
{
public:
    virtual Pointer pointer() const = 0;
    // Hover changes; they do not show while the window is busy.
    virtual void setPointer(Pointer pointer) = 0;
    bool isBusy() const override { return pointer() == Pointer::Busy; }
    void pointerOverList() override
    {
        if (!isBusy())
            setPointer(Pointer::Default);
    }
};

} // namespace rw
