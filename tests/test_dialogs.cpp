/*
 * Tests the dialogs that adding files and picking a folder rely on, in two ways. One way uses
 * recording doubles that return queued answers and log what was asked. The other uses real Qt
 * widget dialogs, driven from a timer once they are modal. whenShown schedules the driver before
 * the blocking call, so the driver runs inside the dialog's own event loop, checks what the user
 * would see, and closes the dialog with a chosen answer. Each test then compares the value the
 * blocking call returned.
 */
#include "base/ErrorReport.h"
#include "base/Settings.h"
#include "joblist/FolderPrompt.h"
#include "joblist/Intake.h"
#include "joblist/JobList.h"
#include "platform/IniSettingsStore.h"
#include "platform/qt/WidgetDialogs.h"
#include "support/Doubles.h"
#include "support/RecordingDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace rw;

namespace {

// Runs `act` on the modal dialog once it is up; the dialog is closed by `act`.
template <typename Dialog, typename Act> void whenShown(Act act)
{
    // A zero-delay timer fires only once an event loop runs, which here is the modal dialog's exec
    // loop, so whenShown must be called before the blocking dialog call, not after it.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // No modal dialog of that type is up yet, so it tries again every 20 ms with no limit
            // on attempts.
            QTimer::singleShot(20, [act] { whenShown<Dialog>(act); });
            return;
        }
        // act has to close the dialog, or the blocking call that opened it never returns.
        act(dialog);
    });
}

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode points QStandardPaths at test locations, keeping anything these tests store out of
    // the user's own folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Rows are expected exactly as the dialog returned them, doubled slash included, and in the
    // dialog's order rather than sorted.
    void chosenFilesBecomeRows_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("rows");
        // Cancel is an empty answer list, so no row is added.
        QTest::newRow("cancel") << QStringList{} << QStringList{};
        QTest::newRow("one file as returned")
            << QStringList{"/art//logo.svg"} << QStringList{"/art//logo.svg"};
        QTest::newRow("three in the dialog's order")
            << QStringList{"/art/c.svg", "/art/a.svg", "/art/b.txt"}
            << QStringList{"/art/c.svg", "/art/a.svg", "/art/b.txt"};
        QTest::newRow("two in the root")
            << QStringList{"/a.svg", "/b.svg"} << QStringList{"/a.svg", "/b.svg"};
    }

    void chosenFilesBecomeRows()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, rows);
        QTemporaryDir dir;
        IniSettingsStore store(dir.filePath(QStringLiteral("q.ini")), SettingsSection);
        Settings settings(store);
        test::RecordingDialogs dialogs;
        MessageBoxErrorReporter reporter(dialogs, QStringLiteral("x@example.org"));
        test::RecordedBusy busy;
        JobList jobs;
        // A row already present; the comparison skips it with mid(1), so chosen files must be
        // appended after it rather than replacing it.
        jobs.append(QStringLiteral("/already/there.svg"));
        IntakeContext context{jobs,     dialogs,    settings,
                              reporter, busy.state, QStringLiteral("Rasterwell")};

        // The recording double hands this queued answer to the next file dialog it is asked to
        // show.
        dialogs.fileAnswers.enqueue(chosen);
        addFilesByDialog(context);
        QCOMPARE(jobs.rows().mid(1), rows);
        QCOMPARE(dialogs.fileDialogs.first().title,
                 QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
        // Only the start of the prompt is checked, in the "label|patterns|" form, so further
        // filters may follow it.
        QVERIFY(dialogs.fileDialogs.first().prompt.startsWith(
            QLatin1String("SVG Files (*.svg *.svgz)|*.svg;*.svgz|")));
        // No message box is shown in any row, cancel included.
        QVERIFY(dialogs.boxes.isEmpty());
    }

    // Drawings, every kind a run converts, or anything: a compressed drawing or a photo can
    // be chosen as well as a plain drawing.
    void theFileDialogAsTheUserSeesIt()
    {
        QTemporaryDir dir;
        // Empty files, one or more for each filter, so each filter's listing can be compared
        // below; d.JPG has an upper-case extension.
        for (const char* name : {"a.svg", "b.svgz", "c.png", "d.JPG", "e.txt"}) {
            QFile file(dir.filePath(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        IniSettingsStore store(dir.filePath(QStringLiteral("q.ini")), SettingsSection);
        Settings settings(store);
        WidgetDialogs dialogs;
        MessageBoxErrorReporter reporter(dialogs, QStringLiteral("x@example.org"));
        test::RecordedBusy busy;
        JobList jobs;
        IntakeContext context{jobs,     dialogs,    settings,
                              reporter, busy.state, QStringLiteral("Rasterwell")};
        QStringList filters;
        QMap<QString, QStringList> shown; // by filter, the files of the folder its patterns take
        // The real file dialog: the driver reads its filters and works out with QDir what each
        // filter would list in the folder.
        whenShown<QFileDialog>([&](QFileDialog* dialog) {
            QCOMPARE(dialog->windowTitle(),
                     QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
            QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
            filters = dialog->nameFilters();
            dialog->setDirectory(dir.path());
            for (const QString& filter : filters) {
                // The patterns lie between the first "(" and the last character; "SVG Files (*.svg
                // *.svgz)" gives "*.svg" and "*.svgz".
                const qsizetype open = filter.indexOf(u'(');
                QDir listed(dir.path());
                listed.setNameFilters(
                    filter.mid(open + 1).chopped(1).split(u' ', Qt::SkipEmptyParts));
                // Sorted by name ignoring case, so the expected lists compare in a fixed order.
                shown.insert(filter, listed.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
            }
            // A compressed drawing chosen under the first filter shows that the SVG filter accepts
            // .svgz too.
            dialog->selectNameFilter(filters.first());
            dialog->selectFile(QStringLiteral("b.svgz"));
            // QFileDialog's accept is not public; calling it through QDialog still dispatches to
            // QFileDialog's override, so the dialog's own checks on the selection run.
            static_cast<QDialog*>(dialog)->accept();
        });
        addFilesByDialog(context);
        QCOMPARE(filters.size(), 3);
        QCOMPARE(filters.first(), QStringLiteral("SVG Files (*.svg *.svgz)"));
        QVERIFY(filters.at(1).startsWith(QLatin1String("All supported images (")));
        QCOMPARE(filters.last(), QStringLiteral("All files (*)"));
        QCOMPARE(shown.value(filters.first()), (QStringList{"a.svg", "b.svgz"}));
        QCOMPARE(shown.value(filters.at(1)), (QStringList{"a.svg", "b.svgz", "c.png", "d.JPG"}));
        // "All files (*)" lists every one of the five files made above.
        QCOMPARE(shown.value(filters.last()).size(), 5);
        // The new row is the chosen file's full path inside the folder the dialog was moved to.
        QCOMPARE(jobs.rows(), QStringList{dir.filePath(QStringLiteral("b.svgz"))});
    }

    void pickFolderReturnsARealFolder_data()
    {
        QTest::addColumn<QString>("start");  // relative to a temporary folder; "-" for none
        QTest::addColumn<QString>("choose"); // relative; "/" for the root; empty to cancel
        QTest::addColumn<QString>("expected");
        QTest::newRow("a folder") << "start"
                                  << "start/inner"
                                  << "start/inner";
        QTest::newRow("the root") << "start"
                                  << "/"
                                  << "/";
        QTest::newRow("cancel") << "start"
                                << ""
                                << "";
        // The start folder does not exist, yet the dialog must still open and let a real folder be
        // chosen.
        QTest::newRow("start folder gone") << "gone"
                                           << "start"
                                           << "start";
    }

    void pickFolderReturnsARealFolder()
    {
        QFETCH(QString, start);
        QFETCH(QString, choose);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("start/inner"));
        // "/" is kept as it is so the root is not joined onto the temporary folder.
        auto full = [&](const QString& relative) {
            return relative == u"/" ? relative : dir.filePath(relative);
        };
        WidgetDialogs dialogs;
        const QString startFolder = full(start);
        whenShown<QFileDialog>([=](QFileDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Please select folder:"));
            QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
            // The start folder is checked only when it exists, since for a missing one the dialog
            // opens somewhere else.
            if (QFileInfo(startFolder).isDir())
                QCOMPARE(dialog->directory().absolutePath(), startFolder);
            if (choose.isEmpty()) {
                dialog->reject();
                return;
            }
            // choose is relative to the temporary folder, reached as startFolder/..; for example
            // "start" and "start/inner" give tmp/start/../start/inner, which cleanPath turns into
            // tmp/start/inner.
            const QString target =
                choose == u"/" ? choose
                               : QDir(startFolder).filePath(QStringLiteral("..")) + u'/' + choose;
            // The dialog is moved to the target's parent and the target is selected there, as a
            // user would do.
            dialog->setDirectory(QFileInfo(QDir::cleanPath(target)).absolutePath());
            dialog->selectFile(QDir::cleanPath(target));
            static_cast<QDialog*>(dialog)->accept(); // the dialog checks its selection
        });
        const QString picked =
            PickFolder(dialogs, QStringLiteral("Please select folder:"), startFolder);
        // Cancel expects an empty result; otherwise the picked folder must be the full path of
        // expected.
        QCOMPARE(picked, expected.isEmpty() ? QString() : full(expected));
    }

    void messageBoxesShowTheirLines()
    {
        WidgetDialogs dialogs;
        whenShown<QMessageBox>([](QMessageBox* box) {
            QCOMPARE(box->windowTitle(), QStringLiteral("Application Error"));
            // MessageIcon::Exclamation is shown as the Warning icon.
            QCOMPARE(box->icon(), QMessageBox::Warning);
            // "\r\n" and a lone "\r" both arrive as "\n", so "\r\r" becomes a blank line.
            QCOMPARE(box->text(), QStringLiteral("Denied\nin here at line 7\n\nPlease email"));
            QCOMPARE(box->standardButtons(), QMessageBox::Ok);
            box->accept();
        });
        QCOMPARE(dialogs.messageBox(QStringLiteral("Application Error"),
                                    QStringLiteral("Denied\r\nin here at line 7\r\rPlease email"),
                                    MessageButtons::Ok, MessageIcon::Exclamation),
                 MessageAnswer::Ok);

        whenShown<QMessageBox>([](QMessageBox* box) {
            QCOMPARE(box->icon(), QMessageBox::NoIcon);
            // MessageIcon::None gives no icon, and clicking the Yes button must come back as
            // MessageAnswer::Yes.
            box->button(QMessageBox::Yes)->click();
        });
        QCOMPARE(dialogs.messageBox(QStringLiteral("Rasterwell"), QStringLiteral("Open it?"),
                                    MessageButtons::YesNo, MessageIcon::None),
                 MessageAnswer::Yes);
    }

    void theInputBoxGivesTheTextOrNothing()
    {
        WidgetDialogs dialogs;
        whenShown<QInputDialog>([](QInputDialog* input) {
            // The default text is filled in, and the prompt's "\r\r" reaches the label as "\n\n".
            QCOMPARE(input->textValue(), QStringLiteral("svg"));
            QCOMPARE(input->labelText(), QStringLiteral("Enter:\n\n(hint)"));
            input->setTextValue(QStringLiteral("txt"));
            input->accept();
        });
        QCOMPARE(dialogs.inputBox(QStringLiteral("Rasterwell"), QStringLiteral("Enter:\r\r(hint)"),
                                  QStringLiteral("svg")),
                 QStringLiteral("txt"));
        // A rejected input dialog returns an empty string even though a default text was given.
        whenShown<QInputDialog>([](QInputDialog* input) { input->reject(); });
        QCOMPARE(dialogs.inputBox(QStringLiteral("Rasterwell"), QStringLiteral("Enter:"),
                                  QStringLiteral("svg")),
                 QString());
    }
};

// QTEST_MAIN creates a QApplication, which the widget dialogs need.
QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
