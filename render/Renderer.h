// One request from start to answer: check, read, measure, draw, write.
#pragma once

#include "RenderProtocol.h"

namespace rasterwell::render {

Answer handleRequest(const Request& request);

} // namespace rasterwell::render
