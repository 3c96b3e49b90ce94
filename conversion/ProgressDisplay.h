#pragma once

#include <QString>

namespace rw {

// The progress bar of the window: a value (which may run past the end) and a caption.
class ProgressDisplay
{
public:
    virtual ~ProgressDisplay() = default;
    virtual int value() const = 0;
    virtual void setValue(int value) = 0;
    virtual QString caption() const = 0;
    virtual void setCaption(const QString& caption) = 0;
};

inline const QString IdleCaption = QStringLiteral("Progress Bar");

} // namespace rw
