// rasterwell-render: draws SVG files as PNG with librsvg, one request at a time, for as
// long as its input stays open. The framing is in RenderProtocol.h.
#include "OutputFile.h"
#include "RenderProtocol.h"
#include "Renderer.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

using namespace rasterwell::render;

// Exit codes besides 0 (input ended between requests).
constexpr int kTruncatedRequest = 2;
constexpr int kBrokenStream = 3;
constexpr int kAnswerLost = 4;

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// SIGTERM comes when the program that drives the worker ends (its parent-death signal) or
// from anyone else who wants it gone: nothing half-written stays beside the user's files.
void onTerminate(int number)
{
    rasterwell::render::removeTemporaryInProgress();
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(number, &byDefault, nullptr);
    ::raise(number);
}

Answer answer(std::vector<std::string>&& fields)
{
    auto request = requestFromFields(std::move(fields));
    if (!request)
        return {std::string(kStatusFailed), {}, {}, "The request is not understood."};
    try {
        return handleRequest(*request);
    } catch (const std::exception&) {
        // Out of memory in the middle of a drawing is the one way to get here.
        return {std::string(kStatusFailed), {}, {}, "There is not enough memory to draw the file."};
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // The About box names the librsvg the program draws with.
    if (argc > 1 && std::string_view(argv[1]) == "--version") {
        std::printf("rasterwell-render with librsvg %u.%u.%u and cairo %s\n", rsvg_major_version,
                    rsvg_minor_version, rsvg_micro_version, cairo_version_string());
        return 0;
    }
    // A drawing allocates and frees canvas-sized buffers over and over (a layer for each
    // group with opacity, say). glibc maps each large one afresh and hands it back when it
    // is freed, so every page of every buffer costs a page fault: most of the time of a
    // large drawing. Kept in the heap, they serve the next buffer and the next file; what
    // lies free above 128 MiB still goes back.
    ::mallopt(M_MMAP_MAX, 0);
    ::mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);

    // A client that goes away must give a failed write, not a silent death; so must a
    // file size limit the client may set, so that the temporary file is removed.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction terminate = {};
    terminate.sa_handler = onTerminate;
    ::sigaction(SIGTERM, &terminate, nullptr);

    // Answers go to a private copy of stdout, and fd 1 becomes stderr, so nothing that a
    // library prints can get into the answer stream.
    const int answers = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (answers < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("rasterwell-render");
        return kAnswerLost;
    }

    std::string buffer;
    std::string chunk(64 * 1024, '\0');
    for (;;) {
        Decoded decoded = decodeMessage(buffer);
        if (decoded.status == DecodeStatus::Complete) {
            buffer.erase(0, decoded.consumed);
            if (!writeAll(answers, encodeAnswer(answer(std::move(decoded.fields)))))
                return kAnswerLost;
            continue;
        }
        if (decoded.status == DecodeStatus::Invalid) {
            std::fputs("rasterwell-render: the request stream is not in the expected framing\n",
                       stderr);
            return kBrokenStream;
        }
        const ssize_t got = ::read(STDIN_FILENO, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return kBrokenStream;
        if (got == 0)
            return buffer.empty() ? 0 : kTruncatedRequest;
        buffer.append(chunk.data(), static_cast<std::size_t>(got));
    }
}
