// rasterwell-convert's arguments: whatever the command line accepts, a run accepts too, so
// nothing it let through fails every file later.
#include "FuzzInput.h"
#include "cli/CommandLine.h"

using namespace rw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One argument per NUL-separated field, as a shell hands them over.
    QStringList arguments;
    for (const std::string_view field : fuzz::fields(data, size, '\0', 64))
        arguments << QString::fromUtf8(field.data(), qsizetype(field.size()));
    const Result<cli::Request> request = cli::parseArguments(arguments);
    if (!request)
        return 0;
    RW_FUZZ_CHECK(request->jobs >= 0 && request->jobs <= MostConverters, "-j %d", request->jobs);
    RW_FUZZ_CHECK(request->timeLimit >= 0 && request->timeLimit <= LongestTimeLimit,
                  "a time limit of %d", request->timeLimit);
    // A preset's options are checked once it is read, with the settings it comes from.
    if (request->preset.isEmpty()) {
        const Status usable = checkOptions(request->options);
        RW_FUZZ_CHECK(usable, "accepted, but a run refuses: %s", qPrintable(usable.reason()));
    }
    for (const bool nul : {false, true})
        for (const QString& path : cli::splitFileList(
                 QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), nul))
            RW_FUZZ_CHECK(!path.isEmpty(), "an empty path in the list");
    return 0;
}
