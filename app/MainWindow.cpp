#include "MainWindow.h"

#include "CaptionProgressBar.h"
#include "CursorFile.h"
#include "OptionsDialog.h"
#include "OutputOptions.h"
#include "PreviewPanel.h"
#include "RowStates.h"
#include "SampleFiles.h"
#include "conversion/RenderWorkerConverter.h"
#include "joblist/JobList.h"
#include "joblist/JobListView.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"

#include "base/BuildSettings.h"
#include "conversion/ImageMagick.h"
#include "conversion/OptionsText.h"
#include "platform/ChildProcess.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <algorithm>

#include <QFile>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>
#include <memory>
#include <numeric>

namespace rw {

namespace {

const QString StartCaption = QStringLiteral("Start Converting");
const QString FocusMark =
    QStringLiteral("QPushButton:focus { border: 2px solid palette(highlight); border-radius: 3px;"
                   " background: palette(button); padding: 2px; }");
const QString StopCaption = QStringLiteral("Stop Converting");

const QString ListToolTip = QStringLiteral(
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out "
    "of window to reveal full names.");

void paint(QWidget* widget, const QColor& background)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    widget->setPalette(palette);
    widget->setBackgroundRole(QPalette::Window); // buttons fill with the button colour otherwise
    widget->setAutoFillBackground(true);
}

// A frame in one flat colour with a thin border and its caption on the top line; the
// style's own group box would tint the inside.
class FlatFrame final : public QGroupBox
{
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        const QFontMetrics metrics = fontMetrics();
        const int top = title().isEmpty() ? 0 : metrics.height() / 2;
        painter.setPen(QColor(0xa8, 0xa8, 0xa8));
        painter.drawRect(rect().adjusted(0, top, -1, -1));
        if (title().isEmpty())
            return;
        const QRect caption(6, 0, metrics.horizontalAdvance(title()) + 6, metrics.height());
        painter.fillRect(caption, palette().window());
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       QPalette::WindowText));
        painter.drawText(caption, Qt::AlignCenter, title());
    }
};

// The desktop's font, every attribute set, so that nothing of the window's bold Arial is
// inherited by what follows the desktop's conventions (menus, status bar).
QFont desktopFont(QFont font)
{
    font.setFamily(font.family());
    font.setPointSizeF(font.pointSizeF());
    font.setWeight(font.weight());
    font.setItalic(font.italic());
    return font;
}

// The size of the desktop font the layout was drawn for, in points.
constexpr double DesignedFontPoints = 9;

// How much the designed layout and its fonts grow, as dialog units do: the desktop font's
// height over that of the same font at the designed size. A smaller font keeps the designed
// layout, whose captions would not fit it smaller.
// On a screen too small for that, it grows only as far as the window, its menu and status bars
// and a title bar still fit the screen's free area.
double layoutScale(const QFont& desktop, const QScreen* screen, double dpiX, double dpiY)
{
    QFont designed = desktop;
    designed.setPointSizeF(DesignedFontPoints);
    double scale = QFontMetricsF(desktop).height() / QFontMetricsF(designed).height();
    if (screen) {
        const QRect room = screen->availableGeometry();
        // Three lines of the desktop font with some padding: the bars and the title bar.
        const double bars = 3 * (QFontMetricsF(desktop).height() + 10);
        const double borders = 16;
        scale = std::min({scale, (room.height() - bars) / (6705 * dpiY / 1440),
                          (room.width() - borders) / (8040 * dpiX / 1440)});
    }
    return std::max(1.0, scale);
}

// True when the desktop's palette is a dark one: light text on dark surfaces.
bool darkPalette()
{
    const QPalette palette = QApplication::palette();
    return palette.color(QPalette::WindowText).lightness() >
           palette.color(QPalette::Window).lightness();
}

// The layout's white surfaces, under a light palette. A dark palette's text would be
// unreadable on white, so there the surfaces keep the palette's own colour.
void paintWhite(QWidget* widget)
{
    if (darkPalette())
        return;
    paint(widget, Qt::white);
}

// The progress bar as the conversion run sees it.
class BarDisplay final : public ProgressDisplay
{
public:
    explicit BarDisplay(CaptionProgressBar& bar) : m_bar(bar) {}
    int value() const override { return m_bar.barValue(); }
    void setValue(int value) override { m_bar.setBarValue(value); }
    QString caption() const override { return m_bar.caption(); }
    void setCaption(const QString& caption) override { m_bar.setCaption(caption); }

private:
    CaptionProgressBar& m_bar;
};

// The button stands for the action: a press triggers it, and it greys when the action does.
// It keeps its own caption, which has no mnemonic or ellipsis as the menu's text has.
void showAction(QPushButton* button, QAction* action)
{
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    QObject::connect(action, &QAction::enabledChanged, button, &QPushButton::setEnabled);
}

} // namespace

QString applicationTitle(const QString& productName)
{
    QString title = productName;
    if (!title.contains(u' '))
        return title;
    do {
        title.truncate(title.lastIndexOf(u' '));
    } while (title.size() > 40 && title.contains(u' '));
    return title;
}

