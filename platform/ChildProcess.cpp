#include "ChildProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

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

} // namespace

ChildProcess::ChildProcess(QObject* parent) : QObject(parent) {}

ChildProcess::~ChildProcess()
{
    if (!m_process)
        return;
    m_process->disconnect(this);
    if (m_running) {
        killGroup();
        m_process->waitForFinished(10000);
    }
    delete m_process;
}

Status ChildProcess::start(const ProcessRequest& request)
{
    if (m_running) {
        return failed(tr("a process is already running"));
    }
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

    // QProcess would look a bare name up on PATH; the caller decides which program runs.
    const QFileInfo program(request.program);
    if (!program.isAbsolute()) {
        m_started = failed(tr("not an absolute path"));
        return m_started;
    }
    if (!program.isFile() || ::access(QFile::encodeName(request.program).constData(), X_OK) != 0) {
        m_started = failed(program.exists() ? tr("not an executable file") : tr("no such file"));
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
        ::setpgid(0, 0);
        if (folder >= 0 && ::fchdir(folder) != 0)
            ::_exit(127);
        // In a group of its own, the child sees neither the terminal's signals nor the ones
        // its program's group gets: it ends with the program instead.
        ::prctl(PR_SET_PDEATHSIG, deathSignal);
        // The program may have died before that took hold; the child then has another parent.
        if (::getppid() != parent)
            ::_exit(127);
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

void ChildProcess::endGroup()
{
    if (m_running)
        killGroup();
}

void ChildProcess::killGroup()
{
    if (m_pid <= 0)
        return;
    ::kill(-pid_t(m_pid), SIGKILL);
    ::kill(pid_t(m_pid), SIGKILL);
}

void ChildProcess::collect()
{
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
    if (!m_running || !m_interactive || !m_process)
        return false;
    return m_process->write(bytes) == bytes.size();
}

QByteArray ChildProcess::readOutput()
{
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

} // namespace rw
