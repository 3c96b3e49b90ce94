#pragma once

#include "ConversionOptions.h"

#include <QString>

#include <optional>

namespace rw {

// The sets of sizes and names that platforms file their images in, picked in one step: they
// fill the options, which can be changed after like any others.
enum class Layout
{
    IconTheme, // {width}x{height}/apps/{name} from 16 to 256, and scalable/apps/{name}.svg
    Android,   // drawable-{density}/{name} at 1x to 4x of a base size in pixels
    Apple,     // {name}{suffix} at @1x, @2x and @3x of the drawn size (iOS and the web)
};

// Android's base size: a launcher icon's 48 dp.
inline constexpr int DefaultBaseSize = 48;
// The largest base size, whose 4x is still an image cairo can make.
inline constexpr int LargestBaseSize = LargestSide / 4;
// The smallest base size whose densities all get images of their own.
inline constexpr int SmallestBaseSize = 2;

// "icon-theme", "android" or "ios", in any case: the command line's names.
std::optional<Layout> layoutFromText(const QString& text);
QString layoutText(Layout layout);
// How a person knows it: "Icon theme", "Android drawables", "iOS and web".
QString layoutName(Layout layout);

// The options with the layout's sizes and names; `baseSize` (pixels) is Android's 1x. An icon
// theme draws each size on a square canvas and copies the drawing into scalable/; the others
// copy nothing. An ICO holds every size in one file, so a layout writes PNG files instead.
ConversionOptions withLayout(ConversionOptions options, Layout layout,
                             int baseSize = DefaultBaseSize);

} // namespace rw
