// What the render worker reads from its pipe: the framing, the fields of a request and its
// options, read as the worker reads them. A message decodes to what encodes back to the same
// bytes, and accepted options give a size the worker can allocate or a refusal.
#include "FuzzInput.h"
#include "render/RenderOptions.h"
#include "render/RenderProtocol.h"

using namespace rasterwell::render;

namespace {

void checkOptions(const std::string& text)
{
    const BasicResult<RenderOptions> options = parseOptions(text);
    if (!options)
        return;
    for (const SizeF natural : {SizeF{1, 1}, SizeF{16, 16}, SizeF{0.001, 4000}, SizeF{1e6, 3}}) {
        const std::optional<SizeF> wanted = requestedSize(natural, *options);
        if (!wanted)
            continue;
        const BasicResult<PixelSize> pixels = pixelSize(*wanted);
        if (!pixels)
            continue;
        RW_FUZZ_CHECK(pixels->width >= 1 && pixels->height >= 1 && pixels->width <= kMaxSide &&
                          pixels->height <= kMaxSide &&
                          std::uint64_t(pixels->width) * std::uint64_t(pixels->height) * 4 <=
                              kMaxImageBytes,
                      "%d x %d pixels from \"%s\"", pixels->width, pixels->height, text.c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view stream(reinterpret_cast<const char*>(data), size);
    for (;;) {
        Decoded decoded = decodeMessage(stream);
        if (decoded.status != DecodeStatus::Complete)
            break;
        RW_FUZZ_CHECK(decoded.consumed >= 4 && decoded.consumed <= stream.size(), "consumed %zu",
                      decoded.consumed);
        const std::vector<std::string_view> fields(decoded.fields.begin(), decoded.fields.end());
        RW_FUZZ_CHECK(encodeMessage(fields) == stream.substr(0, decoded.consumed),
                      "a message does not encode back to its bytes");
        stream.remove_prefix(decoded.consumed);
        if (const std::optional<Request> request = requestFromFields(std::move(decoded.fields)))
            checkOptions(request->options);
    }
    // The options alone, as text, reach more of their reader than a framed message does.
    checkOptions(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
