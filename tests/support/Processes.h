#pragma once

#include <QSet>
#include <QtGlobal>

namespace rw::test {

// The process groups of every process below `pid`: its children, theirs, and so on. Each
// converter is the leader of a group of its own, which holds whatever it starts.
QSet<qint64> groupsBelow(qint64 pid);
// The processes of those groups that are still alive (a zombie is not).
QList<qint64> aliveIn(const QSet<qint64>& groups);

} // namespace rw::test
