// Reads a drawing's bytes without trusting what the path points at.
#pragma once

#include "platform/plain/Result.h"

#include <cstddef>
#include <string>

namespace rasterwell::render {

using rw::BasicFailed;
using rw::BasicResult;
using rw::fail;

// Neither a plain file nor what a gzip file unpacks to may be larger than this.
inline constexpr std::size_t kMaxDrawingBytes = std::size_t{256} << 20;

struct SvgBytes
{
    std::string data; // uncompressed SVG text
};

// Regular files only (a FIFO or device is refused at once, never waited on). A gzip
// file, told by its magic bytes whatever its name, comes back unpacked. Otherwise a
// sentence for the user.
BasicResult<SvgBytes> readDrawing(const std::string& path);

} // namespace rasterwell::render
