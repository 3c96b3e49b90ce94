#include "joblist/JobList.h"
#include "platform/qt/WidgetDialogs.h"
#include "support/FormFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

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

} // namespace

class TestRealWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowAppearsWithItsButtons()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        test::FormFixture fixture;
        Form1& form = fixture.load();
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

    void boxesCarryExactlyTheirOwnTitles()
    {
        // The title the window system shows, not only the widget's own idea of it.
        test::FormFixture fixture;
        Form1& form = fixture.load();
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
        Form1& form = fixture.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        fixture.dialogs.fileAnswers.enqueue(drawings); // the person picks three files
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("PushButton1")),
                          Qt::LeftButton);
        QCOMPARE(form.jobs().count(), 3);

        QTest::mouseClick(form.findChild<QRadioButton*>(QStringLiteral("Option1")), Qt::LeftButton,
                          {}, QPoint(5, 5));
        auto* text1 = form.findChild<QLineEdit*>(QStringLiteral("Text1"));
        text1->selectAll();
        QTest::keyClicks(text1, fixture.path(QStringLiteral("out/")));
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
};

QTEST_MAIN(TestRealWindow)
#include "test_real_window.moc"
