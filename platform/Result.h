#pragma once

#include "platform/plain/Result.h"

#include <QString>

#include <utility>
#include <variant>

namespace rw {

// Why something could not be done, in words for the person who asked.
using Failed = BasicFailed<QString>;

inline Failed failed(QString reason)
{
    return Failed{std::move(reason)};
}

// The one way below the window to return something that may fail: a value, or the reason
// it could not be had (empty on success).
template <typename T = std::monostate> using Result = BasicResult<T, QString>;

// Success, or the reason of a failure.
using Status = Result<>;

} // namespace rw
