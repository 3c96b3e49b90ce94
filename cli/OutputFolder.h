#pragma once

#include "CommandLine.h"
#include "conversion/OutputPath.h"
#include "platform/Result.h"

namespace rw::cli {

// Where the images go: beside each source with --beside, else into the -o folder as an absolute
// path, which --mkdir makes when it is missing. A folder that is missing or cannot be made is a
// failure naming it. A dry run makes nothing: the folder it would make is left missing.
Result<OutputRule> outputRule(const Request& request);
// Whether --mkdir has an output folder to make: one still missing.
bool wouldMakeFolder(const Request& request);

} // namespace rw::cli
