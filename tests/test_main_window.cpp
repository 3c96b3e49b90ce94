/*
 * Tests of the main window loaded through FormFixture. Before load() builds the form, each slot
 * sets up what the fixture supplies: the settings store, the recorded dialogs, the clock, the
 * shell and the folder locations. The slots cover start-up from empty, stored, unreadable or
 * binary settings; the placement of every control in twips, scaled by the desktop font; growing
 * and remembering the window; the status-bar options summary; the hand pointer and its busy rules;
 * skin files; the random home-page opening; and the window title. Message boxes are recorded
 * rather than shown, so slots count them to check that each failure is reported exactly once.
 */
#include "app/CaptionProgressBar.h"
#include "app/MainWindow.h"
#include "app/PreviewPanel.h"
#include "joblist/JobList.h"
#include "support/Files.h"
#include "support/FormFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace rw;
using rw::test::FormFixture;
using rw::test::readFile;
using rw::test::writeFile;

namespace {

// Like findChild, but aborts the run with the control's name instead of returning null, so callers
// can use the result directly.
template <typename T> T* child(MainWindow& form, const char* name)
{
    T* widget = form.findChild<T*>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

// One control as designed: object name, expected caption, and rectangle in twips (1/1440 inch).
struct Designed
{
    const char* name;
    const char* caption;
    QRect twips; // in its container
};

// The controls as the layout places them at the desktop font it was drawn for.
const Designed DesignedControls[] = {
    {"ListView1", "", {120, 120, 7800, 2535}},
    {"PushButton1", "Add SVG File(s)", {120, 2750, 3840, 405}},
    {"PushButton4", "Add All SVG File(s) In Folder", {4080, 2750, 3840, 405}},
    {"PushButton6", "Clear List", {120, 3260, 3840, 405}},
    {"PushButton7", "Load Sample/Example Files", {4080, 3260, 3840, 405}},
    {"Frame5", "Save Option", {120, 3710, 7800, 1815}},
    {"Option1", "Save results to this folder:", {240, 300, 3615, 255}},
    {"Frame3", "", {480, 510, 6840, 810}},
    {"Text1", "", {240, 300, 5670, 345}},
    {"PushButton9", "...", {6000, 300, 600, 345}},
    {"Option2", "Save results in folder of original file", {240, 1410, 3615, 255}},
    {"PushButton2", "Start Converting", {120, 5660, 7800, 405}},
    {"ProgressBar1", "Progress Bar", {120, 6180, 7800, 405}},
};

// The twips in pixels of the window, enlarged by scale.
QRect inPixels(const QRect& twips, const QWidget& window, double scale = 1.0)
{
    // Pixels are twips × logical DPI × scale / 1440, rounded. At 96 DPI and scale 1, the list's
    // 7800 twips come to 520 pixels. Position and size are rounded separately, so a right edge can
    // differ by a pixel from the rounded sum.
    const auto x = [&](int t) { return qRound(t * window.logicalDpiX() * scale / 1440.0); };
    const auto y = [&](int t) { return qRound(t * window.logicalDpiY() * scale / 1440.0); };
    return QRect(x(twips.x()), y(twips.y()), x(twips.width()), y(twips.height()));
}

// Where a control shows its text, as its style lays it out.
QRect textRoom(QWidget* widget)
{
    // Push buttons and radio buttons ask their style for the contents rectangle; the radio option
    // carries its text as well.
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        return radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    }
    if (qobject_cast<QGroupBox*>(widget)) // its caption sits 6 pixels in
        return widget->rect().adjusted(6, 0, -6, 0);
    // Other controls count their contents rectangle as their room for text.
    return widget->contentsRect();
}

// The text a control shows, or empty for anything other than a button, group box, label or
// progress bar; the caption check then skips that control.
QString textOf(QWidget* widget)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* frame = qobject_cast<QGroupBox*>(widget))
        return frame->title();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* bar = qobject_cast<QProgressBar*>(widget))
        return bar->text();
    return {};
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void firstStartWithAnEmptyStore()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();

        QVERIFY(fixture.dialogs.boxes.isEmpty());
        QCOMPARE(form.windowTitle(), QStringLiteral("Rasterwell"));
        // With no stored Text1, the output folder defaults to the desktop folder with a trailing
        // slash.
        QCOMPARE(child<QLineEdit>(form, "Text1")->text(), fixture.locations.desktopFolder + u'/');
        QVERIFY(child<QRadioButton>(form, "Option1")->isChecked());
        QVERIFY(!child<QRadioButton>(form, "Option2")->isChecked());
        QVERIFY(child<QGroupBox>(form, "Frame3")->isEnabled());
        QCOMPARE(form.jobs().columnHeader(), QStringLiteral(" SVG File(s)"));
        // The first column starts at 7000 twips in pixels, narrower than the list's 7800.
        QCOMPARE(child<QTreeView>(form, "ListView1")->columnWidth(0),
                 qRound(7000 * form.logicalDpiX() / 1440.0));
        // Load writes the defaults back to the store, with booleans saved as the strings True and
        // False.
        QCOMPARE(fixture.store->getSetting(QStringLiteral("Option1"), {}), QStringLiteral("True"));
        QCOMPARE(fixture.store->getSetting(QStringLiteral("Option2"), {}), QStringLiteral("False"));
        QCOMPARE(fixture.store->getSetting(QStringLiteral("Text1"), {}),
                 fixture.locations.desktopFolder + u'/');
    }

    void storedOptionsAreRestored()
    {
        FormFixture fixture;
        fixture.store->saveSetting(QStringLiteral("Option1"), QStringLiteral("False"));
        fixture.store->saveSetting(QStringLiteral("Option2"), QStringLiteral("True"));
        fixture.store->saveSetting(QStringLiteral("Text1"), QStringLiteral("/srv/png"));
        MainWindow& form = fixture.load();

        QVERIFY(fixture.dialogs.boxes.isEmpty());
        QVERIFY(!child<QRadioButton>(form, "Option1")->isChecked());
        QVERIFY(child<QRadioButton>(form, "Option2")->isChecked());
        // With Option2 checked, the output-folder frame and its browse button are disabled.
        QVERIFY(!child<QGroupBox>(form, "Frame3")->isEnabled());
        QVERIFY(!child<QPushButton>(form, "PushButton9")->isEnabled());
        QCOMPARE(child<QLineEdit>(form, "Text1")->text(), QStringLiteral("/srv/png"));
    }

    void anUnreadableOptionIsReportedOnceAndStartUpGoesOn()
    {
        FormFixture fixture;
        // A boolean setting that is neither True nor False.
        fixture.store->saveSetting(QStringLiteral("Option1"), QStringLiteral("maybe"));
        MainWindow& form = fixture.load();

        QCOMPARE(fixture.dialogs.boxes.size(), 1);
        const auto& box = fixture.dialogs.boxes.first();
        QCOMPARE(box.title, QStringLiteral("Application Error"));
        // The report is split on CR LF, and its second line is cut at the first lone CR. What
        // remains names where the failure happened, and it is checked at both ends.
        const QString secondLine =
            box.text.split(QStringLiteral("\r\n")).value(1).split(u'\r').first();
        QVERIFY2(secondLine.endsWith(QStringLiteral("at line 134")), qPrintable(secondLine));
        QVERIFY(secondLine.startsWith(QStringLiteral("in Pixmill2021/08/31.Form1.Form_Load ")));
        // The steps after the failure still ran.
        QVERIFY(child<QGroupBox>(form, "Frame3")->isEnabled());
        QVERIFY(!child<QRadioButton>(form, "Option2")->isChecked());
        QCOMPARE(form.windowTitle(), QStringLiteral("Rasterwell"));
    }

    void anUnknownDesktopLeavesOutputFolderEmpty()
    {
        FormFixture fixture;
        // With no desktop folder, start-up reports one error and leaves the output folder empty,
        // even though Text1 was stored.
        fixture.locations.desktopFolder.clear();
        fixture.store->saveSetting(QStringLiteral("Text1"), QStringLiteral("/srv/png/"));
        MainWindow& form = fixture.load();

        QCOMPARE(fixture.dialogs.boxes.size(), 1);
        QVERIFY(fixture.dialogs.boxes.first().text.contains(QStringLiteral("at line 132\r\r")));
        QCOMPARE(child<QLineEdit>(form, "Text1")->text(), QString());
    }

    // A settings file that cannot be read is named once; the window starts from the defaults
    // and the file keeps every byte, whatever is changed in the window.
    void aSettingsFileThatCannotBeReadIsNamedAndKept()
    {
        FormFixture fixture;
        QVERIFY(QDir().mkpath(fixture.path(QStringLiteral("config"))));
        // Bytes the store cannot read as text, followed by a section and an Option1 line. Option1
        // staying checked below shows those lines are not read.
        const QByteArray binary =
            QByteArrayLiteral("\x89PNG\r\n\x1a\n\0\0\0\rIHDR[Rasterwell]\nOption1=False\n");
        writeFile(fixture.settingsFile(), binary);
        // The store is made again over the file so that it reads the bytes just written.
        fixture.store = std::make_unique<IniSettingsStore>(fixture.settingsFile(),
                                                           QStringLiteral("Rasterwell"));
        MainWindow& form = fixture.load();

        // QTRY_COMPARE waits for the box, which may come after load returns.
        QTRY_COMPARE(fixture.dialogs.boxes.size(), 1);
        const auto& box = fixture.dialogs.boxes.first();
        QCOMPARE(box.text, QStringLiteral("The settings file %1 cannot be read (it is not a text "
                                          "file). Rasterwell works with its default settings and "
                                          "will not change that file.")
                               .arg(fixture.settingsFile()));
        QCOMPARE(box.icon, MessageIcon::Exclamation);
        QVERIFY(child<QRadioButton>(form, "Option1")->isChecked());
        QLineEdit* outputFolderEdit = child<QLineEdit>(form, "Text1");
        QCOMPARE(outputFolderEdit->text(), fixture.locations.desktopFolder + u'/');
        // Typing and a click change settings, and the store gives Option2 back as True. Yet the
        // file keeps its bytes, and no second box appears.
        QTest::keyClicks(outputFolderEdit, QStringLiteral("png"));
        QTest::mouseClick(child<QRadioButton>(form, "Option2"), Qt::LeftButton);
        QCOMPARE(fixture.store->getSetting(QStringLiteral("Option2"), {}), QStringLiteral("True"));

        QCOMPARE(fixture.dialogs.boxes.size(), 1);
        QCOMPARE(readFile(fixture.settingsFile()), binary);
        // Hidden files are listed too, so any temporary or backup file left beside the settings
        // file would fail this check.
        QCOMPARE(QDir(fixture.path(QStringLiteral("config"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Quenvail.ini"});
    }

    void typedTextIsThereAtTheNextStart()
    {
        FormFixture fixture;
        {
            MainWindow& form = fixture.load();
            QLineEdit* outputFolderEdit = child<QLineEdit>(form, "Text1");
            // Each typed key is saved, so the store holds /tmp/o before the form closes.
            outputFolderEdit->clear();
            QTest::keyClicks(outputFolderEdit, QStringLiteral("/tmp/o"));
            QCOMPARE(fixture.store->getSetting(QStringLiteral("Text1"), {}),
                     QStringLiteral("/tmp/o"));
            // Destroying the form, making a new store over the same file and loading again acts as
            // a second start.
            fixture.form.reset();
        }
        fixture.store = std::make_unique<IniSettingsStore>(fixture.settingsFile(),
                                                           QStringLiteral("Rasterwell"));
        MainWindow& again = fixture.load();
        QCOMPARE(child<QLineEdit>(again, "Text1")->text(), QStringLiteral("/tmp/o"));
    }

    void controlsAsDesigned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("twips");
        for (const Designed& control : DesignedControls)
            QTest::newRow(control.name) << QString::fromLatin1(control.name)
                                        << QString::fromUtf8(control.caption) << control.twips;
    }

    void controlsAsDesigned()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QRect, twips);
        FormFixture fixture;
        MainWindow& form = fixture.load();
        QWidget* widget = form.findChild<QWidget*>(name);
        QVERIFY(widget);
        // Pixels per twip on each axis. Each field of the rectangle is rounded on its own, as
        // inPixels does at scale 1.
        const double dpiX = form.logicalDpiX() / 1440.0;
        const double dpiY = form.logicalDpiY() / 1440.0;
        QCOMPARE(widget->geometry(),
                 QRect(qRound(twips.x() * dpiX), qRound(twips.y() * dpiY),
                       qRound(twips.width() * dpiX), qRound(twips.height() * dpiY)));
        // Captions are compared for buttons, group boxes and the caption progress bar only. A
        // group box whose table caption is empty must have an empty title; line edits and the list
        // get no caption check.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QCOMPARE(button->text(), caption);
        else if (auto* frame = qobject_cast<QGroupBox*>(widget))
            QCOMPARE(frame->title(), caption);
        else if (auto* bar = qobject_cast<CaptionProgressBar*>(widget))
            QCOMPARE(bar->text(), caption);
        // Every push button has the same bold 11.25-point font, larger than the window's 9 points.
        if (name.startsWith(QStringLiteral("PushButton"))) {
            QCOMPARE(widget->font().family(), QStringLiteral("Arial"));
            QCOMPARE(widget->font().pointSizeF(), 11.25);
            QVERIFY(widget->font().bold());
        }
    }

    // The layout and its fonts grow with the desktop's font as dialog units do; at the font it
    // was drawn for it is the designed one. Whatever the size, every caption fits its control,
    // no control covers another and none leaves the window.
    void theLayoutFollowsTheDesktopFont_data()
    {
        QTest::addColumn<double>("points");
        QTest::newRow("the designed font") << 9.0;
        // A font below 9 points does not shrink the layout, because the scale is clamped at 1.
        QTest::newRow("a smaller one keeps the design") << 7.0;
        QTest::newRow("12 pt") << 12.0;
        QTest::newRow("16 pt") << 16.0;
        QTest::newRow("24 pt") << 24.0;
    }

    void theLayoutFollowsTheDesktopFont()
    {
        QFETCH(double, points);
        // The application font is global, so the guard restores it even when a check fails and the
        // slot returns early.
        const QFont before = QApplication::font();
        const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
        QFont desktop = before;
        desktop.setPointSizeF(points);
        QApplication::setFont(desktop);
        QFont designedFont = before;
        designedFont.setPointSizeF(9);
        // scale is the line height of the desktop font divided by that of the same family at 9
        // points, never below 1. Any size above 9 must give more than 1.2.
        const double scale =
            std::max(1.0, QFontMetricsF(desktop).height() / QFontMetricsF(designedFont).height());
        QVERIFY(points > 9 ? scale > 1.2 : scale == 1.0);

        FormFixture fixture;
        MainWindow& form = fixture.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Surface is the designed area of 8040 × 6705 twips, grown by scale.
        QCOMPARE(child<QWidget>(form, "Surface")->size(),
                 inPixels(QRect(0, 0, 8040, 6705), form, scale).size());
        // The window font grows by the same factor: 9 points times scale.
        QCOMPARE(form.font().pointSizeF(), 9 * scale);
        QList<QWidget*> placed{form.menuBar(), child<QWidget>(form, "Surface"), form.statusBar()};
        // The option button's caption reaches into the folder frame's top as designed.
        const QSet<QString> designedToMeet{QStringLiteral("Frame3 Option1")};
        for (const Designed& control : DesignedControls) {
            QWidget* widget = child<QWidget>(form, control.name);
            QCOMPARE(widget->geometry(), inPixels(control.twips, form, scale));
            placed << widget;
        }
        QCOMPARE(child<QWidget>(form, "PushButton2")->font().pointSizeF(), 11.25 * scale);
        QVERIFY(form.menuBar()->height() >= form.menuBar()->sizeHint().height());

        QStringList clipped;
        // Every visible control with text is measured against the room its style gives it. The
        // whole text's width and one line's height must both fit.
        for (auto* widget : form.findChildren<QWidget*>()) {
            const QString text = textOf(widget);
            if (text.isEmpty() || !widget->isVisibleTo(&form))
                continue;
            const QRect room = textRoom(widget);
            const QFontMetrics metrics = widget->fontMetrics();
            if (metrics.horizontalAdvance(text) > room.width() || metrics.height() > room.height())
                clipped
                    << QStringLiteral("%1 in %2×%3").arg(text).arg(room.width()).arg(room.height());
        }
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));

        QStringList misplaced;
        for (QWidget* widget : std::as_const(placed)) {
            // mapTo gives the control's corner in window coordinates, so a nested control is
            // caught when it passes the window edge even if its own parent holds it.
            const QRect inWindow(widget->mapTo(&form, QPoint()), widget->size());
            if (!form.rect().contains(inWindow) ||
                !widget->parentWidget()->rect().contains(widget->geometry()))
                misplaced << widget->objectName() + QStringLiteral(" leaves its container");
            // Each pair of siblings is checked once, from the one whose name sorts first. The
            // designed overlap is excused only in that order, Frame3 before Option1.
            for (QWidget* other : std::as_const(placed))
                if (other != widget && other->parentWidget() == widget->parentWidget() &&
                    other->geometry().intersects(widget->geometry()) &&
                    widget->objectName() < other->objectName() &&
                    !designedToMeet.contains(widget->objectName() + u' ' + other->objectName()))
                    misplaced << widget->objectName() + QStringLiteral(" covers ") +
                                     other->objectName();
        }
        QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join(QStringLiteral("; "))));
    }

    void theWindowItself()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        // The designed layout, with the menu bar above it and the status bar below.
        const QSize designed(qRound(8040 * form.logicalDpiX() / 1440.0),
                             qRound(6705 * form.logicalDpiY() / 1440.0));
        const int menu = form.menuBar()->height();
        QCOMPARE(child<QWidget>(form, "Surface")->geometry(), QRect(QPoint(0, menu), designed));
        QCOMPARE(form.menuBar()->geometry(), QRect(0, 0, designed.width(), menu));
        QCOMPARE(form.statusBar()->geometry().top(), menu + designed.height());
        QCOMPARE(form.size(),
                 QSize(designed.width(), menu + designed.height() + form.statusBar()->height()));
        // Its designed size is its smallest; it may grow.
        QCOMPARE(form.minimumSize(), form.size());
        QVERIFY(form.windowFlags() & Qt::WindowMaximizeButtonHint);
        QCOMPARE(form.font().family(), QStringLiteral("Arial"));
        QCOMPARE(form.font().pointSizeF(), 9.0);
        // Without a skin file, the window background is white.
        QCOMPARE(form.palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(child<QTreeView>(form, "ListView1")->toolTip(),
                 QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | "
                                "line to right and out of window to reveal full names."));
        // The six push buttons in the table are the only ones in the window.
        QCOMPARE(form.findChildren<QPushButton*>().size(), 6);
    }

    // Larger, the list takes the extra room and the controls below keep their order and sizes
    // under it; the window comes back at the size and place it had when it closed.
    void theWindowGrowsAroundTheListAndIsRemembered()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        form.show();
        const QSize designed = form.size();
        QWidget* list = child<QWidget>(form, "ListView1");
        const QRect listBefore = list->geometry();
        QHash<QString, QRect> below;
        for (const char* name : {"PushButton1", "PushButton4", "PushButton6", "PushButton7",
                                 "Frame5", "PushButton2", "ProgressBar1"})
            below.insert(QLatin1String(name), child<QWidget>(form, name)->geometry());
        const int columnBefore = child<QTreeView>(form, "ListView1")->columnWidth(0);

        // The preview, when there is room for it, takes its part at the right.
        form.resize(designed + QSize(300, 200));
        QTRY_COMPARE(form.size(), designed + QSize(300, 200));
        // The list takes whatever extra width the preview does not take. When previewWidthFor
        // gives the preview nothing of the 300 extra pixels, the preview must stay hidden.
        const int listWider = 300 - previewWidthFor(300);
        QCOMPARE(list->geometry(), listBefore.adjusted(0, 0, listWider, 200));
        // The first column widens by exactly as much as the list does.
        QCOMPARE(child<QTreeView>(form, "ListView1")->columnWidth(0), columnBefore + listWider);
        QVERIFY(form.preview().isVisible() == (listWider < 300));
        QVERIFY(form.preview().geometry().left() > list->geometry().right());
        // The controls below the list keep their sizes and move down by the full 200 extra pixels.
        for (auto at = below.cbegin(); at != below.cend(); ++at)
            QCOMPARE(child<QWidget>(form, qPrintable(at.key()))->geometry(),
                     at.value().translated(0, 200));
        QCOMPARE(form.statusBar()->geometry().bottom(), form.height() - 1);
        QCOMPARE(form.menuBar()->width(), form.width());

        // Never smaller than designed.
        form.resize(designed - QSize(100, 100));
        QTRY_COMPARE(form.size(), designed);
        QCOMPARE(list->geometry(), listBefore);

        // A size set before closing comes back at the next load. At 120 extra pixels the list
        // takes all of the added width, so no preview width is taken at that size.
        form.resize(designed + QSize(120, 80));
        QTRY_COMPARE(form.size(), designed + QSize(120, 80));
        form.close();
        fixture.form.reset();
        MainWindow& again = fixture.load();
        QCOMPARE(again.size(), designed + QSize(120, 80));
        QCOMPARE(child<QWidget>(again, "ListView1")->geometry(),
                 listBefore.adjusted(0, 0, 120, 80));
    }

    // The options that differ from the defaults show in the status bar; a click opens them.
    void theOptionsInForceShowInTheStatusBar_data()
    {
        QTest::addColumn<QStringList>("settings"); // key=value
        QTest::addColumn<QString>("summary");
        // Default settings give an empty summary, and the summary button is hidden.
        QTest::newRow("defaults") << QStringList{} << "";
        // Parts are joined by a middle dot. Pixel sizes get "px"; scale factors, in the next row,
        // do not.
        QTest::newRow("several widths, a colour, keep both")
            << QStringList{"SizeMode=Several", "Sizes=48, 96, 192", "Background=#ffffff",
                           "ExistingPng=keep both"}
            << "48, 96, 192 px · #ffffff · keep both";
        QTest::newRow("scale factors")
            << QStringList{"SizeMode=Several", "Sizes=1x, 2x"} << "1x, 2x";
        QTest::newRow("a width, skip, the tree, open")
            << QStringList{"SizeMode=Width", "SizeWidth=64", "ExistingPng=skip",
                           "KeepFolderTree=True", "OpenOutputFolder=True"}
            << "64 px wide · skip existing · keep folder tree · open folder";
        QTest::newRow("fit and names")
            << QStringList{"SizeMode=Fit", "SizeWidth=32", "SizeHeight=16", "FileNames=x-{name}"}
            << "within 32 × 16 px · named x-{name}";
        QTest::newRow("scale and DPI are one each")
            << QStringList{"SizeMode=DPI", "SizeDpi=300"} << "300 DPI";
        // An unknown size mode does not fail the load; the summary says the options were not
        // understood.
        QTest::newRow("a value no run would take")
            << QStringList{"SizeMode=Sideways"} << "options not understood";
    }

    void theOptionsInForceShowInTheStatusBar()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, summary);
        FormFixture fixture;
        for (const QString& setting : settings)
            fixture.store->saveSetting(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        MainWindow& form = fixture.load();
        auto* shown = child<QToolButton>(form, "OptionsSummary");
        QCOMPARE(shown->text(), summary);
        QCOMPARE(shown->isVisibleTo(&form), !summary.isEmpty());
    }

    void hoverShowsTheHandUnlessBusy()
    {
        FormFixture fixture;
        // The hand cursor file is copied into the data folder; without it, the pointer still
        // becomes Custom but keeps the arrow shape.
        QFile::copy(QStringLiteral(RASTERWELL_SOURCE_DIR "/data/HAND-M.CUR"),
                    fixture.path(QStringLiteral("data/HAND-M.CUR")));
        MainWindow& form = fixture.load();
        QVERIFY(fixture.dialogs.boxes.isEmpty());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QPushButton* start = child<QPushButton>(form, "PushButton2");

        QTest::mouseMove(start);
        QCOMPARE(form.pointer(), Pointer::Custom);
        QCOMPARE(form.cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(form.cursor().hotSpot(), QPoint(12, 1));

        // Moving onto the plain surface goes back to the Default pointer.
        QTest::mouseMove(child<QWidget>(form, "Surface"), QPoint(2, 2));
        QCOMPARE(form.pointer(), Pointer::Default);

        // While a BusyScope lives, the pointer is Busy with the wait cursor, both on buttons and
        // elsewhere.
        BusyScope busy(form.busyState(), Activity::Samples);
        QTest::mouseMove(start);
        QCOMPARE(form.pointer(), Pointer::Busy);
        QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
        QTest::mouseMove(&form, QPoint(3, 3));
        QTest::mouseMove(child<QGroupBox>(form, "Frame5"), QPoint(4, 4));
        QCOMPARE(form.cursor().shape(), Qt::WaitCursor);
    }

    // The hover is ignored while busy, so the mouse may have left a button or come onto one
    // by the time a run or an import ends.
    void theBusyEndShowsWhatIsUnderTheMouseNow_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("during");
        QTest::addColumn<bool>("hand"); // what the place under the mouse asks for at the end
        QTest::newRow("left the button") << "PushButton2"
                                         << "Surface" << false;
        QTest::newRow("came onto a button") << "Surface"
                                            << "PushButton1" << true;
        QTest::newRow("stayed on the button") << "PushButton2"
                                              << "PushButton2" << true;
    }

    void theBusyEndShowsWhatIsUnderTheMouseNow()
    {
        QFETCH(QString, before);
        QFETCH(QString, during);
        QFETCH(bool, hand);
        FormFixture fixture;
        QFile::copy(QStringLiteral(RASTERWELL_SOURCE_DIR "/data/HAND-M.CUR"),
                    fixture.path(QStringLiteral("data/HAND-M.CUR")));
        MainWindow& form = fixture.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Buttons are entered at their centre and other places at (2, 2), near their top-left
        // corner.
        auto moveOnto = [&](const QString& name) {
            auto* place = form.findChild<QWidget*>(name);
            QTest::mouseMove(place, qobject_cast<QPushButton*>(place) ? place->rect().center()
                                                                      : QPoint(2, 2));
        };

        moveOnto(before);
        {
            BusyScope busy(form.busyState(), Activity::Conversion);
            moveOnto(during);
            QCOMPARE(form.pointer(), Pointer::Busy);
        }
        // The pointer after the scope ends follows the last place moved onto, not the place where
        // the scope began.
        QCOMPARE(form.pointer(), hand ? Pointer::Custom : Pointer::Default);
        QCOMPARE(form.cursor().shape(), hand ? Qt::BitmapCursor : Qt::ArrowCursor);
    }

    void noCursorFileMeansNoHand()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseMove(child<QPushButton>(form, "PushButton1"));
        // Over a button the pointer still goes Custom with no cursor file; only the shape stays
        // the arrow, and the missing file raises no message.
        QCOMPARE(form.pointer(), Pointer::Custom);
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
        QVERIFY(fixture.dialogs.boxes.isEmpty());
    }

    void aCursorFileThatIsNoPictureIsReported()
    {
        FormFixture fixture;
        // Text written in place of cursor data is reported as one error during load.
        writeFile(fixture.path(QStringLiteral("data/HAND-M.CUR")), "not a cursor");
        fixture.load();
        QCOMPARE(fixture.dialogs.boxes.size(), 1);
        QVERIFY(fixture.dialogs.boxes.first().text.contains(QStringLiteral("at line 104\r\r")));
    }

    void aSkinFileRecoloursTheWindow()
    {
        FormFixture fixture;
        QDir(fixture.path(QStringLiteral("data"))).mkpath(QStringLiteral("x"));
        // A .cjs file in a subfolder of data acts as a skin, and its text becomes the window's
        // style sheet.
        writeFile(fixture.path(QStringLiteral("data/x/o.cjs")), "QPushButton { color: #123456; }");
        MainWindow& form = fixture.load();
        QVERIFY(fixture.dialogs.boxes.isEmpty());
        // With a skin, the window, its frames and its option buttons take the application's button
        // colour instead of white.
        const QColor buttonFace = QApplication::palette().color(QPalette::Button);
        QCOMPARE(form.palette().color(QPalette::Window), buttonFace);
        QCOMPARE(child<QGroupBox>(form, "Frame5")->palette().color(QPalette::Window), buttonFace);
        QCOMPARE(child<QRadioButton>(form, "Option2")->palette().color(QPalette::Window),
                 buttonFace);
        QCOMPARE(form.styleSheet(), QStringLiteral("QPushButton { color: #123456; }"));
    }

    void theHomePageOpensOnADrawOfSeven_data()
    {
        QTest::addColumn<double>("draw");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("opened");
        QTest::newRow("seven") << 0.065 << "https://example.org/" << 1;
        QTest::newRow("six") << 0.0599 << "https://example.org/" << 0;
        QTest::newRow("eight") << 0.07 << "https://example.org/" << 0;
        QTest::newRow("seven, no address") << 0.065 << "" << 0;
    }

    void theHomePageOpensOnADrawOfSeven()
    {
        QFETCH(double, draw);
        QFETCH(QString, address);
        QFETCH(int, opened);
        FormFixture fixture;
        // The fake clock returns draw as its random value and seconds as the seed source.
        fixture.clock.draw = draw;
        fixture.clock.seconds = 3723;
        fixture.homePage = address;
        fixture.load();
        // Load seeds the generator exactly once, with the clock's seconds.
        QCOMPARE(fixture.clock.seeds, QList<unsigned>{3723});
        // Only the row named seven opens the page, and only when an address is set; no message box
        // appears either way.
        QCOMPARE(fixture.shell.opened.size(), opened);
        QVERIFY(fixture.dialogs.boxes.isEmpty());
    }

    void applicationTitleDropsTheLastWord_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("title");
        // Only the last space-separated word is dropped, however many words there are, and a
        // one-word product keeps that word.
        QTest::newRow("one word") << "Rasterwell"
                                  << "Rasterwell";
        QTest::newRow("short") << "Rasterwell SVG Converter"
                               << "Rasterwell SVG";
        QTest::newRow("long") << "Rasterwell Batch Converter For Scalable Vector Graphics Files"
                              << "Rasterwell Batch Converter For Scalable";
    }

    void applicationTitleDropsTheLastWord()
    {
        QFETCH(QString, product);
        QFETCH(QString, title);
        QCOMPARE(applicationTitle(product), title);
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
