/*
 * Parses the worker's "key=value" option text into RenderOptions, and turns a drawing's natural
 * size into the whole-pixel size of its image. parseOptions reads the text one line at a time and
 * refuses repeated keys, unknown keys, values it cannot read and a second size key. It checks
 * which options belong to which format only after every line is read. requestedSize repeats
 * rsvg-convert's arithmetic for each size mode, and pixelSize rounds that result up and refuses
 * sizes past cairo's side limit or the memory cap. Each helper in the anonymous namespace reads
 * one shape of value and gives nullopt when any text is left over.
 */
#include "RenderOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

namespace rasterwell::render {

namespace {

// Option text is the client's, but echo it safely: short and printable.
std::string quoted(std::string_view text)
{
    std::string out = "\"";
    // Only the first 40 bytes are echoed, and each byte outside printable ASCII becomes '?',
    // including every byte of a multi-byte UTF-8 character; "a\tb" comes out as "a?b" in quotes.
    for (char c : text.substr(0, 40))
        out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    if (text.size() > 40)
        out += "...";
    return out + "\"";
}

std::optional<double> positiveNumber(std::string_view text)
{
    double value = 0;
    // from_chars takes no leading whitespace or '+', and the end check refuses trailing text, so
    // "2px" and " 2" both fail.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars does parse "inf" and "nan", which is why isfinite is tested; zero and negatives
    // are refused too.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        value <= 0)
        return std::nullopt;
    return value;
}

std::optional<std::uint32_t> positiveWhole(std::string_view text)
{
    std::uint32_t value = 0;
    // A leading '-' is refused for an unsigned type, and "5000000000" is out of range and fails
    // instead of wrapping.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0)
        return std::nullopt;
    return value;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> box(std::string_view text)
{
    // The split is at the first 'x', so "10x20x30" leaves "20x30" as the height, which then fails
    // the end check.
    const auto x = text.find('x');
    if (x == std::string_view::npos)
        return std::nullopt;
    const auto w = positiveWhole(text.substr(0, x));
    const auto h = positiveWhole(text.substr(x + 1));
    if (!w || !h)
        return std::nullopt;
    return std::pair{*w, *h};
}

std::optional<std::array<std::uint8_t, 4>> colour(std::string_view text)
{
    // Only "#" followed by eight hex digits is accepted, so "#RRGGBB" without alpha is refused.
    if (text.size() != 9 || text[0] != '#')
        return std::nullopt;
    std::array<std::uint8_t, 4> rgba{};
    for (std::size_t i = 0; i < 4; ++i) {
        const char* first = text.data() + 1 + 2 * i;
        // Two base-16 digits go into each byte, e.g. "ff" is 255, so a value can never overflow
        // uint8_t.
        const auto [end, error] = std::from_chars(first, first + 2, rgba[i], 16);
        if (error != std::errc() || end != first + 2)
            return std::nullopt;
    }
    return rgba;
}

std::optional<int> percent(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both ends are allowed: "0" and "100" pass, while "101" and "-1" fail.
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > 100)
        return std::nullopt;
    return value;
}

// "16,32,48" or "1x,2x": the reason when the list does not fit.
BasicResult<IconSizes> iconSizes(std::string_view text)
{
    // Checked first so that an empty list gets its own sentence, not the "not understood" one for
    // an empty item.
    if (text.empty())
        return fail("The list of icon sizes is empty.");
    IconSizes sizes;
    bool first = true;
    for (;;) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        // A trailing 'x' marks a scale factor read as a double ("1.5x" gives 1.5); anything else
        // must be a whole width.
        const bool factor = !item.empty() && item.back() == 'x';
        const auto value = factor ? positiveNumber(item.substr(0, item.size() - 1))
                                  : std::optional<double>(positiveWhole(item));
        if (!value)
            return fail("The icon size " + quoted(item) + " is not understood.");
        const IconSizes::Kind kind = factor ? IconSizes::Factors : IconSizes::Widths;
        // The first item fixes the kind, so "16,2x" fails at its second item.
        if (first)
            sizes.kind = kind;
        else if (kind != sizes.kind)
            return fail("The icon sizes mix widths in pixels and scale factors.");
        first = false;
        // Repeats are compared as doubles, so "2x,2.0x" counts as given twice.
        if (std::find(sizes.values.begin(), sizes.values.end(), *value) != sizes.values.end())
            return fail("The icon size " + quoted(item) + " is given twice.");
        sizes.values.push_back(*value);
        if (comma == std::string_view::npos)
            return sizes;
        text.remove_prefix(comma + 1);
    }
}

// Values above 1e9 get a fixed phrase, so a huge double is never printed by "%.0f" into the
// 32-byte buffer.
std::string side(double pixels)
{
    if (pixels > 1e9)
        return "over 1000000000";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", pixels);
    return text;
}

} // namespace

