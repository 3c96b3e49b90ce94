#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace rw {

// An ImageMagick 6 convert that has answered -version.
struct ConverterTool
{
    QString program; // absolute path
    QString version; // as it reports it, e.g. "6.9.11-60"
};

// Finds the converter: overrideProgram when not empty, else the environment variable
// RASTERWELL_CONVERT when set and not empty, else convert on PATH (a bare name is looked up on
// PATH too). Runs it with -version, waiting in a local event loop for 10 s at most, and
// accepts only ImageMagick 6. Otherwise nothing, and whyNot (when given) holds a sentence for
// the user. Needs a QCoreApplication.
std::optional<ConverterTool> locateConverter(const QString& overrideProgram, QString* whyNot);

// The line of convert's error output that says best why it failed: the first error (lines it
// continued on folded in), skipping warnings and, when there is anything else, the generic
// "no images defined" that follows every failed read; failing those, the last line. Empty when
// it said nothing.
QString converterErrorLine(const QByteArray& errorOutput);

} // namespace rw
