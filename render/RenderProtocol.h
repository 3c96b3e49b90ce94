// Framing between rasterwell-render and the program that drives it over a pipe.
// Plain C++20 without Qt, header only, so the worker and the Qt client share one copy.
//
// A message is a field count followed by that many fields:
//
//     u32 count | u32 length, bytes | u32 length, bytes | ...
//
// every u32 little-endian. Fields are raw bytes: a path travels exactly as the file
// system spells it, never re-encoded. No field may be longer than kMaxFieldBytes and no
// message may have more than kMaxFields fields, so a broken peer cannot make the other
// side allocate more than about a megabyte.
//
// Request, client to worker, 3 to 6 fields (the optional last ones sent only up to the last
// that holds something, so a plain request is the same bytes as before they existed):
//   1. source path (the SVG or SVGZ drawing)
//   2. output path (the PNG to write)
//   3. options: ASCII "key=value" lines, all optional:
//        size=natural | scale=F | width=N | height=N | fit=WxH | exact=WxH   (one of them)
//        dpi=F                    (96 unless given; only drawings in physical units care)
//        background=#RRGGBBAA     (transparent unless given)
//        existing=replace | skip | keep-both
//        format=png | webp | jpeg | ico | avif   (png unless given)
//        compression=fast | balanced | smallest   (PNG, and the PNG entries of an ICO;
//                                                  balanced unless given)
//        palette=yes              (PNG and ICO: 8-bit palette with alpha, fewer colours)
//        sync=yes                 (the image is flushed to disk before it takes its name)
//        quality=N                (0 to 100; WebP and AVIF: lossy at N, lossless unless given;
//                                  JPEG: 90 unless given)
//        icon-sizes=N,N,... | Fx,Fx,...   (ICO only, in place of the size keys above: one
//                                  entry per width in pixels, or per scale factor)
//      With dpi given, a PNG carries a pHYs chunk and a JPEG its density at that resolution.
//      A JPEG has no transparency: it is drawn on the background, white when none is given.
//   4. element id, UTF-8 without the "#": only that element is drawn, at its own bounds, as
//      rsvg-convert --export-id draws it; empty for the whole drawing
//   5. user stylesheet, UTF-8 CSS applied as rsvg-convert --stylesheet applies it; empty for
//      none
//   6. a folder of fonts to draw with besides the machine's; empty for none. The worker adds
//      it once and keeps it for the drawings that follow; it must come with the worker's
//      first request, as text already laid out keeps the fonts it found.
//
// Answer, worker to client, 4 or 5 fields:
//   1. status: "ok", "skipped" or "failed"
//   2. the path written ("name (2).png" with keep-both; the existing file when skipped;
//      empty on failure)
//   3. "WIDTHxHEIGHT" of the image written (an ICO's largest entry), empty unless ok
//   4. reason, a UTF-8 sentence for the user; empty when ok
//   5. warnings, UTF-8 sentences one a line, about a drawing that was drawn all the same (a
//      font family the machine lacks); sent only when there are some
//
// The worker answers each request before reading the next one. A message of the wrong
// field count is answered "failed". It exits 0 when its input ends between messages,
// 2 when it ends inside one, 3 when the framing is broken (the stream cannot be
// resynchronised), 4 when an answer cannot be written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rasterwell::render {

inline constexpr std::uint32_t kMaxFieldBytes = 64 * 1024;
inline constexpr std::uint32_t kMaxFields = 16;
inline constexpr std::size_t kRequestFields = 3;
inline constexpr std::size_t kMostRequestFields = 6; // with the optional ones
inline constexpr std::size_t kAnswerFields = 4;
inline constexpr std::size_t kAnswerFieldsWithWarnings = 5;

inline constexpr std::string_view kStatusOk = "ok";
inline constexpr std::string_view kStatusSkipped = "skipped";
inline constexpr std::string_view kStatusFailed = "failed";

struct Request
{
    // Made whole, so that a plain request is written as three fields.
    Request() = default;
    Request(std::string sourcePath, std::string outputPath, std::string optionLines,
            std::string element = {}, std::string css = {}, std::string fonts = {})
        : source(std::move(sourcePath)), output(std::move(outputPath)),
          options(std::move(optionLines)), elementId(std::move(element)),
          stylesheet(std::move(css)), fontFolder(std::move(fonts))
    {
    }

