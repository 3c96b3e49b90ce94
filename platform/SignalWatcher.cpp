#include "SignalWatcher.h"

#include <QMap>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace rw {

namespace {

int wakeUp[2] = {-1, -1};
SignalWatcher* current = nullptr;
QMap<int, struct sigaction> previous;

void onSignal(int number)
{
    // write() is async-signal-safe; errno belongs to whatever the signal interrupted. A full
    // pipe already holds enough to wake the loop.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(wakeUp[1], &byte, 1);
    errno = saved;
}

void takeOver(int number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    ::sigemptyset(&action.sa_mask);
    // Calls under way go on after the handler instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    struct sigaction before = {};
    ::sigaction(number, &action, &before);
    previous.insert(number, before);
}

} // namespace

SignalWatcher::SignalWatcher(const QList<int>& signalNumbers, QObject* parent) : QObject(parent)
{
    Q_ASSERT(!current);
    if (current || ::pipe2(wakeUp, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    current = this;
    m_notifier = new QSocketNotifier(wakeUp[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::drain);

    takeOver(SIGPIPE, SIG_IGN);
    for (const int number : signalNumbers) {
        struct sigaction atStart = {};
        if (::sigaction(number, nullptr, &atStart) != 0 || atStart.sa_handler == SIG_IGN)
            continue;
        takeOver(number, onSignal);
        m_watched.append(number);
    }
}

SignalWatcher::~SignalWatcher()
{
    if (current != this)
        return;
    for (auto it = previous.cbegin(); it != previous.cend(); ++it)
        ::sigaction(it.key(), &it.value(), nullptr);
    previous.clear();
    delete m_notifier;
    ::close(wakeUp[0]);
    ::close(wakeUp[1]);
    wakeUp[0] = wakeUp[1] = -1;
    current = nullptr;
}

void SignalWatcher::drain()
{
    // Everything first: a slot may run an event loop of its own, where this is called again.
    QList<int> numbers;
    unsigned char bytes[64];
    for (;;) {
        const ssize_t got = ::read(wakeUp[0], bytes, sizeof bytes);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i)
            numbers.append(int(bytes[i]));
    }
    for (const int number : std::as_const(numbers))
        Q_EMIT received(number);
}

} // namespace rw
