// The format encoders linked into the program itself: for the benchmarks and tests, which
// measure and check them without the worker's module.
#include "FormatModule.h"

namespace rasterwell::render {

BasicResult<const FormatFunctions*> formatFunctions()
{
    return rasterwell_format_functions();
}

} // namespace rasterwell::render
