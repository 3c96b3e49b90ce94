/*
 * Tests the busy state that conversion runs and folder imports share. BusyState counts BusyScope
 * holders per Activity and signals only when it turns from idle to busy or back. While any holder
 * remains, the window shows the busy pointer and disables the clear button. The Window helper
 * builds a form whose list of numbered drawings converts into out/, so each case can count the PNG
 * files written there.
 */
#include "app/CaptionProgressBar.h"
#include "base/Busy.h"
#include "conversion/ConversionRun.h"
#include "joblist/JobList.h"
#include "support/Files.h"
#include "support/FormFixture.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace rw;
using rw::test::drawing;
using rw::test::FormFixture;
using rw::test::writeFile;

namespace {

// A window with `count` drawings in its list, set to convert into its own folder.
struct Window
{
    // Drawings are 8 to 12 wide, cycling with i % 5. Option1 is clicked before Text1 is given the
    // out folder.
    explicit Window(int count)
    {
        QDir(fixture.dir.path()).mkpath(QStringLiteral("art/tree"));
        QDir(fixture.dir.path()).mkpath(QStringLiteral("out"));
        form = &fixture.load();
        for (int i = 0; i < count; ++i) {
            const QString path = fixture.path(QStringLiteral("art/%1.svg").arg(i));
            writeFile(path, drawing(8 + i % 5, 8));
            form->jobs().append(path);
        }
        form->findChild<QRadioButton*>(QStringLiteral("Option1"))->click();
        form->findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(fixture.path("out"));
    }
    int converted() const
    {
        // Only *.png files in out/ count as converted.
        return int(QDir(fixture.path(QStringLiteral("out")))
                       .entryList({QStringLiteral("*.png")}, QDir::Files)
                       .size());
    }
    QPushButton* button(const char* name)
    {
        return form->findChild<QPushButton*>(QLatin1String(name));
    }

    FormFixture fixture;
    MainWindow* form = nullptr;
};

} // namespace

class TestBusy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void theStateCountsEveryHolder()
    {
        BusyState state;
        QSignalSpy changed(&state, &BusyState::busyChanged);
        {
            BusyScope run(state, Activity::Conversion);
            BusyScope import(state, Activity::Import);
            QVERIFY(state.isBusy(Activity::Import) && state.isBusy(Activity::Conversion));
            import.release();
            import.release(); // a second release changes nothing
            QVERIFY(state.isBusy());
            QVERIFY(!state.isBusy(Activity::Import));
            // Moving hands the hold over: the moved-from scope holds nothing, so leaving the block
            // releases the conversion once.
            BusyScope moved = std::move(run);
            QVERIFY(!run.holds() && moved.holds());
        }
        QVERIFY(!state.isBusy());
        // Only the first hold and the last release emit. Adding or dropping the import while the
        // conversion holds emits nothing.
        QCOMPARE(changed.count(), 2); // busy once, idle once
    }

    void anImportDuringARunCannotEmptyTheList()
    {
        Window window(40);
        MainWindow& form = *window.form;
        const QString tree = window.fixture.path(QStringLiteral("art/tree"));
        writeFile(tree + QStringLiteral("/extra.svg"), drawing(8, 8));
        QSignalSpy finished(&form.runPresenter(), &RunPresenter::finished);

        form.startOrStop();
        QVERIFY(form.runPresenter().isConverting());
        // While the run goes on, a folder import comes and goes.
        window.fixture.dialogs.inputAnswers.enqueue(QStringLiteral("svg"));
        window.fixture.dialogs.folderAnswers.enqueue(tree);
        form.addFolder();
        QVERIFY(test::walkToTheEnd(form.folderIntake()));
        // 41 is the 40 drawings plus extra.svg, which the import appended while the run went on.
        QCOMPARE(form.jobs().count(), 41);
        // The import has ended; the run still holds the window busy.
        QCOMPARE(form.pointer(), Pointer::Busy);
        QVERIFY(!window.button("PushButton6")->isEnabled());
        // The clear button is disabled, and calling clearList directly must also leave the list
        // alone.
        form.clearList();
        QCOMPARE(form.jobs().count(), 41);

        QVERIFY(finished.wait(60000));
        // Only the run's "Done." box appears: neither the import nor the refused clear shows a
        // message.
        QCOMPARE(window.fixture.dialogs.boxTexts(), QStringList{QStringLiteral("Done.")});
        // 40 PNGs: the file the import added after the start is not converted by the run already
        // going.
        QCOMPARE(window.converted(), 40);
        QCOMPARE(form.pointer(), Pointer::Default);
        QVERIFY(window.button("PushButton6")->isEnabled());
    }

    // The window stays usable while a tree is walked, and closing ends the walk between two
    // folders, handing the busy state back.
    void anImportGoesOnFromTheEventLoopAndEndsWithTheWindow()
    {
        Window window(0);
        MainWindow& form = *window.form;
        const QString tree = window.fixture.path(QStringLiteral("art/tree"));
        for (int i = 0; i < 5; ++i) {
            // Five subfolders give the walk several folders, so closing can stop it between two of
            // them.
            QDir(tree).mkpath(QStringLiteral("d%1").arg(i));
            writeFile(tree + QStringLiteral("/d%1/x.svg").arg(i), drawing(8, 8));
        }
        window.fixture.dialogs.inputAnswers.enqueue(QStringLiteral("svg"));
        window.fixture.dialogs.folderAnswers.enqueue(tree);
        form.addFolder();
        QCOMPARE(form.pointer(), Pointer::Busy);
        QVERIFY(!window.button("PushButton6")->isEnabled());
        // Nothing has been added yet: the walk goes on from the event loop, after addFolder has
        // returned.
        QCOMPARE(form.jobs().count(), 0);
        form.close();
        QVERIFY(test::walkToTheEnd(form.folderIntake()));
        // Closing stopped the walk before it added any file, gave the busy state back, and showed
        // no box.
        QCOMPARE(form.jobs().count(), 0);
        QVERIFY(!form.busyState().isBusy());
        QVERIFY(window.fixture.dialogs.boxes.isEmpty());
    }

    void aDialogOpenDuringARunDoesNotPauseIt()
    {
        Window window(30);
        MainWindow& form = *window.form;
        int convertedWhileOpen = -1;
        // The hook runs inside addFiles, as a modal dialog's loop would. QTRY processes events, so
        // the run can progress and finish while the dialog is "open".
        window.fixture.dialogs.whileFileDialogOpen = [&] {
            // The dialog stays open until the run has ended around it.
            QTRY_VERIFY_WITH_TIMEOUT(!form.runPresenter().isConverting(), 60000);
            convertedWhileOpen = window.converted();
        };
        form.startOrStop();
        QVERIFY(form.runPresenter().isConverting());
        form.addFiles();
        // All 30 converted with the dialog open. No file answer is queued, so addFiles gets an
        // empty list.
        QCOMPARE(convertedWhileOpen, 30);
        QCOMPARE(window.fixture.dialogs.boxTexts(), QStringList{QStringLiteral("Done.")});
    }
};

QTEST_MAIN(TestBusy)
#include "test_busy.moc"
