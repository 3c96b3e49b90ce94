/*
 * Drives the loaded main window through the fixture to check how the output-folder controls feed
 * the settings store, the fixture's scripted folder dialog and its shell. Each test builds its own
 * FormFixture and loads the MainWindow from it. It acts on widgets found by object name, then
 * reads back the store, the recorded dialog calls and the status bar. Clicking one option rewrites
 * both option keys, and each keystroke in the folder box is stored as it lands. Browsing fills the
 * box and remembers the last folder, and the open-folder action reports what kept the folder from
 * opening.
 */
#include "support/FormFixture.h"

#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>

using namespace rw;
using rw::test::FormFixture;

class TestOutputOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode points QStandardPaths at test-only locations, so no test here reads or writes the
    // user's own folders; it runs once before all tests.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void optionClicksWriteBothKeys()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* toFolderOption = form.findChild<QRadioButton*>(QStringLiteral("Option1"));
        auto* besideSourceOption = form.findChild<QRadioButton*>(QStringLiteral("Option2"));
        auto* outputFolderFrame = form.findChild<QGroupBox*>(QStringLiteral("Frame3"));
        // Reads a key straight from the fixture's store with an empty default, so a key that was
        // never written compares as empty rather than as "False".
        auto stored = [&](const char* key) {
            return fixture.store->getSetting(QLatin1String(key), {});
        };

        // Clicks five pixels in from the left at mid-height, which lands on the radio indicator
        // instead of the widget's centre.
        QTest::mouseClick(besideSourceOption, Qt::LeftButton, {},
                          QPoint(5, besideSourceOption->height() / 2));
        // Both keys are checked because each option keeps its own "True"/"False" string, so the
        // option turned off must be rewritten too.
        QCOMPARE(stored("Option1"), QStringLiteral("False"));
        QCOMPARE(stored("Option2"), QStringLiteral("True"));
        // Beside the sources there is no output folder to edit, so the folder frame and its text
        // box are disabled.
        QVERIFY(!outputFolderFrame->isEnabled());
        QVERIFY(!form.findChild<QLineEdit*>(QStringLiteral("Text1"))->isEnabled());

        QTest::mouseClick(toFolderOption, Qt::LeftButton, {},
                          QPoint(5, toFolderOption->height() / 2));
        QCOMPARE(stored("Option1"), QStringLiteral("True"));
        QCOMPARE(stored("Option2"), QStringLiteral("False"));
        QVERIFY(outputFolderFrame->isEnabled());
        // Back on the chosen folder, the frame and its browse button are enabled again.
        QVERIFY(form.findChild<QPushButton*>(QStringLiteral("PushButton9"))->isEnabled());
    }

    void everyKeystrokeIsStored()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        auto* outputFolderEdit = form.findChild<QLineEdit*>(QStringLiteral("Text1"));
        // Clearing first makes the box empty, so the first keystroke's text is just "/".
        outputFolderEdit->clear();
        QStringList seen;
        // The lambda runs inside textChanged, so it reads the store at the moment each character
        // lands; "absent" would appear if the key were written only later.
        connect(outputFolderEdit, &QLineEdit::textChanged, [&] {
            seen << fixture.store->getSetting(QStringLiteral("Text1"), QStringLiteral("absent"));
        });
        QTest::keyClicks(outputFolderEdit, QStringLiteral("/ab"));
        QCOMPARE(seen, (QStringList{"/", "/a", "/ab"}));
    }

    void browsingPutsTheFolderIntoTheBox_data()
    {
        QTest::addColumn<QString>("chosen"); // "-" cancels; "." is the fixture's own folder
        QTest::addColumn<QString>("outputFolderEdit");
        // A chosen folder comes back with a separator appended, while "/" already ends in one and
        // is kept as it is.
        QTest::newRow("a folder gets a separator") << "."
                                                   << "./";
        QTest::newRow("the root stays as it is") << "/"
                                                 << "/";
        QTest::newRow("cancel changes nothing") << "-"
                                                << "unchanged";
    }

    void browsingPutsTheFolderIntoTheBox()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, outputFolderEdit);
        FormFixture fixture;
        MainWindow& form = fixture.load();
        auto* box = form.findChild<QLineEdit*>(QStringLiteral("Text1"));
        box->setText(QStringLiteral("unchanged"));
        // Seeds the remembered folder so the dialog's default text can be checked against it.
        fixture.store->saveSetting(QStringLiteral("LastFolderDot"), QStringLiteral("/previous"));
        // Maps the row's token to the dialog's answer: the fixture's real folder for ".", an empty
        // string for cancel, otherwise the literal path.
        const QString folder = chosen == u"."   ? fixture.dir.path()
                               : chosen == u"-" ? QString()
                                                : chosen;
        // The fixture's dialogs answer from a queue, so this one answer serves the single browse
        // click.
        fixture.dialogs.folderAnswers.enqueue(folder);

        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("PushButton9")),
                          Qt::LeftButton);
        QCOMPARE(fixture.dialogs.folderDialogs.size(), 1);
        QCOMPARE(fixture.dialogs.folderDialogs.first().prompt,
                 QStringLiteral("Please select folder:"));
        QCOMPARE(fixture.dialogs.folderDialogs.first().defaultText, QStringLiteral("/previous"));
        // Expands "." in the expected text to the fixture path, so "./" becomes the fixture folder
        // plus "/"; "/" and "unchanged" contain no dot and pass through.
        const QString expected = QString(outputFolderEdit).replace(u'.', fixture.dir.path());
        QCOMPARE(box->text(), expected);
        // The box's text is also in the store under Text1, even on cancel, where it stays
        // "unchanged".
        QCOMPARE(fixture.store->getSetting(QStringLiteral("Text1"), {}), expected);
        // On cancel the remembered folder keeps its seeded value; otherwise it becomes the folder
        // just chosen.
        QCOMPARE(fixture.store->getSetting(QStringLiteral("LastFolderDot"), {}),
                 folder.isEmpty() ? QStringLiteral("/previous") : folder);
        QVERIFY(fixture.dialogs.boxes.isEmpty());
    }

    // Open Output Folder says which thing stands in the way: a folder that is not there, or a
    // desktop where nothing opens folders (naming the folder, so the user can go there).
    void openOutputFolderSaysWhatStandsInTheWay_data()
    {
        QTest::addColumn<QString>("chosen"); // relative to the fixture; "-" beside the sources
        QTest::addColumn<bool>("opens");     // the desktop opens folders
        QTest::addColumn<QString>("status"); // %1: the fixture's folder; empty when it opened
        QTest::newRow("opened") << "out" << true << "";
        QTest::newRow("nothing opens folders")
            << "out" << false
            << "Nothing on this desktop opens folders; the output folder is %1/out.";
        QTest::newRow("missing") << "gone" << true << "The output folder %1/gone does not exist.";
        QTest::newRow("beside an empty list")
            << "-" << true << "There is no output folder to open.";
    }

    void openOutputFolderSaysWhatStandsInTheWay()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, opens);
        QFETCH(QString, status);
        FormFixture fixture;
        // Only "out" is created, so the "gone" row names a folder that does not exist.
        QVERIFY(QDir(fixture.dir.path()).mkpath(QStringLiteral("out")));
        // Sets whether the fixture's shell succeeds at opening a folder; its opened list is
        // checked below.
        fixture.shell.opens = opens;
        MainWindow& form = fixture.load();
        // "-" selects the beside-the-sources option with no files loaded, which the row expects to
        // report that there is no folder to open.
        if (chosen == u"-") {
            form.findChild<QRadioButton*>(QStringLiteral("Option2"))->click();
        } else {
            form.findChild<QRadioButton*>(QStringLiteral("Option1"))->click();
            form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(fixture.path(chosen));
        }
        // Clearing the status bar first means an empty message after the trigger shows that
        // nothing was reported.
        form.statusBar()->clearMessage();
        form.findChild<QAction*>(QStringLiteral("OpenOutputAction"))->trigger();
        QCOMPARE(form.statusBar()->currentMessage(), status.arg(fixture.dir.path()));
        // Both "out" rows ask the shell exactly once, whether or not it opens the folder; the
        // missing folder and the empty list never reach it.
        QCOMPARE(fixture.shell.opened.size(), chosen == u"out" ? 1 : 0);
        QVERIFY(fixture.dialogs.boxes.isEmpty());
    }
};

QTEST_MAIN(TestOutputOptions)
#include "test_output_options.moc"
