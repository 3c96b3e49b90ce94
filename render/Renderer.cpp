#include "Renderer.h"

#include "FontCheck.h"
#include "ImageEncoding.h"
#include "ImageFormats.h"
#include "OutputFile.h"
#include "RenderOptions.h"
#include "SourceFile.h"

#include <algorithm>
#include <cairo.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gio/gio.h>
#include <librsvg/rsvg.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace rasterwell::render {

namespace {

template <typename T, void (*Free)(T*)> struct Deleter
{
    void operator()(T* p) const { Free(p); }
};
void unrefObject(void* object)
{
    g_object_unref(object);
}
template <typename T> using GObjectPtr = std::unique_ptr<T, Deleter<void, unrefObject>>;
using SurfacePtr =
    std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;
using ContextPtr = std::unique_ptr<cairo_t, Deleter<cairo_t, cairo_destroy>>;

struct GErrorHolder
{
    GError* error = nullptr;
    ~GErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
    std::string message() const
    {
        return error && error->message ? error->message : "no reason given";
    }
};

// A reason must be UTF-8 for the client; glib's messages are, but a stray byte must
// not break the answer.
std::string validUtf8(std::string text)
{
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return text;
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out = fixed;
    g_free(fixed);
    return out;
}

Answer failed(std::string reason)
{
    reason = validUtf8(std::move(reason));
    if (reason.size() > 1000) {
        // Cut at a character boundary so the sentence stays valid UTF-8.
        std::size_t cut = 1000;
        while (cut > 0 && (static_cast<unsigned char>(reason[cut]) & 0xc0) == 0x80)
            --cut;
        reason.resize(cut);
        reason += "…";
    }
    return {std::string(kStatusFailed), {}, {}, std::move(reason)};
}

BasicResult<> usablePath(const std::string& path, const char* which)
{
    if (path.empty())
        return fail(std::string("No ") + which + " path was given.");
    if (path.find('\0') != std::string::npos)
        return fail(std::string("The ") + which + " path holds a zero byte.");
    if (path.size() >= PATH_MAX)
        return fail(std::string("The ") + which + " path is too long.");
    return {};
}

// One side of the <svg> size in pixels, the way librsvg resolves it with no viewport.
// em and ex assume librsvg's default font size of 12 px: the C API does not tell the
// root element's own font-size.
double lengthInPixels(const RsvgLength& length, double dpi)
{
    switch (length.unit) {
    case RSVG_UNIT_PX:
        return length.length;
    case RSVG_UNIT_EM:
        return length.length * 12.0;
    case RSVG_UNIT_EX:
        return length.length * 12.0 / 2.0;
    case RSVG_UNIT_IN:
        return length.length * dpi;
    case RSVG_UNIT_CM:
        return length.length * dpi / 2.54;
    case RSVG_UNIT_MM:
        return length.length * dpi / 25.4;
    case RSVG_UNIT_PT:
        return length.length * dpi / 72.0;
    case RSVG_UNIT_PC:
        return length.length * dpi / 6.0;
    case RSVG_UNIT_PERCENT:
        break;
    }
    return 0.0;
}

// The natural size rsvg-convert 2.54 starts from (librsvg's legacy document size):
//   1. width and height both absolute (px, in, cm, mm, pt, pc, em, ex): converted with
//      the DPI;
//   2. else, with a viewBox: both percentages (or absent, which means 100%) give the
//      viewBox size whatever the percentage; one absolute side keeps its length and the
//      other follows the viewBox's proportions; an empty viewBox gives 0 × 0;
//   3. else the extent of everything drawn (ink rectangle) in a 1 × 1 viewport.
BasicResult<SizeF> naturalSize(RsvgHandle* handle, double dpi)
{
    SizeF size;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &size.width, &size.height))
        return size;

    gboolean hasWidth = false, hasHeight = false, hasViewBox = false;
    RsvgLength width{}, height{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &width, &hasHeight, &height,
                                         &hasViewBox, &viewBox);
    if (hasViewBox) {
        if (viewBox.width == 0.0 || viewBox.height == 0.0)
            return SizeF{};
        const bool widthPercent = width.unit == RSVG_UNIT_PERCENT;
        const bool heightPercent = height.unit == RSVG_UNIT_PERCENT;
        if (widthPercent && heightPercent)
            return SizeF{viewBox.width, viewBox.height};
        if (heightPercent) {
            const double w = lengthInPixels(width, dpi);
            return SizeF{w, w * viewBox.height / viewBox.width};
        }
        const double h = lengthInPixels(height, dpi);
        return SizeF{h * viewBox.width / viewBox.height, h};
    }

    const RsvgRectangle unit{0.0, 0.0, 1.0, 1.0};
    RsvgRectangle ink{}, logical{};
    GErrorHolder error;
    if (!rsvg_handle_get_geometry_for_layer(handle, nullptr, &unit, &ink, &logical, &error.error))
        return fail("librsvg could not measure the drawing: " + error.message());
    return SizeF{ink.width, ink.height};
}

