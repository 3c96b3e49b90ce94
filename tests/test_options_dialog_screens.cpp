#include "app/OptionsDialog.h"
#include "support/FormFixture.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace rw;

// The Options dialog as the window opens it, on the screen the test is started on: an X
// server of RASTERWELL_SCREEN (WIDTHxHEIGHT, in the screen's own pixels) at QT_SCALE_FACTOR.

namespace {

void whenUp(std::function<void(QWidget*)> look)
{
    QTimer::singleShot(10, [look] {
        QWidget* up = QApplication::activeModalWidget();
        if (!up) {
            whenUp(look);
            return;
        }
        look(up);
    });
}

// What a person reads or works: captions, fields, boxes and buttons (the text field inside a
// spin box is its spin box).
bool isControl(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return !label->text().isEmpty();
    if (qobject_cast<const QLineEdit*>(widget))
        return !qobject_cast<const QAbstractSpinBox*>(widget->parentWidget());
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget);
}

QScrollArea* scrolledIn(const QWidget* widget, const QWidget* dialog)
{
    for (QWidget* up = widget->parentWidget(); up && up != dialog; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up))
            return area;
    return nullptr;
}

QString described(const QWidget* widget, const QRect& at)
{
    QString text = widget->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    return QStringLiteral("%1 \"%2\" at %3,%4 %5x%6")
        .arg(QLatin1String(widget->metaObject()->className()), text)
        .arg(at.x())
        .arg(at.y())
        .arg(at.width())
        .arg(at.height());
}

// Each control that cannot be seen whole on the screen, even scrolled to as a person would
// scroll to it.
QStringList outOfReach(QWidget* dialog, const QRect& screen)
{
    QStringList found;
    for (QWidget* control : dialog->findChildren<QWidget*>()) {
        if (!isControl(control) || !control->isVisibleTo(dialog))
            continue;
        QRect seen = screen;
        if (QScrollArea* area = scrolledIn(control, dialog)) {
            area->ensureWidgetVisible(control);
            seen &= QRect(area->viewport()->mapToGlobal(QPoint()), area->viewport()->size());
        }
        const QRect at(control->mapToGlobal(QPoint()), control->size());
        if (!seen.contains(at))
            found << described(control, at);
    }
    return found;
}

} // namespace

class TestOptionsDialogScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void everyControlCanBeSeenAndOkCancelStayInView()
    {
        // The screen is the one the test was started for, so a pass means that screen.
        const QString claimed = qEnvironmentVariable("RASTERWELL_SCREEN");
        QVERIFY2(!claimed.isEmpty(), "start with RASTERWELL_SCREEN=WIDTHxHEIGHT");
        const double scale =
            qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
        QScreen* screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->devicePixelRatio(), scale);
        const QSizeF pixels = QSizeF(screen->geometry().size()) * scale;
        const QStringList sides = claimed.split(u'x');
        QVERIFY2(qAbs(pixels.width() - sides.value(0).toDouble()) < scale &&
                     qAbs(pixels.height() - sides.value(1).toDouble()) < scale,
                 qPrintable(QStringLiteral("%1x%2").arg(pixels.width()).arg(pixels.height())));
        const QRect available = screen->availableGeometry();

        test::FormFixture fixture;
        MainWindow& form = fixture.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QStringList found;
        QStringList scrolling;
        bool looked = false;
        whenUp([&](QWidget* up) {
            looked = true;
            auto* dialog = qobject_cast<OptionsDialog*>(up);
            if (!dialog) {
                found << QStringLiteral("no Options dialog");
                qobject_cast<QDialog*>(up)->reject();
                return;
            }
            if (!QTest::qWaitForWindowExposed(dialog))
                found << QStringLiteral("the dialog never showed");
            if (!available.contains(dialog->frameGeometry()))
                found << described(dialog, dialog->frameGeometry());
            // OK and Cancel are in view without scrolling.
            for (QAbstractButton* button :
                 dialog->findChild<QDialogButtonBox*>(QStringLiteral("dialogButtonBox"))->buttons())
                if (scrolledIn(button, dialog))
                    found << button->text() + QStringLiteral(" scrolls");
            for (QScrollArea* area : dialog->findChildren<QScrollArea*>())
                if (area->verticalScrollBar()->isVisible() ||
                    area->horizontalScrollBar()->isVisible())
                    scrolling << area->objectName();
            // Before anything scrolls: what a person sees on opening it.
            const QString shot =
                QDir(QStringLiteral(RASTERWELL_ARTIFACTS_DIR))
                    .filePath(
                        QStringLiteral("options-dialog-%1-at-%2.png").arg(claimed).arg(scale));
            screen->grabWindow(0).save(shot);
            found << outOfReach(dialog, available);
            // Tab to a control out of view brings it into view.
            if (!QTest::qWaitForWindowActive(dialog))
                found << QStringLiteral("the dialog never became active");
            for (QScrollArea* area : dialog->findChildren<QScrollArea*>()) {
                area->verticalScrollBar()->setValue(0);
                auto* last = dialog->findChild<QWidget*>(QStringLiteral("openFolderCheckBox"));
                last->setFocus(Qt::TabFocusReason);
                const QRect at(last->mapToGlobal(QPoint()), last->size());
                const QRect seen(area->viewport()->mapToGlobal(QPoint()), area->viewport()->size());
                if (!seen.contains(at))
                    found << QStringLiteral("tabbed to, ") + described(last, at);
            }
            dialog->reject();
        });
        form.findChild<QAction*>(QStringLiteral("OptionsAction"))->trigger();
        QVERIFY(looked);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
        // At the size it was laid out for, on a screen with room for it, nothing scrolls.
        if (scale == 1)
            QCOMPARE(scrolling, QStringList());
    }
};

QTEST_MAIN(TestOptionsDialogScreens)
#include "test_options_dialog_screens.moc"
