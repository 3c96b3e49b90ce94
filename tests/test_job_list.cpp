/*
 * Tests of the job list model and its view on the main window. rowText and rowPath count rows from
 * one, while Qt model indexes, exchangeRows and takeRows count from zero; rowCentre and the
 * one-based row numbers in the tables convert between the two. The view slots send real key, mouse
 * and drag events to a form loaded through FormFixture, so each one shows the form and waits for
 * it before sending them. Together the slots cover what removes rows while busy, how drags
 * exchange single rows and move several, scrolling during a drag, and how dropped folders are
 * walked.
 */
#include "base/PathText.h"
#include "joblist/JobList.h"
#include "joblist/JobListView.h"
#include "support/FormFixture.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace rw;
using rw::test::FormFixture;

namespace {

JobListView* listOf(MainWindow& form)
{
    return form.findChild<JobListView*>(QStringLiteral("ListView1"));
}

// Takes a one-based row and returns the centre of its rectangle in viewport coordinates, where the
// mouse events are sent.
QPoint rowCentre(JobListView* view, int row)
{
    return view->visualRect(view->model()->index(row - 1, 0)).center();
}

// Creates an empty file. If it cannot be opened for writing, qFatal aborts the whole test run.
void touch(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
}

} // namespace

class TestJobList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Rows are exact text: a second append of the same path is kept, and a path that differs only
    // in case is not found.
    void rowsKeepDuplicatesAndExactText()
    {
        JobList jobs;
        jobs.append(QStringLiteral("/a/Logo.svg"));
        jobs.append(QStringLiteral("/a/Logo.svg"));
        QCOMPARE(jobs.count(), 2);
        QVERIFY(jobs.contains(QStringLiteral("/a/Logo.svg")));
        QVERIFY(!jobs.contains(QStringLiteral("/a/logo.svg")));
        jobs.removeRowAt(1);
        QCOMPARE(jobs.rows(), QStringList{QStringLiteral("/a/Logo.svg")});
        // Past the end, rowText returns a result that carries a reason instead of text; the reason
        // names the one-based row and the row count.
        QCOMPARE(jobs.rowText(2).reason(), QStringLiteral("Index out of bounds: row 2 of 1"));
    }

    void aRowKeepsItsTextAndItsPath_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        // Each row gives the text handed to the list, the absolute byte path derived from it, and
        // what the display role shows. Bytes that are not UTF-8 show as U+FFFD but keep their
        // bytes. A doubled separator stays in the text but not in the path. A relative name
        // becomes absolute against the current folder.
        QTest::newRow("not UTF-8") << FilePath::textFromBytes("/art/caf\xe9.svg")
                                   << QByteArray("/art/caf\xe9.svg") << "/art/caf\uFFFD.svg";
        QTest::newRow("doubled separator")
            << "/art//a.svg" << QByteArray("/art/a.svg") << "/art//a.svg";
        QTest::newRow("relative") << "b.svg" << QFile::encodeName(QDir::currentPath()) + "/b.svg"
                                  << "b.svg";
    }

    // The text stays as it came, for the run's texts and the screen; the path is its bytes,
    // absolute, and goes with the row wherever the row goes.
    void aRowKeepsItsTextAndItsPath()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        JobList jobs;
        // The tested row goes second, between a plain row and a row appended as raw bytes, so the
        // moves below can be seen.
        jobs.append(QStringList{QStringLiteral("/first.svg"), text});
        jobs.append(FilePath::fromBytes("/last\xff.svg"));
        QCOMPARE(*jobs.rowText(2), text);
        QCOMPARE(jobs.rowPath(2)->bytes(), bytes);
        // index(1) is the second row, the same row that rowText(2) reads.
        QCOMPARE(jobs.data(jobs.index(1), Qt::DisplayRole).toString(), shown);
        QCOMPARE(jobs.rowPath(3)->bytes(), QByteArray("/last\xff.svg"));
        QCOMPARE(*jobs.rowText(3), FilePath::textFromBytes("/last\xff.svg"));

        // exchangeRows and takeRows count from zero. This swap brings the tested row to the top,
        // where rowPath(1) finds it, and takeRows({0}) then removes it again.
        jobs.exchangeRows(0, 1);
        QCOMPARE(jobs.rowPath(1)->bytes(), bytes);
        const QList<JobList::RemovedRow> taken = jobs.takeRows({0});
        QCOMPARE(jobs.rowPath(1)->bytes(), QByteArray("/first.svg"));
        // restoreRows puts the taken row back in its place with both its text and its path.
        jobs.restoreRows(taken);
        QCOMPARE(*jobs.rowText(1), text);
        QCOMPARE(jobs.rowPath(1)->bytes(), bytes);
        // The list has three rows again, so row four is out of bounds.
        QCOMPARE(jobs.rowPath(4).reason(), QStringLiteral("Index out of bounds: row 4 of 3"));
    }

    void removalsDoNothingWhileBusy()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        JobListView* view = listOf(form);
        form.jobs().append(QStringList{"one", "two", "three"});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Nothing selected: Delete removes nothing.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(form.jobs().count(), 3);

        view->setCurrentIndex(form.jobs().index(1));
        // The BusyScope is held in an optional so it can end mid-test with reset. While it is
        // held, Clear List is disabled, and Delete, a double-click and a click on that button all
        // leave the rows alone.
        std::optional<BusyScope> busy{std::in_place, form.busyState(), Activity::Import};
        QVERIFY(!form.findChild<QPushButton*>(QStringLiteral("PushButton6"))->isEnabled());
        QTest::keyClick(view, Qt::Key_Delete);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 2));
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("PushButton6")),
                          Qt::LeftButton);
        QCOMPARE(form.jobs().rows(), (QStringList{"one", "two", "three"}));

        // Ending the scope enables the button again, and Delete now removes the current row,
        // "two".
        busy.reset();
        QVERIFY(form.findChild<QPushButton*>(QStringLiteral("PushButton6"))->isEnabled());
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(form.jobs().rows(), (QStringList{"one", "three"}));
        QTest::keyClick(view, Qt::Key_A); // other keys remove nothing
        QCOMPARE(form.jobs().count(), 2);
        // After that removal the second row is "three", so this double-click removes it.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 2));
        QCOMPARE(form.jobs().rows(), QStringList{"one"});
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("PushButton6")),
                          Qt::LeftButton);
        // Clear List empties the list without asking: no message box was recorded.
        QCOMPARE(form.jobs().count(), 0);
        QVERIFY(fixture.dialogs.boxes.isEmpty());
    }

    void draggingExchangesRows_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<int>>("path"); // rows the pointer passes over, pressed on the first
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("selected");
        // The dragged row exchanges places with each row the pointer enters. Row 1 swaps with 2,
        // then with 3, giving two, three, one, with the current row on 3.
        QTest::newRow("steadily down") << QStringList{"one", "two", "three"} << QList<int>{1, 2, 3}
                                       << QStringList{"two", "three", "one"} << 3;
        // Rows skipped over are not touched: a jump from 1 to 4 swaps only those two rows.
        QTest::newRow("one jump") << QStringList{"one", "two", "three", "four"} << QList<int>{1, 4}
                                  << QStringList{"four", "two", "three", "one"} << 4;
        // Dragging upward swaps the same way: 3 with 2, then with 1.
        QTest::newRow("back up") << QStringList{"one", "two", "three"} << QList<int>{3, 2, 1}
                                 << QStringList{"three", "one", "two"} << 1;
        // Entering a row with the same text makes no exchange, so the current row stays on the
        // first.
        QTest::newRow("equal texts stay")
            << QStringList{"same", "same", "other"} << QList<int>{1, 2}
            << QStringList{"same", "same", "other"} << 1;
    }

    void draggingExchangesRows()
    {
        QFETCH(QStringList, rows);
        QFETCH(QList<int>, path);
        QFETCH(QStringList, expected);
        QFETCH(int, selected);
        FormFixture fixture;
        QFile::copy(QStringLiteral(RASTERWELL_SOURCE_DIR "/data/drag.ico"),
                    fixture.path(QStringLiteral("data/drag.ico")));
        MainWindow& form = fixture.load();
        JobListView* view = listOf(form);
        form.jobs().append(rows);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // The press alone sets the drag picture, loaded from the drag.ico copied into the
        // fixture's data folder.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, rowCentre(view, path.first()));
        QCOMPARE(view->viewport()->cursor().shape(), Qt::BitmapCursor); // the drag picture
        for (int row : path.mid(1))
            QTest::mouseMove(view->viewport(), rowCentre(view, row));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rowCentre(view, path.last()));

        QCOMPARE(form.jobs().rows(), expected);
        // currentIndex counts from zero, while selected is a one-based row.
        QCOMPARE(view->currentIndex().row() + 1, selected);
        // Releasing the button gives the arrow back.
        QCOMPARE(view->viewport()->cursor().shape(), Qt::ArrowCursor);
    }

    // A Ctrl-click selection dragged by one of its rows: the selected rows go together, in
    // their order, to where the dragged one is let go, and stay selected.
    void draggingSeveralSelectedRows_data()
    {
        QTest::addColumn<QList<int>>("selected"); // clicked in this order, Ctrl after the first
        QTest::addColumn<QList<int>>("path");     // rows the pointer passes, pressed on the first
        QTest::addColumn<Qt::KeyboardModifiers>("pressWith");
        QTest::addColumn<QStringList>("expected");
        // The dragged row lands on the row it is let go on, and the other selected rows sit around
        // it in their old order. Here 2 and 4 close up at the end, with 4 on row 6. When that
        // would pass an end, the group stops at the end instead: in the next row, 4 let go on row
        // 1 ends on row 2 because 2 sits above it.
        QTest::newRow("the later one down to the end")
            << QList<int>{2, 4} << QList<int>{4, 5, 6} << Qt::KeyboardModifiers()
            << QStringList{"1", "3", "5", "6", "2", "4"};
        QTest::newRow("the later one up to the top")
            << QList<int>{2, 4} << QList<int>{4, 3, 2, 1} << Qt::KeyboardModifiers()
            << QStringList{"2", "4", "1", "3", "5", "6"};
        // Clicked as 5, 1, 3, the rows move in list order 1, 3, 5 around the dragged 3, which is
        // let go on row 4; they end on rows 3 to 5.
        QTest::newRow("gathered where the first is let go")
            << QList<int>{5, 1, 3} << QList<int>{3, 4} << Qt::KeyboardModifiers()
            << QStringList{"2", "4", "1", "3", "5", "6"};
        QTest::newRow("a jump") << QList<int>{1, 2} << QList<int>{2, 5} << Qt::KeyboardModifiers()
                                << QStringList{"3", "4", "5", "1", "2", "6"};
        // A Ctrl press on a row that is not selected adds it and drags at once: 1 and 3 go to the
        // end, with 3 on row 6.
        QTest::newRow("added with Ctrl and dragged at once")
            << QList<int>{1} << QList<int>{3, 6} << Qt::KeyboardModifiers(Qt::ControlModifier)
            << QStringList{"2", "4", "5", "6", "1", "3"};
        // A Ctrl press on a selected row deselects it, and no drag follows.
        QTest::newRow("taken out with Ctrl: nothing moves")
            << QList<int>{1, 3} << QList<int>{3, 6} << Qt::KeyboardModifiers(Qt::ControlModifier)
            << QStringList{"1", "2", "3", "4", "5", "6"};
    }

    void draggingSeveralSelectedRows()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QList<int>, path);
        QFETCH(Qt::KeyboardModifiers, pressWith);
        QFETCH(QStringList, expected);
        FormFixture fixture;
        MainWindow& form = fixture.load();
        JobListView* view = listOf(form);
        form.jobs().append(QStringList{"1", "2", "3", "4", "5", "6"});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (qsizetype i = 0; i < selected.size(); ++i)
            QTest::mouseClick(view->viewport(), Qt::LeftButton,
                              i == 0 ? Qt::KeyboardModifiers() : Qt::ControlModifier,
                              rowCentre(view, selected[i]));

        QTest::mousePress(view->viewport(), Qt::LeftButton, pressWith, rowCentre(view, path[0]));
        for (int row : path.mid(1))
            QTest::mouseMove(view->viewport(), rowCentre(view, row));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, pressWith,
                            rowCentre(view, path.last()));

        QCOMPARE(form.jobs().rows(), expected);
        // A list that still starts with 1 and ends with 6 counts as unmoved; every row in the
        // table that moves changes one of those ends.
        if (expected.first() == u"1" && expected.last() == u"6")
            return; // nothing moved
        // The rows that moved are the selection still, with the dragged one current.
        QStringList moved = view->selectedPaths();
        QStringList wanted;
        for (int row : selected)
            wanted << QString::number(row);
        // The row added by a Ctrl press joins the expected selection, and the list is sorted
        // before it is compared with selectedPaths.
        if (pressWith & Qt::ControlModifier)
            wanted << QString::number(path[0]);
        std::sort(wanted.begin(), wanted.end());
        QCOMPARE(moved, wanted);
        // The current row, read as its text, is the row the drag was pressed on.
        QCOMPARE(form.jobs().rows().at(view->currentIndex().row()), QString::number(path[0]));
    }

    // Delete is the list's: with a button or the folder box focused, no row goes.
    void deleteRemovesOnlyFromTheFocusedList()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        JobListView* view = listOf(form);
        form.jobs().append(QStringList{"one", "two", "three"});
        form.show();
        // Waits for the window to be active, not just exposed, so that setFocus really moves focus
        // and hasFocus can be checked.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        view->setCurrentIndex(form.jobs().index(1));
        for (const char* name : {"PushButton1", "PushButton2", "Text1"}) {
            auto* other = form.findChild<QWidget*>(QLatin1String(name));
            other->setFocus();
            QVERIFY(other->hasFocus());
            QTest::keyClick(other, Qt::Key_Delete);
            QCOMPARE(form.jobs().count(), 3);
        }
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(form.jobs().rows(), (QStringList{"one", "three"}));
        QVERIFY(fixture.dialogs.boxes.isEmpty());
    }

    void dragWithoutItsPictureStillWorks()
    {
        FormFixture fixture; // no drag.ico in the data folder
        MainWindow& form = fixture.load();
        JobListView* view = listOf(form);
        form.jobs().append(QStringList{"one", "two"});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 1));
        QTest::mouseMove(view->viewport(), rowCentre(view, 2));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 2));
        // Without the drag picture the exchange still happens.
        QCOMPARE(form.jobs().rows(), (QStringList{"two", "one"}));
    }

    void draggingNearTheBottomScrollsOn()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        JobListView* view = listOf(form);
        QStringList rows;
        for (int i = 1; i <= 60; ++i)
            rows << QStringLiteral("row %1").arg(i);
        form.jobs().append(rows);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Find the last fully visible row and drag onto it, low in the list.
        int last = 1;
        // The loop runs over zero-based indexes and stops on the first row not wholly shown. Read
        // as a one-based row for rowCentre, that same number is the last row wholly shown. With 60
        // rows the loop relies on the list being longer than the viewport.
        while (view->viewport()->rect().contains(view->visualRect(form.jobs().index(last))))
            ++last;
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 1));
        QTest::mouseMove(view->viewport(), rowCentre(view, last));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rowCentre(view, last));
        // After the drop, the row below the target is wholly in view, so the view must have
        // scrolled, as the scroll bar check confirms.
        QVERIFY(view->viewport()->rect().contains(view->visualRect(form.jobs().index(last))));
        QVERIFY(view->verticalScrollBar()->value() > 0);
    }

    void dropsKeepTheDeliveredOrder()
    {
        FormFixture fixture;
        QDir root(fixture.path(QStringLiteral("drop")));
        root.mkpath(QStringLiteral("first/inner"));
        root.mkpath(QStringLiteral("second"));
        // The tree has a nested folder, names starting with ~ and a .txt file, so the rows show
        // which files the folder walk keeps.
        touch(root.filePath(QStringLiteral("first/a.svg")));
        touch(root.filePath(QStringLiteral("first/inner/b.txt")));
        touch(root.filePath(QStringLiteral("first/~skip.svg")));
        touch(root.filePath(QStringLiteral("second/c.svg")));
        touch(root.filePath(QStringLiteral("~loose.svg")));
        MainWindow& form = fixture.load();
        JobListView* view = listOf(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Mime data that holds only text is refused when the drag enters.
        QMimeData refused;
        refused.setText(QStringLiteral("just text"));
        QDragEnterEvent enter(rowCentre(view, 1), Qt::CopyAction, &refused, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &enter);
        QVERIFY(!enter.isAccepted());

        QMimeData files;
        // The URLs are given out of name order: the folder second, then a loose file, then the
        // folder first.
        files.setUrls({QUrl::fromLocalFile(root.filePath(QStringLiteral("second"))),
                       QUrl::fromLocalFile(root.filePath(QStringLiteral("~loose.svg"))),
                       QUrl::fromLocalFile(root.filePath(QStringLiteral("first")))});
        QDragEnterEvent accepted(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &accepted);
        QVERIFY(accepted.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &drop);
        // QTRY_COMPARE waits, because the rows may arrive after the drop event returns.
        QTRY_COMPARE(form.jobs().count(), 4);
        // Rows follow the delivered order. Inside the folder first, ~skip.svg is left out and
        // inner/b.txt is taken. ~loose.svg, dropped by itself, is kept, so the ~ rule applies only
        // to files found while walking a folder.
        QCOMPARE(form.jobs().rows(),
                 (QStringList{root.filePath(QStringLiteral("second/c.svg")),
                              root.filePath(QStringLiteral("~loose.svg")),
                              root.filePath(QStringLiteral("first/a.svg")),
                              root.filePath(QStringLiteral("first/inner/b.txt"))}));
    }

    void dropsAreTakenWhileBusy()
    {
        FormFixture fixture;
        touch(fixture.path(QStringLiteral("one.svg")));
        MainWindow& form = fixture.load();
        // Only the pointer is set to busy, with no BusyScope held. addDropped still adds both
        // copies of the same path, so repeats within one drop are kept.
        form.setPointer(Pointer::Busy);
        form.addDropped(
            {fixture.path(QStringLiteral("one.svg")), fixture.path(QStringLiteral("one.svg"))});
        QCOMPARE(form.jobs().count(), 2);
    }
};

QTEST_MAIN(TestJobList)
#include "test_job_list.moc"