std::string writeFailure(ImageFormat format, int error)
{
    if (error == ENOSPC || error == EDQUOT)
        return "The disk is full.";
    return std::string("The ") + formatName(format) +
           " cannot be written: " + std::strerror(error) + ".";
}

// One image to draw: the drawing's size before rounding, and in whole pixels.
struct Target
{
    SizeF wanted;
    PixelSize pixels;
    // Set when the canvas is shaped (trimmed, squared, with a margin): `pixels` is then the
    // whole canvas, and the drawing lands at `origin` at `scale`, seen only within `clip`.
    struct Placement
    {
        double scaleX = 1, scaleY = 1;
        double originX = 0, originY = 0;
        int clipX = 0, clipY = 0, clipWidth = 0, clipHeight = 0;
    };
    std::optional<Placement> placement;
};

// What of the drawing is drawn: all of it, or one element at its own bounds ("#id").
struct Part
{
    std::string id; // empty for the whole drawing
};

// A rectangle of whole pixels.
struct PixelBox
{
    int x = 0, y = 0, width = 0, height = 0;
};

// The image as rsvg-convert draws it at the size the options ask for.
BasicResult<Target> plainTarget(SizeF natural, const RenderOptions& one)
{
    const auto wanted = requestedSize(natural, one);
    if (!wanted)
        return fail("The drawing has no size: its width or height is zero.");
    const BasicResult<PixelSize> pixels = pixelSize(*wanted);
    if (!pixels)
        return fail(pixels.reason());
    return Target{*wanted, *pixels, std::nullopt};
}

// The pixel a surface holds where only the background was painted (0 where nothing was).
std::uint32_t backgroundPixel(const RenderOptions& options)
{
    if (!options.background)
        return 0;
    SurfacePtr one(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    {
        ContextPtr cr(cairo_create(one.get()));
        const auto& c = *options.background;
        cairo_set_source_rgba(cr.get(), c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
        cairo_paint(cr.get());
    }
    cairo_surface_flush(one.get());
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, cairo_image_surface_get_data(one.get()), sizeof pixel);
    return pixel;
}

BasicResult<SurfacePtr> draw(RsvgHandle* handle, const Part& part, SizeF natural,
                             const Target& target, const RenderOptions& options);

// The smallest box that holds every pixel other than the background's (or, without one, every
// pixel not fully transparent); nullopt when there is none.
std::optional<PixelBox> contentBox(cairo_surface_t* surface, std::uint32_t background)
{
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < width; ++x)
            if (row[x] != background) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = y;
            }
    }
    if (right < 0)
        return std::nullopt;
    return PixelBox{left, top, right - left + 1, bottom - top + 1};
}

// Draws the drawing as `placement` puts it on a canvas of `canvas` pixels and measures what is
// drawn there.
BasicResult<std::optional<PixelBox>> measure(RsvgHandle* handle, const Part& part, SizeF natural,
                                             PixelSize canvas, const Target::Placement& placement,
                                             const RenderOptions& options)
{
    const BasicResult<PixelSize> checked =
        pixelSize(SizeF{double(canvas.width), double(canvas.height)});
    if (!checked)
        return fail(checked.reason());
    Target::Placement whole = placement;
    whole.clipX = whole.clipY = 0;
    whole.clipWidth = canvas.width;
    whole.clipHeight = canvas.height;
    const Target probe{{}, canvas, whole};
    BasicResult<SurfacePtr> drawn = draw(handle, part, natural, probe, options);
    if (!drawn)
        return fail(drawn.reason());
    return contentBox(drawn->get(), backgroundPixel(options));
}

const char* const kNothingDrawn =
    "Nothing is drawn in the drawing, so trimming would leave nothing of it.";

