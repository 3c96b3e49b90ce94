/*
 * Reads Linux /proc to watch processes a test has started. groupsBelow walks the descendants of a
 * pid breadth first, using each thread's children file, and collects their process groups. aliveIn
 * then scans every numeric /proc entry for members of those groups that are not zombies.
 * runToTheEnd runs a program to its end with QProcess, and addressLimit reads the soft
 * address-space limit from /proc/<pid>/limits.
 */
#include "Processes.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>

namespace rw::test {

namespace {

struct ProcessState
{
    // Holds the one-letter state from the stat line. It stays 0 when the file cannot be opened,
    // for example because the process is gone.
    char state = 0;
    // The process group; it stays -1 when the stat line cannot be read.
    qint64 group = -1;
};

// /proc/<pid>/stat: "pid (name) state ppid pgrp ..."; the name may hold spaces and brackets.
ProcessState stateOf(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The text is cut two bytes past the last ')' so that spaces or brackets in the name cannot
    // shift the fields. For example, "12 (a b) S 1 12 ..." gives the fields "S", "1", "12": the
    // state first, then the parent pid, then the group.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 3 || fields[0].isEmpty())
        return {};
    return {fields[0][0], fields[2].toLongLong()};
}

QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    // Each thread keeps its own children file, so every task folder is read to find all of the
    // children.
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks + u'/' + task + QStringLiteral("/children"));
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& child : file.readAll().simplified().split(' '))
                if (!child.isEmpty())
                    children << child.toLongLong();
    }
    return children;
}

} // namespace

QSet<qint64> groupsBelow(qint64 pid)
{
    QSet<qint64> groups;
    QList<qint64> next = childrenOf(pid);
    // A child that has already gone is skipped: its state gives group -1 and its children file
    // cannot be opened, so the walk still ends.
    while (!next.isEmpty()) {
        const qint64 child = next.takeFirst();
        const ProcessState state = stateOf(QString::number(child));
        if (state.group > 0)
            groups.insert(state.group);
        next << childrenOf(child);
    }
    return groups;
}

QList<qint64> aliveIn(const QSet<qint64>& groups)
{
    QList<qint64> alive;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const ProcessState state = stateOf(entry);
        // A state of 0 means the process went away between the listing and the read, so it does
        // not count as alive; neither does 'Z'.
        if (state.state != 0 && state.state != 'Z' && groups.contains(state.group))
            alive << pid;
    }
    return alive;
}

Ran runToTheEnd(const QString& program, const QStringList& arguments, const RunSetup& setup)
{
    QProcess process;
    process.setWorkingDirectory(setup.workingFolder);
    process.setProcessEnvironment(setup.environment);
    process.start(program, arguments);
    // The input is written right after start and the channel closed, so a program that reads stdin
    // sees its end rather than waiting.
    process.write(setup.input);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    // Output and error are read only after the wait, in one piece each.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

qint64 addressLimit(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : limits.readAll().split('\n'))
        if (line.startsWith("Max address space")) {
            bool number = false;
            // A typical line is "Max address space unlimited unlimited bytes". After simplified(),
            // field 3 is the soft limit. "unlimited" fails to parse, so the result is -1; a number
            // is returned as it stands.
            const qint64 bytes = line.simplified().split(' ').value(3).toLongLong(&number);
            return number ? bytes : -1;
        }
    return -1;
}

} // namespace rw::test
