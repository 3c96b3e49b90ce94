// Puts a finished image at its destination so that a failure never leaves half a file or
// destroys the one that was there: a hidden temporary file in the destination folder,
// written and closed, then renamed into place (a link at the destination is replaced,
// never written through).
#pragma once

#include "RenderOptions.h"
#include "platform/plain/Result.h"

#include <functional>
#include <string>

namespace rasterwell::render {

using rw::BasicFailed;
using rw::BasicResult;
using rw::fail;

struct OutputCheck
{
    enum Kind
    {
        Proceed,
        Skip,
        Fail
    } kind = Proceed;
    std::string reason; // for Fail
};

// The cheap checks made before drawing, so no time is spent on an image that cannot go
// anywhere or that is to be skipped.
OutputCheck checkOutput(const std::string& path, ExistingOutput existing);

struct Placed
{
    std::string path;     // may differ from the asked one with keep-both
    bool skipped = false; // skip, and the output appeared while drawing
};

// Writes into the open temporary file.
using ContentWriter = std::function<BasicResult<>(int fd)>;

// Whether the new file reaches the disk before it takes its name, so that a power cut
// cannot leave an empty file under the name.
enum class Durability
{
    Renamed, // the rename alone: safe against a run stopped or killed
    Synced,  // the file's data is flushed first
};

// `format` names the image in the sentences of a failure.
BasicResult<Placed> writeOutput(const std::string& path, ImageFormat format,
                                ExistingOutput existing, const ContentWriter& write,
                                Durability durability = Durability::Renamed);

// Removes the temporary file that writeOutput() is writing at this moment, if any. Only
// async-signal-safe calls: for a signal handler, so that a worker told to end leaves nothing
// half-written behind.
void removeTemporaryInProgress() noexcept;

// "name (2).png" for n = 2: the number goes before the last extension.
std::string numberedName(const std::string& name, int n);

// Moves the finished file at `temporary` (in the destination's folder, so that the move is a
// rename) to `path` as `existing` says: over what is there; not at all when something is
// there (skipped); or to the first free "name (n)". A failure gives its errno, EEXIST when
// no free name was left. Whatever is not moved stays at `temporary` for the caller.
BasicResult<Placed, int> moveIntoPlace(const std::string& temporary, const std::string& path,
                                       ExistingOutput existing);

} // namespace rasterwell::render
