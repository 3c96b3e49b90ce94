#pragma once

#include <QObject>

#include <array>

namespace rw {

// The long operations of the window. Each holds the busy state while it runs.
enum class Activity
{
    Import,     // a folder tree walked into the list
    Conversion, // a conversion run
    Samples,    // the sample files loaded
};

// One busy state for the whole window, counted per activity: the pointer, the removal
// guards and the second-start guards all read it, so no operation can end another's.
class BusyState final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool isBusy() const { return m_total > 0; }
    bool isBusy(Activity activity) const { return m_holders[index(activity)] > 0; }

Q_SIGNALS:
    // Emitted when the state turns from idle to busy or back.
    void busyChanged(bool busy);

private:
    friend class BusyScope;
    static std::size_t index(Activity activity) { return static_cast<std::size_t>(activity); }
    void hold(Activity activity);
    void release(Activity activity);

    std::array<int, 3> m_holders{};
    int m_total = 0;
};

// Holds the busy state from construction (or acquire) until destruction (or release).
class BusyScope final
{
public:
    BusyScope() = default;
    BusyScope(BusyState& state, Activity activity) { acquire(state, activity); }
    BusyScope(BusyScope&& other) noexcept;
    BusyScope& operator=(BusyScope&& other) noexcept;
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    ~BusyScope() { release(); }

    // Does nothing when this scope already holds.
    void acquire(BusyState& state, Activity activity);
    void release();
    bool holds() const { return m_state != nullptr; }

private:
    BusyState* m_state = nullptr;
    Activity m_activity = Activity::Import;
};

} // namespace rw
