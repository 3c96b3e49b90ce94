#include "ChildProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace rw {

namespace {

constexpr qsizetype KeptBytes = 64 * 1024;

// AddressSanitizer reserves terabytes of address space for its shadow memory, so a sanitized
// build's own workers could not start under an address-space limit; only that test build
// runs its children without one.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool AddressSanitized = true;
#else
constexpr bool AddressSanitized = false;
#endif
#else
constexpr bool AddressSanitized = false;
#endif

void appendTail(QByteArray& kept, const QByteArray& more)
{
    kept.append(more);
    if (kept.size() > KeptBytes)
        kept.remove(0, kept.size() - KeptBytes);
}

// Why `program` cannot be run, before trying; nothing when it may be.
Status unrunnable(const QString& program)
{
    // QProcess would look a bare name up on PATH; the caller decides which program runs.
    const QFileInfo info(program);
    if (!info.isAbsolute())
        return failed(ChildProcess::tr("not an absolute path"));
    if (!info.isFile() || ::access(QFile::encodeName(program).constData(), X_OK) != 0)
        return failed(info.exists() ? ChildProcess::tr("not an executable file")
                                    : ChildProcess::tr("no such file"));
    return {};
}

int retried(const auto& call)
{
    int result = 0;
    do
        result = int(call());
    while (result < 0 && errno == EINTR);
    return result;
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// A pipe whose ends are above the standard streams, so that none of them is overwritten
// when the child puts the pipes in their places.
bool pipeAboveStreams(int (&ends)[2])
{
    int made[2];
    if (::pipe2(made, O_CLOEXEC) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        ends[i] = made[i] > STDERR_FILENO ? made[i] : ::fcntl(made[i], F_DUPFD_CLOEXEC, 3);
        if (ends[i] != made[i])
            ::close(made[i]);
    }
    if (ends[0] >= 0 && ends[1] >= 0)
        return true;
    closeFd(ends[0]);
    closeFd(ends[1]);
    return false;
}

Status limitAddressSpace(pid_t pid, qint64 bytes)
{
    if (AddressSanitized)
        return {};
    const rlim_t limit = bytes > 0 ? rlim_t(bytes) : RLIM_INFINITY;
    const struct rlimit both = {limit, limit};
    if (::prlimit(pid, RLIMIT_AS, &both, nullptr) != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}

// Ends a child and everything in its group at once.
void killGroupOf(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

// Sets up a child between fork and exec, as every child of ours is set up: async-signal-safe
// calls only. False when the program died meanwhile: the child must not go on.
bool prepareChild(pid_t parent, int deathSignal, rlim_t cpuSeconds, rlim_t memoryBytes)
{
    ::setpgid(0, 0);
    // In a group of its own, the child sees neither the terminal's signals nor the ones
    // its program's group gets: it ends with the program instead.
    ::prctl(PR_SET_PDEATHSIG, deathSignal);
    // The program may have died before that took hold; the child then has another parent.
    if (::getppid() != parent)
        return false;
    // Ignored signals stay ignored across exec; the program ignores SIGPIPE for itself.
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &byDefault, nullptr);
    // A converter that crashes must not leave a core file in the user's drawing folder.
    const struct rlimit noCore = {0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (cpuSeconds > 0) {
        struct rlimit current = {};
        ::getrlimit(RLIMIT_CPU, &current);
        // SIGXCPU at the soft limit; SIGKILL a second later for a child that catches it.
        rlim_t hard = cpuSeconds + 1;
        if (current.rlim_max != RLIM_INFINITY && current.rlim_max < hard)
            hard = current.rlim_max;
        const struct rlimit limit = {cpuSeconds < hard ? cpuSeconds : hard, hard};
        ::setrlimit(RLIMIT_CPU, &limit);
    }
    if (memoryBytes > 0 && !AddressSanitized) {
        const struct rlimit limit = {memoryBytes, memoryBytes};
        ::setrlimit(RLIMIT_AS, &limit);
    }
    return true;
}
} // namespace

ChildProcess::ChildProcess(QObject* parent) : QObject(parent) {}

ChildProcess::~ChildProcess()
{
    if (m_adopted) {
        if (m_running) {
            killGroup();
            retried([&] { return ::waitpid(pid_t(m_pid), nullptr, 0); });
        }
        releaseAdopted();
        return;
    }
    if (!m_process)
        return;
    m_process->disconnect(this);
    if (m_running) {
        killGroup();
        m_process->waitForFinished(10000);
    }
    delete m_process;
}

void ChildProcess::reset()
{
    m_exitCode = -1;
    m_crashed = false;
    m_pid = 0;
    m_errorOutput.clear();
    m_output.clear();
    m_started = {};
    if (m_process) {
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process = nullptr;
    }
    releaseAdopted();
}

Status ChildProcess::start(const ProcessRequest& request)
{
    if (m_running) {
        return failed(tr("a process is already running"));
    }
    reset();
    if (Status runnable = unrunnable(request.program); !runnable) {
        m_started = std::move(runnable);
        return m_started;
    }
    // Held open and entered by its bytes in the child: QProcess would spell a folder name that
    // is not UTF-8 with other bytes.
    int folder = -1;
    if (!request.workingDirectory.isEmpty()) {
        folder =
            ::open(request.workingDirectory.bytes().constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) {
            m_started = failed(tr("no such folder: %1").arg(request.workingDirectory.display()));
            return m_started;
        }
    }
    const auto closeFolder = qScopeGuard([folder] {
        if (folder >= 0)
            ::close(folder);
    });

    m_process = new QProcess(this);
    m_process->setProgram(request.program);
    m_process->setArguments(request.arguments);
    m_process->setProcessEnvironment(request.environment);
    m_interactive = request.interactive;
    if (!m_interactive)
        m_process->setStandardInputFile(QProcess::nullDevice());
    if (!request.keepOutput && !m_interactive)
        m_process->setStandardOutputFile(QProcess::nullDevice());

    const rlim_t cpuSeconds = request.cpuSeconds > 0 ? rlim_t(request.cpuSeconds) : 0;
    const rlim_t memoryBytes = request.memoryBytes > 0 ? rlim_t(request.memoryBytes) : 0;
    const int deathSignal = request.deathSignal;
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec: async-signal-safe calls only.
    m_process->setChildProcessModifier([cpuSeconds, memoryBytes, deathSignal, parent, folder] {
        if (!prepareChild(parent, deathSignal, cpuSeconds, memoryBytes) ||
            (folder >= 0 && ::fchdir(folder) != 0))
            ::_exit(127);
    });

    connect(m_process, &QProcess::readyReadStandardError, this, &ChildProcess::collect);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ChildProcess::collect);
    connect(m_process, &QProcess::finished, this,
            [this](int exitCode, QProcess::ExitStatus status) {
                onFinished(exitCode, status == QProcess::CrashExit);
            });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onFailedToStart();
    });

