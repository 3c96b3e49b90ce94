#pragma once

#include "ConversionOptions.h"

#include <QByteArray>

namespace rw {

// The render worker's size and background lines for one entry; empty for the defaults.
QByteArray workerOptions(const SizeEntry& entry, const Background& background);
// The same with the lines of the format the options write; empty for the defaults.
QByteArray workerOptionsFor(const SizeEntry& entry, const ConversionOptions& options);
// The worker's lines for the trim, the square and the margin; empty for none.
QByteArray canvasOptions(const ConversionOptions& options);
// The entry as drawn when the canvas is square: an icon of a height N is one of a width N.
SizeEntry squaredEntry(const SizeEntry& entry, const ConversionOptions& options);
// The worker's line for what happens when the image is there already; empty for replacing it.
QByteArray existingOption(ExistingPng existing);

} // namespace rw
