#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

namespace rw {

// Brings signals such as SIGTERM and SIGHUP to the event loop: the handler only writes the
// signal's number into a pipe that the loop watches, and received() is emitted from there,
// where anything may be done. A signal that was ignored when the program started (nohup, a
// background job's SIGINT) stays ignored. While a watcher lives, SIGPIPE is ignored too: after
// a hang-up the terminal or the pipe that took the program's output is gone, and writing to it
// must fail rather than end the program before it has cleaned up. One watcher at a time; the
// previous handlers come back when it goes.
class SignalWatcher final : public QObject
{
    Q_OBJECT

public:
    explicit SignalWatcher(const QList<int>& signalNumbers, QObject* parent = nullptr);
    ~SignalWatcher() override;

    // The signals it caught hold of: those asked for that were not ignored.
    QList<int> watched() const { return m_watched; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
    QList<int> m_watched;
};

} // namespace rw
