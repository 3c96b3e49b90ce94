// The worker's one way to return something that may fail, as the program's own Result but
// without Qt: a value, or the reason it could not be had.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace rasterwell::render {

// Why something failed: a sentence for the user, or what a caller words itself (an errno).
template <typename Reason = std::string> struct Failure
{
    Reason reason;
};

template <typename Reason> Failure<Reason> fail(Reason reason)
{
    return Failure<Reason>{std::move(reason)};
}

inline Failure<std::string> fail(const char* reason)
{
    return Failure<std::string>{reason};
}

template <typename T = std::monostate, typename Reason = std::string> class [[nodiscard]] Outcome
{
public:
    Outcome() requires std::is_same_v<T, std::monostate>
    = default;
    Outcome(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Outcome(Failure<Reason> failed) : m_state(std::in_place_index<1>, std::move(failed.reason)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<0>(m_state); }
    const T& value() const { return std::get<0>(m_state); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Only when !ok().
    const Reason& reason() const { return std::get<1>(m_state); }

private:
    std::variant<T, Reason> m_state;
};

} // namespace rasterwell::render
