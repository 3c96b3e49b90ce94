/*
 * Drains the pending events once, without waiting for more.
 */
#include "EventPump.h"

#include <QCoreApplication>

namespace rw {

void EventPump::yield()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace rw
