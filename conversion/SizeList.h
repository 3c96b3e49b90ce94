#pragma once

#include "platform/Result.h"

#include <QList>
#include <QString>

namespace rw {

struct ConversionOptions;

// One image to draw from each file.
struct SizeEntry
{
    enum Kind
    {
        AsDrawn,
        Scale,
        Width,
        Height,
        Fit,
        Dpi,
        Icons, // one ICO holding every size of the list
    } kind = AsDrawn;
    double factor = 1; // Scale: the factor; Dpi: the DPI
    int width = 0;     // Width, Fit
    int height = 0;    // Height, Fit
    QString scaleText; // what {scale} becomes
    // What {density} and {suffix} follow: the scale factor; in a list of widths, the width
    // against the list's first (a layout's base size), snapped to the densities' factors when
    // it is one of them rounded to whole pixels.
    double pixelRatio = 1;
    // Icons: the widths in pixels, or the scale factors when iconScales.
    QList<double> icons;
    bool iconScales = false;
};

// A number as the shortest text that reads back as the same number.
QString shortestNumber(double value);

// The Android density of a pixel ratio: ldpi, mdpi, hdpi, xhdpi, xxhdpi, xxxhdpi for 0.75, 1,
// 1.5, 2, 3, 4; empty for any other.
QString densityName(double pixelRatio);
// What {suffix} becomes: nothing at 1x, else "@2x", "@1.5x".
QString scaleSuffix(double pixelRatio);

// A list of widths ("16, 24 32") or of scale factors ("1x, 2x, 1.5x").
Result<QList<SizeEntry>> parseSizeList(const QString& text);

// The list of several sizes, read once where it comes in. Its text is kept as written, so it goes
// back to the settings and the dialog unchanged. A list that does not read is kept too, with the
// reason, which is told only when the sizes are asked for (a run with several sizes), as a list
// that is not in use may be anything.
class SizeList
{
public:
    explicit SizeList(const QString& text) : m_text(text), m_entries(parseSizeList(text)) {}

    const QString& text() const { return m_text; }
    // One entry per size, or why the text is not a list of sizes.
    const Result<QList<SizeEntry>>& entries() const { return m_entries; }

    // The entries follow from the text.
    bool operator==(const SizeList& other) const { return m_text == other.m_text; }

private:
    QString m_text;
    Result<QList<SizeEntry>> m_entries;
};

// The images each file gives: one entry, or one per item of the list of several sizes.
Result<QList<SizeEntry>> sizeEntries(const ConversionOptions& options);
// What a run draws from each file: the entries above, save that an ICO of several sizes is
// one entry that holds them all.
Result<QList<SizeEntry>> outputEntries(const ConversionOptions& options);

} // namespace rw
