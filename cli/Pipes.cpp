/*
 * Handles "-" as the one source and "-o -" as the one destination. checkPipes refuses requests a
 * pipe cannot serve. takeStandardInput copies standard input into a file in a PrivateFolder; while
 * it reads, InterruptibleRead makes a stop signal interrupt the read rather than end the process,
 * so the folder is still removed. sendToStandardOutput finds the single image drawn into another
 * PrivateFolder and streams it out with SIGPIPE ignored for that time. The flag `caught` is
 * shared: each InterruptibleRead clears it, noteSignal sets it, and the read loop tests it.
 */
#include "Pipes.h"

#include "conversion/SizeList.h"
#include "platform/FileSystem.h"
#include "render/SourceFile.h"

#include <QDir>
#include <QDirIterator>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace rw::cli {

namespace {

// Number of the last stop signal noted, 0 for none; volatile sig_atomic_t so that a write from the
// handler is seen by the read loop.
volatile std::sig_atomic_t caught = 0;

// Only stores the number, which is all a handler may safely do; the read loop acts on it after
// read() returns EINTR.
extern "C" void noteSignal(int number)
{
    caught = number;
}

// While it lives, a stop signal interrupts a read that waits rather than ending the program,
// so the folder it reads into is still removed. A signal ignored at the start stays ignored.
class InterruptibleRead
{
public:
    InterruptibleRead()
    {
        // Cleared so that a signal noted during an earlier read is not taken for one during this
        // read.
        caught = 0;
        // An entry in m_before is kept for every signal, even an ignored one, so index i of
        // m_before matches index i of Signals when the destructor restores them.
        for (int number : Signals) {
            struct sigaction before = {};
            ::sigaction(number, nullptr, &before);
            m_before.push_back(before);
            if (before.sa_handler == SIG_IGN)
                continue;
            struct sigaction action = {};
            action.sa_handler = noteSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = 0; // no SA_RESTART: read() returns EINTR
            ::sigaction(number, &action, nullptr);
        }
    }
    // Puts back each signal's earlier action, ignored ones included.
    ~InterruptibleRead()
    {
        for (size_t i = 0; i < std::size(Signals); ++i)
            ::sigaction(Signals[i], &m_before[i], nullptr);
    }
    // A copy's destructor would restore the handlers a second time.
    InterruptibleRead(const InterruptibleRead&) = delete;
    InterruptibleRead& operator=(const InterruptibleRead&) = delete;

private:
    static constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
    std::vector<struct sigaction> m_before;
};

// Retries until every byte is out: with size 65536 and a write() that returns 40000, the next call
// sends the remaining 25536. EINTR retries; 0 or another error returns false.
bool writeAll(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

} // namespace

// An empty path means make() never succeeded, so there is nothing to remove.
PrivateFolder::~PrivateFolder()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

bool PrivateFolder::make(const char* tag)
{
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, which is why the pattern is a
    // writable QByteArray.
    QByteArray pattern = fs::encodeName(QDir::tempPath()) + "/rasterwell-" + tag + "-XXXXXX";
    // mkdtemp makes it for this user alone (0700).
    if (::mkdtemp(pattern.data()) == nullptr)
        return false;
    // Decoded from the bytes mkdtemp filled in, so the text keeps the name's exact bytes.
    m_path = fs::decodeName(pattern);
    return true;
}

bool readsStandardInput(const Request& request)
{
    // "-" anywhere among the paths counts, even beside other paths, which checkPipes then refuses.
    return request.paths.contains(QStringLiteral("-"));
}

bool writesStandardOutput(const Request& request)
{
    return request.outputFolder == u"-";
}

Status checkPipes(const Request& request)
{
    if (readsStandardInput(request)) {
        // Standard input has to be the only source.
        if (request.paths.size() > 1 || !request.filesFrom.isEmpty())
            return failed(QStringLiteral("- (a drawing on standard input) is the one source: "
                                         "give no other files and no --files-from."));
        if (request.beside)
            return failed(QStringLiteral("- (a drawing on standard input) has no folder to put "
                                         "its image beside: give -o DIR or -o -."));
    }
    // The remaining checks concern only -o -.
    if (!writesStandardOutput(request))
        return {};
    const auto refuse = [](const QString& what) {
        return failed(
            QStringLiteral("-o - writes one image to standard output; not with %1.").arg(what));
    };
    if (request.paths.size() > 1 || !request.filesFrom.isEmpty())
        return refuse(QStringLiteral("several files"));
    // In any other format, several sizes give one file per size; an ICO holds them all in one
    // file.
    if (request.options.sizeMode == SizeMode::Several &&
        request.options.format != ImageFormat::Ico) {
        const Result<QList<SizeEntry>> sizes = sizeEntries(request.options);
        // A size list that cannot be read is not refused here.
        if (sizes && sizes->size() > 1)
            return refuse(QStringLiteral("several sizes (--format ico holds them in one file)"));
    }
    if (request.options.keepFolderTree)
        return refuse(QStringLiteral("--keep-tree"));
    if (request.json)
        return refuse(QStringLiteral("--json"));
    if (request.dryRun)
        return refuse(QStringLiteral("--dry-run"));
    return {};
}

Result<QString> takeStandardInput(const PrivateFolder& folder, int& signalled)
{
    // O_EXCL with O_NOFOLLOW makes the open fail rather than reuse an existing file or follow a
    // link at this name; the file is 0600.
    const QString path = folder.path() + QStringLiteral("/stdin.svg");
    const int fd = ::open(fs::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return failed(
            QStringLiteral("-: cannot keep standard input: %1").arg(qt_error_string(errno)));
    // Restores the signal handlers when this function returns.
    InterruptibleRead interruptible;
    std::vector<char> buffer(std::size_t{1} << 16);
    std::size_t total = 0;
    QString problem;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        // EINTR with `caught` set comes from one of the three stop signals; any other EINTR is
        // retried.
        if (got < 0 && errno == EINTR && caught != 0) {
            signalled = caught;
            problem = QStringLiteral("-: stopped while reading standard input.");
            break;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            problem =
                QStringLiteral("-: cannot read standard input: %1").arg(qt_error_string(errno));
            break;
        }
        if (got == 0)
            break;
        // Counted before the write, so a chunk that crosses the bound is not written at all.
        total += size_t(got);
        // The bound of a drawing file; more than that is never drawn, so is not kept either.
        if (total > rasterwell::render::kMaxDrawingBytes) {
            problem = QStringLiteral("-: The drawing is larger than 256 MiB.");
            break;
        }
        if (!writeAll(fd, buffer.data(), size_t(got))) {
            problem =
                QStringLiteral("-: cannot keep standard input: %1").arg(qt_error_string(errno));
            break;
        }
    }
    // A failed close is reported only when nothing failed before it, so the first problem is the
    // one told.
    if (::close(fd) != 0 && problem.isEmpty())
        problem = QStringLiteral("-: cannot keep standard input: %1").arg(qt_error_string(errno));
    // The partial copy stays in the folder and goes with it.
    if (!problem.isEmpty())
        return failed(problem);
    return path;
}

Status sendToStandardOutput(const PrivateFolder& folder)
{
    // Wherever the name template put it, sub-folders included.
    QStringList images;
    // Hidden files count too, so an image whose name starts with a dot is still found.
    QDirIterator it(folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        images << it.next();
    // Zero or several images fail before any byte reaches standard output.
    if (images.size() != 1)
        return failed(QStringLiteral("-o -: the run gave %1 images, not one.").arg(images.size()));
    const int fd = ::open(fs::encodeName(images.first()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return failed(QStringLiteral("-o -: %1").arg(qt_error_string(errno)));
    // A reader gone is a failure told, not the end of the program before it has cleaned up.
    struct sigaction ignore = {}, before = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &before);
    std::vector<char> buffer(std::size_t{1} << 16);
    QString problem;
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            problem = qt_error_string(errno);
            break;
        }
        if (got == 0)
            break;
        // With SIGPIPE ignored, a closed reader makes write() fail with EPIPE here instead of
        // ending the process.
        if (!writeAll(STDOUT_FILENO, buffer.data(), size_t(got))) {
            problem = QStringLiteral("cannot write to standard output: ") + qt_error_string(errno);
            break;
        }
    }
    ::close(fd);
    ::sigaction(SIGPIPE, &before, nullptr);
    if (!problem.isEmpty())
        return failed(QStringLiteral("-o -: ") + problem);
    return {};
}

} // namespace rw::cli