MainWindow::MainWindow(AppServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_settings(m_services.settingsStore),
      m_reporter(m_services.dialogs, m_services.supportEmail), m_jobs(new JobList(this)),
      m_applicationTitle(rw::applicationTitle(ProductName)), m_intake{
                                                                 *m_jobs,    m_services.dialogs,
                                                                 m_settings, m_reporter,
                                                                 m_busy,     m_applicationTitle}
{
    setObjectName(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    m_scale = layoutScale(QApplication::font(), QGuiApplication::primaryScreen(), logicalDpiX(),
                          logicalDpiY());
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(9 * m_scale);
    font.setBold(true);
    setFont(font);
    paintWhite(this);
    buildControls();
    buildMenus();
    buildListMenu();
    // The designed layout keeps its size and places; the menu bar sits above it and the
    // status bar below, and the window grows by their heights. That is its smallest size;
    // larger, the list takes the room (see layOut()).
    m_menuHeight = m_menuBar->sizeHint().height();
    m_statusHeight = m_statusBar->sizeHint().height();
    m_designedList = m_jobListView->geometry();
    for (QWidget* below : std::initializer_list<QWidget*>{
             m_addFilesButton, m_addFolderButton, m_clearButton, m_samplesButton, m_saveOptionFrame,
             m_startButton, m_progressBar})
        m_designedBelow.append({below, below->geometry()});
    const QSize designed(twipsX(8040), m_menuHeight + twipsY(6705) + m_statusHeight);
    setMinimumSize(designed);
    resize(designed);
    layOut();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centred when it fits. A window larger than the screen is left to the window manager,
        // which keeps its title bar in view; centred, its title and menus would be off the top.
        const QRect room = screen->availableGeometry();
        QRect frame(QPoint(), size());
        frame.moveCenter(room.center());
        if (room.contains(frame))
            move(frame.topLeft());
    }
    setMouseTracking(true);
    m_samples = std::make_unique<SampleFiles>(m_settings, m_services.locations.dataFolder,
                                              m_services.scrambleKey);
    m_barDisplay = std::make_unique<BarDisplay>(*m_progressBar);
    m_rowStates = new RowStates(*m_jobs, this);
    PresenterContext context{
        *m_jobs,
        *this,
        *this,
        *m_barDisplay,
        m_busy,
        m_reporter,
        m_services.dialogs,
        m_settings,
        m_applicationTitle,
        {findRenderWorker(m_services.locations.programFolder), &m_services.clock},
        m_rowStates};
    m_run = new RunPresenter(std::move(context), this);
    m_folderIntake = new FolderIntake(m_intake, this);
    connect(m_folderIntake, &FolderIntake::imported, this,
            [this](const ImportedFolder& imported, int added) {
                addedFrom(added, imported.folder, imported.extension, imported.leftOut);
                // The rows are what comes next, not the button after the one pressed.
                m_jobListView->setFocus(Qt::OtherFocusReason);
            });
    connect(m_folderIntake, &FolderIntake::dropped, this, &MainWindow::dropped);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_run, &RunPresenter::stop);
    connect(m_run, &RunPresenter::outputFolderToOpen, this, [this](const QString& folder) {
        if (!m_services.shell.openUrl(QUrl::fromLocalFile(folder)))
            m_statusBar->showMessage(QStringLiteral("%1 could not be opened.").arg(folder));
    });
    connect(m_run, &RunPresenter::finished, this, &MainWindow::updateActions);
    connect(m_jobs, &QAbstractItemModel::rowsInserted, this, &MainWindow::showListCount);
    connect(m_jobs, &QAbstractItemModel::rowsRemoved, this, &MainWindow::showListCount);
    connect(m_jobs, &QAbstractItemModel::modelReset, this, &MainWindow::showListCount);
    connect(m_jobListView, &JobListView::rowsRemoved, this, &MainWindow::rememberRemoved);
    connect(m_jobListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MainWindow::updateActions);
    showListCount();
    updateActions();
    connect(&m_busy, &BusyState::busyChanged, this, &MainWindow::busyChanged);
    setUpDrawings();
}

MainWindow::~MainWindow()
{
    // An import and the run hold the busy state and the bar, which go before the children do;
    // the import first, as its end is shown through the run.
    delete m_folderIntake;
    delete m_run;
}

void MainWindow::setPollInterval(int milliseconds)
{
    m_run->setPollInterval(milliseconds);
}

int MainWindow::twipsX(int twips) const
{
    return qRound(twips * logicalDpiX() * m_scale / 1440.0);
}

int MainWindow::twipsY(int twips) const
{
    return qRound(twips * logicalDpiY() * m_scale / 1440.0);
}

int MainWindow::smallestWidth() const
{
    const int designed = twipsX(8040);
    return m_previewWish == PreviewWish::Shown ? designed + narrowestPreview(m_scale) : designed;
}

void MainWindow::place(QWidget* widget, int left, int top, int width, int height)
{
    widget->setGeometry(twipsX(left), twipsY(top), twipsX(width), twipsY(height));
}

