/*
 * Checks that the main window serves people who use assistive tools, the keyboard or another
 * colour palette. It covers accessible names, reordering with keys, the drag threshold, tooltips,
 * dialog text, and caption contrast measured from grabbed pixels against the WCAG ratio of 4.5.
 * Most cases load a form through FormFixture, whose recorded dialogs answer from queues. Two cases
 * drive real WidgetDialogs and inspect the modal widget from a zero-delay timer, because the
 * dialog call blocks in its own event loop.
 */
#include "app/CaptionProgressBar.h"
#include "joblist/FolderPrompt.h"
#include "joblist/JobList.h"
#include "joblist/JobListView.h"
#include "platform/qt/WidgetDialogs.h"
#include "support/Files.h"
#include "support/FormFixture.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace rw;
using rw::test::drawing;
using rw::test::FormFixture;
using rw::test::writeFile;

namespace {

// A widget without an accessible interface yields a readable marker, so a failing comparison shows
// the reason instead of an empty string.
QString accessible(QWidget* widget, QAccessible::Text text)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(text) : QStringLiteral("<no interface>");
}

// WCAG's contrast ratio of two colours.
double contrast(QColor a, QColor b)
{
    auto luminance = [](QColor c) {
        auto channel = [](double v) {
            v /= 255.0;
            // Each 0–255 channel is brought into linear light as WCAG defines. White then has
            // luminance 1 and black 0, so their ratio is (1 + 0.05) / (0 + 0.05) = 21.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour is always on top, so the ratio is at least 1.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The contrast of a caption on screen: its background (the colour at the right edge, past
// the text) against the pixel of the text that differs most from it.
double captionContrast(QWidget* widget, int height, int fromX = 0)
{
    const QImage image = widget->grab().toImage();
    // The background is sampled 3 pixels in from the right edge at mid-height, which relies on the
    // caption never reaching that far.
    const QColor background = image.pixelColor(image.width() - 3, height / 2);
    // The scan starts at 1, the ratio of two equal colours, and covers only the left half from
    // `fromX`, where the text lies.
    double best = 1;
    for (int y = 0; y < height && y < image.height(); ++y)
        for (int x = fromX; x < image.width() / 2; ++x)
            best = qMax(best, contrast(background, image.pixelColor(x, y)));
    return best;
}

QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2a, 0x2e, 0x32));
    dark.setColor(QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::Base, QColor(0x1b, 0x1e, 0x20));
    dark.setColor(QPalette::Text, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::Button, QColor(0x31, 0x36, 0x3b));
    dark.setColor(QPalette::ButtonText, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    return dark;
}

} // namespace

