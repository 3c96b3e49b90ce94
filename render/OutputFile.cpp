#include "OutputFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace rasterwell::render {

namespace {

constexpr int kMaxNumberedNames = 9999;

// The temporary file being written, for removeTemporaryInProgress(). A signal handler may read
// it at any moment: a fixed buffer, written only while the flag is down.
char inProgress[PATH_MAX];
std::atomic<bool> inProgressSet{false};
static_assert(std::atomic<bool>::is_always_lock_free);

struct Split
{
    std::string folder; // "." when the path has no slash
    std::string prefix; // everything up to and with the last slash
    std::string name;
};

Split split(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", "", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(0, slash + 1),
            path.substr(slash + 1)};
}

BasicFailed<> failure(const std::string& what, int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return fail("The disk is full.");
    case EACCES:
    case EPERM:
    case EROFS:
        return fail("The output folder cannot be written to.");
    case EISDIR:
    case ENOTEMPTY:
        return fail("The output path is a folder.");
    case ENOENT:
    case ENOTDIR:
        return fail("The output folder does not exist.");
    default:
        return fail(std::string(what) + ": " + std::strerror(error) + ".");
    }
}

mode_t newFileMode()
{
    // The permissions any newly made file gets; mkstemp alone would give 0600.
    static const mode_t mode = [] {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// Fails with EEXIST rather than replace what is at `to`.
int placeWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
        return error;
    // A file system without RENAME_NOREPLACE: link() refuses an existing name just as well.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

// Replacing an image frees the old one's blocks, and on a disk mounted with `discard` the
// kernel waits for the device to take each freed range back, with the folder locked: far
// longer than writing the new image. A descriptor kept on the old file carries that wait out
// of the rename; a thread of its own closes it, while the next image is drawn.
class OldFiles
{
public:
    ~OldFiles()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_wake.notify_one();
        if (m_closer.joinable())
            m_closer.join();
    }

    // Closes `fd` on the closing thread; at once when that is behind or cannot start.
    void close(int fd)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_queue.size() < kMaxWaiting && startCloser()) {
                m_queue.push_back(fd);
                m_wake.notify_one();
                return;
            }
        }
        ::close(fd);
    }

private:
    // Enough to keep a burst of small images from waiting, far below the descriptor limit.
    static constexpr std::size_t kMaxWaiting = 64;

    bool startCloser()
    {
        if (m_closer.joinable())
            return true;
        // Signals stay with the thread that handles them.
        sigset_t all, previous;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &previous);
        try {
            m_closer = std::thread([this] { run(); });
        } catch (const std::system_error&) {
        }
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return m_closer.joinable();
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_ending || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            const int fd = m_queue.front();
            m_queue.pop_front();
            lock.unlock();
            ::close(fd);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<int> m_queue;
    bool m_ending = false;
    std::thread m_closer;
};

OldFiles& oldFiles()
{
    static OldFiles files;
    return files;
}

class TemporaryFile
{
public:
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.empty())
            ::unlink(m_path.c_str());
        inProgressSet.store(false);
    }
    BasicResult<> create(const Split& destination)
    {
        // Hidden, beside the destination so the rename stays on one file system; the
        // name is cut so that the suffix never pushes it past NAME_MAX.
        std::string pattern =
            destination.prefix + "." + destination.name.substr(0, 200) + ".XXXXXX";
        m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (m_fd < 0)
            return failure("A file cannot be made in the output folder", errno);
        m_path = pattern;
        if (pattern.size() < sizeof inProgress) {
            std::memcpy(inProgress, pattern.c_str(), pattern.size() + 1);
            inProgressSet.store(true);
        }
        if (::fchmod(m_fd, newFileMode()) != 0)
            return failure("The new file's permissions cannot be set", errno);
        return {};
    }
    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }
    BasicResult<> close(ImageFormat format)
    {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            return failure(std::string("The ") + formatName(format) + " cannot be written", errno);
        return {};
    }
    // Moved into place: nothing to remove.
    void release()
    {
        m_path.clear();
        inProgressSet.store(false);
    }