// The image shaped as the options ask: trimmed, squared, with its margin.
BasicResult<Target> shapedTarget(RsvgHandle* handle, const Part& part, SizeF natural,
                                 const RenderOptions& one)
{
    RenderOptions sized = one;
    // With a width N, the square is N × N and the drawing is fitted into it; an ICO's margin
    // lies inside its size.
    int fixedSide = 0;
    int inside = 0;
    if (one.square && one.sizeMode == SizeMode::Width) {
        fixedSide = static_cast<int>(one.width);
        if (one.format == ImageFormat::Ico) {
            inside = one.marginPercent ? static_cast<int>(std::lround(one.margin * fixedSide / 100))
                                       : static_cast<int>(one.margin);
            if (fixedSide - 2 * inside < 1)
                return fail("A margin of " + std::to_string(inside) +
                            " pixels leaves no room for the drawing in an icon of " +
                            std::to_string(fixedSide) + " pixels.");
        }
        sized.sizeMode = SizeMode::Fit;
        sized.width = sized.height = static_cast<std::uint32_t>(fixedSide - 2 * inside);
    }

    BasicResult<Target> plain = plainTarget(natural, sized);
    if (!plain)
        return plain;
    Target::Placement place;
    place.scaleX = plain->wanted.width / natural.width;
    place.scaleY = plain->wanted.height / natural.height;
    PixelSize image = plain->pixels;

    if (one.trim) {
        // What is drawn at the size asked for: the image is that part of it.
        const BasicResult<std::optional<PixelBox>> first =
            measure(handle, part, natural, image, place, one);
        if (!first)
            return fail(first.reason());
        if (!*first)
            return fail(kNothingDrawn);
        PixelBox box = **first;
        const bool byScale =
            sized.sizeMode == SizeMode::Natural || sized.sizeMode == SizeMode::Scale;
        if (byScale) {
            place.originX = -box.x;
            place.originY = -box.y;
            image = {box.width, box.height};
        } else {
            // A size in pixels applies to what is drawn: the part drawn is measured again at
            // about that size, so its edges are known to a pixel, and then fitted to the size.
            for (int pass = 0; pass < 2; ++pass) {
                const SizeF drawn{(box.width) / place.scaleX, (box.height) / place.scaleY};
                const double left = (box.x - place.originX) / place.scaleX;
                const double top = (box.y - place.originY) / place.scaleY;
                const auto wanted = requestedSize(drawn, sized);
                if (!wanted)
                    return fail(kNothingDrawn);
                Target::Placement next;
                next.scaleX = wanted->width / drawn.width;
                next.scaleY = wanted->height / drawn.height;
                if (pass == 1) {
                    const BasicResult<PixelSize> pixels = pixelSize(*wanted);
                    if (!pixels)
                        return fail(pixels.reason());
                    next.originX = -left * next.scaleX;
                    next.originY = -top * next.scaleY;
                    place = next;
                    image = *pixels;
                    break;
                }
                // A guard of two pixels round the part, so nothing drawn is cut off.
                constexpr int guard = 2;
                next.originX = guard - left * next.scaleX;
                next.originY = guard - top * next.scaleY;
                const PixelSize canvas{
                    static_cast<int>(std::ceil(std::min(wanted->width, double(kMaxSide)))) +
                        2 * guard,
                    static_cast<int>(std::ceil(std::min(wanted->height, double(kMaxSide)))) +
                        2 * guard};
                const BasicResult<std::optional<PixelBox>> again =
                    measure(handle, part, natural, canvas, next, one);
                if (!again)
                    return fail(again.reason());
                if (!*again)
                    return fail(kNothingDrawn);
                box = **again;
                place = next;
            }
        }
    }

    // The drawing's own pixels; nothing it draws outside them shows.
    place.clipWidth = image.width;
    place.clipHeight = image.height;
    PixelSize canvas = image;
    if (one.square) {
        const int side =
            fixedSide > 0 ? fixedSide - 2 * inside : std::max(image.width, image.height);
        // Centred as ImageMagick's -gravity center places it: half of each side, each halved
        // to whole pixels.
        place.clipX = side / 2 - image.width / 2;
        place.clipY = side / 2 - image.height / 2;
        canvas = {side, side};
    }
    int margin = inside;
    if (fixedSide == 0 || one.format != ImageFormat::Ico)
        margin = one.marginPercent ? static_cast<int>(std::lround(
                                         one.margin * std::max(canvas.width, canvas.height) / 100))
                                   : static_cast<int>(one.margin);
    place.clipX += margin;
    place.clipY += margin;
    place.originX += place.clipX;
    place.originY += place.clipY;
    const BasicResult<PixelSize> whole =
        pixelSize(SizeF{double(canvas.width) + 2.0 * margin, double(canvas.height) + 2.0 * margin});
    if (!whole)
        return fail(whole.reason());
    return Target{plain->wanted, *whole, place};
}

