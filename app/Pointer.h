#pragma once

namespace rw {

// The main window's pointer: what it shows, and the busy state of the long operations.
enum class Pointer
{
    Default = 0,
    Arrow = 1,
    Busy = 11,
    Custom = 99
};

class PointerState
{
public:
    virtual ~PointerState() = default;
    virtual Pointer pointer() const = 0;
    virtual void setPointer(Pointer pointer) = 0;
    bool isBusy() const { return pointer() == Pointer::Busy; }
};

} // namespace rw
