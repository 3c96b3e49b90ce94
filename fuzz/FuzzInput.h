// What the fuzz targets share: cutting one input into fields, and stopping on a finding.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace rw::fuzz {

// The input cut at each `separator`, into at most `most` fields (the last takes the rest).
inline std::vector<std::string_view> fields(const std::uint8_t* data, std::size_t size,
                                            char separator, std::size_t most)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> out;
    while (out.size() + 1 < most) {
        const std::size_t cut = rest.find(separator);
        if (cut == std::string_view::npos)
            break;
        out.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
    out.push_back(rest);
    return out;
}

// A property that must hold: when it does not, the finding is told and the program aborts,
// which libFuzzer keeps as a reproducer and the replay reports with the input's name.
#define RW_FUZZ_CHECK(condition, ...)                                                              \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "finding: %s\n", #condition);                                     \
            std::fprintf(stderr, __VA_ARGS__);                                                     \
            std::fprintf(stderr, "\n");                                                            \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

} // namespace rw::fuzz