    m_process->start();
    if (m_process->state() == QProcess::NotRunning) {
        m_started = failed(m_process->errorString());
        return m_started;
    }
    m_running = true;
    m_pid = m_process->processId();
    // The child puts itself into its own group too; doing it from both sides means the group
    // exists before anyone can try to end it, whichever side runs first.
    ::setpgid(pid_t(m_pid), pid_t(m_pid));
    return {};
}

Status ChildProcess::adopt(std::unique_ptr<StartedChild> child)
{
    if (m_running)
        return failed(tr("a process is already running"));
    reset();
    if (const Status& exec = child->execTaken(); !exec) {
        m_started = exec;
        return m_started;
    }
    // Through syscall(): this C library declares pidfd_open without C linkage.
    const int ended = int(::syscall(SYS_pidfd_open, child->m_pid, 0));
    if (ended < 0) {
        m_started = failed(QString::fromLocal8Bit(std::strerror(errno)));
        return m_started;
    }
    // Written to as QProcess writes: a child that has gone shows in its end, not in a SIGPIPE
    // that would end this program.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);

    m_adopted = true;
    m_interactive = true;
    m_pid = child->m_pid;
    m_stdin = std::exchange(child->m_stdin, -1);
    m_stdout = std::exchange(child->m_stdout, -1);
    m_stderr = std::exchange(child->m_stderr, -1);
    m_endFd = ended;
    child->m_pid = 0; // reaped here from now on
    for (const int fd : {m_stdin, m_stdout, m_stderr})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Without a parent: one of them may be the sender when this object goes.
    m_stdoutWatch = new QSocketNotifier(m_stdout, QSocketNotifier::Read);
    m_stderrWatch = new QSocketNotifier(m_stderr, QSocketNotifier::Read);
    m_stdinWatch = new QSocketNotifier(m_stdin, QSocketNotifier::Write);
    m_stdinWatch->setEnabled(false);
    m_endWatch = new QSocketNotifier(m_endFd, QSocketNotifier::Read);
    connect(m_stdoutWatch, &QSocketNotifier::activated, this, &ChildProcess::collect);
    connect(m_stderrWatch, &QSocketNotifier::activated, this, &ChildProcess::collect);
    connect(m_stdinWatch, &QSocketNotifier::activated, this, &ChildProcess::writeAdopted);
    connect(m_endWatch, &QSocketNotifier::activated, this, &ChildProcess::adoptedEnded);
    m_running = true;
    return {};
}

