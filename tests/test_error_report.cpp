/*
 * Checks the message a MessageBoxErrorReporter shows and how Steps reports failures. Each test
 * hands the reporter a RecordingDialogs double, which keeps the boxes instead of showing them, so
 * the title, icon, buttons and exact text can be compared. Steps wraps each numbered statement of
 * a procedure. A throw inside the body becomes one reported box, tagged with the procedure's
 * location and that number, and the caller goes on.
 */
#include "base/ErrorReport.h"
#include "support/RecordingDialogs.h"

#include <QTest>

using namespace rw;

class TestErrorReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void reportIsExactlyTheseBytes()
    {
        test::RecordingDialogs dialogs;
        MessageBoxErrorReporter reporter(dialogs, QStringLiteral("help@example.org"));
        reporter.reportApplicationError(location::AddFiles, 112, QStringLiteral("File not found"));

        QCOMPARE(dialogs.boxes.size(), 1);
        const auto& box = dialogs.boxes.first();
        QCOMPARE(box.title, QStringLiteral("Application Error"));
        QCOMPARE(box.icon, MessageIcon::Exclamation);
        QCOMPARE(box.buttons, MessageButtons::Ok);
        // Compared as bytes so that the separators count: CR LF comes after the description, and
        // two bare CRs come before the mail line. The number 112 follows the location text
        // directly.
        QCOMPARE(
            box.text.toUtf8(),
            QByteArray("File not found\r\nin Pixmill2021/08/31.Form1.PushButton1_Click at line "
                       "112\r\rPlease email screenshot of this message to help@example.org"));
    }

    void locationTextsEndInOneSpace()
    {
        for (const QString& text :
             {location::FormLoad, location::AddFiles, location::StartConverting,
              location::AddFolder, location::ClearList, location::LoadSamples,
              location::BrowseOutput, location::FolderWalk}) {
            QVERIFY(text.startsWith(QStringLiteral("in ")));
            // The location text sits straight before "at line", so exactly one trailing space
            // gives a single space there. No space, or two, would break the layout checked in the
            // first test.
            QVERIFY(text.endsWith(u' ') && !text.endsWith(QStringLiteral("  ")));
        }
    }

    void aFailingStepIsReportedAndTheNextStepRuns()
    {
        // Ten files appended in a loop, every third step failing: one report per failure,
        // and every other row still appended.
        test::RecordingDialogs dialogs;
        MessageBoxErrorReporter reporter(dialogs, QStringLiteral("x@example.org"));
        Steps steps(reporter, location::AddFolder);
        QStringList appended;
        // i = 3, 6 and 9 throw, which gives three boxes. 10 is still appended because each run
        // catches its own failure.
        for (int i = 1; i <= 10; ++i) {
            steps.run(124, [&] {
                if (i % 3 == 0)
                    throw Failure(QStringLiteral("Permission denied"));
                appended << QString::number(i);
            });
        }
        QCOMPARE(appended, QStringList({"1", "2", "4", "5", "7", "8", "10"}));
        QCOMPARE(dialogs.boxes.size(), 3);
        QVERIFY(dialogs.boxes.first().text.startsWith(QStringLiteral(
            "Permission denied\r\nin Pixmill2021/08/31.Form1.PushButton4_Click at line 124\r\r")));
    }

    // A result that failed below the window fails its step with its own reason as the
    // description; one that succeeded hands its value to the step.
    void aFailedResultFailsItsStep()
    {
        test::RecordingDialogs dialogs;
        MessageBoxErrorReporter reporter(dialogs, QStringLiteral("x@example.org"));
        Steps steps(reporter, location::FormLoad);
        int read = 0;
        // run returns true when the body finishes, and false when the body failed and was
        // reported.
        QVERIFY(steps.run(134, [&] { read = orFail(Result<int>(7)); }));
        QVERIFY(!steps.run(136, [&] {
            // orFail throws before the assignment, so read keeps the 7 set by the step above.
            read = orFail(
                Result<int>(failed(QStringLiteral("Type mismatch: \"x\" is not a Boolean"))));
        }));
        QCOMPARE(read, 7);
        QCOMPARE(dialogs.boxes.size(), 1);
        QVERIFY(dialogs.boxes.first().text.startsWith(
            QStringLiteral("Type mismatch: \"x\" is not a Boolean\r\nin "
                           "Pixmill2021/08/31.Form1.Form_Load at line 136\r\r")));
    }

    void aFailedTestGoesOnTheWayItsProcedureSays()
    {
        test::RecordingDialogs dialogs;
        MessageBoxErrorReporter reporter(dialogs, QStringLiteral("x@example.org"));
        Steps steps(reporter, location::ClearList);
        auto failing = []() -> bool { throw std::runtime_error("Object required"); };
        QCOMPARE(steps.test(100, failing, true), true);
        QCOMPARE(steps.test(102, failing, false), false);
        // A condition that simply returns false is not a failure. The result is false and no box
        // is added, so only two boxes are counted.
        QCOMPARE(steps.test(
                     104, [] { return false; }, true),
                 false);
        QCOMPARE(dialogs.boxes.size(), 2);
        QVERIFY(dialogs.boxes.first().text.startsWith(QStringLiteral("Object required\r\n")));
        QVERIFY(dialogs.boxes.last().text.contains(QStringLiteral("at line 102\r\r")));
    }
};

QTEST_GUILESS_MAIN(TestErrorReport)
#include "test_error_report.moc"
