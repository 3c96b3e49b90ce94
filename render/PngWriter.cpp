// For now through cairo's own writer; the worker's own encoder replaces it.
#include "ImageEncoding.h"

#include <cairo.h>

namespace rasterwell::render {

namespace {

cairo_status_t toSink(void* closure, const unsigned char* data, unsigned int length)
{
    auto* sink = static_cast<ByteSink*>(closure);
    return sink->write(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

} // namespace

Outcome<> encodePng(const DrawnImage& image, const PngSettings&, ByteSink& sink)
{
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(image.pixels), CAIRO_FORMAT_ARGB32, image.width,
        image.height, image.stride);
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, toSink, &sink);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return fail(std::string("The PNG cannot be made: ") + cairo_status_to_string(status) + ".");
    return {};
}

} // namespace rasterwell::render
