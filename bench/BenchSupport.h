#pragma once

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

// Figures a benchmark prints.
namespace bench {

// A memory figure of this process from /proc, in KiB; -1 when it cannot be read.
inline long memoryKiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLong();
    return -1;
}

// The most this process has held in memory so far.
inline long peakMemoryKiB()
{
    return memoryKiB("VmHWM");
}

inline long currentMemoryKiB()
{
    return memoryKiB("VmRSS");
}

} // namespace bench
