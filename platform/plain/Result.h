// The one shape of something that may fail, for every layer, the worker included: so this
// header uses the standard library only.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace rw {

// Why something failed: a sentence for the user, or what a caller words itself (an errno).
template <typename Reason = std::string> struct BasicFailed
{
    Reason reason;
};

template <typename Reason> BasicFailed<Reason> fail(Reason reason)
{
    return BasicFailed<Reason>{std::move(reason)};
}

inline BasicFailed<std::string> fail(const char* reason)
{
    return BasicFailed<std::string>{reason};
}

// A value, or the reason it could not be had. Exceptions are kept for the numbered steps of
// the error report.
template <typename T = std::monostate, typename Reason = std::string>
class [[nodiscard]] BasicResult
{
public:
    BasicResult() requires std::is_same_v<T, std::monostate>
    = default;
    BasicResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    BasicResult(BasicFailed<Reason> failure) : m_state(std::in_place_index<1>, std::move(failure))
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<0>(m_state); }
    const T& value() const { return std::get<0>(m_state); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Empty (the reason type's default) on success.
    Reason reason() const { return ok() ? Reason() : std::get<1>(m_state).reason; }

private:
    std::variant<T, BasicFailed<Reason>> m_state;
};

} // namespace rw