void MainWindow::layOut()
{
    const QSize surface(twipsX(8040), twipsY(6705));
    int wider = std::max(0, width() - surface.width());
    const int taller = std::max(0, height() - minimumHeight());
    m_menuBar->setGeometry(0, 0, width(), m_menuHeight);
    m_surface->setGeometry(0, m_menuHeight, surface.width() + wider, surface.height() + taller);
    m_statusBar->setGeometry(0, m_menuHeight + surface.height() + taller, width(), m_statusHeight);
    // Wide enough, the preview takes the right of the extra room, beside the list and the
    // controls below it. Asked for, it takes what there is while the window widens for it.
    int previewWidth = 0;
    if (m_previewWish == PreviewWish::WhenRoom)
        previewWidth = previewWidthFor(wider, m_scale);
    else if (m_previewWish == PreviewWish::Shown)
        previewWidth =
            std::max(previewWidthFor(wider, m_scale), std::min(wider, narrowestPreview(m_scale)));
    if (m_previewAction)
        m_previewAction->setChecked(previewWidth > 0);
    if (m_preview) {
        m_preview->setGeometry(surface.width() + wider - previewWidth, m_designedList.top(),
                               previewWidth - m_designedList.left(),
                               surface.height() + taller - 2 * m_designedList.top());
        m_preview->setVisible(previewWidth > 0);
    }
    // The list takes the extra room; its column grows with it, keeping what the user dragged.
    wider -= previewWidth;
    const int listGrowth = m_designedList.width() + wider - m_jobListView->width();
    m_jobListView->setGeometry(m_designedList.adjusted(0, 0, wider, taller));
    if (listGrowth != 0)
        m_jobListView->setColumnWidth(0, std::max(1, m_jobListView->columnWidth(0) + listGrowth));
    // The controls below keep their order, sizes and places under it.
    for (const auto& [widget, designed] : std::as_const(m_designedBelow))
        widget->setGeometry(designed.translated(0, taller));
}

void MainWindow::showPreview(bool shown)
{
    // Measured first: a larger smallest width widens the window at once.
    const int before = width();
    m_previewWish = shown ? PreviewWish::Shown : PreviewWish::Hidden;
    setMinimumWidth(smallestWidth());
    if (shown && previewWidthFor(before - twipsX(8040), m_scale) == 0) {
        m_widenedForPreview = smallestWidth() - before;
        const int widened = before + m_widenedForPreview;
        resize(widened, height());
        // Kept on the screen when it can be: widened to the left where the right has no room.
        if (const QScreen* screen = this->screen()) {
            const QRect frame = frameGeometry();
            const int over = frame.left() + frame.width() - before + widened - 1 -
                             screen->availableGeometry().right();
            if (over > 0)
                move(std::max(screen->availableGeometry().left(), x() - over), y());
        }
    } else if (!shown && m_widenedForPreview > 0) {
        resize(before - std::exchange(m_widenedForPreview, 0), height());
    }
    layOut();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_statusBar)
        layOut();
}

void MainWindow::buildControls()
{
    QFont buttonFont(QStringLiteral("Arial"));
    buttonFont.setPointSizeF(11.25 * m_scale);
    buttonFont.setBold(true);
    auto button = [&](const char* name, const QString& caption, QWidget* parent) {
        auto* pushButton = new QPushButton(caption, parent);
        pushButton->setObjectName(QLatin1String(name));
        pushButton->setFont(buttonFont);
        pushButton->setMouseTracking(true);
        pushButton->installEventFilter(this);
        // The style's own focus mark is faint; the keyboard's place must show plainly.
        pushButton->setStyleSheet(FocusMark);
        return pushButton;
    };

    m_surface = new QWidget(this);
    m_surface->setObjectName(QStringLiteral("Surface"));
    paintWhite(m_surface);
    m_surface->setMouseTracking(true);

    m_jobListView = new JobListView(*m_jobs, *this, m_surface);
    m_jobListView->setObjectName(QStringLiteral("ListView1"));
    m_jobListView->setToolTip(ListToolTip);
    m_jobListView->setDragCursor(
        loadCursorFile(m_services.locations.dataFolder + QStringLiteral("/drag.ico")));
    place(m_jobListView, 120, 120, 7800, 2535);

    m_addFilesButton = button("PushButton1", QStringLiteral("Add SVG File(s)"), m_surface);
    place(m_addFilesButton, 120, 2750, 3840, 405);
    m_addFolderButton =
        button("PushButton4", QStringLiteral("Add All SVG File(s) In Folder"), m_surface);
    place(m_addFolderButton, 4080, 2750, 3840, 405);
    m_clearButton = button("PushButton6", QStringLiteral("Clear List"), m_surface);
    place(m_clearButton, 120, 3260, 3840, 405);
    m_samplesButton = button("PushButton7", QStringLiteral("Load Sample/Example Files"), m_surface);
    place(m_samplesButton, 4080, 3260, 3840, 405);

    m_saveOptionFrame = new FlatFrame(QStringLiteral("Save Option"), m_surface);
    m_saveOptionFrame->setObjectName(QStringLiteral("Frame5"));
    paintWhite(m_saveOptionFrame);
    m_saveOptionFrame->setMouseTracking(true);
    m_saveOptionFrame->installEventFilter(this);
    place(m_saveOptionFrame, 120, 3710, 7800, 1815);

    m_toFolderOption =
        new QRadioButton(QStringLiteral("Save results to this folder:"), m_saveOptionFrame);
    m_toFolderOption->setObjectName(QStringLiteral("Option1"));
    paintWhite(m_toFolderOption);
    place(m_toFolderOption, 240, 300, 3615, 255);
    m_toFolderOption->setChecked(true);

    m_outputFolderFrame = new FlatFrame(m_saveOptionFrame);
    m_outputFolderFrame->setObjectName(QStringLiteral("Frame3"));
    paintWhite(m_outputFolderFrame);
    m_outputFolderFrame->setMouseTracking(true);
    m_outputFolderFrame->installEventFilter(this);
    place(m_outputFolderFrame, 480, 510, 6840, 810);

    m_outputFolderEdit = new QLineEdit(m_outputFolderFrame);
    m_outputFolderEdit->setObjectName(QStringLiteral("Text1"));
    place(m_outputFolderEdit, 240, 300, 5670, 345);
    m_browseButton = button("PushButton9", QStringLiteral("..."), m_outputFolderFrame);
    place(m_browseButton, 6000, 300, 600, 345);

    m_besideSourceOption = new QRadioButton(
        QStringLiteral("Save results in folder of original file"), m_saveOptionFrame);
    m_besideSourceOption->setObjectName(QStringLiteral("Option2"));
    paintWhite(m_besideSourceOption);
    place(m_besideSourceOption, 240, 1410, 3615, 255);

    m_startButton = button("PushButton2", StartCaption, m_surface);
    place(m_startButton, 120, 5660, 7800, 405);

    m_progressBar = new CaptionProgressBar(m_surface);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar->setCaption(QStringLiteral("Progress Bar"));
    place(m_progressBar, 120, 6180, 7800, 405);

    // What a screen reader says of the controls whose text does not say what they are.
    m_jobListView->setAccessibleName(QStringLiteral("Files to convert"));
    m_outputFolderEdit->setAccessibleName(QStringLiteral("Output folder"));
    m_outputFolderEdit->setAccessibleDescription(
        QStringLiteral("The folder the PNG files go to when they are saved to one folder"));
    m_browseButton->setAccessibleName(QStringLiteral("Choose the output folder"));
    m_outputFolderFrame->setAccessibleName(QStringLiteral("Output folder"));
    m_saveOptionFrame->setAccessibleDescription(QStringLiteral("Where the PNG files go"));

    // The other buttons show the menu's actions (buildMenus()).
    connect(m_browseButton, &QPushButton::clicked, this, &MainWindow::chooseOutputFolder);
    connect(m_jobListView, &JobListView::pathsDropped, this, &MainWindow::addDropped);
    connect(m_toFolderOption, &QRadioButton::clicked, this, &MainWindow::outputOptionClicked);
    connect(m_besideSourceOption, &QRadioButton::clicked, this, &MainWindow::outputOptionClicked);
    connect(m_outputFolderEdit, &QLineEdit::textChanged, this, &MainWindow::outputFolderChanged);
}