// What the options ask for: one image, or one per icon size (each drawn at its own size,
// as a single image of that size would be, never scaled from another). Two icon sizes
// that come to the same pixels give one entry.
BasicResult<std::vector<Target>> targets(RsvgHandle* handle, const Part& part, SizeF natural,
                                         const RenderOptions& options)
{
    std::vector<RenderOptions> each;
    if (options.iconSizes) {
        for (double value : options.iconSizes->values) {
            RenderOptions one = options;
            if (options.iconSizes->kind == IconSizes::Widths) {
                one.sizeMode = SizeMode::Width;
                one.width = static_cast<std::uint32_t>(value);
            } else {
                one.sizeMode = SizeMode::Scale;
                one.scale = value;
            }
            each.push_back(one);
        }
    } else {
        each.push_back(options);
    }

    std::vector<Target> out;
    for (const RenderOptions& one : each) {
        BasicResult<Target> target =
            options.shaped() ? shapedTarget(handle, part, natural, one) : plainTarget(natural, one);
        if (!target)
            return fail(target.reason());
        const PixelSize size = target->pixels;
        // Checked before the image is drawn, so no time goes on one that cannot be kept.
        const int longest = std::max(size.width, size.height);
        if (options.format == ImageFormat::Ico && longest > kMaxIconSide)
            return fail(tooLargeForIco(size.width, size.height));
        if (options.format == ImageFormat::Webp && longest > kMaxWebpSide)
            return fail(tooLargeForWebp(size.width, size.height));
        const bool repeated = std::any_of(out.begin(), out.end(), [&](const Target& t) {
            return t.pixels.width == size.width && t.pixels.height == size.height;
        });
        if (!repeated)
            out.push_back(std::move(*target));
    }
    return out;
}

// The element's size, as rsvg-convert --export-id measures it: its ink rectangle, drawn as if
// it were alone on an infinite canvas.
BasicResult<SizeF> elementSize(RsvgHandle* handle, const std::string& id,
                               const std::string& shownId)
{
    if (!rsvg_handle_has_sub(handle, id.c_str()))
        return fail("The drawing has no element with the id “" + shownId + "”.");
    RsvgRectangle ink{}, logical{};
    GErrorHolder error;
    if (!rsvg_handle_get_geometry_for_element(handle, id.c_str(), &ink, &logical, &error.error))
        return fail("librsvg could not measure the element “" + shownId + "”: " + error.message());
    return SizeF{ink.width, ink.height};
}

BasicResult<SurfacePtr> draw(RsvgHandle* handle, const Part& part, SizeF natural,
                             const Target& target, const RenderOptions& options)
{
    const PixelSize size = target.pixels;
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return fail("There is not enough memory to draw " + std::to_string(size.width) + " × " +
                    std::to_string(size.height) + " pixels.");
    {
        ContextPtr cr(cairo_create(surface.get()));
        if (options.background) {
            // Single-precision channels, as rsvg-convert passes its CSS colour to cairo.
            const auto& c = *options.background;
            cairo_set_source_rgba(cr.get(), c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f,
                                  c[3] / 255.0f);
            cairo_paint(cr.get());
        }
        if (target.placement) {
            const Target::Placement& place = *target.placement;
            cairo_rectangle(cr.get(), place.clipX, place.clipY, place.clipWidth, place.clipHeight);
            cairo_clip(cr.get());
            cairo_translate(cr.get(), place.originX, place.originY);
            cairo_scale(cr.get(), place.scaleX, place.scaleY);
        } else {
            // The document is fitted proportionally into a viewport of its natural size, and
            // the context's transform does any stretching, as rsvg-convert does.
            cairo_scale(cr.get(), target.wanted.width / natural.width,
                        target.wanted.height / natural.height);
        }
        const RsvgRectangle viewport{0.0, 0.0, natural.width, natural.height};
        GErrorHolder renderError;
        const bool drawn =
            part.id.empty()
                ? rsvg_handle_render_document(handle, cr.get(), &viewport, &renderError.error)
                : rsvg_handle_render_element(handle, cr.get(), part.id.c_str(), &viewport,
                                             &renderError.error);
        if (!drawn)
            return fail("librsvg could not draw the drawing: " + renderError.message());
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS)
            return fail(std::string("cairo could not draw the drawing: ") +
                        cairo_status_to_string(cairo_status(cr.get())) + ".");
    }
    cairo_surface_flush(surface.get());
    return surface;
}

