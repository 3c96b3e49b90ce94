/*
 * Reads a drawing from a path into memory, refusing anything that is not a regular, non-empty file
 * within kMaxDrawingBytes, and unpacks a gzip-compressed file under the same cap. readDrawing
 * opens the file, checks it with fstat and reads it in growing steps. It then passes data that
 * starts with the gzip magic bytes to gunzip. Every refusal comes back as a failed result with a
 * sentence for the user, and running out of memory while the buffer grows becomes one too.
 */
#include "SourceFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace rasterwell::render {

namespace {

// Owns one descriptor and closes it when destroyed, so every return from readDrawing closes the
// file; copying is deleted so it cannot be closed twice.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

std::string openFailure(int error)
{
    // ENOENT and ENOTDIR both mean some part of the path is missing; any other errno falls back to
    // strerror's wording.
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "The file does not exist.";
    case EACCES:
    case EPERM:
        return "The file cannot be read: permission denied.";
    case ELOOP:
        return "The file is a link that leads round in a circle.";
    case ENAMETOOLONG:
        return "The file's path is too long.";
    default:
        return std::string("The file cannot be opened: ") + std::strerror(error) + ".";
    }
}

bool isGzip(const std::string& data)
{
    // Fewer than two bytes can never be gzip.
    return data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x1f &&
           static_cast<unsigned char>(data[1]) == 0x8b;
}

// Only the first gzip member, as librsvg reads one; the cap stops a small file that
// unpacks to gigabytes before it takes the memory.
BasicResult<SvgBytes> gunzip(const std::string& packed)
{
    z_stream stream{};
    // 16 + MAX_WBITS makes zlib expect a gzip header and trailer rather than a bare zlib stream.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return fail("The compressed file cannot be unpacked: zlib failed to start.");
    // Runs inflateEnd on every later return, since init succeeded.
    struct End
    {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&stream};

    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());

    SvgBytes out;
    constexpr std::size_t chunk = 1 << 20;
    for (;;) {
        const std::size_t used = out.data.size();
        if (used >= kMaxDrawingBytes + 1)
            return fail("The compressed file unpacks to more than 256 MiB.");
        // Growth stops at one byte past the cap, which is enough to prove the result too large
        // without unpacking the rest; e.g. with used = cap − 100, room is 101, not 1 MiB.
        const std::size_t room = std::min(chunk, kMaxDrawingBytes + 1 - used);
        out.data.resize(used + room);
        stream.next_out = reinterpret_cast<Bytef*>(out.data.data() + used);
        stream.avail_out = static_cast<uInt>(room);
        const int status = inflate(&stream, Z_NO_FLUSH);
        // Shrinks back to what inflate wrote, so `used` is exact on the next pass.
        out.data.resize(used + room - stream.avail_out);
        if (status == Z_STREAM_END)
            break;
        if (status == Z_OK)
            continue;
        // No progress with all input used up means the data ends before the gzip trailer.
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            return fail("The compressed file is cut short.");
        return fail("The compressed file is damaged.");
    }
    // A stream that ends exactly at cap + 1 bytes finishes the loop and is caught here.
    if (out.data.size() > kMaxDrawingBytes)
        return fail("The compressed file unpacks to more than 256 MiB.");
    // librsvg would unpack a second layer itself, with no cap and unlike rsvg-convert.
    if (isGzip(out.data))
        return fail("The compressed file holds another compressed file, not a drawing.");
    return out;
}

} // namespace

BasicResult<SvgBytes> readDrawing(const std::string& path)
{
    // O_NONBLOCK so that opening a FIFO with no writer returns at once; fstat then refuses it.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0)
        return fail(openFailure(errno));
    struct stat info
    {
    };
    if (::fstat(fd.get(), &info) != 0)
        return fail(std::string("The file cannot be examined: ") + std::strerror(errno) + ".");
    if (S_ISDIR(info.st_mode))
        return fail("The file is a folder.");
    if (!S_ISREG(info.st_mode))
        return fail("The file is not a regular file.");
    if (static_cast<std::uint64_t>(info.st_size) > kMaxDrawingBytes)
        return fail("The file is larger than 256 MiB.");

    try {
        // st_size is only a hint: the file may be growing while it is read.
        std::string data;
        // The extra byte lets a file of exactly st_size bytes end with a read of 0 and no resize;
        // if the file grew, the buffer doubles, capped at kMaxDrawingBytes + 1.
        data.resize(static_cast<std::size_t>(info.st_size) + 1);
        std::size_t used = 0;
        for (;;) {
            if (used == data.size()) {
                if (used > kMaxDrawingBytes)
                    return fail("The file is larger than 256 MiB.");
                data.resize(std::min(data.size() * 2, kMaxDrawingBytes + 1));
            }
            const ssize_t got = ::read(fd.get(), data.data() + used, data.size() - used);
            // A read interrupted by a signal is retried.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return fail(std::string("The file cannot be read: ") + std::strerror(errno) + ".");
            if (got == 0)
                break;
            used += static_cast<std::size_t>(got);
        }
        data.resize(used);
        if (used == 0)
            return fail("The file is empty.");
        if (used > kMaxDrawingBytes)
            return fail("The file is larger than 256 MiB.");
        if (isGzip(data))
            return gunzip(data);
        return SvgBytes{std::move(data)};
    } catch (const std::bad_alloc&) {
        return fail("There is not enough memory to read the file.");
    }
}

} // namespace rasterwell::render
