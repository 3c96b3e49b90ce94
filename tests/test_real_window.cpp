#include "app/PreviewPanel.h"
#include "joblist/JobList.h"
#include "platform/qt/WidgetDialogs.h"
#include "support/Files.h"
#include "support/FormFixture.h"
#include "support/Processes.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace rw;

// The main window on a real X server: it appears and shows its controls.
namespace {

// _NET_WM_NAME of a shown window, as xprop reads it from the X server.
QString windowManagerTitle(QWidget* window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()),
                                          QStringLiteral("_NET_WM_NAME")});
    xprop.waitForFinished(5000);
    const QString said = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype quote = said.indexOf(u'"');
    return quote < 0 ? said : said.mid(quote + 1).chopped(1);
}

// What xdotool says; it drives the real program as a person's keyboard would.
QString xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(30000))
        process.kill();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The real program, with a settings folder of its own and the extra environment; ended when
// the object goes.
struct RunningProgram
{
    QTemporaryDir dir;
    QProcess program;

    explicit RunningProgram(const QList<std::pair<QString, QString>>& extra = {})
    {
        for (const char* folder : {"config", "runtime"})
            QDir(dir.path()).mkdir(QLatin1String(folder));
        QFile::setPermissions(dir.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath("config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath("runtime"));
        for (const auto& [name, value] : extra)
            environment.insert(name, value);
        program.setProcessEnvironment(environment);
    }
    ~RunningProgram()
    {
        program.terminate();
        program.waitForFinished(30000);
    }
    // Starts it and waits for its window; the window's geometry as xdotool tells it
    // ("X=… Y=… WIDTH=… HEIGHT=…", one a line), empty when it never showed.
    QString startAndMeasure()
    {
        program.start(QStringLiteral(RASTERWELL_BINARY_DIR "/rasterwell"));
        if (!program.waitForStarted())
            return {};
        const QString window =
            xdotool({"search", "--sync", "--onlyvisible", "--pid",
                     QString::number(program.processId()), "--name", "^Rasterwell$"})
                .section(u'\n', 0, 0);
        return window.isEmpty() ? QString() : xdotool({"getwindowgeometry", "--shell", window});
    }
};

// A value of xdotool's --shell geometry ("WIDTH=").
int geometryValue(const QString& geometry, const char* key)
{
    return geometry.section(QLatin1String(key), 1).section(u'\n', 0, 0).toInt();
}

// The smallest rectangle holding every pixel of that colour; null when there is none.
QRect boundsOf(const QImage& image, const QColor& colour)
{
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The colours found in a rectangle of the image but outside another, with a count of each.
QMap<QRgb, int> coloursIn(const QImage& image, const QRect& area, const QRect& except = {})
{
    QMap<QRgb, int> found;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y) && !except.contains(x, y))
                ++found[image.pixel(x, y) | 0xff000000];
    return found;
}

} // namespace

class TestRealWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowAppearsWithItsButtons()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        test::FormFixture fixture;
        MainWindow& form = fixture.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowHandle()->title(), QStringLiteral("Rasterwell"));

        const QStringList expected{"Add SVG File(s)",  "Add All SVG File(s) In Folder",
                                   "Clear List",       "Load Sample/Example Files",
                                   "Start Converting", "..."};
        QStringList shown;
        for (QPushButton* button : form.findChildren<QPushButton*>())
            if (button->isVisible())
                shown << button->text();
        shown.sort();
        QStringList sorted = expected;
        sorted.sort();
        QCOMPARE(shown, sorted);

        // Centred on the screen.
        const QRect screen = form.screen()->availableGeometry();
        QVERIFY(qAbs(form.frameGeometry().center().x() - screen.center().x()) <= 16);

        QTest::qWait(200);
        const QPixmap shot = form.screen()->grabWindow(0);
        QVERIFY(shot.save(QStringLiteral(RASTERWELL_ARTIFACTS_DIR "/real_window.png")));
        // The window is drawn: its white surface shows at its centre-left edge.
        const QPoint inside = form.mapToGlobal(QPoint(3, form.height() / 2));
        QCOMPARE(shot.toImage().pixelColor(inside), QColor(Qt::white));
    }

    // The preview at any size from its menu item: at the designed size the window widens for
    // it, and gives the width back when it goes. A tiny PNG shows enlarged with sharp pixels,
    // its own size stated, its background colour framed by the checkerboard.
    void thePreviewShowsWhenAskedEnlargedSharpAndFramed()
    {
        test::FormFixture fixture;
        // Four pixels by two: the left half red, the right half transparent, which the
        // background colour fills.
        QVERIFY(QDir(fixture.dir.path()).mkpath(QStringLiteral("art")));
        const QString tiny = fixture.path(QStringLiteral("art/tiny.svg"));
        test::writeFile(tiny, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" "
                              "height=\"2\"><rect width=\"2\" height=\"2\" fill=\"#ff0000\"/>"
                              "</svg>");
        fixture.store->saveSetting(QStringLiteral("Background"), QStringLiteral("#2040ff"));
        MainWindow& form = fixture.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QSize designed = form.size();
        auto* list = form.findChild<QWidget*>(QStringLiteral("ListView1"));
        const QRect designedList = list->geometry();
        PreviewPanel& preview = form.preview();
        auto* item = form.findChild<QAction*>(QStringLiteral("PreviewAction"));
        QVERIFY(item && item->isCheckable() && !item->isChecked());
        QVERIFY(!preview.isVisible());

        item->trigger();
        QTRY_VERIFY(preview.isVisible());
        QVERIFY(item->isChecked());
        QTRY_VERIFY(form.width() > designed.width());
        QCOMPARE(form.height(), designed.height());
        QCOMPARE(list->geometry(), designedList);
        QVERIFY(preview.geometry().left() > list->geometry().right());
        QVERIFY(preview.geometry().right() < preview.parentWidget()->width());
        QVERIFY(preview.width() >= 200);

        form.jobs().append(tiny);
        qobject_cast<QAbstractItemView*>(list)->setCurrentIndex(form.jobs().index(0));
        QTRY_COMPARE_WITH_TIMEOUT(preview.picture().size(), QSize(4, 2), 60000);

        // What the screen shows of the picture: red and blue squares of one size, nothing
        // blended between them, and the checkerboard all round.
        auto* board = form.findChild<QWidget*>(QStringLiteral("PreviewPicture"));
        const QColor red(0xff, 0, 0);
        const QColor blue(0x20, 0x40, 0xff);
        QImage shot;
        QTRY_VERIFY((shot = form.screen()
                                ->grabWindow(0, board->mapToGlobal(QPoint()).x(),
                                             board->mapToGlobal(QPoint()).y(), board->width(),
                                             board->height())
                                .toImage()
                                .convertToFormat(QImage::Format_RGB32),
                     !boundsOf(shot, red).isNull() && !boundsOf(shot, blue).isNull()));
        form.screen()->grabWindow(0).save(
            QStringLiteral(RASTERWELL_ARTIFACTS_DIR "/real_window_preview.png"));
        const QRect redPart = boundsOf(shot, red);
        const QRect bluePart = boundsOf(shot, blue);
        const int times = redPart.width() / 2;
        QVERIFY2(times > 1, qPrintable(QString::number(times)));
        QCOMPARE(redPart.size(), QSize(2 * times, 2 * times));
        QCOMPARE(bluePart, redPart.translated(2 * times, 0));
        const QRect picture = redPart | bluePart;
        QCOMPARE(coloursIn(shot, picture).size(), 2);
        const QMap<QRgb, int> frame = coloursIn(shot, picture.adjusted(-8, -8, 8, 8), picture);
        QCOMPARE(frame.keys(), (QList<QRgb>{0xffcccccc, 0xffffffff}));
        QVERIFY2(preview.caption().startsWith(
                     QStringLiteral("4 × 2 pixels, shown at %1 %\n").arg(times * 100)),
                 qPrintable(preview.caption()));

        // Hidden again, the window gives the width back; wider, the person's word holds.
        item->trigger();
        QTRY_VERIFY(!preview.isVisible());
        QTRY_COMPARE(form.size(), designed);
        form.resize(designed + QSize(600, 0));
        QTRY_COMPARE(form.width(), designed.width() + 600);
        QVERIFY(!preview.isVisible());
        QCOMPARE(list->width(), designedList.width() + 600);
        item->trigger();
        QTRY_VERIFY(preview.isVisible());
        QCOMPARE(form.width(), designed.width() + 600);
    }

    // The program itself follows the font a desktop's settings give (here KDE's): the window
    // grows by that font's height over the designed one's, as far as the screen has room.
    void theProgramFollowsTheDesktopFontSetting_data()
    {
        QTest::addColumn<int>("points");
        QTest::newRow("16 pt") << 16;
        QTest::newRow("28 pt, more than the screen has room for") << 28;
    }

    void theProgramFollowsTheDesktopFontSetting()
    {
        QFETCH(int, points);
        RunningProgram running({{QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE")},
                                {QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5")}});
        const QByteArray font = "DejaVu Sans," + QByteArray::number(points) + ",-1,5,50,0,0,0,0,0";
        test::writeFile(running.dir.filePath("config/kdeglobals"),
                        "[General]\nfont=" + font + "\nmenuFont=" + font + "\n");
        // The size of the window the X server holds.
        const QString size = running.startAndMeasure();
        QVERIFY(!size.isEmpty());
        const int width = geometryValue(size, "WIDTH=");
        const int height = geometryValue(size, "HEIGHT=");

        QFont desktop(QStringLiteral("DejaVu Sans"));
        desktop.setPointSizeF(points);
        QFont designed = desktop;
        designed.setPointSizeF(9);
        const double scale = QFontMetricsF(desktop).height() / QFontMetricsF(designed).height();
        QWidget here;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const int grown = qRound(8040 * here.logicalDpiX() * scale / 1440.0);
        if (grown <= screen.width() - 16) {
            QCOMPARE(width, grown);
        } else {
            // As large as fits with room left for a title bar, and no smaller.
            QVERIFY2(width < grown && height > screen.height() * 3 / 4, qPrintable(size));
            QVERIFY2(height + QFontMetrics(desktop).height() <= screen.height(), qPrintable(size));
        }
        QVERIFY(width > 536 * 16 / 10);
    }

    // On a screen smaller than the designed window (a large scale on a small screen) the
    // window starts with its title and menus in view; its bottom runs off the screen instead.
    void aWindowLargerThanTheScreenKeepsItsTopInView()
    {
        RunningProgram running({{QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("3")}});
        const QString at = running.startAndMeasure();
        QVERIFY(!at.isEmpty());
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QVERIFY2(geometryValue(at, "HEIGHT=") > screen.height(), qPrintable(at));
        QVERIFY2(geometryValue(at, "X=") >= 0 && geometryValue(at, "Y=") >= 0, qPrintable(at));
    }

    void boxesCarryExactlyTheirOwnTitles()
    {
        // The title the window system shows, not only the widget's own idea of it.
        test::FormFixture fixture;
        MainWindow& form = fixture.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(windowManagerTitle(&form), QStringLiteral("Rasterwell"));
        WidgetDialogs dialogs;
        dialogs.setOwner(&form);
        QString seen;
        QTimer::singleShot(300, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (box) {
                seen = windowManagerTitle(box);
                box->close();
            }
        });
        dialogs.messageBox(QStringLiteral("Application Error"), QStringLiteral("x"),
                           MessageButtons::Ok, MessageIcon::Exclamation);
        QCOMPARE(seen, QStringLiteral("Application Error"));
    }

    void filesAddedAndConvertedThroughTheWindow()
    {
        test::FormFixture fixture;
        QDir(fixture.dir.path()).mkpath(QStringLiteral("art"));
        QDir(fixture.dir.path()).mkpath(QStringLiteral("out"));
        QStringList drawings;
        for (const char* name : {"first.svg", "second one.svg", "third.svg"}) {
            const QString path = fixture.path(QStringLiteral("art/") + QLatin1String(name));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"32\">"
                       "<circle cx=\"24\" cy=\"16\" r=\"14\" fill=\"#c03030\"/></svg>");
            drawings << path;
        }
        MainWindow& form = fixture.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        fixture.dialogs.fileAnswers.enqueue(drawings); // the person picks three files
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("PushButton1")),
                          Qt::LeftButton);
        QCOMPARE(form.jobs().count(), 3);

        QTest::mouseClick(form.findChild<QRadioButton*>(QStringLiteral("Option1")), Qt::LeftButton,
                          {}, QPoint(5, 5));
        auto* outputFolderEdit = form.findChild<QLineEdit*>(QStringLiteral("Text1"));
        outputFolderEdit->selectAll();
        QTest::keyClicks(outputFolderEdit, fixture.path(QStringLiteral("out/")));
        QTest::qWait(100);
        QVERIFY(form.screen()->grabWindow(0).save(
            QStringLiteral(RASTERWELL_ARTIFACTS_DIR "/real_window_files.png")));

        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("PushButton2")),
                          Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(fixture.dialogs.boxTexts(), QStringList{QStringLiteral("Done.")},
                                  30000);
        for (const char* name : {"first.png", "second one.png", "third.png"})
            QCOMPARE(QImage(fixture.path(QStringLiteral("out/") + QLatin1String(name))).size(),
                     QSize(48, 32));
    }

    void aSignalEndsTheRunAndTheProgramWithoutAsking()
    {
        // The program itself, with settings and a temporary folder of its own, on a photo
        // (ImageMagick's, in a work folder) and drawings that take long.
        QTemporaryDir dir;
        for (const char* folder : {"config", "runtime", "out", "tmp"})
            QVERIFY(QDir(dir.path()).mkdir(QLatin1String(folder)));
        QFile::setPermissions(dir.filePath("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        test::writeFile(dir.filePath("config/Quenvail.ini"),
                        "[Rasterwell]\nOption1=True\nConverters=2\nText1=" +
                            QFile::encodeName(dir.filePath("out/")) + "\n");
        QStringList files{dir.filePath("a-photo.jpg")};
        QImage photo(40, 30, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        QVERIFY(photo.save(files.first()));
        for (int i = 1; i <= 3; ++i) {
            files << dir.filePath(QStringLiteral("slow-%1.svg").arg(i));
            test::writeFile(files.last(), test::slowDrawing());
        }
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath("config"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath("runtime"));
        environment.insert(QStringLiteral("TMPDIR"), dir.filePath("tmp"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(RASTERWELL_BINARY_DIR "/rasterwell"), files);
        QVERIFY(program.waitForStarted());
        const QString pid = QString::number(program.processId());

        // Start Converting from the keyboard, as a person would.
        const QString window =
            xdotool({"search", "--sync", "--onlyvisible", "--pid", pid, "--name", "^Rasterwell$"})
                .section(u'\n', 0, 0);
        QVERIFY(!window.isEmpty());
        xdotool({"windowfocus", "--sync", window});
        xdotool({"key", "--clearmodifiers", "ctrl+Return"});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath("out/a-photo.png")), 60000);
        QSet<qint64> groups;
        QTRY_VERIFY_WITH_TIMEOUT((groups = test::groupsBelow(program.processId())).size() >= 2,
                                 30000);
        const QStringList workFilter{QStringLiteral("rasterwell-*")};
        QCOMPARE(QDir(dir.filePath("tmp")).entryList(workFilter, QDir::Dirs).size(), 1);

        // A desktop program the session ends quits cleanly: status 0, nobody asked.
        QVERIFY(program.state() == QProcess::Running && program.processId() > 0);
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(test::aliveIn(groups), QList<qint64>(), 10000);
        QCOMPARE(QDir(dir.filePath("tmp")).entryList(workFilter, QDir::Dirs), QStringList());
        const QStringList made = QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden);
        QVERIFY(made.contains(QStringLiteral("a-photo.png")));
        for (const QString& png : made) {
            QVERIFY2(png.endsWith(QLatin1String(".png")) && !png.startsWith(u'.'), qPrintable(png));
            QVERIFY2(!QImage(dir.filePath(QStringLiteral("out/") + png)).isNull(), qPrintable(png));
        }
    }
};

QTEST_MAIN(TestRealWindow)
#include "test_real_window.moc"