DrawnImage drawnImage(cairo_surface_t* surface)
{
    return {cairo_image_surface_get_data(surface), cairo_image_surface_get_width(surface),
            cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface)};
}

// `canvas`: the first image's surface, which the WebP and AVIF encoders may use up.
BasicResult<> encode(const std::vector<DrawnImage>& images, cairo_surface_t* canvas,
                     const RenderOptions& options, ByteSink& sink)
{
    const double dpi = options.dpiGiven ? options.dpi : 0.0;
    switch (options.format) {
    case ImageFormat::Png:
        break;
    case ImageFormat::Webp:
        // Made from the canvas itself: a copy of a large image costs as much as the canvas.
        return encodeWebpInPlace(cairo_image_surface_get_data(canvas), images.front().width,
                                 images.front().height, images.front().stride,
                                 WebpSettings{options.quality}, sink);
    case ImageFormat::Avif:
        return encodeAvifInPlace(cairo_image_surface_get_data(canvas), images.front().width,
                                 images.front().height, images.front().stride,
                                 AvifSettings{options.quality}, sink);
    case ImageFormat::Jpeg:
        return encodeJpeg(images.front(), JpegSettings{options.quality.value_or(90), dpi}, sink);
    case ImageFormat::Ico:
        // An icon's entries carry no resolution.
        return encodeIco(images, PngSettings{options.compression, options.palette, 0.0}, sink);
    }
    return encodePng(images.front(), PngSettings{options.compression, options.palette, dpi}, sink);
}

// The rename replaces the directory entry at the output path, not what a link there
// points to; that entry must not be the drawing being read.
bool outputIsSource(const std::string& source, const std::string& output)
{
    struct stat drawing
    {
    }, entry{};
    return ::stat(source.c_str(), &drawing) == 0 && ::lstat(output.c_str(), &entry) == 0 &&
           drawing.st_dev == entry.st_dev && drawing.st_ino == entry.st_ino;
}

// Each fonts folder is added once: fontconfig keeps it for the rest of the worker's life.
std::vector<std::string> useFontFolder(const std::string& folder)
{
    static std::set<std::string> added;
    if (folder.empty() || added.count(folder))
        return {};
    if (folder.find('\0') != std::string::npos)
        return {"The fonts folder's path holds a zero byte."};
    const BasicResult<> usable = addFontFolder(folder);
    if (!usable)
        return {validUtf8(usable.reason())};
    added.insert(folder);
    return {};
}

// The warnings of a drawing about to be drawn: fonts its text names that the machine lacks.
// A drawing without text costs a search for "text" and no fontconfig at all.
std::string fontWarnings(const std::string& svg, std::vector<std::string> warnings)
{
    if (svg.find("text") != std::string::npos) {
        for (std::string& warning : missingFontWarnings(textFontFamilies(svg)))
            warnings.push_back(std::move(warning));
    }
    std::string lines;
    for (const std::string& warning : warnings) {
        // Within the protocol's bound with room for the other fields.
        if (lines.size() + warning.size() + 1 > kMaxFieldBytes / 2)
            break;
        lines += (lines.empty() ? "" : "\n") + warning;
    }
    return lines;
}

} // namespace

