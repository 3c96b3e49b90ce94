#pragma once

#include "FilePath.h"
#include "Result.h"

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>
#include <memory>
#include <optional>
#include <sys/types.h>

class QProcess;
class QSocketNotifier;

namespace rw {

// What to run, and how.
struct ProcessRequest
{
    QString program;           // absolute path
    QStringList arguments;     // passed as a list: no shell, no quoting
    FilePath workingDirectory; // none: this program's own
    QProcessEnvironment environment;
    int cpuSeconds = 0;      // RLIMIT_CPU of the child; 0 = no limit
    qint64 memoryBytes = 0;  // RLIMIT_AS of the child; 0 = no limit
    bool keepOutput = false; // keep stdout (see output()) instead of discarding it
    // stdin and stdout are pipes to talk over: write() and readOutput(), outputReady().
    bool interactive = false;
    // Sent to the child when this program ends, however it ends (killed too), so that no
    // converter outlives it. A child that tidies up after itself may ask for SIGTERM.
    int deathSignal = SIGKILL;
};

class StartedChild;

// One child process in a process group of its own, so that ending it ends everything it
// started (ImageMagick runs its delegates as children of its own). stdin reads nothing; stdout is
// discarded unless asked for; stderr is kept. Never dumps core. It gets the request's death
// signal when the thread that started it ends, so start children from the main thread.
class ChildProcess : public QObject
{
    Q_OBJECT

public:
    explicit ChildProcess(QObject* parent = nullptr);
    // Ends the group if still running and reaps it; finished() is not emitted then.
    ~ChildProcess() override;

    // Asynchronous; fails with the reason when it cannot start. A start that fails only after
    // this succeeded still ends in finished(), with exitCode() -1 and started() failed.
    Status start(const ProcessRequest& request);
    // Takes over a child started ahead (StartedChild), to talk to as to an interactive child
    // started here. Fails with the reason when its program could not be run; the child is
    // then ended and reaped.
    Status adopt(std::unique_ptr<StartedChild> child);
    bool isRunning() const { return m_running; }
    // SIGKILL to the whole process group; finished() follows.
    void endGroup();

    // The exit status; when crashed(), the number of the signal that ended it.
    int exitCode() const { return m_exitCode; }
    // True when it was ended by a signal.
    bool crashed() const { return m_crashed; }
    // What it wrote to stderr, the last 64 KiB at most.
    QByteArray errorOutput() const { return m_errorOutput; }
    // What it wrote to stdout when keepOutput was set, the last 64 KiB at most.
    QByteArray output() const { return m_output; }
    // Interactive children: sends bytes to its stdin; false when it is not running.
    bool write(const QByteArray& bytes);
    // Interactive children: what it wrote to stdout since the last call.
    QByteArray readOutput();
    // Whether the last start took; when not, why, in a few words ("no such file").
    const Status& started() const { return m_started; }

Q_SIGNALS:
    void finished();
    // Interactive children: stdout has something to read.
    void outputReady();

private:
    void reset();
    void collect();
    // An adopted child: what its pipes hold, what waits to go to its stdin, its end.
    void readAdopted();
    void writeAdopted();
    void adoptedEnded();
    void releaseAdopted();
    void onFinished(int exitCode, bool crashed);
    void onFailedToStart();
    void killGroup();

    QProcess* m_process = nullptr;
    qint64 m_pid = 0;
    bool m_running = false;
    int m_exitCode = -1;
    bool m_crashed = false;
    QByteArray m_errorOutput;
    QByteArray m_output;
    Status m_started;
    bool m_interactive = false;

    // An adopted child is talked to over its pipes directly: QProcess cannot take over a
    // process it did not start.
    bool m_adopted = false;
    int m_stdin = -1;
    int m_stdout = -1;
    int m_stderr = -1;
    int m_endFd = -1; // a pidfd, readable once the child has ended
    QSocketNotifier* m_stdoutWatch = nullptr;
    QSocketNotifier* m_stderrWatch = nullptr;
    QSocketNotifier* m_stdinWatch = nullptr;
    QSocketNotifier* m_endWatch = nullptr;
    QByteArray m_unread; // its stdout, not yet taken by readOutput()
    QByteArray m_unsent; // for its stdin, not yet taken by the pipe
};

// An interactive child started at once, with no event loop needed: before the program has
// set itself up, so that the child's own start overlaps with that. Started by fork(), which
// costs little only while this program is small: a program under way starts children with
// ChildProcess::start(). It gets what ChildProcess
// gives a child (its own group, the death signal, no core file, the memory limit, none of this
// program's descriptors) and runs in this program's folder; what it writes waits in its pipes
// until a ChildProcess adopts it. Dropped unadopted, it is ended and reaped at once.
class StartedChild
{
public:
    // The request's program, arguments, environment (this program's when empty), memory
    // limit and death signal; the rest of a ProcessRequest does not apply.
    static Result<std::unique_ptr<StartedChild>> start(const ProcessRequest& request);
    ~StartedChild();
    StartedChild(const StartedChild&) = delete;
    StartedChild& operator=(const StartedChild&) = delete;

    qint64 processId() const { return m_pid; }
    // RLIMIT_AS it runs with now; 0 = no limit.
    qint64 memoryBytes() const { return m_memoryBytes; }
    // Lowers (or, where allowed, raises) its address-space limit, once its program runs.
    Status setMemoryLimit(qint64 bytes);

private:
    friend class ChildProcess;
    StartedChild() = default;
    // Waits for the exec, moments after the start: after it, the child has set itself up and
    // runs its program. Why its program could not be run, if it could not.
    const Status& execTaken();

    pid_t m_pid = 0;
    int m_stdin = -1;
    int m_stdout = -1;
    int m_stderr = -1;
    int m_execReport = -1; // closed by a successful exec; else it carries the errno
    std::optional<Status> m_exec;
    qint64 m_memoryBytes = 0;
};

} // namespace rw
