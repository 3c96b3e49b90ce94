/*
 * Drives the main window through its menus, buttons, shortcuts and dialogs, and checks what a user
 * would be shown afterwards. Each test builds a FormFixture, which gives a folder of its own, a
 * settings store and scripted dialogs: their queued answers reply for the user, and their record
 * of boxes, prompts, file dialogs and folder dialogs is read back. The helpers in the anonymous
 * namespace flatten that record into comparable lines, collect the captions Alt can reach, find
 * letter clashes, and poll for a modal dialog or popup so checks can run while it blocks.
 * Conversions and folder walks are run to their end through the test helpers before results are
 * compared.
 */
#include "app/MainWindow.h"
#include "app/OptionsDialog.h"
#include "conversion/ConversionRun.h"
#include "joblist/JobList.h"
#include "joblist/JobListView.h"
#include "platform/qt/WidgetDialogs.h"
#include "support/Files.h"
#include "support/FormFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rw;
using rw::test::drawing;
using rw::test::FormFixture;
using rw::test::writeFile;

namespace {

// What the person at the screen was shown and asked, and what the list holds after.
QStringList trace(FormFixture& fixture)
{
    // Collected in a fixed order: boxes, then prompts, then file dialogs, then folder dialogs,
    // then the list's rows. Two fixtures therefore compare equal only if each kind of dialog
    // appeared the same number of times with the same wording.
    QStringList seen;
    for (const auto& box : fixture.dialogs.boxes)
        seen << QStringLiteral("box: ") + box.text;
    for (const auto& prompt : fixture.dialogs.prompts)
        seen << QStringLiteral("prompt: ") + prompt.prompt;
    for (const auto& dialog : fixture.dialogs.fileDialogs)
        seen << QStringLiteral("file dialog: ") + dialog.title;
    for (const auto& dialog : fixture.dialogs.folderDialogs)
        seen << QStringLiteral("folder dialog: ") + dialog.prompt;
    // The list's rows come last, so a difference in what was added shows up after the dialogs that
    // led to it.
    seen << fixture.form->jobs().rows();
    // Each window has a folder of its own.
    seen.replaceInStrings(fixture.dir.path(), QStringLiteral("<folder>"));
    return seen;
}

// A shown window whose list holds two rows and whose answers are queued alike each time.
MainWindow& prepared(FormFixture& fixture)
{
    // load is called before anything is appended, so the rows go into the window's own list.
    MainWindow& form = fixture.load();
    form.jobs().append(QStringList{fixture.path("a.svg"), fixture.path("b.svg")});
    // Each fixture gets the same answers, so an add-files prompt returns c.svg and an extension
    // prompt returns "svg" whichever way the command was reached.
    fixture.dialogs.fileAnswers.enqueue({fixture.path("c.svg")});
    fixture.dialogs.inputAnswers.enqueue(QStringLiteral("svg"));
    // Showing and activating the window lets keyboard shortcuts reach it. Callers that send keys
    // still wait for activation themselves.
    form.show();
    form.activateWindow();
    return form;
}

// The letter a caption's "&" marks, lower-cased; none when it has none ("&&" is an "&").
QChar mnemonicOf(const QString& caption)
{
    // The loop stops one short of the end, so a trailing "&" marks nothing. For example, "&File"
    // gives 'f', "Fish && &Chips" skips the "&&" and gives 'c', and "A&&B" gives none.
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return caption[i + 1].toLower();
        // Skipping the second "&" of a pair keeps it from being read as the start of a new marker.
        ++i;
    }
    return {};
}

// The captions of one window that Alt reaches: its buttons, the labels that lead to a control,
// its group boxes and its menu bar's menus.
QStringList captionsOf(QWidget* window)
{
    QStringList captions;
    // findChildren also returns widgets inside child windows. Checking window() keeps only those
    // shown in this window, so a dialog's buttons are not counted with the form's.
    for (auto* button : window->findChildren<QAbstractButton*>())
        if (button->window() == window)
            captions << button->text();
    // Only labels with a buddy are counted, because a label's mnemonic does something only when it
    // moves focus to a control.
    for (auto* label : window->findChildren<QLabel*>())
        if (label->window() == window && label->buddy())
            captions << label->text();
    for (auto* box : window->findChildren<QGroupBox*>())
        if (box->window() == window)
            captions << box->title();
    // Menu bar titles are checked here with the window's other captions. The items inside each
    // menu are checked separately, per menu.
    for (auto* bar : window->findChildren<QMenuBar*>())
        for (QAction* menu : bar->actions())
            captions << menu->text();
    return captions;
}

