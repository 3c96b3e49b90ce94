#pragma once

#include "platform/FilePath.h"
#include "platform/Result.h"

#include <QString>

namespace rw {

// The rows of the job list as a run reads them: numbered from 1, as the user sees them.
class JobRows
{
public:
    virtual ~JobRows() = default;
    virtual int count() const = 0;
    // Fails ("Index out of bounds") when the row does not exist (any more).
    virtual Result<QString> rowText(int row) const = 0;
    // The row's file, absolute and clean, as its bytes. Fails as rowText() does.
    virtual Result<FilePath> rowPath(int row) const = 0;
};

} // namespace rw
