#pragma once

#include "CommandLine.h"
#include "Sources.h"
#include "conversion/OutputPath.h"

#include <memory>

namespace rw {
class StartedChild;
}

namespace rw::cli {

class TerminalReporter;

// Where each source's images would go, without drawing anything: the run's own plan, printed on
// `out`. The exit status: a plan the run would refuse is a usage error.
int dryRun(const Request& request, const OutputRule& rule, const Sources& sources,
           TerminalReporter& out);

// The first render worker of the run the request asks for, started at once so that its start
// overlaps with this program's own set-up; none when the request converts nothing with one (help,
// version, a dry run, ImageMagick) or the worker cannot be started (the run tells why).
// Needs no QCoreApplication.
std::unique_ptr<StartedChild> startWorkerAhead(const Request& request);

// Converts the sources from the event loop, telling each file on `out` as it ends; the first
// SIGINT, SIGTERM or SIGHUP stops the run as the window's Stop does, a second one does not wait.
// The exit status.
// `worker`, when given, is taken by the run's first converter.
int convert(const Request& request, const OutputRule& rule, const Sources& sources,
            TerminalReporter& out, std::unique_ptr<StartedChild> worker = {});

} // namespace rw::cli