void ChildProcess::readAdopted()
{
    // Until the pipe is empty for now, or closed: a closed pipe is not watched any more.
    const auto drain = [](int fd, QSocketNotifier* watch, auto&& take) {
        if (fd < 0 || !watch->isEnabled())
            return;
        char buffer[16384];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                take(QByteArray(buffer, got));
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0 || errno != EAGAIN)
                watch->setEnabled(false);
            return;
        }
    };
    drain(m_stderr, m_stderrWatch,
          [this](const QByteArray& more) { appendTail(m_errorOutput, more); });
    drain(m_stdout, m_stdoutWatch, [this](const QByteArray& more) { m_unread.append(more); });
}

void ChildProcess::writeAdopted()
{
    while (!m_unsent.isEmpty()) {
        const ssize_t put = ::write(m_stdin, m_unsent.constData(), size_t(m_unsent.size()));
        if (put > 0) {
            m_unsent.remove(0, put);
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno == EAGAIN) {
            m_stdinWatch->setEnabled(true);
            return;
        }
        // The child has closed its stdin, or gone: its end tells the rest.
        m_unsent.clear();
    }
    m_stdinWatch->setEnabled(false);
}

void ChildProcess::adoptedEnded()
{
    m_endWatch->setEnabled(false);
    // What it wrote before it went is read before its end is told, as QProcess tells it.
    const QPointer<ChildProcess> alive(this);
    collect();
    if (!alive)
        return;
    int status = 0;
    if (retried([&] { return ::waitpid(pid_t(m_pid), &status, WNOHANG); }) <= 0) {
        onFinished(-1, false);
        return;
    }
    const bool crashed = WIFSIGNALED(status);
    onFinished(crashed ? WTERMSIG(status) : WEXITSTATUS(status), crashed);
}

void ChildProcess::releaseAdopted()
{
    for (QSocketNotifier** watch : {&m_stdoutWatch, &m_stderrWatch, &m_stdinWatch, &m_endWatch}) {
        if (!*watch)
            continue;
        (*watch)->setEnabled(false);
        (*watch)->disconnect(this);
        (*watch)->deleteLater();
        *watch = nullptr;
    }
    for (int* fd : {&m_stdin, &m_stdout, &m_stderr, &m_endFd})
        closeFd(*fd);
    m_unread.clear();
    m_unsent.clear();
    m_adopted = false;
}

void ChildProcess::endGroup()
{
    if (m_running)
        killGroup();
}

void ChildProcess::killGroup()
{
    if (m_pid > 0)
        killGroupOf(pid_t(m_pid));
}

void ChildProcess::collect()
{
    if (m_adopted) {
        readAdopted();
        if (!m_unread.isEmpty())
            Q_EMIT outputReady();
        return;
    }
    if (!m_process)
        return;
    appendTail(m_errorOutput, m_process->readAllStandardError());
    if (m_interactive) {
        if (m_process->bytesAvailable() > 0)
            Q_EMIT outputReady();
        return;
    }
    appendTail(m_output, m_process->readAllStandardOutput());
}

bool ChildProcess::write(const QByteArray& bytes)
{
    if (m_adopted && m_running) {
        m_unsent.append(bytes);
        writeAdopted();
        return true;
    }
    if (!m_running || !m_interactive || !m_process)
        return false;
    return m_process->write(bytes) == bytes.size();
}

QByteArray ChildProcess::readOutput()
{
    if (m_adopted)
        return std::exchange(m_unread, {});
    if (!m_process || !m_interactive)
        return {};
    m_process->setReadChannel(QProcess::StandardOutput);
    return m_process->readAll();
}