void MainWindow::load()
{
    Steps steps(m_reporter, location::FormLoad);

    steps.run(100, [&] { applySkin(); });
    const QString cursorFile = m_services.locations.dataFolder + QStringLiteral("/HAND-M.CUR");
    if (steps.test(
            102, [&] { return fs::fileExists(cursorFile); }, true))
        steps.run(104, [&] { loadHandCursor(cursorFile); });
    steps.run(106, [&] { maybeShowHomePage(); });
    if (steps.test(
            106, [&] { return m_settings.text(Setting::Snapshot).isEmpty(); }, true))
        steps.run(106, [&] { m_samples->RecordSampleFiles(); });
    steps.run(126, [&] {
        setWindowTitle(ProductName);
        setWindowIcon(QIcon(QStringLiteral(":/rasterwell/rasterwell.png")));
    });
    steps.run(128, [&] { m_jobs->setColumnHeader(QStringLiteral(" SVG File(s)")); });
    steps.run(130, [&] { m_jobListView->setColumnWidth(0, twipsX(7000)); });
    steps.run(132, [&] {
        m_outputFolderEdit->setText(m_settings.text(Setting::OutputFolder, desktopFolder()));
    });
    steps.run(134, [&] {
        selectOption(m_toFolderOption, orFail(m_settings.boolean(Setting::ToChosenFolder)));
    });
    steps.run(136, [&] {
        selectOption(m_besideSourceOption, orFail(m_settings.boolean(Setting::BesideSource)));
    });
    if (steps.test(
            138, [&] { return m_toFolderOption->isChecked(); }, true))
        steps.run(140, [&] { m_outputFolderFrame->setEnabled(true); });
    else
        steps.run(142, [&] { m_outputFolderFrame->setEnabled(false); });
    showOptionsSummary();
    // Where the window was when it last closed; a screen that has gone is left to Qt.
    if (const QString geometry = m_settings.text(Setting::WindowGeometry); !geometry.isEmpty())
        if (restoreGeometry(QByteArray::fromBase64(geometry.toLatin1())))
            layOut(); // a hidden window gets its resize event only when shown
    pruneThumbnailCache();
    // Told once the window is up, so the box stands over the window it speaks of.
    if (!m_services.settingsProblem.isEmpty())
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_services.dialogs.messageBox(
                    m_applicationTitle,
                    QStringLiteral("The settings file %1 cannot be read (%2). %3 works with its "
                                   "default settings and will not change that file.")
                        .arg(m_services.settingsFile, m_services.settingsProblem, ProductName),
                    MessageButtons::Ok, MessageIcon::Exclamation);
            },
            Qt::QueuedConnection);
}

void MainWindow::applySkin()
{
    const QString skinFile = m_services.locations.dataFolder + QStringLiteral("/x/o.cjs");
    if (!fs::isRegularFile(skinFile))
        return;
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    for (QWidget* widget : std::initializer_list<QWidget*>{
             this, m_saveOptionFrame, m_outputFolderFrame, m_toFolderOption, m_besideSourceOption})
        paint(widget, buttonFace);
    QFile file(skinFile);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(
            QStringLiteral("Cannot read the skin %1: %2").arg(skinFile, file.errorString()));
    setStyleSheet(QString::fromUtf8(file.readAll()));
}

