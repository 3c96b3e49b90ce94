#include "support/FormFixture.h"

#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace rw;

// The main window on a real X server: it appears and shows its controls.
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

        const QStringList expected{"Add SVG File(s)", "Add All SVG File(s) In Folder",
                                   "Clear List", "Load Sample/Example Files",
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
};

QTEST_MAIN(TestRealWindow)
#include "test_real_window.moc"