private:
    int m_fd = -1;
    std::string m_path;
};

} // namespace

void removeTemporaryInProgress() noexcept
{
    if (inProgressSet.load())
        ::unlink(inProgress);
}

std::string numberedName(const std::string& name, int n)
{
    auto dot = name.rfind('.');
    if (dot == 0 || dot == std::string::npos)
        dot = name.size(); // ".hidden" has no extension
    return name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot);
}

OutputCheck checkOutput(const std::string& path, ExistingOutput existing)
{
    const Split place = split(path);
    if (place.name.empty() || place.name == "." || place.name == "..")
        return {OutputCheck::Fail, "The output path names a folder, not a file."};
    struct stat info
    {
    };
    if (::stat(place.folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {OutputCheck::Fail, "The output folder does not exist."};
    if (::lstat(path.c_str(), &info) != 0)
        return {};
    if (existing == ExistingOutput::Skip)
        return {OutputCheck::Skip, {}};
    if (existing == ExistingOutput::Replace && S_ISDIR(info.st_mode))
        return {OutputCheck::Fail, "The output path is a folder."};
    return {};
}

BasicResult<Placed> writeOutput(const std::string& path, ImageFormat format,
                                ExistingOutput existing, const ContentWriter& write,
                                Durability durability)
{
    const std::string name = formatName(format);
    const Split place = split(path);
    TemporaryFile temporary;
    if (BasicResult<> made = temporary.create(place); !made)
        return fail(made.reason());
    if (BasicResult<> written = write(temporary.fd()); !written)
        return fail(written.reason());

    // Without a sync the rename alone keeps a stopped or killed run from leaving half an
    // image; on ext4, XFS and btrfs a rename over a file also orders the new data first.
    // A sync is for a power cut, and costs milliseconds a file.
    if (durability == Durability::Synced && ::fsync(temporary.fd()) != 0)
        return failure("The " + name + " cannot be written", errno);
    if (BasicResult<> closed = temporary.close(format); !closed)
        return fail(closed.reason());

    const BasicResult<Placed, int> moved = moveIntoPlace(temporary.path(), path, existing);
    if (!moved) {
        if (moved.reason() == EEXIST && existing == ExistingOutput::KeepBoth)
            return fail("No free name is left for the " + name + " beside the existing ones.");
        return failure("The " + name + " cannot be put in place", moved.reason());
    }
    if (!moved->skipped)
        temporary.release();
    return *moved;
}

BasicResult<Placed, int> moveIntoPlace(const std::string& temporary, const std::string& path,
                                       ExistingOutput existing)
{
    switch (existing) {
    case ExistingOutput::Replace: {
        // O_PATH opens nothing (a FIFO or a device is left alone); it only holds the old file.
        const int old = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (::rename(temporary.c_str(), path.c_str()) != 0) {
            const int error = errno;
            if (old >= 0)
                ::close(old);
            return fail(error);
        }
        if (old >= 0)
            oldFiles().close(old);
        return Placed{path};
    }
    case ExistingOutput::Skip:
        if (const int error = placeWithoutReplacing(temporary, path); error != 0) {
            if (error == EEXIST)
                return Placed{path, true};
            return fail(error);
        }
        return Placed{path};
    case ExistingOutput::KeepBoth: {
        const Split place = split(path);
        for (int n = 1; n <= kMaxNumberedNames; ++n) {
            const std::string candidate =
                n == 1 ? path : place.prefix + numberedName(place.name, n);
            const int error = placeWithoutReplacing(temporary, candidate);
            if (error == 0)
                return Placed{candidate};
            if (error != EEXIST)
                return fail(error);
        }
        return fail(EEXIST);
    }
    }
    return fail(EINVAL);
}

} // namespace rasterwell::render