QStringList captionsOf(QMenu* menu)
{
    // Separators have no caption and are left out. The captions of submenu actions and ordinary
    // items are treated alike.
    QStringList captions;
    for (QAction* item : menu->actions())
        if (!item->isSeparator())
            captions << item->text();
    return captions;
}

// "where: caption, caption" for each letter that more than one caption claims.
QStringList clashes(const QString& where, const QStringList& captions)
{
    // Keys are grouped case-insensitively because mnemonicOf lowercases them. Captions without a
    // marker are dropped, so they can never clash.
    QMap<QChar, QStringList> byKey;
    for (const QString& caption : captions)
        if (const QChar key = mnemonicOf(caption); !key.isNull())
            byKey[key] << caption;
    QStringList found;
    // Each line names where the clash was found and every caption that claims the same letter, so
    // a failure message shows the whole conflict.
    for (const QStringList& same : std::as_const(byKey))
        if (same.size() > 1)
            found << where + QStringLiteral(": ") + same.join(QStringLiteral(", "));
    return found;
}

// Runs `look` on the modal dialog or the popup menu once it is up; `look` closes it.
void whenUp(std::function<void(QWidget*)> look)
{
    // The poll re-arms every 10 ms until a popup or modal widget is active. It must be armed
    // before the call that opens the dialog, since that call does not return until look closes it,
    // and the timer fires inside the dialog's own event loop.
    QTimer::singleShot(10, [look] {
        // A popup menu is looked for before a modal dialog, so a context menu opened over the form
        // is found rather than anything modal beneath it.
        QWidget* up = QApplication::activePopupWidget();
        if (!up)
            up = QApplication::activeModalWidget();
        if (!up) {
            whenUp(look);
            return;
        }
        look(up);
    });
}

} // namespace

