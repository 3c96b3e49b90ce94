/*
 * Counts the window's busy state per activity and in total, and ties one hold to a BusyScope's
 * lifetime; busyChanged fires only when the total moves between zero and one.
 */
#include "Busy.h"

#include <utility>

namespace rw {

void BusyState::hold(Activity activity)
{
    ++m_holders[index(activity)];
    // Only the first hold emits; a second activity joining while another runs keeps the state busy
    // without a further signal.
    if (++m_total == 1)
        Q_EMIT busyChanged(true);
}

void BusyState::release(Activity activity)
{
    Q_ASSERT(m_holders[index(activity)] > 0);
    --m_holders[index(activity)];
    if (--m_total == 0)
        Q_EMIT busyChanged(false);
}

BusyScope::BusyScope(BusyScope&& other) noexcept
    : m_state(std::exchange(other.m_state, nullptr)), m_activity(other.m_activity)
{
}

BusyScope& BusyScope::operator=(BusyScope&& other) noexcept
{
    // Moving from itself must not release and then lose its own hold.
    if (this != &other) {
        release();
        m_state = std::exchange(other.m_state, nullptr);
        m_activity = other.m_activity;
    }
    return *this;
}

void BusyScope::acquire(BusyState& state, Activity activity)
{
    if (m_state)
        return;
    m_state = &state;
    m_activity = activity;
    state.hold(activity);
}

void BusyScope::release()
{
    if (BusyState* state = std::exchange(m_state, nullptr))
        state->release(m_activity);
}

} // namespace rw