void ChildProcess::onFinished(int exitCode, bool crashed)
{
    collect();
    m_exitCode = exitCode;
    m_crashed = crashed;
    // Whatever the child left running in its group (a delegate it did not wait for) goes
    // with it. The group id cannot be reused while any member is alive.
    if (m_pid > 0)
        ::kill(-pid_t(m_pid), SIGKILL);
    m_running = false;
    Q_EMIT finished();
}

void ChildProcess::onFailedToStart()
{
    if (!m_running)
        return;
    m_started = failed(m_process->errorString());
    m_exitCode = -1;
    m_crashed = false;
    m_running = false;
    Q_EMIT finished();
}

Result<std::unique_ptr<StartedChild>> StartedChild::start(const ProcessRequest& request)
{
    if (Status runnable = unrunnable(request.program); !runnable)
        return failed(runnable.reason());
    // Everything the child needs is made here: between fork and exec it may only make
    // async-signal-safe calls.
    const QByteArray program = QFile::encodeName(request.program);
    std::vector<QByteArray> argumentBytes{program};
    for (const QString& argument : request.arguments)
        argumentBytes.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentBytes;
    std::vector<char*> envp;
    char** environment = environ;
    if (!request.environment.isEmpty()) {
        for (const QString& entry : request.environment.toStringList())
            environmentBytes.push_back(entry.toLocal8Bit());
        for (QByteArray& entry : environmentBytes)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        environment = envp.data();
    }

    std::unique_ptr<StartedChild> child(new StartedChild);
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, report[2] = {-1, -1};
    const auto closePipes = qScopeGuard([&] {
        for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1], &report[0], &report[1]})
            closeFd(*fd);
    });
    if (!pipeAboveStreams(in) || !pipeAboveStreams(out) || !pipeAboveStreams(err) ||
        !pipeAboveStreams(report))
        return failed(QString::fromLocal8Bit(std::strerror(errno)));

    const rlim_t cpuSeconds = request.cpuSeconds > 0 ? rlim_t(request.cpuSeconds) : 0;
    const rlim_t memoryBytes = request.memoryBytes > 0 ? rlim_t(request.memoryBytes) : 0;
    const int deathSignal = request.deathSignal;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    if (pid == 0) {
        // As ChildProcess sets up its children.
        if (!prepareChild(parent, deathSignal, cpuSeconds, memoryBytes))
            ::_exit(127);
        // dup2 leaves the new descriptors open across exec; everything else of this program's
        // closes there.
        if (::dup2(in[0], STDIN_FILENO) < 0 || ::dup2(out[1], STDOUT_FILENO) < 0 ||
            ::dup2(err[1], STDERR_FILENO) < 0)
            ::_exit(127);
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execve(argv[0], argv.data(), environment);
        const int error = errno;
        [[maybe_unused]] const ssize_t told = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    // As in start(): the group exists before anyone can try to end it.
    ::setpgid(pid, pid);
    child->m_pid = pid;
    child->m_memoryBytes = memoryBytes > 0 && !AddressSanitized ? qint64(memoryBytes) : 0;
    child->m_stdin = std::exchange(in[1], -1);
    child->m_stdout = std::exchange(out[0], -1);
    child->m_stderr = std::exchange(err[0], -1);
    child->m_execReport = std::exchange(report[0], -1);
    return child;
}

StartedChild::~StartedChild()
{
    if (m_pid > 0) {
        killGroupOf(m_pid);
        retried([&] { return ::waitpid(m_pid, nullptr, 0); });
    }
    for (int* fd : {&m_stdin, &m_stdout, &m_stderr, &m_execReport})
        closeFd(*fd);
}

const Status& StartedChild::execTaken()
{
    if (!m_exec) {
        // The report pipe closes when exec takes; the child is only moments old.
        int error = 0;
        const bool refused =
            retried([&] { return ::read(m_execReport, &error, sizeof error); }) > 0;
        m_exec.emplace(refused ? Status(failed(QString::fromLocal8Bit(std::strerror(error))))
                               : Status());
        closeFd(m_execReport);
    }
    return *m_exec;
}

Status StartedChild::setMemoryLimit(qint64 bytes)
{
    if (m_pid <= 0)
        return failed(ChildProcess::tr("the process has ended"));
    // Not before the child's own set-up, which would put its own limit over this one.
    if (const Status& exec = execTaken(); !exec)
        return exec;
    if (Status limited = limitAddressSpace(m_pid, bytes); !limited)
        return limited;
    m_memoryBytes = AddressSanitized ? 0 : std::max<qint64>(bytes, 0);
    return {};
}

} // namespace rw