class TestAccessible : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void everyControlSaysWhatItIs()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        form.jobs().append(QStringList{"/a.svg", "/b.svg"});
        auto* list = form.findChild<QWidget*>(QStringLiteral("ListView1"));
        // ListView1 must be named for its purpose, and its description must open with the row
        // count: 2 after the append above.
        QCOMPARE(accessible(list, QAccessible::Name), QStringLiteral("Files to convert"));
        QVERIFY(accessible(list, QAccessible::Description)
                    .startsWith(QLatin1String("2 files in the list")));
        QCOMPARE(accessible(form.findChild<QWidget*>(QStringLiteral("Text1")), QAccessible::Name),
                 QStringLiteral("Output folder"));
        QCOMPARE(
            accessible(form.findChild<QWidget*>(QStringLiteral("PushButton9")), QAccessible::Name),
            QStringLiteral("Choose the output folder"));
        // Only requires that Frame3's accessible name is not the plain "Save Option".
        QVERIFY(accessible(form.findChild<QWidget*>(QStringLiteral("Frame3")), QAccessible::Name) !=
                QStringLiteral("Save Option"));

        auto* bar = form.findChild<CaptionProgressBar*>(QStringLiteral("ProgressBar1"));
        QCOMPARE(accessible(bar, QAccessible::Name), QStringLiteral("Progress Bar"));
        bar->setCaption(QStringLiteral("Processing: a.svg"));
        // Retried until the new caption appears in the accessible name, with no fixed wait.
        QTRY_COMPARE(accessible(bar, QAccessible::Name), QStringLiteral("Processing: a.svg"));
    }

    void theKeyboardReachesAndMoves()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        form.jobs().append(QStringList{"/1.svg", "/2.svg", "/3.svg"});
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        auto* view = form.findChild<JobListView*>(QStringLiteral("ListView1"));
        view->setFocus();
        view->setCurrentIndex(form.jobs().index(0));
        // Ctrl+Down moves the current row down by one and the row stays current. Two presses carry
        // /1.svg from the top to the bottom: 1,2,3 → 2,1,3 → 2,3,1.
        QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(form.jobs().rows(), (QStringList{"/2.svg", "/3.svg", "/1.svg"}));
        QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier); // at the end: stays
        // Ctrl+Down on the last row changes nothing, so only the Ctrl+Up counts: 2,3,1 → 2,1,3.
        QTest::keyClick(view, Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(form.jobs().rows(), (QStringList{"/2.svg", "/1.svg", "/3.svg"}));

        // Enter presses the focused button.
        auto* clear = form.findChild<QPushButton*>(QStringLiteral("PushButton6"));
        clear->setFocus();
        // PushButton6 clears the list; the count is retried until it reaches 0.
        QTest::keyClick(clear, Qt::Key_Return);
        QTRY_COMPARE(form.jobs().count(), 0);
    }

    void aWobbleIsNoDrag()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        form.jobs().append(QStringList{"/1.svg", "/2.svg"});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* view = form.findChild<JobListView*>(QStringLiteral("ListView1"));
        const QRect first = view->visualRect(form.jobs().index(0));
        // The press lands one pixel above the first row's bottom edge. A 3-pixel move then crosses
        // into the second row without reaching the drag distance, so the order must not change.
        const QPoint edge(first.center().x(), first.bottom() - 1);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, edge);
        QTest::mouseMove(view->viewport(), edge + QPoint(0, 3)); // over the edge, barely moved
        QCOMPARE(form.jobs().rows(), (QStringList{"/1.svg", "/2.svg"}));
        // Moving by startDragDistance + 2 starts a real drag, and the release on the second row
        // swaps the two.
        QTest::mouseMove(view->viewport(), edge + QPoint(0, QApplication::startDragDistance() + 2));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {},
                            edge + QPoint(0, QApplication::startDragDistance() + 2));
        QCOMPARE(form.jobs().rows(), (QStringList{"/2.svg", "/1.svg"}));
    }

    void anExtensionTypedWithItsDot()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        QDir(fixture.dir.path()).mkpath(QStringLiteral("tree"));
        writeFile(fixture.path("tree/a.svg"), drawing(4, 4));
        writeFile(fixture.path("tree/b.png"), "x");
        // The answer keeps its leading dot. It must still pick only a.svg, and it is stored as
        // typed in the "Extension" setting.
        fixture.dialogs.inputAnswers.enqueue(QStringLiteral(".svg"));
        fixture.dialogs.folderAnswers.enqueue(fixture.path("tree"));
        form.addFolder();
        QVERIFY(test::walkToTheEnd(form.folderIntake()));
        QCOMPARE(form.jobs().rows(), QStringList{fixture.path("tree/a.svg")});
        QCOMPARE(fixture.store->getSetting(QStringLiteral("Extension"), {}),
                 QStringLiteral(".svg"));
    }

    void aLongPathShowsWholeInItsTooltip()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        // The forty slashes each become "/deep", which gives "/a/very/deep/deep…/name.svg" with
        // forty "deep" parts.
        const QString path = QStringLiteral("/a/very") +
                             QString(40, u'/').replace(u'/', QStringLiteral("/deep")) +
                             QStringLiteral("/name.svg");
        form.jobs().append(path);
        // The tooltip holds the whole path while the view itself cuts text in the middle.
        QCOMPARE(form.jobs().data(form.jobs().index(0), Qt::ToolTipRole).toString(), path);
        QCOMPARE(form.findChild<JobListView*>(QStringLiteral("ListView1"))->textElideMode(),
                 Qt::ElideMiddle);
    }

    void theFolderChooserShowsItsPrompt()
    {
        WidgetDialogs dialogs;
        QString labelSeen;
        // A zero-delay timer fires inside the modal dialog's event loop, after pickFolder has
        // shown the dialog.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->isVisible() && label->text().contains(QLatin1String("Please select")))
                    labelSeen = label->text();
            // Rejecting the dialog makes pickFolder return an empty string, which the comparison
            // below expects.
            dialog->reject();
        });
        QCOMPARE(dialogs.pickFolder(FolderPrompt, QDir::tempPath()), QString());
        QCOMPARE(labelSeen, FolderPrompt);
    }

    void theDetailsAreReadableAndEnterCloses()
    {
        WidgetDialogs dialogs;
        QStringList lines;
        for (int i = 0; i < 40; ++i)
            lines << QStringLiteral("/art/file-%1.svg").arg(i);
        int visibleLines = 0;
        bool resizable = false;
        bool stillOpen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(box);
            auto* list = box->findChild<QPlainTextEdit*>(QStringLiteral("DetailsPlainTextEdit"));
            QVERIFY(list);
            // Integer division: the number of whole lines that fit in the details view.
            visibleLines = list->viewport()->height() / list->fontMetrics().lineSpacing();
            // Resizable means a size grip is shown and the box may grow taller than it is now.
            resizable = box->isSizeGripEnabled() && box->maximumHeight() > box->height();
            QTest::keyClick(box, Qt::Key_Return); // Enter means OK
            QTimer::singleShot(0, [&] {
                // Had Enter not closed it, close it here so the test goes on to say so.
                if (QWidget* left = QApplication::activeModalWidget()) {
                    stillOpen = true;
                    left->close();
                }
            });
        });
        // Blocks until the timer above has closed the box, so the flags it sets are final when
        // checked below.
        dialogs.messageWithDetails(QStringLiteral("Rasterwell"), QStringLiteral("Done, but …"),
                                   lines.join(u'\n'), MessageIcon::Exclamation);
        QVERIFY(!stillOpen);
        QVERIFY2(visibleLines >= 15, qPrintable(QString::number(visibleLines)));
        QVERIFY(resizable);
    }

    void samplesWithoutAFileManagerSaySo()
    {
        FormFixture fixture;
        QDir(fixture.path("data")).mkpath(QStringLiteral("Samples"));
        writeFile(fixture.path("data/Samples/a.svg"), drawing(4, 4));
        // Makes opening the samples folder fail, so the window must say so after the queued Yes.
        fixture.shell.opens = false;
        MainWindow& form = fixture.load();
        fixture.dialogs.answers.enqueue(MessageAnswer::Yes); // open the folder
        form.loadSamples();
        // The failure message lists every recorded box text, joined by '|'.
        QVERIFY2(fixture.dialogs.boxTexts().last().contains(QLatin1String("could not be opened")),
                 qPrintable(fixture.dialogs.boxTexts().join(u'|')));
    }

    void captionsAreReadableOnEveryPalette_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void captionsAreReadableOnEveryPalette()
    {
        QFETCH(bool, dark);
        const QPalette before = QApplication::palette();
        // The light row uses a palette built from white; the palette in place before is put back
        // at the end.
        QApplication::setPalette(dark ? darkPalette() : QPalette(Qt::white));
        {
            FormFixture fixture;
            MainWindow& form = fixture.load();
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            for (const char* name : {"Option1", "Option2"}) {
                auto* option = form.findChild<QWidget*>(QLatin1String(name));
                // The caption, past the round mark before it.
                const int past =
                    option->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) + 6;
                // 4.5 is the WCAG minimum contrast for normal text.
                QVERIFY2(captionContrast(option, option->height(), past) >= 4.5, name);
            }
            form.jobs().append(QStringList{"/art/first.svg", "/art/second.svg"});
            // Saves a picture of each palette to the artefacts folder so it can be looked at by
            // eye.
            form.grab().save(QStringLiteral(RASTERWELL_ARTIFACTS_DIR "/palette-%1.png")
                                 .arg(dark ? QLatin1String("dark") : QLatin1String("light")));
            auto* frame = form.findChild<QWidget*>(QStringLiteral("Frame5"));
            // Frame5's caption is measured across the first font height of rows only.
            QVERIFY(captionContrast(frame, frame->fontMetrics().height()) >= 4.5);
            const QColor surface = form.findChild<QWidget*>(QStringLiteral("Surface"))
                                       ->grab()
                                       .toImage()
                                       .pixelColor(2, 2);
            // The pixel at (2, 2) of Surface must follow a dark palette, but be exactly white
            // under the light one.
            if (dark)
                QVERIFY(surface.lightness() < 100); // it follows the palette
            else
                QCOMPARE(surface, QColor(Qt::white)); // as the layout says
        }
        // The fixture's scope has closed by now, so the form is gone before the palette is put
        // back.
        QApplication::setPalette(before);
    }
};

// QTEST_MAIN creates the QApplication that the widgets, grabs and palettes need.
QTEST_MAIN(TestAccessible)
#include "test_accessible.moc"
