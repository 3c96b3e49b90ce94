#pragma once

#include <QString>

#include <utility>
#include <variant>

namespace rw {

// Why something could not be done, in words for the person who asked.
struct Failed
{
    QString reason;
};

inline Failed failed(QString reason)
{
    return Failed{std::move(reason)};
}

// The one way below the window to return something that may fail: a value, or the reason
// it could not be had. Exceptions are kept for the numbered steps of the error report.
template <typename T = std::monostate> class [[nodiscard]] Result
{
public:
    Result() requires std::is_same_v<T, std::monostate>
    = default;
    Result(T value) : m_state(std::move(value)) {}
    Result(Failed failure) : m_state(std::move(failure)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<0>(m_state); }
    const T& value() const { return std::get<0>(m_state); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Empty on success.
    QString reason() const { return ok() ? QString() : std::get<1>(m_state).reason; }

private:
    std::variant<T, Failed> m_state;
};

// Success, or the reason of a failure.
using Status = Result<>;

} // namespace rw