void MainWindow::loadHandCursor(const QString& cursorFile)
{
    m_handCursor = loadCursorFile(cursorFile);
    if (!m_handCursor)
        throw Failure(QStringLiteral("Invalid picture: %1").arg(cursorFile));
}

void MainWindow::maybeShowHomePage()
{
    m_services.clock.seed(static_cast<unsigned>(m_services.clock.secondsSinceMidnight()));
    const int draw = static_cast<int>(m_services.clock.uniform() * 100) + 1;
    if (draw != 7 || m_services.homePage.isEmpty())
        return;
    if (!m_services.shell.openUrl(QUrl(m_services.homePage)))
        throw Failure(QStringLiteral("Cannot open %1").arg(m_services.homePage));
}

QString MainWindow::desktopFolder() const
{
    const Locations& at = m_services.locations;
    if (at.desktopFolder.isEmpty())
        throw Failure(QStringLiteral("The desktop folder is unknown"));
    // An account without a desktop folder gets one that is there, rather than a first run
    // that starts by asking to make one.
    QString folder = at.desktopFolder;
    if (!FolderExists(folder))
        for (const QString& other : {at.picturesFolder, at.homeFolder})
            if (!other.isEmpty() && FolderExists(other)) {
                folder = other;
                break;
            }
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

void MainWindow::selectOption(QRadioButton* option, bool selected)
{
    if (selected) {
        option->setChecked(true);
        outputOptionClicked(); // selecting in code counts as the user's click
        return;
    }
    // An exclusive radio button refuses to be cleared; both may be clear in the store.
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
}

void MainWindow::outputOptionClicked()
{
    m_settings.saveBoolean(Setting::ToChosenFolder, m_toFolderOption->isChecked());
    m_settings.saveBoolean(Setting::BesideSource, m_besideSourceOption->isChecked());
    m_outputFolderFrame->setEnabled(m_toFolderOption->isChecked());
}

void MainWindow::outputFolderChanged(const QString& text)
{
    m_settings.save(Setting::OutputFolder, text);
}

void MainWindow::addFiles()
{
    addFilesByDialog(m_intake);
}

void MainWindow::startOrStop()
{
    if (m_run->isConverting())
        m_run->stop();
    else {
        m_run->setUnread(m_unread);
        m_run->start();
    }
}

void MainWindow::loadSamples()
{
    Steps steps(m_reporter, location::LoadSamples);
    steps.run(100, [&] {
        m_samples->LoadSampleFiles(*m_jobs, m_services.dialogs, m_services.shell,
                                   m_applicationTitle);
    });
}

void MainWindow::chooseOutputFolder()
{
    browseOutputFolder(m_services.dialogs, m_settings, m_reporter,
                       [this](const QString& folder) { m_outputFolderEdit->setText(folder); });
}

OutputChoice MainWindow::outputChoice() const
{
    return {m_toFolderOption->isChecked(), m_besideSourceOption->isChecked(),
            m_outputFolderEdit->text()};
}

void MainWindow::addFolder()
{
    // One import at a time: a second press while a tree is walked would only interleave rows.
    if (m_busy.isBusy(Activity::Import))
        return;
    m_folderIntake->importFolder();
}

void MainWindow::clearList()
{
    Steps steps(m_reporter, location::ClearList);
    if (steps.test(
            100, [&] { return !isBusy(); }, true))
        steps.run(100, [&] {
            QList<int> all(m_jobs->count());
            std::iota(all.begin(), all.end(), 0);
            rememberRemoved(m_jobs->takeRows(all));
        });
}

void MainWindow::addDropped(const QStringList& paths)
{
    m_folderIntake->dropPaths(paths);
}

void MainWindow::dropped(const QStringList& paths, const LeftOut& leftOut, int added)
{
    if (paths.isEmpty())
        return;
    // Where the files came from: the one item dropped, or the folder all of them share.
    QString where = paths.size() == 1 ? paths.first() : FolderOf(paths.first());
    for (const QString& path : paths)
        if (paths.size() > 1 && FolderOf(path) != FolderOf(paths.first()))
            where = QStringLiteral("several folders");
    if (where.size() > 1 && where.endsWith(u'/'))
        where.chop(1);
    addedFrom(added, where, {}, leftOut);
}

void MainWindow::openPaths(const QStringList& paths)
{
    addDropped(paths);
}

void MainWindow::buildMenus()
{
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("MenuBar"));
    // The menus speak the desktop's own font, not the layout's bold Arial.
    m_menuBar->setFont(desktopFont(QApplication::font("QMenuBar")));
    m_menuBar->setAutoFillBackground(true);
    m_menuBar->setPalette(QApplication::palette());
    m_menuBar->setBackgroundRole(QPalette::Window);

    auto add = [this](QMenu* menu, const char* name, const QString& text,
                      const QKeySequence& shortcut, auto&& slot) {
        auto* action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        menu->addAction(action);
        return action;
    };

    QMenu* file = m_menuBar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    m_addFilesAction = add(file, "AddFilesAction", QStringLiteral("&Add SVG File(s)…"),
                           QKeySequence::Open, &MainWindow::addFiles);
    m_addFolderAction =
        add(file, "AddFolderAction", QStringLiteral("Add All SVG File(s) In &Folder…"),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), &MainWindow::addFolder);
    m_samplesAction = add(file, "LoadSamplesAction", QStringLiteral("Load &Sample/Example Files"),
                          {}, &MainWindow::loadSamples);
    file->addSeparator();
    // Ctrl+Q whatever the platform theme says: some give Quit no key at all.
    add(file, "QuitAction", QStringLiteral("&Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q),
        [this] { close(); });

    QMenu* edit = m_menuBar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    m_undoAction = add(edit, "UndoAction", QStringLiteral("&Undo"), QKeySequence::Undo,
                       &MainWindow::undoRemoval);
    edit->addSeparator();
    m_removeAction = add(edit, "RemoveAction", QStringLiteral("&Remove Selected"),
                         QKeySequence::Delete, [this] { m_jobListView->removeSelectedRows(); });
    // Delete is the list's key: with a button or the folder box focused it removes no rows.
    m_removeAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_jobListView->addAction(m_removeAction);
    m_clearAction =
        add(edit, "ClearAction", QStringLiteral("Clear &List"), {}, &MainWindow::clearList);
    add(edit, "SelectAllAction", QStringLiteral("Select &All"), QKeySequence::SelectAll,
        [this] { m_jobListView->selectAll(); });
    edit->addSeparator();
    m_keepFailedAction = add(edit, "KeepFailedAction", QStringLiteral("&Keep Only Failed Files"),
                             {}, &MainWindow::keepOnlyFailedFiles);

    QMenu* convert = m_menuBar->addMenu(QStringLiteral("&Convert"));
    convert->setObjectName(QStringLiteral("ConvertMenu"));
    m_startAction = add(convert, "StartAction", QStringLiteral("&Start Converting"),
                        QKeySequence(Qt::CTRL | Qt::Key_Return), &MainWindow::startOrStop);
    add(convert, "OptionsAction", QStringLiteral("&Options…"), {}, &MainWindow::showOptions);
    m_openOutputAction = add(convert, "OpenOutputAction", QStringLiteral("Open Output &Folder"), {},
                             &MainWindow::openOutputFolder);
    convert->addSeparator();
    m_previewAction = add(convert, "PreviewAction", QStringLiteral("Show &Preview"), {},
                          [this](bool shown) { showPreview(shown); });
    m_previewAction->setCheckable(true);

    QMenu* help = m_menuBar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    add(help, "AboutAction", QStringLiteral("&About Rasterwell"), {}, &MainWindow::showAbout);

    // A button and its menu item are one command. The browse button has no item; Remove
    // Selected, Undo and the rest have no button.
    showAction(m_addFilesButton, m_addFilesAction);
    showAction(m_addFolderButton, m_addFolderAction);
    showAction(m_samplesButton, m_samplesAction);
    showAction(m_clearButton, m_clearAction);
    showAction(m_startButton, m_startAction);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar"));
    m_statusBar->setFont(desktopFont(QApplication::font("QStatusBar")));
    m_statusBar->setSizeGripEnabled(false);
    m_countLabel = new QLabel(m_statusBar);
    m_countLabel->setObjectName(QStringLiteral("CountLabel"));
    // Without a grip nothing keeps the text off the window's edge.
    m_countLabel->setContentsMargins(0, 0, m_countLabel->fontMetrics().averageCharWidth(), 0);
    // The options in force when they are not the defaults; a click opens them.
    m_optionsSummary = new QToolButton(m_statusBar);
    m_optionsSummary->setObjectName(QStringLiteral("OptionsSummary"));
    m_optionsSummary->setAutoRaise(true);
    // No taller than the line of text beside it: the status bar keeps its height.
    m_optionsSummary->setFixedHeight(m_countLabel->sizeHint().height());
    m_optionsSummary->setFont(m_statusBar->font());
    m_optionsSummary->setCursor(Qt::PointingHandCursor);
    m_optionsSummary->setToolTip(
        QStringLiteral("The conversion options in force; click to change them"));
    m_optionsSummary->hide();
    connect(m_optionsSummary, &QToolButton::clicked, this, &MainWindow::showOptions);
    m_statusBar->addPermanentWidget(m_optionsSummary);
    m_statusBar->addPermanentWidget(m_countLabel);
    // The places an import left out are listed only while its message stands.
    connect(m_statusBar, &QStatusBar::messageChanged, this, [this](const QString& message) {
        if (message != m_listedMessage)
            m_statusBar->setToolTip({});
    });
}