BasicResult<RenderOptions> parseOptions(std::string_view text)
{
    RenderOptions options;
    // seen catches the same key twice; sizeGiven separately catches two different size keys.
    std::set<std::string, std::less<>> seen;
    bool sizeGiven = false;
    bool compressionGiven = false;

    while (!text.empty()) {
        const auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // Once the last line is taken, text becomes empty and the loop ends.
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        // A trailing '\r' is dropped, so CRLF text parses the same as LF text; blank lines are
        // skipped.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;

        // The split is at the first '=', so "a=b=c" has key "a" and value "b=c".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            return fail("The option " + quoted(line) + " is not of the form key=value.");
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        // Keys are compared exactly and are case-sensitive; "dpi=96" given twice fails even though
        // the values match.
        if (!seen.emplace(key).second)
            return fail("The option " + quoted(key) + " is given twice.");
        // The complaint quotes the whole line, key and value together.
        const auto bad = [&] {
            return fail("The option " + quoted(line) + " has a value that is not understood.");
        };

        // All six keys share one slot: "width=10" with "height=20" fails, and both sides come only
        // through fit or exact.
        const bool isSize = key == "size" || key == "scale" || key == "width" || key == "height" ||
                            key == "fit" || key == "exact";
        if (isSize) {
            if (sizeGiven)
                return fail("Only one of the options size, scale, width, height, fit and "
                            "exact may be given.");
            sizeGiven = true;
        }

        if (key == "size") {
            // size=natural changes nothing, since Natural is already the default mode.
            if (value != "natural")
                return bad();
        } else if (key == "scale") {
            const auto f = positiveNumber(value);
            if (!f)
                return bad();
            options.sizeMode = SizeMode::Scale;
            options.scale = *f;
        } else if (key == "width" || key == "height") {
            const auto n = positiveWhole(value);
            if (!n)
                return bad();
            // Only the named side is set; requestedSize never reads the other side in Width or
            // Height mode.
            options.sizeMode = key == "width" ? SizeMode::Width : SizeMode::Height;
            (key == "width" ? options.width : options.height) = *n;
        } else if (key == "fit" || key == "exact") {
            const auto wh = box(value);
            if (!wh)
                return bad();
            options.sizeMode = key == "fit" ? SizeMode::Fit : SizeMode::Exact;
            options.width = wh->first;
            options.height = wh->second;
        } else if (key == "dpi") {
            const auto f = positiveNumber(value);
            if (!f)
                return bad();
            options.dpi = *f;
            // Kept apart from dpi because the default 96 cannot show whether the key was given.
            options.dpiGiven = true;
        } else if (key == "background") {
            const auto rgba = colour(value);
            if (!rgba)
                return bad();
            options.background = rgba;
        } else if (key == "existing") {
            if (value == "replace")
                options.existing = ExistingOutput::Replace;
            else if (value == "skip")
                options.existing = ExistingOutput::Skip;
            else if (value == "keep-both")
                options.existing = ExistingOutput::KeepBoth;
            else
                return bad();
        } else if (key == "format") {
            if (value == "png")
                options.format = ImageFormat::Png;
            else if (value == "webp")
                options.format = ImageFormat::Webp;
            else if (value == "jpeg")
                options.format = ImageFormat::Jpeg;
            else if (value == "ico")
                options.format = ImageFormat::Ico;
            else if (value == "avif")
                options.format = ImageFormat::Avif;
            else
                return bad();
        } else if (key == "compression") {
            if (value == "fast")
                options.compression = PngCompression::Fast;
            else if (value == "balanced")
                options.compression = PngCompression::Balanced;
            else if (value == "smallest")
                options.compression = PngCompression::Smallest;
            else
                return bad();
            compressionGiven = true;
        } else if (key == "palette") {
            if (value != "yes")
                return bad();
            options.palette = true;
        } else if (key == "trim" || key == "square") {
            if (value != "yes")
                return bad();
            (key == "trim" ? options.trim : options.square) = true;
        } else if (key == "margin") {
            // A trailing '%' means a fraction of the longer side from 0 to 100, so "12.5%" passes.
            // Without it the margin is whole pixels up to kMaxSide, so "10.5" fails and "0"
            // passes.
            const bool percentage = !value.empty() && value.back() == '%';
            const std::string_view number = percentage ? value.substr(0, value.size() - 1) : value;
            double amount = 0;
            const auto [end, error] =
                std::from_chars(number.data(), number.data() + number.size(), amount);
            if (error != std::errc() || end != number.data() + number.size() ||
                !std::isfinite(amount) || amount < 0 ||
                (percentage ? amount > 100 : amount > kMaxSide || amount != std::floor(amount)))
                return bad();
            options.margin = amount;
            options.marginPercent = percentage;
        } else if (key == "sync") {
            if (value != "yes")
                return bad();
            options.sync = true;
        } else if (key == "quality") {
            const auto n = percent(value);
            // quality has its own sentence, which names the allowed range.
            if (!n)
                return fail("The quality " + quoted(value) +
                            " is not a whole number from 0 to 100.");
            options.quality = *n;
        } else if (key == "icon-sizes") {
            BasicResult<IconSizes> sizes = iconSizes(value);
            // The list's own reason is passed on unchanged.
            if (!sizes)
                return fail(sizes.reason());
            options.iconSizes = std::move(*sizes);
        } else {
            return fail("The option " + quoted(key) + " is not known.");
        }
    }

    // The keys may come in any order, so what belongs to which format is checked last.
    const bool pngInside = options.format == ImageFormat::Png || options.format == ImageFormat::Ico;
    // format defaults to PNG, so a quality given without a format key fails here; ICO counts with
    // PNG.
    if (options.quality && pngInside)
        return fail("A quality can be given only for a WebP, AVIF or JPEG image.");
    if (options.palette && !pngInside)
        return fail("A palette can be given only for a PNG or ICO image.");
    if (compressionGiven && !pngInside)
        return fail("A PNG compression can be given only for a PNG or ICO image.");
    // icon-sizes needs format=ico and replaces every size key.
    if (options.iconSizes && options.format != ImageFormat::Ico)
        return fail("Icon sizes can be given only for an ICO image.");
    if (options.iconSizes && sizeGiven)
        return fail("Icon sizes take the place of the options size, scale, width, height, fit "
                    "and exact; both were given.");
    return options;
}