Answer handleRequest(const Request& request)
{
    if (BasicResult<> usable = usablePath(request.source, "source"); !usable)
        return failed(usable.reason());
    if (BasicResult<> usable = usablePath(request.output, "output"); !usable)
        return failed(usable.reason());

    if (request.elementId.find('\0') != std::string::npos)
        return failed("The element id holds a zero byte.");
    const BasicResult<RenderOptions> parsed = parseOptions(request.options);
    if (!parsed)
        return failed(parsed.reason());
    const RenderOptions& options = *parsed;

    const OutputCheck check = checkOutput(request.output, options.existing);
    if (check.kind == OutputCheck::Fail)
        return failed(check.reason);
    if (check.kind == OutputCheck::Skip)
        return {std::string(kStatusSkipped), request.output, {}, {}};
    if (options.existing == ExistingOutput::Replace &&
        outputIsSource(request.source, request.output))
        return failed(std::string("The ") + formatName(options.format) +
                      " would overwrite the drawing itself.");

    const BasicResult<SvgBytes> read = readDrawing(request.source);
    if (!read)
        return failed(read.reason());
    const std::string& svg = read->data;
    // Before librsvg draws: the text is laid out with the fonts fontconfig has then.
    const std::string warnings = fontWarnings(svg, useFontFolder(request.fontFolder));

    // A fresh handle for every file, so nothing of one drawing reaches the next. The
    // source file is the base for relative references, as rsvg-convert sets it.
    GObjectPtr<GFile> base(g_file_new_for_path(request.source.c_str()));
    GObjectPtr<GInputStream> stream(
        g_memory_input_stream_new_from_data(svg.data(), static_cast<gssize>(svg.size()), nullptr));
    GErrorHolder loadError;
    GObjectPtr<RsvgHandle> handle(rsvg_handle_new_from_stream_sync(
        stream.get(), base.get(), RSVG_HANDLE_FLAGS_NONE, nullptr, &loadError.error));
    if (!handle) {
        // A file that holds no drawing at all is told as such; the parser's words follow for
        // whoever wants the details.
        if (svg.find("<svg") == std::string::npos)
            return failed("The file is not an SVG drawing. librsvg could not read it: " +
                          loadError.message());
        return failed("librsvg could not read the drawing: " + loadError.message());
    }
    rsvg_handle_set_dpi_x_y(handle.get(), options.dpi, options.dpi);
    if (!request.stylesheet.empty()) {
        // The user's CSS, as rsvg-convert --stylesheet gives it: after loading, before drawing.
        GErrorHolder styleError;
        if (!g_utf8_validate(request.stylesheet.data(),
                             static_cast<gssize>(request.stylesheet.size()), nullptr) ||
            !rsvg_handle_set_stylesheet(handle.get(),
                                        reinterpret_cast<const guint8*>(request.stylesheet.data()),
                                        request.stylesheet.size(), &styleError.error))
            return failed("librsvg could not use the stylesheet: " +
                          (styleError.error ? styleError.message() : "it is not UTF-8 text."));
    }

    // An id is looked up as "#id", a fragment of this drawing alone; librsvg refuses to
    // reach into other files by it.
    const Part part{request.elementId.empty() ? std::string() : "#" + request.elementId};
    const BasicResult<SizeF> natural =
        part.id.empty() ? naturalSize(handle.get(), options.dpi)
                        : elementSize(handle.get(), part.id, validUtf8(request.elementId));
    if (!natural)
        return failed(natural.reason());
    const SizeF geometry = *natural;
    const BasicResult<std::vector<Target>> wanted = targets(handle.get(), part, geometry, options);
    if (!wanted) {
        if (!part.id.empty() && (geometry.width == 0.0 || geometry.height == 0.0))
            return failed("The element “" + validUtf8(request.elementId) +
                          "” draws nothing: it has no size.");
        return failed(wanted.reason());
    }

    std::vector<SurfacePtr> surfaces;
    std::vector<DrawnImage> images;
    for (const Target& target : *wanted) {
        BasicResult<SurfacePtr> drawn = draw(handle.get(), part, geometry, target, options);
        if (!drawn)
            return failed(drawn.reason());
        images.push_back(drawnImage(drawn->get()));
        surfaces.push_back(std::move(*drawn));
    }
    // The drawing's tree is done with; the encoder may need its memory.
    handle.reset();
    stream.reset();
    // An icon's answer is its largest entry; every entry has the drawing's proportions.
    const DrawnImage& largest = *std::max_element(
        images.begin(), images.end(), [](const DrawnImage& a, const DrawnImage& b) {
            return std::int64_t(a.width) * a.height < std::int64_t(b.width) * b.height;
        });

    const BasicResult<Placed> placed = writeOutput(
        request.output, options.format, options.existing,
        [&](int fd) -> BasicResult<> {
            FileSink sink(fd);
            const BasicResult<> written = encode(images, surfaces.front().get(), options, sink);
            if (written)
                return {};
            return fail(sink.error() ? writeFailure(options.format, sink.error())
                                     : written.reason());
        },
        options.sync ? Durability::Synced : Durability::Renamed);
    if (!placed)
        return failed(placed.reason());
    const Placed& where = *placed;
    if (where.skipped)
        return {std::string(kStatusSkipped), where.path, {}, {}};
    return {std::string(kStatusOk),
            where.path,
            std::to_string(largest.width) + "x" + std::to_string(largest.height),
            {},
            warnings};
}

} // namespace rasterwell::render
