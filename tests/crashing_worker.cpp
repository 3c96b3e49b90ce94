// Stands in for the render worker: passes every request on to the real one, except that a
// drawing whose name holds "crash" makes it die as a crashing renderer would.
#include "render/RenderProtocol.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace rasterwell::render;

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

// Reads one whole message from fd into fields; false at the end of input.
bool readMessage(int fd, std::string& buffer, std::vector<std::string>& fields)
{
    for (;;) {
        Decoded decoded = decodeMessage(buffer);
        if (decoded.status == DecodeStatus::Complete) {
            buffer.erase(0, decoded.consumed);
            fields = std::move(decoded.fields);
            return true;
        }
        if (decoded.status == DecodeStatus::Invalid)
            return false;
        char chunk[65536];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        buffer.append(chunk, std::size_t(n));
    }
}

} // namespace

int main()
{
    int toWorker[2];
    int fromWorker[2];
    if (::pipe(toWorker) != 0 || ::pipe(fromWorker) != 0)
        return 1;
    const pid_t worker = ::fork();
    if (worker == 0) {
        ::dup2(toWorker[0], 0);
        ::dup2(fromWorker[1], 1);
        ::close(toWorker[1]);
        ::close(fromWorker[0]);
        ::execl(RASTERWELL_RENDER_WORKER, RASTERWELL_RENDER_WORKER, nullptr);
        ::_exit(127);
    }
    ::close(toWorker[0]);
    ::close(fromWorker[1]);
    std::string fromClient;
    std::string fromReal;
    std::vector<std::string> fields;
    while (readMessage(0, fromClient, fields)) {
        if (fields.size() == kRequestFields && fields[0].find("crash") != std::string::npos) {
            // Killed by the signal itself, whatever handler a sanitizer put in its place.
            std::signal(SIGSEGV, SIG_DFL);
            std::raise(SIGSEGV);
        }
        std::vector<std::string_view> views(fields.begin(), fields.end());
        if (!writeAll(toWorker[1], encodeMessage(views)) ||
            !readMessage(fromWorker[0], fromReal, fields))
            return 2;
        std::vector<std::string_view> answer(fields.begin(), fields.end());
        if (!writeAll(1, encodeMessage(answer)))
            return 3;
    }
    ::close(toWorker[1]);
    ::waitpid(worker, nullptr, 0);
    return 0;
}
