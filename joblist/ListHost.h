#pragma once

namespace rw {

// What the job list on screen needs of the window it sits in.
class ListHost
{
public:
    virtual ~ListHost() = default;
    // While the window is busy rows are neither removed nor moved.
    virtual bool isBusy() const = 0;
    // The pointer moves over the list: the plain pointer shows, unless the window is busy.
    virtual void pointerOverList() = 0;
};

} // namespace rw
