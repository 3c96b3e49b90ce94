#pragma once

#include "platform/Result.h"

#include <QObject>
#include <QString>

namespace rw {

// Converts one file at a time into a PNG without waiting for it; a run keeps several side by
// side. Whatever happens, nothing half-written is left at the output.
class FileConverter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts converting source into output. converted() follows, always from the event loop.
    virtual void convert(const QString& source, const QString& output) = 0;
    // Ends the conversion under way; converted() does not follow.
    virtual void cancel() = 0;

Q_SIGNALS:
    void converted(const rw::Status& outcome);
};

} // namespace rw
