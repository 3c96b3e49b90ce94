#pragma once

#include "TerminalReporter.h"

#include <QString>

#include <cstdio>

namespace rw::cli {

// rasterwell-convert's exit statuses, which scripts test for.
constexpr int Converted = 0;
constexpr int SomeFailed = 1;
constexpr int UsageError = 2;
// A run ended by a signal exits with 128 + its number, as a shell reports a command it ended.
constexpr int SignalledBase = 128;

// Says on standard error why the command line cannot be used; the status to exit with.
inline int usage(const QString& why)
{
    say(stderr, QStringLiteral("rasterwell-convert: ") + why);
    return UsageError;
}

} // namespace rw::cli