class TestMenus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // In test mode Qt's standard locations point to test-specific folders, so settings written
    // here do not mix with the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void eachItemDoesWhatItsButtonDoes_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QKeySequence>("keys"); // empty: no shortcut, through its menu
        // Each row pairs an action's object name with the push button expected to do the same
        // thing, and gives the shortcut the action must carry.
        QTest::newRow("add files") << "AddFilesAction"
                                   << "PushButton1" << QKeySequence(QKeySequence::Open);
        QTest::newRow("add folder")
            << "AddFolderAction"
            << "PushButton4" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
        QTest::newRow("samples") << "LoadSamplesAction"
                                 << "PushButton7" << QKeySequence();
        QTest::newRow("clear") << "ClearAction"
                               << "PushButton6" << QKeySequence();
        QTest::newRow("start") << "StartAction"
                               << "PushButton2" << QKeySequence(Qt::CTRL | Qt::Key_Return);
    }

    // The same command is run in two separate fixtures, once by clicking the button and once
    // through the action, and the two traces must match.
    void eachItemDoesWhatItsButtonDoes()
    {
        QFETCH(QString, action);
        QFETCH(QString, button);
        QFETCH(QKeySequence, keys);

        FormFixture byButton;
        // The button path needs no active window, because click() does not go through shortcut
        // handling.
        prepared(byButton).findChild<QPushButton*>(button)->click();
        FormFixture byMenu;
        MainWindow& form = prepared(byMenu);
        // Sending a key sequence only fires a shortcut in the active window, so this wait must
        // come before the keys are sent.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto* item = form.findChild<QAction*>(action);
        QVERIFY(item);
        // Checking the shortcut first means a row whose key was changed or removed fails here,
        // rather than silently falling back to trigger().
        QCOMPARE(item->shortcut(), keys);
        if (keys.isEmpty())
            item->trigger();
        else
            QTest::keySequence(&form, keys);
        // However long the runs take: a loaded machine may take seconds to find convert.
        QTRY_VERIFY_WITH_TIMEOUT(!form.runPresenter().isConverting(), 120000);
        // Both runs must be finished before tracing. Otherwise the failure boxes that end a
        // conversion could be missing from one side.
        QTRY_VERIFY_WITH_TIMEOUT(!byButton.form->runPresenter().isConverting(), 120000);
        // trace replaces each fixture's folder with "<folder>", which is what lets paths from two
        // different folders compare equal.
        QCOMPARE(trace(byMenu), trace(byButton));
    }

    // The button shows its item: a press is the item's, and it greys when the item does.
    void eachButtonShowsItsItem_data() { eachItemDoesWhatItsButtonDoes_data(); }

    // The button's enabled state follows its action, and a click counts as the action firing.
    void eachButtonShowsItsItem()
    {
        QFETCH(QString, action);
        QFETCH(QString, button);
        FormFixture fixture;
        MainWindow& form = fixture.load();
        auto* item = form.findChild<QAction*>(action);
        auto* pushButton = form.findChild<QPushButton*>(button);
        QSignalSpy triggered(item, &QAction::triggered);

        // Disabling the action alone must grey the button. A disabled button ignores click(), so
        // the spy stays at zero.
        item->setEnabled(false);
        QVERIFY(!pushButton->isEnabled());
        pushButton->click();
        QCOMPARE(triggered.count(), 0);

        // After enabling, one click must produce exactly one triggered signal. A count of 2 would
        // mean the button both triggers the action and runs a handler of its own.
        item->setEnabled(true);
        QVERIFY(pushButton->isEnabled());
        pushButton->click();
        QCOMPARE(triggered.count(), 1);
    }

    void everyItemHasItsOwnMnemonic()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        QSet<QChar> menuKeys;
        for (QAction* top : form.menuBar()->actions()) {
            const QString text = top->text();
            // Exactly one "&" per caption is required, so an escaped "&&" in a menu title fails
            // here even though mnemonicOf would accept it.
            QVERIFY2(text.count(u'&') == 1, qPrintable(text));
            QVERIFY2(!menuKeys.contains(text.at(text.indexOf(u'&') + 1).toLower()),
                     qPrintable(text));
            // Top-level letters are collected across the whole menu bar, so two menus cannot share
            // one Alt key.
            menuKeys.insert(text.at(text.indexOf(u'&') + 1).toLower());
            // Item letters are reset for each menu, so the same letter may be reused in different
            // menus but not within one.
            QSet<QChar> itemKeys;
            for (QAction* item : top->menu()->actions()) {
                if (item->isSeparator())
                    continue;
                const QString itemText = item->text();
                QVERIFY2(itemText.count(u'&') == 1, qPrintable(itemText));
                const QChar key = itemText.at(itemText.indexOf(u'&') + 1).toLower();
                QVERIFY2(!itemKeys.contains(key), qPrintable(itemText));
                itemKeys.insert(key);
            }
        }
        // Four top-level menus are expected. Adding or removing a menu means updating this count.
        QCOMPARE(menuKeys.size(), 4);
    }

    // One Alt+letter, one control: the window with its menus, the list's menu, the options
    // and the boxes that ask.
    void everyMnemonicIsUniqueWhereItIsShown()
    {
        FormFixture fixture;
        MainWindow& form = prepared(fixture);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The form's own captions are checked as one group, and each menu's items as another group
        // named by the menu's caption.
        QStringList found = clashes(QStringLiteral("window"), captionsOf(&form));
        for (QAction* top : form.menuBar()->actions())
            found << clashes(top->text(), captionsOf(top->menu()));

        int looked = 0;
        auto* view = form.findChild<JobListView*>(QStringLiteral("ListView1"));
        // The list's context menu is examined while it is open. It must have exactly four entries
        // and no shared letters.
        whenUp([&](QWidget* up) {
            ++looked;
            auto* menu = qobject_cast<QMenu*>(up);
            QVERIFY(menu);
            found << clashes(QStringLiteral("list menu"), captionsOf(menu));
            QCOMPARE(captionsOf(menu).size(), 4);
            menu->close();
        });
        // The context menu is opened by emitting the view's request signal at the centre of the
        // first row, so the menu is for a row and not for empty space.
        Q_EMIT view->customContextMenuRequested(view->visualRect(form.jobs().index(0)).center());

        whenUp([&](QWidget* up) {
            ++looked;
            // The options dialog is opened through its action. More than ten captions shows that
            // the dialog's controls were found at all, not just an empty window.
            QVERIFY(qobject_cast<OptionsDialog*>(up));
            found << clashes(QStringLiteral("options"), captionsOf(up));
            QVERIFY(captionsOf(up).size() > 10);
            qobject_cast<QDialog*>(up)->reject();
        });
        form.findChild<QAction*>(QStringLiteral("OptionsAction"))->trigger();

        // A WidgetDialogs owned by the form shows a real Yes/No box, so the platform's button
        // captions are checked for clashes too.
        WidgetDialogs boxes;
        boxes.setOwner(&form);
        whenUp([&](QWidget* up) {
            ++looked;
            found << clashes(QStringLiteral("question"), captionsOf(up));
            qobject_cast<QDialog*>(up)->reject();
        });
        boxes.messageBox(QStringLiteral("Rasterwell"), QStringLiteral("Create it?"),
                         MessageButtons::YesNo, MessageIcon::None);
        // Three looks prove that every whenUp callback ran. A dialog that never appeared would
        // leave the count short instead of failing inside a callback.
        QCOMPARE(looked, 3);
        QCOMPARE(found, QStringList());
    }

    void removalsCanBeUndone()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        // The four paths need not exist, because only the list's rows are changed.
        const QStringList rows{"/a/one.svg", "/a/two.svg", "/b/three.svg", "/b/four.svg"};
        form.jobs().append(rows);
        auto* view = form.findChild<JobListView*>(QStringLiteral("ListView1"));
        auto* undo = form.findChild<QAction*>(QStringLiteral("UndoAction"));
        QVERIFY(!undo->isEnabled());

        // Several rows selected go at once, and come back where they were.
        view->selectionModel()->select(form.jobs().index(1),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view->selectionModel()->select(form.jobs().index(3),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(view->selectedPaths(), (QStringList{"/a/two.svg", "/b/four.svg"}));
        form.findChild<QAction*>(QStringLiteral("CopyPathAction"))->trigger();
        // Copying joins the selected paths with newlines, in list order.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("/a/two.svg\n/b/four.svg"));
        form.findChild<QAction*>(QStringLiteral("RemoveAction"))->trigger();
        QCOMPARE(form.jobs().rows(), (QStringList{"/a/one.svg", "/b/three.svg"}));
        QVERIFY(undo->isEnabled());
        undo->trigger();
        QCOMPARE(form.jobs().rows(), rows);

        // Clearing is undone like a removal. After this second undo there is nothing left to undo,
        // so the action greys.
        form.clearList();
        QCOMPARE(form.jobs().count(), 0);
        undo->trigger();
        QCOMPARE(form.jobs().rows(), rows);
        QVERIFY(!undo->isEnabled());

        // While busy nothing goes, and nothing comes back.
        {
            // The busy state lasts only while the block is open. Inside it, ClearAction is
            // disabled, and triggering a disabled action leaves the list as it was.
            BusyScope busy(form.busyState(), Activity::Import);
            QVERIFY(!form.findChild<QAction*>(QStringLiteral("ClearAction"))->isEnabled());
            form.findChild<QAction*>(QStringLiteral("ClearAction"))->trigger();
            QCOMPARE(form.jobs().rows(), rows);
        }
    }

    void keepOnlyTheFailedFilesForARetry()
    {
        FormFixture fixture;
        // Three rows give one success and two failures: good.svg is a real drawing, bad.svg is cut
        // off after "<svg", and gone.svg is never written.
        QDir(fixture.dir.path()).mkpath(QStringLiteral("out"));
        MainWindow& form = fixture.load();
        writeFile(fixture.path("good.svg"), drawing(8, 8));
        writeFile(fixture.path("bad.svg"), "<svg");
        form.jobs().append(QStringList{fixture.path("good.svg"), fixture.path("bad.svg"),
                                       fixture.path("gone.svg")});
        // Option2 is the choice whose status message says "beside their sources", so no output
        // folder has to be given.
        form.findChild<QRadioButton*>(QStringLiteral("Option2"))->click();
        auto* keep = form.findChild<QAction*>(QStringLiteral("KeepFailedAction"));
        // Keeping failed files is only offered after a run that had failures.
        QVERIFY(!keep->isEnabled());
        QVERIFY(test::convertToTheEnd(form));
        QVERIFY(keep->isEnabled());
        QVERIFY2(form.statusBar()->currentMessage().startsWith(
                     QLatin1String("Converted 1 of 3 files beside their sources; 2 failed")),
                 qPrintable(form.statusBar()->currentMessage()));
        // Keeping only the failures leaves the failed rows in their original order and drops the
        // one that converted.
        keep->trigger();
        QCOMPARE(form.jobs().rows(),
                 (QStringList{fixture.path("bad.svg"), fixture.path("gone.svg")}));
    }

    void theStatusBarCountsAndTells()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        auto* count = form.statusBar()->findChild<QLabel*>(QStringLiteral("CountLabel"));
        QCOMPARE(count->text(), QStringLiteral("0 files in the list"));
        // The tree holds two svg files at different depths and one txt file. With "svg" as the
        // answer, the count of 2 shows that the walk goes into inner and skips other extensions.
        QDir(fixture.dir.path()).mkpath(QStringLiteral("tree/inner"));
        writeFile(fixture.path("tree/a.svg"), drawing(4, 4));
        writeFile(fixture.path("tree/inner/b.svg"), drawing(4, 4));
        writeFile(fixture.path("tree/c.txt"), "not a drawing");
        fixture.dialogs.inputAnswers.enqueue(QStringLiteral("svg"));
        fixture.dialogs.folderAnswers.enqueue(fixture.path("tree"));
        form.addFolder();
        QVERIFY(test::walkToTheEnd(form.folderIntake()));
        QCOMPARE(count->text(), QStringLiteral("2 files in the list"));
        QCOMPARE(form.statusBar()->currentMessage(),
                 QStringLiteral("Added 2 files from %1").arg(fixture.path("tree")));
        // A second walk of the same tree with "png" finds nothing, and the message names the
        // extension and the folder.
        fixture.dialogs.inputAnswers.enqueue(QStringLiteral("png"));
        fixture.dialogs.folderAnswers.enqueue(fixture.path("tree"));
        form.addFolder();
        QVERIFY(test::walkToTheEnd(form.folderIntake()));
        QCOMPARE(form.statusBar()->currentMessage(),
                 QStringLiteral("No .png files found in %1").arg(fixture.path("tree")));
    }

    void aNameThatIsNotUtf8IsListedAndConverts_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::newRow("render worker") << "librsvg";
        QTest::newRow("ImageMagick") << "ImageMagick";
    }

    // It shows with a replacement mark, and its PNG keeps the odd byte of its name.
    void aNameThatIsNotUtf8IsListedAndConverts()
    {
        QFETCH(QString, renderer);
        FormFixture fixture;
        MainWindow& form = fixture.load();
        QDir(fixture.dir.path()).mkpath(QStringLiteral("tree"));
        QDir(fixture.dir.path()).mkpath(QStringLiteral("out"));
        writeFile(fixture.path("tree/fine.svg"), drawing(4, 4));
        // The name is built from raw bytes and not from a QString, so the trailing byte reaches
        // the file system as it stands and is not valid UTF-8 on its own.
        const QByteArray odd = QFile::encodeName(fixture.path("tree/")) + "caf\xe9.svg";
        const QByteArray png = QFile::encodeName(fixture.path("out/")) + "caf\xe9.png";
        const QByteArray broken = QFile::encodeName(fixture.path("tree/")) + "bad\xe9.svg";
        // Qt cannot remove what it cannot name; the test does.
        const auto remove = qScopeGuard([&] {
            for (const QByteArray& made : {odd, png, broken})
                ::unlink(made.constData());
        });
        // If the file system refuses such names, the test is skipped rather than failed.
        if (!test::writeFileAt(odd, drawing(6, 2)) || !test::writeFileAt(broken, "<svg"))
            QSKIP("this file system does not take names that are not UTF-8");
        const QString told = QStringLiteral("Added 3 files from %1").arg(fixture.path("tree"));

        fixture.dialogs.inputAnswers.enqueue(QStringLiteral("svg"));
        fixture.dialogs.folderAnswers.enqueue(fixture.path("tree"));
        form.addFolder();
        QVERIFY(test::walkToTheEnd(form.folderIntake()));
        QCOMPARE(form.statusBar()->currentMessage(), told);
        QStringList shown;
        // A row's tooltip must show exactly what its text shows, including the replacement mark.
        for (int row = 0; row < form.jobs().count(); ++row) {
            const QModelIndex at = form.jobs().index(row);
            shown << at.data(Qt::DisplayRole).toString();
            QCOMPARE(at.data(Qt::ToolTipRole).toString(), shown.last());
        }
        shown.sort();
        // U+FFFD is the Unicode replacement character. It is how both odd names are expected to
        // appear in the list.
        const QString failing = fixture.path(QStringLiteral("tree/bad\uFFFD.svg"));
        QCOMPARE(shown, (QStringList{failing, fixture.path(QStringLiteral("tree/caf\uFFFD.svg")),
                                     fixture.path("tree/fine.svg")}));

        // The renderer comes from the data row, so both renderers are run against the same three
        // files.
        fixture.store->saveSetting(QStringLiteral("Renderer"), renderer);
        form.findChild<QRadioButton*>(QStringLiteral("Option1"))->click();
        form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(fixture.path("out"));
        QVERIFY(test::convertToTheEnd(form));
        // Only bad.svg fails: caf.svg and fine.svg both convert, even though one of them has an
        // odd name.
        QCOMPARE(form.runPresenter().failures().size(), 1);
        // The closing message names the file that failed as the list shows it.
        QVERIFY2(fixture.dialogs.boxes.last().text.contains(failing + u'\r'),
                 qPrintable(fixture.dialogs.boxes.last().text));
        // drawing(6, 2) was written to the odd name, so a 6 by 2 PNG under the matching raw output
        // name shows that the byte came through the whole run.
        QCOMPARE(test::pngSizeAt(png), QSize(6, 2));
        QCOMPARE(test::pngSizeAt(QFile::encodeName(fixture.path("out/fine.png"))), QSize(4, 4));

        // Dropping the same folder again adds all three once more, for six rows, and repeats the
        // same message. The list does not drop duplicates.
        form.addDropped({fixture.path("tree")});
        QVERIFY(test::walkToTheEnd(form.folderIntake()));
        QCOMPARE(form.jobs().count(), 6);
        QCOMPARE(form.statusBar()->currentMessage(), told);
    }

    // As a file manager lists them: by number, without regard to case; a folder's own files
    // before those of its sub-folders, each level's folders in name order too. Made in
    // another order, so the folder's own order cannot pass for it.
    // Ctrl+Q is set, not left to the platform theme: this platform's theme gives Quit no key.
    void ctrlQQuits()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        form.show();
        form.activateWindow();
        // Sending keys needs an active window, as in the menu test.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.findChild<QAction*>(QStringLiteral("QuitAction"))->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_Q));
        // The key is sent to the list view and not to the form, so the shortcut has to work from a
        // child control that has the focus.
        QTest::keyClick(form.findChild<QWidget*>(QStringLiteral("ListView1")), Qt::Key_Q,
                        Qt::ControlModifier);
        QTRY_VERIFY(!form.isVisible());
    }

    // Once a folder is in, the keyboard goes on in the list, however the import was asked for.
    void theListHasTheFocusAfterAFolderImport_data()
    {
        QTest::addColumn<QString>("focused"); // the control that has the focus before
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("the button, Space") << "PushButton4" << QKeySequence(Qt::Key_Space);
        QTest::newRow("the button, Enter") << "PushButton4" << QKeySequence(Qt::Key_Return);
        // Text1 is a text box that has its own key handling. This row shows that the add-folder
        // shortcut from the first table still reaches the action from there.
        QTest::newRow("the folder box, its menu key")
            << "Text1" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
    }

    void theListHasTheFocusAfterAFolderImport()
    {
        QFETCH(QString, focused);
        QFETCH(QKeySequence, keys);
        FormFixture fixture;
        QDir(fixture.dir.path()).mkpath(QStringLiteral("tree"));
        writeFile(fixture.path("tree/a.svg"), drawing(4, 4));
        MainWindow& form = fixture.load();
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        fixture.dialogs.inputAnswers.enqueue(QStringLiteral("svg"));
        fixture.dialogs.folderAnswers.enqueue(fixture.path("tree"));
        auto* start = form.findChild<QWidget*>(focused);
        // Waiting for the focus to settle matters, because otherwise the keys could go to
        // whichever control had it before.
        start->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), start);
        QTest::keySequence(start, keys);
        // Waiting for the row first means the import has actually started from the keys before the
        // walk is driven to its end.
        QTRY_COMPARE(form.jobs().count(), 1);
        QVERIFY(test::walkToTheEnd(form.folderIntake()));
        QTRY_COMPARE(QApplication::focusWidget(), form.findChild<QWidget*>("ListView1"));
    }

    void aFolderComesInNameOrder()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        const QString tree = fixture.path("tree");
        // The files are created in a scrambled order, with folder numbers 2, 3 and 10 and icons 1,
        // 2, 3, 10 and 100, so that plain string order would differ from the expected order.
        const QStringList made{"sub10/x.svg", "icon-10.svg", "sub2/deeper/w.svg", "b.svg",
                               "icon-1.svg",  "Sub3/z.svg",  "icon-2.svg",        "A.svg",
                               "Icon-3.svg",  "sub2/y.svg",  "icon-100.svg",      "a.svg"};
        for (const QString& name : made) {
            QDir(tree).mkpath(QFileInfo(name).path());
            writeFile(tree + u'/' + name, drawing(4, 4));
        }
        fixture.dialogs.inputAnswers.enqueue(QStringLiteral("svg"));
        fixture.dialogs.folderAnswers.enqueue(tree);
        form.addFolder();
        QVERIFY(test::walkToTheEnd(form.folderIntake()));
        // Root files come first: A before a, then b, then icons by number regardless of case. Next
        // come the files directly inside sub2, Sub3 and sub10, and only then sub2/deeper. So
        // sub10/x.svg comes before sub2/deeper/w.svg: the order goes level by level.
        QStringList expected{"A.svg",      "a.svg",      "b.svg",       "icon-1.svg",
                             "icon-2.svg", "Icon-3.svg", "icon-10.svg", "icon-100.svg",
                             "sub2/y.svg", "Sub3/z.svg", "sub10/x.svg", "sub2/deeper/w.svg"};
        for (QString& name : expected)
            name.prepend(tree + u'/');
        QCOMPARE(form.jobs().rows(), expected);
    }

    void whatTheWalkCouldNotReadIsTold_data()
    {
        QTest::addColumn<bool>("closedFolder"); // else a path too long
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder it may not enter")
            << true << "1 folder could not be read"
            << "The folder could not be read: Permission denied.";
        QTest::newRow("a path too long")
            << false << "1 path was too long"
            << "The path is too long: the system takes paths of less than 4096 bytes.";
    }

    void whatTheWalkCouldNotReadIsTold()
    {
        QFETCH(bool, closedFolder);
        QFETCH(QString, told);
        QFETCH(QString, reason);
        // CTest runs this test once more as nobody.
        if (closedFolder && ::geteuid() == 0)
            QSKIP("root enters every folder");
        FormFixture fixture;
        MainWindow& form = fixture.load();
        const QString tree = fixture.path("tree");
        QDir(fixture.dir.path()).mkpath(QStringLiteral("tree"));
        writeFile(fixture.path("tree/a.svg"), drawing(4, 4));
        // removeTree runs on every exit, so the unreadable folder or the very deep tree is not
        // left behind.
        const auto cleanup = qScopeGuard([&] { test::removeTree(tree); });
        QString missing;
        if (closedFolder) {
            QDir(tree).mkpath(QStringLiteral("closed"));
            missing = fixture.path("tree/closed");
            writeFile(fixture.path("tree/closed/b.svg"), drawing(4, 4));
            // Mode 0 takes away every permission, so the walk cannot list the folder and must
            // report it.
            QVERIFY(::chmod(QFile::encodeName(missing).constData(), 0) == 0);
        } else {
            // The deep folder is built with 4090 as makeDeepFolder's argument, and a file is
            // placed at its end. The row's reason expects this path to go past the 4096-byte
            // limit.
            test::makeAt(missing = test::makeDeepFolder(tree, 4090) + "/far.svg");
        }
        // The count of what was added and the count of what could not be read share one message,
        // separated by "; ".
        const QString added = QStringLiteral("Added 1 file from %1; ").arg(tree) + told;
        form.findChild<QRadioButton*>(QStringLiteral("Option2"))->click();

        fixture.dialogs.inputAnswers.enqueue(QStringLiteral("svg"));
        fixture.dialogs.folderAnswers.enqueue(tree);
        form.addFolder();
        QVERIFY(test::walkToTheEnd(form.folderIntake()));
        QCOMPARE(form.statusBar()->currentMessage(), added);
        // The place itself, with the system's words, while the message stands.
        const QString listed = form.statusBar()->toolTip();
        // The tooltip must start with the failing path, add some text from the system after ": ",
        // and stay on one line.
        QVERIFY2(listed.startsWith(missing + QStringLiteral(": ")) &&
                     listed.size() > missing.size() + 2 && !listed.contains(u'\n'),
                 qPrintable(listed));
        if (closedFolder)
            QCOMPARE(listed, missing + QStringLiteral(": Permission denied"));
        form.clearList();
        // Dropping the folder after clearing must give the same message and tooltip, so the two
        // import paths report problems alike.
        form.addDropped({tree});
        QVERIFY(test::walkToTheEnd(form.folderIntake()));
        QCOMPARE(form.statusBar()->currentMessage(), added);
        QCOMPARE(form.statusBar()->toolTip(), listed);
        QCOMPARE(form.jobs().rows(), QStringList{fixture.path("tree/a.svg")});

        QVERIFY(test::convertToTheEnd(form));
        QCOMPARE(form.statusBar()->toolTip(), QString()); // the run's message names no place
        const auto& box = fixture.dialogs.boxes.last();
        // The closing box repeats the count of unread places. Its details give each path with its
        // reason indented four spaces on the next line, and the box warns rather than informs.
        QCOMPARE(box.text, QStringLiteral("Done. ") + told + u'.');
        QCOMPARE(box.details, missing + QStringLiteral("\n    ") + reason);
        QCOMPARE(box.icon, MessageIcon::Exclamation);

        // Once the list is cleared, its folders are forgotten.
        form.clearList();
        // A list rebuilt after clearing no longer carries the earlier walk's problems, so the run
        // ends with a plain "Done." and no details.
        form.jobs().append(fixture.path("tree/a.svg"));
        QVERIFY(test::convertToTheEnd(form));
        QCOMPARE(fixture.dialogs.boxes.last().text, QStringLiteral("Done."));
        QCOMPARE(fixture.dialogs.boxes.last().details, QString());
    }

    void openWithAddsFilesAndFoldersInOrder()
    {
        FormFixture fixture;
        QDir(fixture.dir.path()).mkpath(QStringLiteral("folder/sub"));
        for (const char* name : {"one.svg", "two.svg", "folder/x.svg", "folder/sub/y.svg"})
            writeFile(fixture.path(QLatin1String(name)), drawing(4, 4));
        MainWindow& form = fixture.load();
        // Files keep the order they were given in, two before one, and the folder's contents
        // follow in its own walk order, own files before sub-folders.
        form.openPaths({fixture.path("two.svg"), fixture.path("one.svg"), fixture.path("folder")});
        QVERIFY(test::walkToTheEnd(form.folderIntake()));
        QCOMPARE(form.jobs().rows(),
                 (QStringList{fixture.path("two.svg"), fixture.path("one.svg"),
                              fixture.path("folder/x.svg"), fixture.path("folder/sub/y.svg")}));
    }
};

// QTEST_MAIN builds the application and runs each private slot in turn. The moc include is needed
// because the class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestMenus)
#include "test_menus.moc"