    std::string source;
    std::string output;
    std::string options;
    std::string elementId;  // empty: the whole drawing
    std::string stylesheet; // empty: none
    std::string fontFolder; // empty: the machine's fonts only
};

struct Answer
{
    std::string status;
    std::string writtenPath;
    std::string size;
    std::string reason;
    std::string warnings{}; // one a line; empty when none
};

namespace detail {

inline void appendU32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xffu));
}

inline std::uint32_t readU32(std::string_view in, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return value;
}

} // namespace detail

// Throws std::length_error rather than send what the other side is bound to refuse.
inline std::string encodeMessage(const std::vector<std::string_view>& fields)
{
    if (fields.size() > kMaxFields)
        throw std::length_error("too many fields in one message");
    std::string out;
    std::size_t total = 4;
    for (std::string_view field : fields)
        total += 4 + field.size();
    out.reserve(total);
    detail::appendU32(out, static_cast<std::uint32_t>(fields.size()));
    for (std::string_view field : fields) {
        if (field.size() > kMaxFieldBytes)
            throw std::length_error("message field too long");
        detail::appendU32(out, static_cast<std::uint32_t>(field.size()));
        out.append(field);
    }
    return out;
}

enum class DecodeStatus
{
    Complete, // fields and consumed are set
    NeedMore, // the buffer holds the start of a message; read more and try again
    Invalid,  // the peer breaks the framing; the stream cannot be trusted any more
};

struct Decoded
{
    DecodeStatus status = DecodeStatus::NeedMore;
    std::size_t consumed = 0;
    std::vector<std::string> fields;
};

// Decodes the first message in buffer. Lengths are checked before anything is
// allocated, so a hostile length is Invalid at once instead of NeedMore forever.
inline Decoded decodeMessage(std::string_view buffer)
{
    Decoded result;
    if (buffer.size() < 4)
        return result;
    const std::uint32_t count = detail::readU32(buffer, 0);
    if (count > kMaxFields) {
        result.status = DecodeStatus::Invalid;
        return result;
    }
    std::size_t at = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (buffer.size() - at < 4)
            return result;
        const std::uint32_t length = detail::readU32(buffer, at);
        if (length > kMaxFieldBytes) {
            result.status = DecodeStatus::Invalid;
            return result;
        }
        at += 4;
        if (buffer.size() - at < length)
            return result;
        at += length;
    }
    // Whole message present: copy the fields out in a second pass.
    result.fields.reserve(count);
    at = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t length = detail::readU32(buffer, at);
        at += 4;
        result.fields.emplace_back(buffer.substr(at, length));
        at += length;
    }
    result.status = DecodeStatus::Complete;
    result.consumed = at;
    return result;
}

// The optional last fields are sent only when they hold something, so a request or an answer
// without them is the same bytes as before they existed.
inline std::string encodeRequest(const Request& request)
{
    std::vector<std::string_view> fields{request.source,    request.output,     request.options,
                                         request.elementId, request.stylesheet, request.fontFolder};
    while (fields.size() > kRequestFields && fields.back().empty())
        fields.pop_back();
    return encodeMessage(fields);
}

inline std::string encodeAnswer(const Answer& answer)
{
    if (!answer.warnings.empty())
        return encodeMessage(
            {answer.status, answer.writtenPath, answer.size, answer.reason, answer.warnings});
    return encodeMessage({answer.status, answer.writtenPath, answer.size, answer.reason});
}

inline std::optional<Request> requestFromFields(std::vector<std::string>&& fields)
{
    if (fields.size() < kRequestFields || fields.size() > kMostRequestFields)
        return std::nullopt;
    fields.resize(kMostRequestFields);
    return Request{std::move(fields[0]), std::move(fields[1]), std::move(fields[2]),
                   std::move(fields[3]), std::move(fields[4]), std::move(fields[5])};
}

inline std::optional<Answer> answerFromFields(std::vector<std::string>&& fields)
{
    if (fields.size() != kAnswerFields && fields.size() != kAnswerFieldsWithWarnings)
        return std::nullopt;
    Answer answer{
        std::move(fields[0]), std::move(fields[1]), std::move(fields[2]), std::move(fields[3]), {}};
    if (fields.size() == kAnswerFieldsWithWarnings)
        answer.warnings = std::move(fields[4]);
    return answer;
}

} // namespace rasterwell::render