// rsvg-convert 2.54, for a PNG:
//   natural size N (see naturalSize in the renderer); an empty N is an error.
//   no -w/-h: N × zoom                                    (size=natural, scale=F)
//   -w W only: W × N.h·W/N.w;  -h H only: N.w·H/N.h × H   (width=N, height=N)
//   -w W -h H: exactly W × H                              (exact=WxH)
//   -w W -h H -a: f = min(W/N.w, H/N.h), N.w·f × N.h·f     (fit=WxH, may grow)
// and the surface is ceil(width) × ceil(height). The same expressions in the same order
// give the same doubles, so the same rounding.
std::optional<SizeF> requestedSize(SizeF natural, const RenderOptions& options)
{
    // Refused here because the Width, Height and Fit cases divide by a natural side.
    if (natural.width == 0.0 || natural.height == 0.0)
        return std::nullopt;
    const double w = options.width;
    const double h = options.height;
    switch (options.sizeMode) {
    case SizeMode::Natural:
        return natural;
    case SizeMode::Scale:
        return SizeF{natural.width * options.scale, natural.height * options.scale};
    case SizeMode::Width:
        // Natural 200×100 with width=50 gives 50 × 100·50/200 = 25.
        return SizeF{w, natural.height * w / natural.width};
    case SizeMode::Height:
        return SizeF{natural.width * h / natural.height, h};
    case SizeMode::Exact:
        return SizeF{w, h};
    case SizeMode::Fit: {
        // Natural 200×100 with fit=50x50 gives factor min(0.25, 0.5) = 0.25, so 50 × 25; a box
        // larger than the natural size grows the drawing.
        const double factor = std::min(w / natural.width, h / natural.height);
        return SizeF{natural.width * factor, natural.height * factor};
    }
    }
    // Reached only when sizeMode holds a value that is not one of the enumerators.
    return std::nullopt;
}

BasicResult<PixelSize> pixelSize(SizeF size)
{
    // Written so that NaN fails every test below.
    const double w = std::ceil(size.width);
    // A partly covered last row or column counts, so 24.2 becomes 25.
    const double h = std::ceil(size.height);
    // Written as a negated test so that NaN, which fails every comparison, is refused here.
    if (!(w >= 1 && h >= 1))
        return fail("The drawing has no size: its width or height is zero.");
    // A 40000-pixel side fails here even when the other side is small.
    if (!(w <= kMaxSide && h <= kMaxSide))
        return fail("The drawing would be " + side(w) + " × " + side(h) +
                    " pixels; the largest image is 32767 pixels a side.");
    // Computed in double, so it cannot overflow: 16384 × 16384 × 4 is exactly 2^30 and passes,
    // while 16385 × 16384 × 4 fails.
    if (w * h * 4 > static_cast<double>(kMaxImageBytes))
        return fail("The drawing would be " + side(w) + " × " + side(h) +
                    " pixels, which needs more than 1 GiB of memory.");
    // Both values are now whole numbers from 1 to 32767, so they fit in int.
    return PixelSize{static_cast<int>(w), static_cast<int>(h)};
}

} // namespace rasterwell::render