void MainWindow::showOptionsSummary()
{
    const Result<ConversionOptions> options = readOptions(m_settings);
    const QString summary =
        options ? optionsSummary(*options) : QStringLiteral("options not understood");
    m_optionsSummary->setText(summary);
    m_optionsSummary->setAccessibleName(QStringLiteral("Conversion options: ") + summary);
    m_optionsSummary->setVisible(!summary.isEmpty());
}

void MainWindow::buildListMenu()
{
    auto make = [this](const char* name, const QString& text, auto&& slot) {
        auto* action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    m_openAction = make("OpenFileAction", QStringLiteral("&Open"), [this] {
        for (const QString& path : m_jobListView->selectedPaths())
            m_services.shell.openUrl(QUrl::fromLocalFile(path));
    });
    m_openFolderAction =
        make("OpenContainingFolderAction", QStringLiteral("Open &Containing Folder"), [this] {
            QStringList folders;
            for (const QString& path : m_jobListView->selectedPaths())
                if (!folders.contains(FolderOf(path)))
                    folders << FolderOf(path);
            for (const QString& folder : folders)
                m_services.shell.openUrl(QUrl::fromLocalFile(folder));
        });
    m_copyPathAction = make("CopyPathAction", QStringLiteral("Copy &Path"), [this] {
        QGuiApplication::clipboard()->setText(m_jobListView->selectedPaths().join(u'\n'));
    });
    m_jobListView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_jobListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A right-click on a row that is not selected acts on that row alone.
        const QModelIndex under = m_jobListView->indexAt(at);
        if (under.isValid() && !m_jobListView->selectionModel()->isRowSelected(under.row()))
            m_jobListView->selectionModel()->select(under, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
        updateActions();
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("ListMenu"));
        menu.setFont(desktopFont(QApplication::font("QMenu")));
        menu.addAction(m_removeAction);
        menu.addSeparator();
        menu.addAction(m_openAction);
        menu.addAction(m_openFolderAction);
        menu.addAction(m_copyPathAction);
        menu.exec(m_jobListView->viewport()->mapToGlobal(at));
    });
}

