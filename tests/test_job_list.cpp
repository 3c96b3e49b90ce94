#include "joblist/JobList.h"
#include "joblist/JobListView.h"
#include "joblist/PathText.h"
#include "support/FormFixture.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace rw;
using rw::test::FormFixture;

namespace {

JobListView* listOf(Form1& form)
{
    return form.findChild<JobListView*>(QStringLiteral("ListView1"));
}

QPoint rowCentre(JobListView* view, int row)
{
    return view->visualRect(view->model()->index(row - 1, 0)).center();
}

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

    void collapseBackslashes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("drive, doubled") << R"(C:\\art\logo.svg)" << true << R"(C:\art\logo.svg)";
        QTest::newRow("unchanged") << R"(D:\art\logo.svg)" << true << R"(D:\art\logo.svg)";
        QTest::newRow("three inside") << R"(C:\a\\\b.svg)" << true << R"(C:\a\\b.svg)";
        QTest::newRow("four inside") << R"(C:\a\\\\b.svg)" << true << R"(C:\a\\b.svg)";
        QTest::newRow("server, four leading")
            << R"(\\\\srv\share\a.svg)" << true << R"(\\srv\share\a.svg)";
        QTest::newRow("one leading") << R"(\art\a.svg)" << true << R"(\\art\a.svg)";
        QTest::newRow("backslash alone") << R"(\)" << true << R"(\\)";
        QTest::newRow("root folder and name") << R"(C:\\a.svg)" << true << R"(C:\a.svg)";
        QTest::newRow("posix empty") << "" << false << "";
        QTest::newRow("posix leading pair") << "//home//a.svg" << false << "/home/a.svg";
        QTest::newRow("posix root and name") << "//a.svg" << false << "/a.svg";
        QTest::newRow("posix three") << "/a///b.svg" << false << "/a//b.svg";
        QTest::newRow("posix unchanged") << "/srv/art/logo.svg" << false << "/srv/art/logo.svg";
        QTest::newRow("posix keeps backslashes") << R"(/a\\b.svg)" << false << R"(/a\\b.svg)";
    }

    void collapseBackslashes()
    {
        QFETCH(QString, path);
        QFETCH(bool, windows);
        QFETCH(QString, expected);
        QCOMPARE(CollapseBackslashes(path, windows ? PathStyle::Windows : PathStyle::Posix),
                 expected);
    }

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
        QVERIFY_THROWS_EXCEPTION(Failure, jobs.rowText(2));
    }

    void removalsDoNothingWhileBusy()
    {
        FormFixture fixture;
        Form1& form = fixture.load();
        JobListView* view = listOf(form);
        form.jobs().append(QStringList{"one", "two", "three"});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Nothing selected: Delete removes nothing.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(form.jobs().count(), 3);

        view->setCurrentIndex(form.jobs().index(1));
        form.setPointer(Pointer::Busy);
        QTest::keyClick(view, Qt::Key_Delete);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 2));
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("PushButton6")),
                          Qt::LeftButton);
        QCOMPARE(form.jobs().rows(), (QStringList{"one", "two", "three"}));

        form.setPointer(Pointer::Default);
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(form.jobs().rows(), (QStringList{"one", "three"}));
        QTest::keyClick(view, Qt::Key_A); // other keys remove nothing
        QCOMPARE(form.jobs().count(), 2);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 2));
        QCOMPARE(form.jobs().rows(), QStringList{"one"});
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("PushButton6")),
                          Qt::LeftButton);
        QCOMPARE(form.jobs().count(), 0);
        QVERIFY(fixture.dialogs.boxes.isEmpty());
    }

    void draggingExchangesRows_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QList<int>>("path"); // rows the pointer passes over, pressed on the first
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("selected");
        QTest::newRow("steadily down") << QStringList{"one", "two", "three"} << QList<int>{1, 2, 3}
                                       << QStringList{"two", "three", "one"} << 3;
        QTest::newRow("one jump") << QStringList{"one", "two", "three", "four"} << QList<int>{1, 4}
                                  << QStringList{"four", "two", "three", "one"} << 4;
        QTest::newRow("back up") << QStringList{"one", "two", "three"} << QList<int>{3, 2, 1}
                                 << QStringList{"three", "one", "two"} << 1;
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
        Form1& form = fixture.load();
        JobListView* view = listOf(form);
        form.jobs().append(rows);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, rowCentre(view, path.first()));
        QCOMPARE(view->viewport()->cursor().shape(), Qt::BitmapCursor); // the drag picture
        for (int row : path.mid(1))
            QTest::mouseMove(view->viewport(), rowCentre(view, row));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rowCentre(view, path.last()));

        QCOMPARE(form.jobs().rows(), expected);
        QCOMPARE(view->currentIndex().row() + 1, selected);
        QCOMPARE(view->viewport()->cursor().shape(), Qt::ArrowCursor);
    }

    void dragWithoutItsPictureStillWorks()
    {
        FormFixture fixture; // no drag.ico in the data folder
        Form1& form = fixture.load();
        JobListView* view = listOf(form);
        form.jobs().append(QStringList{"one", "two"});
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 1));
        QTest::mouseMove(view->viewport(), rowCentre(view, 2));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 2));
        QCOMPARE(form.jobs().rows(), (QStringList{"two", "one"}));
    }

    void draggingNearTheBottomScrollsOn()
    {
        FormFixture fixture;
        Form1& form = fixture.load();
        JobListView* view = listOf(form);
        QStringList rows;
        for (int i = 1; i <= 60; ++i)
            rows << QStringLiteral("row %1").arg(i);
        form.jobs().append(rows);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Find the last fully visible row and drag onto it, low in the list.
        int last = 1;
        while (view->viewport()->rect().contains(view->visualRect(form.jobs().index(last))))
            ++last;
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, rowCentre(view, 1));
        QTest::mouseMove(view->viewport(), rowCentre(view, last));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, rowCentre(view, last));
        QVERIFY(view->viewport()->rect().contains(view->visualRect(form.jobs().index(last))));
        QVERIFY(view->verticalScrollBar()->value() > 0);
    }

    void dropsKeepTheDeliveredOrder()
    {
        FormFixture fixture;
        QDir root(fixture.path(QStringLiteral("drop")));
        root.mkpath(QStringLiteral("first/inner"));
        root.mkpath(QStringLiteral("second"));
        touch(root.filePath(QStringLiteral("first/a.svg")));
        touch(root.filePath(QStringLiteral("first/inner/b.txt")));
        touch(root.filePath(QStringLiteral("first/~skip.svg")));
        touch(root.filePath(QStringLiteral("second/c.svg")));
        touch(root.filePath(QStringLiteral("~loose.svg")));
        Form1& form = fixture.load();
        JobListView* view = listOf(form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QMimeData refused;
        refused.setText(QStringLiteral("just text"));
        QDragEnterEvent enter(rowCentre(view, 1), Qt::CopyAction, &refused, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &enter);
        QVERIFY(!enter.isAccepted());

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(root.filePath(QStringLiteral("second"))),
                       QUrl::fromLocalFile(root.filePath(QStringLiteral("~loose.svg"))),
                       QUrl::fromLocalFile(root.filePath(QStringLiteral("first")))});
        QDragEnterEvent accepted(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &accepted);
        QVERIFY(accepted.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, {});
        QApplication::sendEvent(view->viewport(), &drop);
        QTRY_COMPARE(form.jobs().count(), 4);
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
        Form1& form = fixture.load();
        form.setPointer(Pointer::Busy);
        form.ListView1_OLEDragDrop(
            {fixture.path(QStringLiteral("one.svg")), fixture.path(QStringLiteral("one.svg"))});
        QCOMPARE(form.jobs().count(), 2);
    }
};

QTEST_MAIN(TestJobList)
#include "test_job_list.moc"
