#pragma once

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstdio>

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

// Every drawing below a folder, sorted by path.
inline QStringList drawingsUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    found.sort();
    return found;
}

// The first `wanted` scalable icons of the desktop's icon theme, in a fixed order; empty,
// with a word on standard error, when the theme has fewer.
inline QStringList adwaitaIcons(int wanted)
{
    const QStringList found = drawingsUnder(QStringLiteral("/usr/share/icons/Adwaita/scalable"));
    if (found.size() < wanted) {
        std::fprintf(stderr, "need %d icons, found %lld (install adwaita-icon-theme)\n", wanted,
                     static_cast<long long>(found.size()));
        return {};
    }
    return found.mid(0, wanted);
}

// Copies of the files in one folder, `times` over, under names of their own so that none
// overwrites another's PNG.
inline QStringList copies(const QStringList& originals, const QString& folder, int times)
{
    QDir().mkpath(folder);
    QStringList sources;
    for (int round = 0; round < times; ++round)
        for (const QString& original : originals) {
            const QString copy = folder + QStringLiteral("/%1-").arg(round) +
                                 QFileInfo(original).dir().dirName() + u'-' +
                                 QFileInfo(original).fileName();
            QFile::copy(original, copy);
            sources << copy;
        }
    return sources;
}

} // namespace bench
