#pragma once

#include "OutputPath.h"

#include <QList>
#include <QString>

namespace rw {

class Dialogs;
class ErrorReporter;
class EventPump;
class JobList;
class PointerState;
class ProgressDisplay;
class Settings;

// The output options as the window shows them at this moment.
class OutputControls
{
public:
    virtual ~OutputControls() = default;
    virtual OutputChoice outputChoice() const = 0;
};

// What a run works with.
struct RunContext
{
    JobList& jobs;
    OutputControls& controls;
    ProgressDisplay& bar;
    PointerState& pointer;
    ErrorReporter& reporter;
    Dialogs& dialogs;
    Settings& settings;
    EventPump& pump;
    QString applicationTitle;
    int tickMs = 100; // one poll of the progress display
};

// A file the last run could not convert, and why.
struct FailedFile
{
    QString source;
    QString reason;
};

// "Start Converting": converts every row of the job list, one after the other, into a PNG at
// the output path, with progress on the bar. A file that fails does not stop the run; the
// user is told afterwards which files failed and why.
class ConversionRun
{
public:
    explicit ConversionRun(RunContext context) : m_context(std::move(context)) {}

    void PushButton2_Click();
    bool isConverting() const { return m_isConverting; }
    void setPollInterval(int milliseconds) { m_context.tickMs = milliseconds; }
    const QList<FailedFile>& failures() const { return m_failures; }

private:
    void convertAll();
    void tellTheOutcome(int attempted);

    RunContext m_context;
    bool m_isConverting = false;
    QList<FailedFile> m_failures;
};

} // namespace rw
