#pragma once

#include "Pointer.h"
#include "ProgressDisplay.h"
#include "RunPresenter.h"
#include "base/Busy.h"
#include "base/ErrorReport.h"
#include "base/Settings.h"
#include "joblist/Intake.h"
#include "platform/Locations.h"

#include "joblist/JobList.h"

#include <QCursor>
#include <QWidget>

#include <memory>
#include <optional>

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QToolButton;

namespace rw {

class BackgroundDrawer;
class CaptionProgressBar;
class PreviewPanel;
class Thumbnails;
class RowStates;
class SampleFiles;
class Clock;
class Dialogs;
class JobList;
class JobListView;
class SettingsStore;
class Shell;

// What the main window needs from the machine; the tests hand in their own.
struct AppServices
{
    SettingsStore& settingsStore;
    Dialogs& dialogs;
    Shell& shell;
    Clock& clock;
    Locations locations;
    QString homePage;
    QString supportEmail;
    QByteArray scrambleKey;
    QString settingsFile;    // where the settings are kept, as the About box says
    QString settingsProblem; // why that file cannot be used, in a few words; empty when it can
};

inline const QString ProductName = QStringLiteral("Rasterwell");

// The title message boxes carry when they have none of their own: the product name less
// its last word, repeated while longer than 40 characters. A one-word name stays whole.
QString applicationTitle(const QString& productName);

// The program's one window. It owns the controls and hands their events to the logic.
class MainWindow final : public QWidget, public PointerState, public OutputControls, public RunView
{
    Q_OBJECT

public:
    explicit MainWindow(AppServices services, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The start-up sequence; the window is shown after it, whatever failed.
    void load();

    Pointer pointer() const override;
    void setPointer(Pointer pointer) override;
    OutputChoice outputChoice() const override;
    void showStatus(const QString& text) override;
    void showRunning(bool running) override;

    // The output folder's default: the desktop folder, else the pictures or home folder that
    // is there; fails when the desktop folder is unknown.
    QString desktopFolder() const;
    QString applicationTitle() const { return m_applicationTitle; }
    JobList& jobs() { return *m_jobs; }
    ErrorReporter& errorReporter() { return m_reporter; }
    RunPresenter& runPresenter() { return *m_run; }
    // How often the wait for a converter polls; tests shorten it.
    void setPollInterval(int milliseconds);
    // The folder imports and drops, walked from the event loop.
    FolderIntake& folderIntake() { return *m_folderIntake; }
    BusyState& busyState() { return m_busy; }

    // The commands of the buttons and their menu items, and the list's drop.
    void addFiles();
    void startOrStop();
    void addFolder();
    void clearList();
    void loadSamples();
    void chooseOutputFolder();
    void addDropped(const QStringList& paths);

    // Files and folders given on the command line ("Open With"): added as a drop adds them.
    void openPaths(const QStringList& paths);
    // Told to end from outside (SIGTERM, the session or terminal gone): nobody is asked, a run
    // under way ends as closing ends it, and the program quits with status 0.
    void quitWithoutAsking();
    // The menu's own commands.
    void undoRemoval();
    void keepOnlyFailedFiles();
    void showAbout();
    void showOptions();
    void openOutputFolder();
    QMenuBar* menuBar() const { return m_menuBar; }
    // What is drawn for the window in the background: the rows' thumbnails, the preview.
    BackgroundDrawer& backgroundDrawer() { return *m_drawer; }
    Thumbnails& thumbnails() { return *m_thumbnails; }
    PreviewPanel& preview() { return *m_preview; }
    // Shows or hides the preview whatever the window's size; shown, the window is made wide
    // enough for it.
    void showPreview(bool shown);
    QStatusBar* statusBar() const { return m_statusBar; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildListMenu();
    void updateActions();
    void showListCount();
    void rememberRemoved(const QList<JobList::RemovedRow>& rows);
    void dropped(const QStringList& paths, const LeftOut& leftOut, int added);
    void addedFrom(int added, const QString& where, const QString& extension,
                   const LeftOut& leftOut);
    int twipsX(int twips) const;
    int twipsY(int twips) const;
    // The smallest width the window may have: the designed one, and room for a preview asked for.
    int smallestWidth() const;
    void place(QWidget* widget, int left, int top, int width, int height);
    // Places the designed layout in a window that may be larger than it.
    void layOut();
    void showOptionsSummary();
    // Thumbnails and the preview, drawn in the background (MainWindowDrawings.cpp).
    void setUpDrawings();
    void pruneThumbnailCache();

    void applySkin();
    void loadHandCursor(const QString& cursorFile);
    void maybeShowHomePage();
    void selectOption(QRadioButton* option, bool selected);

    void outputOptionClicked();
    void outputFolderChanged(const QString& text);
    void hoverButton();
    void hoverSurface();
    void showPointer();
    // The hover rule's answer for where the mouse is now.
    Pointer pointerUnderMouse() const;
    void busyChanged(bool busy);

    AppServices m_services;
    Settings m_settings;
    MessageBoxErrorReporter m_reporter;
    JobList* m_jobs = nullptr;
    const QString m_applicationTitle;
    BusyState m_busy;
    IntakeContext m_intake;
    FolderIntake* m_folderIntake = nullptr;
    std::unique_ptr<ProgressDisplay> m_barDisplay;
    RunPresenter* m_run = nullptr;
    RowStates* m_rowStates = nullptr;
    std::unique_ptr<SampleFiles> m_samples;
    Pointer m_pointer = Pointer::Default;
    // The designed layout, its fonts with it, enlarged as the desktop's font is larger than the
    // one it was drawn for, as far as the screen has room; 1 at that font.
    double m_scale = 1.0;
    std::optional<QCursor> m_handCursor;

    JobListView* m_jobListView = nullptr;
    QPushButton* m_addFilesButton = nullptr;
    QPushButton* m_startButton = nullptr;
    QPushButton* m_addFolderButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_samplesButton = nullptr;
    QPushButton* m_browseButton = nullptr;
    QGroupBox* m_saveOptionFrame = nullptr;
    QGroupBox* m_outputFolderFrame = nullptr;
    QRadioButton* m_toFolderOption = nullptr;
    QRadioButton* m_besideSourceOption = nullptr;
    QLineEdit* m_outputFolderEdit = nullptr;
    CaptionProgressBar* m_progressBar = nullptr;

    // Around the designed layout: the menu bar above it, the status bar below.
    QMenuBar* m_menuBar = nullptr;
    QWidget* m_surface = nullptr;
    QToolButton* m_optionsSummary = nullptr;
    int m_menuHeight = 0;
    int m_statusHeight = 0;
    QRect m_designedList;
    QList<std::pair<QWidget*, QRect>> m_designedBelow;
    QStatusBar* m_statusBar = nullptr;
    QLabel* m_countLabel = nullptr;
    QAction* m_addFilesAction = nullptr;
    QAction* m_addFolderAction = nullptr;
    QAction* m_samplesAction = nullptr;
    QAction* m_startAction = nullptr;
    QAction* m_removeAction = nullptr;
    QAction* m_clearAction = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_keepFailedAction = nullptr;
    QAction* m_openOutputAction = nullptr;
    QAction* m_openAction = nullptr;
    QAction* m_openFolderAction = nullptr;
    QAction* m_copyPathAction = nullptr;
    QList<JobList::RemovedRow> m_lastRemoved;
    // What the folder walks that filled the list could not read, told again when a run ends;
    // forgotten when the list is emptied (and back with an undo of that).
    QList<UnreadPath> m_unread;
    QString m_listedMessage; // the status message whose places the status bar's tooltip lists
    QList<UnreadPath> m_unreadEmptied;
    bool m_quittingWithoutAsking = false;
    BackgroundDrawer* m_drawer = nullptr;
    Thumbnails* m_thumbnails = nullptr;
    PreviewPanel* m_preview = nullptr;
    QAction* m_previewAction = nullptr;
    // Until the person says, the preview shows when the window has room for it.
    enum class PreviewWish
    {
        WhenRoom,
        Shown,
        Hidden
    };
    PreviewWish m_previewWish = PreviewWish::WhenRoom;
    // How much wider the window was made to show the preview: given back when it goes.
    int m_widenedForPreview = 0;
    // The status bar repaints at once; a run of small files would spend its time there.
};

} // namespace rw
