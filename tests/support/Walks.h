#pragma once

#include "joblist/Intake.h"

#include <QSignalSpy>

namespace rw::test {

// Waits until the folder imports and drops under way have ended; false when they did not.
inline bool walkToTheEnd(FolderIntake& intake)
{
    if (!intake.isRunning())
        return true;
    QSignalSpy idle(&intake, &FolderIntake::idle);
    return idle.wait(60000);
}

} // namespace rw::test
