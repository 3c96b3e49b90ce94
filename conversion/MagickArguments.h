#pragma once

#include "ConversionOptions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace rw {

// What ImageMagick's convert gets for one entry. A drawing is drawn at its size by the SVG
// delegate (rsvg-convert), which finds its options in its environment; any other image is
// resized by convert's own arguments before and after the input. All empty for the defaults.
struct MagickOptions
{
    QList<std::pair<QString, QString>> delegateEnvironment; // for SVG
    QStringList beforeInput;                                // for other images
    QStringList afterInput;
    QStringList afterDrawing; // for SVG, after the delegate has drawn it
    QStringList beforeOutput; // for every image: how the format is written
    ImageFormat format = ImageFormat::Png;
    // For SVG: the one element the delegate draws (empty for all of it), and the user CSS it
    // applies (empty for none). Any other image has no element to pick.
    QString elementId;
    QByteArray stylesheet;
};
MagickOptions magickOptions(const SizeEntry& entry, const Background& background);
// What is done with each image once it has its size (ConversionOptions' trim, square, margin).
struct CanvasShape
{
    bool trim = false;
    bool square = false;
    Margin margin;
    bool icon = false; // a square icon of a width N holds its margin inside N × N
};
MagickOptions magickOptions(const SizeEntry& entry, const Background& background,
                            const CanvasShape& shape);
// The same, written as the options' format says.
MagickOptions magickOptionsFor(const SizeEntry& entry, const ConversionOptions& options);
// Whether convert writes the format as the render worker does, and why not. Debian 12's
// ImageMagick 6.9.11 lists AVIF (through libheif) but writes it without its alpha and has no
// lossless mode, so an AVIF is made by the render worker only.
Status magickWrites(ImageFormat format);
// The environment variables the SVG delegate reads.
QStringList delegateVariables();

} // namespace rw
