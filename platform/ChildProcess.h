#pragma once

#include "FilePath.h"
#include "Result.h"

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>

class QProcess;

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
    void collect();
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
};

} // namespace rw
