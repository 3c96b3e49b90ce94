#pragma once

#include "platform/Clock.h"
#include "platform/Shell.h"

#include <QList>
#include <QUrl>

namespace rw::test {

// A clock whose draws the test decides.
class FixedClock final : public Clock
{
public:
    int secondsSinceMidnight() const override { return seconds; }
    void seed(unsigned value) override { seeds.append(value); }
    double uniform() override { return draw; }

    int seconds = 43200;
    double draw = 0.5;
    QList<unsigned> seeds;
};

// Records what the program asked the desktop to open.
class RecordingShell final : public Shell
{
public:
    bool openUrl(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

} // namespace rw::test
