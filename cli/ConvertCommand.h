#pragma once

#include "CommandLine.h"
#include "Sources.h"
#include "conversion/OutputPath.h"

namespace rw::cli {

class TerminalReporter;

// Where each source's images would go, without drawing anything: the run's own plan, printed on
// `out`. The exit status: a plan the run would refuse is a usage error.
int dryRun(const Request& request, const OutputRule& rule, const Sources& sources,
           TerminalReporter& out);

// Converts the sources from the event loop, telling each file on `out` as it ends; the first
// SIGINT, SIGTERM or SIGHUP stops the run as the window's Stop does, a second one does not wait.
// The exit status.
int convert(const Request& request, const OutputRule& rule, const Sources& sources,
            TerminalReporter& out);

} // namespace rw::cli