void MainWindow::updateActions()
{
    if (!m_startAction)
        return;
    const bool busy = m_busy.isBusy();
    const bool selected = m_jobListView->selectionModel()->hasSelection();
    m_startAction->setText(m_run->isWorking() ? QStringLiteral("Stop &Converting")
                                              : QStringLiteral("&Start Converting"));
    m_removeAction->setEnabled(!busy && selected);
    // Rows cannot be removed while a long operation runs; Clear List's button greys with it.
    m_clearAction->setEnabled(!busy);
    m_undoAction->setEnabled(!busy && !m_lastRemoved.isEmpty());
    m_keepFailedAction->setEnabled(!busy && !m_run->isConverting() &&
                                   m_rowStates->any(RowStates::Failed));
    m_openAction->setEnabled(selected);
    m_openFolderAction->setEnabled(selected);
    m_copyPathAction->setEnabled(selected);
}

void MainWindow::rememberRemoved(const QList<JobList::RemovedRow>& rows)
{
    if (rows.isEmpty())
        return;
    m_lastRemoved = rows;
    m_unreadEmptied = m_jobs->count() == 0 ? std::exchange(m_unread, {}) : QList<UnreadPath>();
    m_statusBar->showMessage(
        rows.size() == 1 ? QStringLiteral("Removed 1 file from the list.")
                         : QStringLiteral("Removed %1 files from the list.").arg(rows.size()));
    updateActions();
}

void MainWindow::undoRemoval()
{
    if (isBusy() || m_lastRemoved.isEmpty())
        return;
    m_jobs->restoreRows(std::exchange(m_lastRemoved, {}));
    noteUnread(m_unread, std::exchange(m_unreadEmptied, {}));
    m_statusBar->clearMessage();
    updateActions();
}

void MainWindow::keepOnlyFailedFiles()
{
    if (isBusy() || m_run->isConverting() || !m_rowStates->any(RowStates::Failed))
        return;
    const QList<int> failed = m_rowStates->rowsIn(RowStates::Failed);
    QList<int> others;
    for (int row = 0; row < m_jobs->count(); ++row)
        if (!std::binary_search(failed.cbegin(), failed.cend(), row))
            others.append(row);
    rememberRemoved(m_jobs->takeRows(others));
}

void MainWindow::showOptions()
{
    OptionsDialog dialog(m_settings, this);
    dialog.exec();
    showOptionsSummary();
    if (m_preview)
        m_preview->optionsChanged();
}

void MainWindow::openOutputFolder()
{
    const OutputChoice choice = outputChoice();
    QString folder;
    if (choice.toChosenFolder && FolderExists(choice.chosenFolder))
        folder = choice.chosenFolder;
    else if (const QStringList selected = m_jobListView->selectedPaths(); !selected.isEmpty())
        folder = FolderOf(selected.first());
    else if (m_jobs->count() > 0)
        folder = FolderOf(m_jobs->rows().first());
    // Said apart, so the user knows whether to make the folder or go there another way.
    const auto missing = [](const QString& where) {
        return QStringLiteral("The output folder %1 does not exist.").arg(where);
    };
    if (folder.isEmpty()) {
        const bool named = choice.toChosenFolder && !choice.chosenFolder.trimmed().isEmpty();
        m_statusBar->showMessage(named ? missing(choice.chosenFolder)
                                       : QStringLiteral("There is no output folder to open."));
    } else if (!FolderExists(folder)) {
        m_statusBar->showMessage(missing(folder));
    } else if (!m_services.shell.openUrl(QUrl::fromLocalFile(folder))) {
        m_statusBar->showMessage(
            QStringLiteral("Nothing on this desktop opens folders; the output folder is %1.")
                .arg(folder));
    }
}

void MainWindow::showAbout()
{
    // The versions come from the programs themselves, asked without waiting for them.
    auto* locator = new ConverterLocator(this);
    auto* worker = new ChildProcess(this);
    auto shown = std::make_shared<int>(0);
    auto magick = std::make_shared<QString>();
    auto present = [this, locator, worker, shown, magick] {
        if (++*shown < 2)
            return;
        const QString rsvg = QString::fromUtf8(worker->output()).trimmed();
        const QString text =
            QStringLiteral("Rasterwell %1\r\rTurns SVG drawings into PNG images in batches.\r\r"
                           "Renderer: %2\rImageMagick: %3\rSettings file: %4")
                .arg(QString::fromUtf8(build::Version),
                     rsvg.isEmpty() ? QStringLiteral("not found") : rsvg, *magick,
                     m_services.settingsFile);
        locator->deleteLater();
        worker->deleteLater();
        m_services.dialogs.messageBox(QStringLiteral("About Rasterwell"), text, MessageButtons::Ok,
                                      MessageIcon::None);
    };
    connect(locator, &ConverterLocator::located, this,
            [magick, present](const Result<ConverterTool>& tool) {
                *magick = tool ? tool->version + QStringLiteral(" (") + tool->program + u')'
                               : tool.reason();
                present();
            });
    connect(worker, &ChildProcess::finished, this, present);
    locator->start(m_settings.text(Setting::Converter));
    ProcessRequest request;
    request.program = findRenderWorker(m_services.locations.programFolder);
    request.arguments = {QStringLiteral("--version")};
    request.keepOutput = true;
    if (!worker->start(request))
        QMetaObject::invokeMethod(this, present, Qt::QueuedConnection);
}

