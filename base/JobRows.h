#pragma once

#include "platform/FilePath.h"

#include <QString>

namespace rw {

// The rows of the job list as a run reads them: numbered from 1, as the user sees them.
class JobRows
{
public:
    virtual ~JobRows() = default;
    virtual int count() const = 0;
    // Throws Failure when the row does not exist (any more).
    virtual QString rowText(int row) const = 0;
    // The row's file, absolute and clean, as its bytes. Throws as rowText() does.
    virtual FilePath rowPath(int row) const = 0;
};

} // namespace rw
