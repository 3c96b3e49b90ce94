#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace rw::test {

// What a program said by the time it ended; status -1 when it crashed or did not end.
struct Ran
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// How to run one.
struct RunSetup
{
    QByteArray input; // its standard input, closed after
    QString workingFolder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

// Runs a program to its end, two minutes at the most.
Ran runToTheEnd(const QString& program, const QStringList& arguments, const RunSetup& setup = {});

// The process groups of every process below `pid`: its children, theirs, and so on. Each
// converter is the leader of a group of its own, which holds whatever it starts.
QSet<qint64> groupsBelow(qint64 pid);
// The processes of those groups that are still alive (a zombie is not).
QList<qint64> aliveIn(const QSet<qint64>& groups);

// The address-space limit ("Max address space") of a process in bytes; -1 when it has none
// or is gone.
qint64 addressLimit(qint64 pid);
// A sanitized build runs its children without one (the sanitizer's shadow memory would not fit).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool AddressLimitsApply = false;
#else
inline constexpr bool AddressLimitsApply = true;
#endif

} // namespace rw::test
