#pragma once

#include "ProgressDisplay.h"
#include "base/Busy.h"
#include "base/Pacer.h"
#include "base/UnreadPath.h"
#include "conversion/ConversionRun.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

namespace rw {

class Dialogs;
class ErrorReporter;
class JobRows;
class RowStates;
class Settings;
class Steps;

// The output options as the window shows them at this moment.
class OutputControls
{
public:
    virtual ~OutputControls() = default;
    virtual OutputChoice outputChoice() const = 0;
};

// What of the window shows a run besides its bar.
class RunView
{
public:
    virtual ~RunView() = default;
    // The status bar's line.
    virtual void showStatus(const QString& text) = 0;
    // The start button and its menu item read "Stop Converting" while a run works.
    virtual void showRunning(bool running) = 0;
};

// What the window lends a run's presenter.
struct PresenterContext
{
    JobRows& jobs;
    OutputControls& controls;
    RunView& view;
    ProgressDisplay& bar;
    BusyState& busy;
    ErrorReporter& reporter;
    Dialogs& dialogs;
    Settings& settings;
    QString applicationTitle;
    RunEnvironment environment;
    RowStates* rows = nullptr; // each row's state in the run, when the list shows it
};

// "Start Converting" in the window: the run's request from the list, the output controls and
// the settings; the run as the window shows it (the bar and its captions, the button, the
// status bar, the busy state) and the box that tells how it went. Each step is numbered for the
// error report, which goes on after a step that fails.
class RunPresenter final : public QObject
{
    Q_OBJECT

public:
    explicit RunPresenter(PresenterContext context, QObject* parent = nullptr);
    ~RunPresenter() override;

    // Starts a run and returns at once; finished() follows once the user has been told. A
    // second start while a run is under way does nothing.
    void start();
    // "Stop Converting": the run ends its files and tells how far it got.
    void stop();
    // The window is closing: every converter ends at once, nothing is told.
    void abandon();
    // True from the start of a run until the user has been told how it went.
    bool isConverting() const { return m_phase != Phase::Idle; }
    // True until the converters are gone and the bar is reset, before the user is told.
    bool isWorking() const { return m_phase == Phase::Working; }
    RunProgress progress() const { return m_run.progress(); }
    // How the last run ended.
    const RunOutcome& lastOutcome() const { return m_outcome; }
    const QList<FailedFile>& failures() const { return m_outcome.failures; }
    // What the folder walks that filled the list could not read, for the closing message of
    // the runs that follow.
    void setUnread(const QList<UnreadPath>& unread) { m_unread = unread; }
    void setPollInterval(int milliseconds) { m_run.setTickInterval(milliseconds); }

Q_SIGNALS:
    void started();
    // The converters are gone, the busy state is free and the bar is reset; only the telling
    // of the outcome is left (or nothing, when the window closes).
    void released();
    void fileReported(const rw::FileReport& report);
    void finished();
    // "When a run ends: open the output folder": after the user has been told, before
    // finished(), when the run wrote or kept any PNG.
    void outputFolderToOpen(const QString& folder);

private:
    enum class Phase
    {
        Idle,
        Working,
        Telling,
    };
    class RunBar;

    // The request the controls and settings make; a failure when the options cannot be read.
    Result<RunRequest> request(Steps& steps);
    // The chosen folder is missing: offers to make it when it can be made. True when the run
    // may go on into it.
    bool offerToMakeFolder(const OutputChoice& choice);
    void fileStarted(const FileStart& file);
    void showReported(const FileReport& report);
    void conversionStarted(const RunningFile& file);
    void conversionEnded(const RunningFile& file);
    void progressed(const RunProgress& progress);
    void runFinished(const RunOutcome& outcome);
    void tell(const RunOutcome& outcome);
    void showProgress();
    void showOutcome();

    PresenterContext m_context;
    ConversionRun m_run;
    Phase m_phase = Phase::Idle;
    BusyScope m_busy;
    std::unique_ptr<RunBar> m_bar; // what the run shows on the context's bar
    int m_converters = 1;
    bool m_openOutputFolder = false;
    QHash<int, QString> m_captions;        // a file's caption, from when it was taken up
    std::map<int, WaitDisplay> m_displays; // what each converter's file shows, by converter
    OutputChoice m_output;                 // the output options the run started with
    RunOutcome m_outcome;
    QList<UnreadPath> m_unread;
    QElapsedTimer m_clock;
    Pacer m_statusPace{100, [this] { showProgress(); }};
};

} // namespace rw
