// Runs a fuzz target once over each file of the folders (or files) given, without fuzzing:
// the committed corpus and the reproducers of past findings, checked by every test run under
// any compiler. A finding stops the run (the target aborts); the file is named first.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
// Present when a sanitizer is built in: it calls back before ending the program on a report.
extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*callback)());

namespace {

std::string current;

void nameTheInput()
{
    const std::string line = "while replaying " + current + "\n";
    [[maybe_unused]] const ssize_t written = ::write(2, line.data(), line.size());
}

void nameTheInputAndAbort(int)
{
    nameTheInput();
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path given(argv[i]);
        if (std::filesystem::is_directory(given)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(given))
                if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
                    inputs.push_back(entry.path());
        } else if (std::filesystem::exists(given)) {
            inputs.push_back(given);
        }
    }
    std::sort(inputs.begin(), inputs.end());
    // A finding of the target's own aborts; a sanitizer's report ends the program its own way.
    std::signal(SIGABRT, nameTheInputAndAbort);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(nameTheInput);
    for (const auto& input : inputs) {
        current = input.string();
        std::ifstream file(input, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
        // A copy of exactly its size, so that reading past the end is caught.
        const auto data = std::make_unique<std::uint8_t[]>(bytes.size());
        std::memcpy(data.get(), bytes.data(), bytes.size());
        LLVMFuzzerTestOneInput(data.get(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return inputs.empty() ? 1 : 0;
}