void MainWindow::addedFrom(int added, const QString& where, const QString& extension,
                           const LeftOut& leftOut)
{
    QString text;
    if (added > 0)
        text = added == 1 ? QStringLiteral("Added 1 file from %1").arg(where)
                          : QStringLiteral("Added %1 files from %2").arg(added).arg(where);
    else if (!extension.isEmpty())
        text = QStringLiteral("No .%1 files found in %2").arg(extension, where);
    else
        text = QStringLiteral("No files found in %1").arg(where);
    // Named on standard error now, and in the closing message of the next run.
    for (const QString& count : unreadCounts(leftOut.unread))
        text += QStringLiteral("; ") + count;
    for (const UnreadPath& place : leftOut.unread)
        qWarning().noquote() << "left out:" << place.path + QStringLiteral(": ") + place.reason;
    noteUnread(m_unread, leftOut.unread);
    // The counts name no place: the tooltip does, as the command line would.
    m_listedMessage = leftOut.unread.isEmpty() ? QString() : text;
    m_statusBar->showMessage(text);
    m_statusBar->setToolTip(unreadListing(leftOut.unread));
}

void MainWindow::showListCount()
{
    const int count = m_jobs->count();
    const QString counted = count == 1 ? QStringLiteral("1 file in the list")
                                       : QStringLiteral("%1 files in the list").arg(count);
    m_countLabel->setText(counted);
    m_jobListView->setAccessibleDescription(
        counted + QStringLiteral(". Drag and drop files here; Delete removes the selected ones, "
                                 "Ctrl+Up and Ctrl+Down move one."));
}

void MainWindow::showStatus(const QString& text)
{
    m_statusBar->showMessage(text);
}

void MainWindow::showRunning(bool running)
{
    m_startButton->setText(running ? StopCaption : StartCaption);
    updateActions();
}

void MainWindow::quitWithoutAsking()
{
    m_quittingWithoutAsking = true;
    close();
    // Every event loop ends, a box's or a dialog's that was open too.
    QCoreApplication::exit(0);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_run->isConverting() && !m_quittingWithoutAsking) {
        const RunProgress progress = m_run->progress();
        const bool quit = m_services.dialogs.confirm(
            m_applicationTitle,
            QStringLiteral("Stop converting and quit? %1 of %2 files are done.")
                .arg(progress.done)
                .arg(progress.total),
            QStringLiteral("Stop and Quit"), QStringLiteral("Keep Converting"));
        // The run may have ended while the question was up; then there is nothing to stop.
        if (!quit && !m_quittingWithoutAsking) {
            event->ignore();
            return;
        }
    }
    m_settings.save(Setting::WindowGeometry, QString::fromLatin1(saveGeometry().toBase64()));
    // A folder walk under way ends between two folders; converters end now.
    m_folderIntake->cancel();
    m_run->abandon();
    QWidget::closeEvent(event);
}

Pointer MainWindow::pointer() const
{
    return m_busy.isBusy() ? Pointer::Busy : m_pointer;
}

void MainWindow::setPointer(Pointer pointer)
{
    m_pointer = pointer;
    showPointer();
}

void MainWindow::busyChanged(bool busy)
{
    // The hover ignored the moves made while busy: at the end the pointer is what the place
    // under the mouse asks for now, not what it asked for when the long operation began.
    if (!busy)
        m_pointer = pointerUnderMouse();
    showPointer();
    updateActions();
}

Pointer MainWindow::pointerUnderMouse() const
{
    const QWidget* under = QApplication::widgetAt(QCursor::pos());
    const bool overButton =
        under && under->window() == this && qobject_cast<const QPushButton*>(under);
    return overButton ? Pointer::Custom : Pointer::Default;
}

void MainWindow::showPointer()
{
    switch (pointer()) {
    case Pointer::Busy:
        setCursor(Qt::WaitCursor);
        break;
    case Pointer::Custom:
        if (m_handCursor)
            setCursor(*m_handCursor);
        else
            unsetCursor();
        break;
    case Pointer::Default:
    case Pointer::Arrow:
        unsetCursor();
        break;
    }
}

void MainWindow::hoverButton()
{
    if (!isBusy())
        setPointer(Pointer::Custom);
}

void MainWindow::hoverSurface()
{
    if (!isBusy())
        setPointer(Pointer::Default);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // Enter presses the focused button, as Space does.
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            button->animateClick();
            return true;
        }
    }
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        if (qobject_cast<QPushButton*>(watched))
            hoverButton();
        else if (watched == m_outputFolderFrame || watched == m_saveOptionFrame)
            hoverSurface();
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    // A button passes on the moves it does not use; those are not over the surface.
    if (!qobject_cast<QPushButton*>(childAt(event->position().toPoint())))
        hoverSurface();
    QWidget::mouseMoveEvent(event);
}

} // namespace rw
