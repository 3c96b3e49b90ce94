/*
 * Qt Test cases that drive the main window through whole conversion runs. Each case builds a Run
 * over a temporary fixture folder, writes drawings, sets the output options and stored settings,
 * and appends rows to the job list. It then calls test::convertToTheEnd and checks the recorded
 * message boxes, the PNGs written, the progress bar's values and captions, the status line, the
 * row states and the presenter's failures. The fixture's dialogs answer boxes from an enqueued
 * queue and record each one. Its clock is ticked by hand, so timing shows come out the same on
 * every machine. Several cases take another path when the effective user is root.
 */
#include "app/CaptionProgressBar.h"
#include "conversion/ConversionRun.h"
#include "conversion/RunProgressText.h"
#include "joblist/JobList.h"
#include "support/Files.h"
#include "support/FormFixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace rw;
using rw::test::drawing;
using rw::test::FormFixture;
using rw::test::writeFile;

namespace {

// A window over a folder of drawings, with the output options set as a test wants them.
struct Run
{
    // Both folders are made before the window is loaded, so the window never starts over a fixture
    // without them.
    Run()
    {
        QDir(fixture.dir.path()).mkpath(QStringLiteral("art"));
        QDir(fixture.dir.path()).mkpath(QStringLiteral("out"));
        // Everything below reaches the window through form, so load() must come before the poll
        // interval or any child lookup.
        form = &fixture.load();
        form->setPollInterval(2);
    }
    // Paths under art/ as fixture.path builds them; an empty name gives the art folder itself,
    // which one case uses as the folder that holds the sources.
    QString art(const QString& name) const { return fixture.path(QStringLiteral("art/") + name); }
    // With no name this is the out folder itself, used both as the chosen output folder and in the
    // expected status and box texts.
    QString out(const QString& name = {}) const
    {
        return fixture.path(QStringLiteral("out/") + name);
    }
    // The window's children are found by object name; a renamed child makes these lookups return
    // null and the test crash at its first use.
    QLineEdit* outputFolderEdit() { return form->findChild<QLineEdit*>(QStringLiteral("Text1")); }
    CaptionProgressBar* bar()
    {
        return form->findChild<CaptionProgressBar*>(QStringLiteral("ProgressBar1"));
    }
    // Option1 is clicked before the text is set, so the folder text is entered with the
    // chosen-folder option already selected.
    void toFolder(const QString& folder)
    {
        form->findChild<QRadioButton*>(QStringLiteral("Option1"))->click();
        outputFolderEdit()->setText(folder);
    }
    void besideSources() { form->findChild<QRadioButton*>(QStringLiteral("Option2"))->click(); }
    // Settings are saved through the fixture's store as strings; each case saves them after the
    // window has loaded and before it starts converting.
    void set(const char* key, const QString& value)
    {
        fixture.store->saveSetting(QLatin1String(key), value);
    }
    // For what depends on the files going one after the other.
    void oneAtATime() { set("Converters", QStringLiteral("1")); }
    // Every file through ImageMagick's convert, as the program did before it had workers.
    void throughImageMagick() { set("Renderer", QStringLiteral("ImageMagick")); }
    // Texts of every box recorded so far, in order; a second run on the same Run appends to them,
    // which is why one case expects two "Done." entries.
    QStringList boxes() const { return fixture.dialogs.boxTexts(); }
    // A converter that behaves like convert, except that it never ends for a drawing whose
    // name holds "hang" (and leaves a grandchild behind, whose pid it writes down), and
    // converts one whose name holds "wait" only once release() has been called.
    void useHangingConverter(int limitSeconds)
    {
        // The script is written below the fixture, so each Run gets its own copy and its own
        // grandchild and released files.
        const QString script = fixture.path(QStringLiteral("fake-convert"));
        // "-version" is passed straight to the real convert. Otherwise the script removes an
        // "RWSVG:" prefix from the first argument and reads that path as a symbolic link, so it
        // relies on the link target's name. A "hang" target starts a 300-second sleep in the
        // background, writes its pid and waits on it. A "wait" target polls every 0.02 s until the
        // released file exists. Everything else runs the real convert with the same arguments.
        writeFile(script, QStringLiteral("#!/bin/sh\n"
                                         "case \"$1\" in -version) exec convert -version;; esac\n"
                                         "case \"$(readlink \"${1#RWSVG:}\")\" in *hang*)\n"
                                         "  sleep 300 & echo $! > '%1'; wait; exit 1;;\n"
                                         "*wait*) while [ ! -e '%2' ]; do sleep 0.02; done;;\n"
                                         "esac\n"
                                         "exec convert \"$@\"\n")
                              .arg(fixture.path(QStringLiteral("grandchild")),
                                   fixture.path(QStringLiteral("released")))
                              .toUtf8());
        // The owner's execute bit lets the program start the script directly; without it the run
        // would fail before any conversion.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ExeOther | QFile::ReadOther);
        // The Converter setting names the program the ImageMagick renderer starts, so the renderer
        // is chosen first and the script path stored after it.
        throughImageMagick();
        // The time limit is stored in whole seconds: the one-second case expects a failure reason
        // that names "1 second".
        fixture.store->saveSetting(QStringLiteral("Converter"), script);
        fixture.store->saveSetting(QStringLiteral("ConverterTimeLimit"),
                                   QString::number(limitSeconds));
    }
    // Only the file's existence matters to the script's -e test, so it is written empty.
    void release() { writeFile(fixture.path(QStringLiteral("released")), ""); }
    pid_t grandchild() const
    {
        QFile file(fixture.path(QStringLiteral("grandchild")));
        // Gives 0 until the script has written the pid, and also when the text is not a number;
        // callers treat 0 as "not under way yet".
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
    }

    // Declared before form, so the fixture exists when the constructor body loads the window from
    // it.
    FormFixture fixture;
    MainWindow* form = nullptr;
};

} // namespace

// One slot per case; the _data slots feed rows to the slot of the same name without the suffix.
class TestConversionRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Standard locations go to Qt's test-mode folders, so no case touches the real user folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void refusals_data()
    {
        // 0 leaves the list empty; 1 appends a.svg, which the case always writes.
        QTest::addColumn<int>("rows");
        // Relative to the fixture; "-" for the empty text; "./…" as it stands.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        // The empty list is refused before the folder is looked at, even though "out" exists.
        QTest::newRow("empty list") << 0 << "out"
                                    << "No files added.";
        QTest::newRow("empty folder text")
            << 1 << "-"
            << "Folder does not exist. Please select another folder.";
        QTest::newRow("a file") << 1 << "art/a.svg"
                                << "Folder does not exist. Please select another folder.";
        // Neither can be made: a file stands in the way, or the place depends on where the
        // program started.
        QTest::newRow("below a file") << 1 << "art/a.svg/sub"
                                      << "Folder does not exist. Please select another folder.";
        QTest::newRow("relative") << 1 << "./rasterwell-missing"
                                  << "Folder does not exist. Please select another folder.";
    }

    // Each row must end with exactly its one message, nothing written to out, the idle caption,
    // the default pointer and no run under way.
    void refusals()
    {
        QFETCH(int, rows);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        Run run;
        writeFile(run.art(QStringLiteral("a.svg")), drawing(10, 10));
        if (rows)
            run.form->jobs().append(run.art(QStringLiteral("a.svg")));
        // Maps the folder column: "-" to an empty text, "./…" kept relative, anything else made
        // absolute below the fixture.
        run.toFolder(folder == u"-"             ? QString()
                     : folder.startsWith(u"./") ? folder
                                                : run.fixture.path(folder));
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.boxes(), QStringList{message});
        // A relative folder is checked against the test's current directory, so a refusal must not
        // have created it there.
        if (folder.startsWith(u"./"))
            QVERIFY(!QFileInfo::exists(folder));
        // Only the first box's title is checked; these rows record exactly one box.
        QCOMPARE(run.fixture.dialogs.boxes.first().title, QStringLiteral("Rasterwell"));
        QCOMPARE(run.form->pointer(), Pointer::Default);
        QCOMPARE(run.bar()->caption(), QStringLiteral("Progress Bar"));
        QVERIFY(QDir(run.out()).isEmpty());
        QVERIFY(!run.form->runPresenter().isConverting());
    }

    // A first run on an account without the folder the window suggests: the window names the
    // folder and offers to make it, with the folders above it that are missing too.
    void aMissingFolderIsOfferedToBeMade_data()
    {
        QTest::addColumn<QString>("folder"); // relative to the fixture
        QTest::addColumn<bool>("yes");
        // The trailing slash is kept in the chosen text, and the question must name the folder
        // exactly as it was typed.
        QTest::newRow("yes") << "Desktop2/" << true;
        QTest::newRow("yes, with its parents") << "made/deeper/still" << true;
        QTest::newRow("no") << "made/deeper/still" << false;
    }

    void aMissingFolderIsOfferedToBeMade()
    {
        QFETCH(QString, folder);
        QFETCH(bool, yes);
        Run run;
        writeFile(run.art(QStringLiteral("a.svg")), drawing(10, 12));
        run.form->jobs().append(run.art(QStringLiteral("a.svg")));
        const QString chosen = run.fixture.path(folder);
        run.toFolder(chosen);
        // The answer is queued before the run. The box offers "Create" and "Cancel", and Yes picks
        // Create.
        run.fixture.dialogs.answers.enqueue(yes ? MessageAnswer::Yes : MessageAnswer::No);
        QVERIFY(test::convertToTheEnd(*run.form));

        const auto& asked = run.fixture.dialogs.boxes.first();
        QCOMPARE(asked.text,
                 QStringLiteral("The folder %1 does not exist. Create it?").arg(chosen));
        QCOMPARE(asked.choices, (QStringList{"Create", "Cancel"}));
        QCOMPARE(QFileInfo(chosen).isDir(), yes);
        if (yes)
            QCOMPARE(QImage(QDir(chosen).filePath(QStringLiteral("a.png"))).size(), QSize(10, 12));
        // After Create the run goes on to "Done."; after Cancel no further box opens.
        QCOMPARE(run.boxes().mid(1), yes ? QStringList{"Done."} : QStringList{});
        // Cancel makes none of the missing parents either. For the "Desktop2/" row "made" is never
        // asked for, so the check holds at once.
        QVERIFY(!QFileInfo::exists(run.fixture.path(QStringLiteral("made"))) || yes);
        QCOMPARE(run.form->pointer(), Pointer::Default);
    }

    // A first run goes to the desktop folder, or on an account without one to a folder that is
    // there: the pictures folder, else the home folder.
    void theDefaultOutputFolderIsOneThatIsThere_data()
    {
        QTest::addColumn<QStringList>("made"); // of "Desktop", "Pictures"
        QTest::addColumn<QString>("folder");   // relative to the fixture; "." for home
        QTest::newRow("the desktop") << QStringList{"Desktop", "Pictures"} << "Desktop";
        QTest::newRow("no desktop") << QStringList{"Pictures"} << "Pictures";
        QTest::newRow("neither") << QStringList{} << "home";
    }

    void theDefaultOutputFolderIsOneThatIsThere()
    {
        QFETCH(QStringList, made);
        QFETCH(QString, folder);
        // A bare fixture instead of Run: Run loads the window in its constructor, but here the
        // folders must be arranged before the window first loads.
        FormFixture fixture;
        // removeRecursively also returns true when there is no Desktop folder, so this step only
        // makes sure none is left.
        QVERIFY(QDir(fixture.path(QStringLiteral("Desktop"))).removeRecursively());
        for (const QString& name : made)
            QVERIFY(QDir(fixture.dir.path()).mkpath(name));
        // The home folder always exists, so the "neither" row still has somewhere to put the PNG.
        QVERIFY(QDir(fixture.dir.path()).mkpath(QStringLiteral("home")));
        fixture.locations.picturesFolder = fixture.path(QStringLiteral("Pictures"));
        fixture.locations.homeFolder = fixture.path(QStringLiteral("home"));
        MainWindow& form = fixture.load();
        // The suggested folder is shown with a trailing '/', e.g. the fixture's "Pictures" folder
        // followed by '/'.
        QCOMPARE(form.findChild<QLineEdit*>(QStringLiteral("Text1"))->text(),
                 fixture.path(folder) + u'/');
        // Picking the default at load time must not open any box.
        QVERIFY(fixture.dialogs.boxes.isEmpty());

        writeFile(fixture.path(QStringLiteral("a.svg")), drawing(5, 7));
        form.jobs().append(fixture.path(QStringLiteral("a.svg")));
        QVERIFY(test::convertToTheEnd(form));
        QCOMPARE(fixture.dialogs.boxTexts(), QStringList{"Done."});
        QCOMPARE(QImage(fixture.path(folder + QStringLiteral("/a.png"))).size(), QSize(5, 7));
    }

    // Root makes folders anywhere: ctest runs this case again as an unprivileged user, who
    // is told why the folder could not be made, and no run starts.
    void aFolderThatCannotBeMadeIsTold()
    {
        // Root can create folders whatever the mode, so the expected outcome depends on the
        // effective uid.
        const bool privileged = ::geteuid() == 0;
        Run run;
        writeFile(run.art(QStringLiteral("a.svg")), drawing(10, 12));
        run.form->jobs().append(run.art(QStringLiteral("a.svg")));
        const QString locked = run.fixture.path(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        // Mode 0555 leaves the folder readable and enterable but not writable, so an unprivileged
        // user cannot make anything inside it.
        QVERIFY(::chmod(QFile::encodeName(locked).constData(), 0555) == 0);
        // Two levels are missing, so the offer has to make "new" and then "png".
        const QString chosen = locked + QStringLiteral("/new/png");
        run.toFolder(chosen);
        run.fixture.dialogs.answers.enqueue(MessageAnswer::Yes);
        QStringList started;
        // Records whether the presenter ever emits started; a refused folder must stop the run
        // before it begins.
        connect(&run.form->runPresenter(), &RunPresenter::started, run.form,
                [&] { started << QStringLiteral("started"); });
        QVERIFY(test::convertToTheEnd(*run.form));
        ::chmod(QFile::encodeName(locked).constData(), 0755);

        // The mode was put back to 0755 right after the run, so the fixture can remove the folder.
        // The first box is the Yes/No offer to create the folder.
        QCOMPARE(run.fixture.dialogs.boxes.first().buttons, MessageButtons::YesNo);
        if (privileged) {
            QCOMPARE(run.boxes().mid(1), QStringList{"Done."});
            QVERIFY(QFileInfo(chosen + QStringLiteral("/a.png")).isFile());
            return;
        }
        // The second box names the full chosen path and the system's reason for the failed create.
        QCOMPARE(run.boxes().mid(1),
                 QStringList{QStringLiteral("The folder %1 could not be created: "
                                            "Permission denied.")
                                 .arg(chosen)});
        QCOMPARE(run.fixture.dialogs.boxes.last().icon, MessageIcon::Exclamation);
        // Nothing may start after the failed create, and the first missing level must not be left
        // behind.
        QVERIFY(started.isEmpty());
        QVERIFY(!QFileInfo::exists(locked + QStringLiteral("/new")));
        QCOMPARE(run.form->pointer(), Pointer::Default);
        QCOMPARE(run.bar()->caption(), QStringLiteral("Progress Bar"));
    }

    // A folder that takes no files is found before any file is written, and told once with its
    // name and the reason: the chosen folder fails the run; beside the sources, the files of
    // that folder fail and the others convert. Root writes past a folder's mode: as root the
    // folder is a read-only mount, and ctest runs this again as an unprivileged user.
    void aFolderThatCannotBeWrittenIsToldOnce_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::newRow("the chosen folder") << false;
        QTest::newRow("beside the sources") << true;
    }

    void aFolderThatCannotBeWrittenIsToldOnce()
    {
        QFETCH(bool, beside);
        const bool privileged = ::geteuid() == 0;
        Run run;
        const QString closed = run.fixture.path(QStringLiteral("closed"));
        QVERIFY(QDir().mkpath(closed));
        // Returns mount's exit code; QProcess::execute also gives a negative value when mount
        // cannot be started at all.
        auto mount = [&](const QString& how) {
            return QProcess::execute(QStringLiteral("mount"),
                                     {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                      QStringLiteral("-o"), how, QStringLiteral("tmpfs"), closed});
        };
        // Root cannot be stopped by a mode, so as root the folder is a tmpfs mount made read-only
        // later; without one the case is skipped.
        if (privileged && mount(QStringLiteral("size=64k")) != 0)
            QSKIP("no file system can be mounted here");
        // The guard runs on every way out of the case, including a failed QCOMPARE returning
        // early, so the mount or the mode is always undone.
        const auto reopen = qScopeGuard([&] {
            if (privileged)
                QProcess::execute(QStringLiteral("umount"), {closed});
            else
                ::chmod(QFile::encodeName(closed).constData(), 0755);
        });
        // Beside the sources, the three sources live in the closed folder; with a chosen folder
        // they live in art and closed is the output.
        const QString folder = beside ? closed : run.art({});
        for (const char* name : {"a.svg", "b.svg", "c.svg"}) {
            writeFile(folder + u'/' + QLatin1String(name), drawing(6, 6));
            run.form->jobs().append(folder + u'/' + QLatin1String(name));
        }
        // open.svg is only appended beside the sources, which makes four rows there (three
        // failing, one converting) and three rows otherwise.
        writeFile(run.art(QStringLiteral("open.svg")), drawing(6, 6));
        if (beside)
            run.form->jobs().append(run.art(QStringLiteral("open.svg")));
        // The expected reason differs: a read-only mount for root, a denied permission for anyone
        // else.
        const QString why = privileged ? QStringLiteral("Read-only file system")
                                       : QStringLiteral("Permission denied");
        // The folder is closed only after the sources were written into it.
        if (privileged)
            QCOMPARE(mount(QStringLiteral("remount,ro")), 0);
        else
            QVERIFY(::chmod(QFile::encodeName(closed).constData(), 0555) == 0);
        beside ? run.besideSources() : run.toFolder(closed);
        QVERIFY(test::convertToTheEnd(*run.form));

        // Only the last box is inspected, and the next check makes sure it is also the only one.
        const auto& box = run.fixture.dialogs.boxes.last();
        QCOMPARE(box.icon, MessageIcon::Exclamation);
        // A single box proves the folder was told once, not once per file.
        QCOMPARE(run.boxes().size(), 1);
        if (beside) {
            QVERIFY2(box.text.startsWith(
                         QStringLiteral("Done, but 3 of 4 files could not be converted.")),
                     qPrintable(box.text));
            // Failures that share a reason are grouped into one details line that counts them,
            // here "3 files: …".
            QVERIFY2(box.details.startsWith(
                         QStringLiteral("3 files: The folder %1 cannot be written to: %2.\n")
                             .arg(closed, why)),
                     qPrintable(box.details));
            QVERIFY(QFileInfo(run.art(QStringLiteral("open.png"))).isFile());
        } else {
            QCOMPARE(box.text, QStringLiteral("Nothing was converted.\r\rThe output folder %1 "
                                              "cannot be written to: %2.")
                                   .arg(closed, why));
        }
        // Neither way may a PNG appear in the closed folder, even a partial one.
        QCOMPARE(QDir(closed).entryList({QStringLiteral("*.png")}), QStringList());
        QCOMPARE(run.form->pointer(), Pointer::Default);
    }

    void convertsIntoTheChosenFolderAndBesideTheSources()
    {
        Run run;
        // Names with spaces, brackets, a percent sign, braces, non-ASCII letters, a leading dash
        // and no extension; each gets a distinct size, so every output can be matched to its
        // source.
        const QStringList names{"plain.svg", "with space.svg", "a[1].svg",  "50%d.svg",
                                "{a,b}.svg", "zoë 日本.svg",   "-dash.svg", "no-extension"};
        for (int i = 0; i < names.size(); ++i) {
            writeFile(run.art(names[i]), drawing(20 + i, 10 + i));
            run.form->jobs().append(run.art(names[i]));
        }
        // a1.png and 500.png are the names a[1].svg and 50%d.svg would turn into if the bracket or
        // percent sign were read as a pattern or format; the check after the run shows a1.png kept
        // its bytes.
        writeFile(run.out(QStringLiteral("a1.png")), "decoy");
        writeFile(run.out(QStringLiteral("500.png")), "decoy");

        run.toFolder(run.out()); // without a trailing separator
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.boxes(), QStringList{"Done."});
        for (int i = 0; i < names.size(); ++i) {
            // Only ".svg" is removed, so "no-extension" is expected as "no-extension.png" beside
            // the others.
            const QString png = run.out(QString(names[i]).remove(QStringLiteral(".svg")) + ".png");
            QCOMPARE(QImage(png).size(), QSize(20 + i, 10 + i));
        }
        QFile decoy(run.out(QStringLiteral("a1.png")));
        QVERIFY(decoy.open(QIODevice::ReadOnly));
        QCOMPARE(decoy.readAll(), QByteArray("decoy"));

        run.besideSources();
        // Beside the sources the folder text is ignored, so an empty text must not be refused
        // here.
        run.outputFolderEdit()->clear(); // does not matter beside the sources
        QVERIFY(test::convertToTheEnd(*run.form));
        // Boxes accumulate across runs on one Run: the first "Done." is from the run into out.
        QCOMPARE(run.boxes(), (QStringList{"Done.", "Done."}));
        QCOMPARE(QImage(run.art(QStringLiteral("with space.png"))).size(), QSize(21, 11));
        // Sizes follow the index: "-dash.svg" is entry 6, so 20+6 by 10+6 gives 26×16; "with
        // space.svg" is entry 1, giving 21×11.
        QCOMPARE(QImage(run.art(QStringLiteral("-dash.png"))).size(), QSize(26, 16));
        QCOMPARE(run.form->pointer(), Pointer::Default);
    }

    void theBarFollowsTheFiles()
    {
        Run run;
        // One file at a time makes the bar step once per file: four files give 25, 50, 75, 100,
        // then 0 when the run ends.
        run.oneAtATime();
        for (const char* name : {"a.svg", "b.svg", "c.svg", "d.svg"}) {
            writeFile(run.art(QLatin1String(name)), drawing(12, 12));
            run.form->jobs().append(run.art(QLatin1String(name)));
        }
        run.toFolder(run.out());
        QList<int> values;
        QStringList captions;
        int secondPresses = 0;
        // The caption is read at each value change. The expected list shows it still idle at 25,
        // then naming a.svg, b.svg and c.svg at 50, 75 and 100.
        connect(run.bar(), &CaptionProgressBar::barValueChanged, run.bar(), [&](int value) {
            values << value;
            captions << run.bar()->caption();
            // A second Start pressed in the middle of the run must be refused without disturbing
            // it, and the pointer stays busy meanwhile.
            if (value == 50) {
                ++secondPresses;
                run.form->runPresenter().start(); // refused: a run is under way
                QCOMPARE(run.form->pointer(), Pointer::Busy);
            }
        });
        QVERIFY(test::convertToTheEnd(*run.form));
        // The trailing 0 is the bar reset once the run has ended.
        QCOMPARE(values, (QList<int>{25, 50, 75, 100, 0}));
        QCOMPARE(captions.mid(0, 4), (QStringList{"Progress Bar", "Processing: a.svg",
                                                  "Processing: b.svg", "Processing: c.svg"}));
        QCOMPARE(run.bar()->caption(), QStringLiteral("Progress Bar"));
        QCOMPARE(secondPresses, 1);
        QCOMPARE(run.boxes(), QStringList{"Done."});
    }

    // The test beats the clock itself once the file is under way, then lets the file end:
    // what the bar shows is the same on any machine.
    void aSlowFileCountsWithTheBeats()
    {
        Run run;
        run.oneAtATime();
        // A 300-second limit keeps the waiting file from being killed; the case releases it
        // itself.
        run.useHangingConverter(300);
        writeFile(run.art(QStringLiteral("wait.svg")), drawing(8, 8));
        run.form->jobs().append(run.art(QStringLiteral("wait.svg")));
        run.toFolder(run.out());
        QStringList captions;
        QList<int> values;
        QString after49;
        // With one file the bar goes to 100 as soon as that file starts, and only the later
        // counting polls move it on.
        connect(run.bar(), &CaptionProgressBar::barValueChanged, run.bar(),
                [&](int value) { values << value; });
        connect(run.bar(), &CaptionProgressBar::captionChanged, run.bar(),
                [&](const QString& caption) {
                    captions << caption;
                    if (captions.size() > 1)
                        return;
                    // The beats run from the event loop after this slot returns, and only for the
                    // first caption, so nothing is re-entered. Later captions just append
                    // themselves.
                    QTimer::singleShot(0, run.form, [&] {
                        // 49 beats leave the caption as it was: counting has not started yet.
                        run.fixture.clock.tick(49);
                        after49 = run.bar()->caption();
                        // 151 more beats, 200 in all, give one counting caption each, numbered 0
                        // to 150. Releasing the converter then lets the file end.
                        run.fixture.clock.tick(151);
                        run.release();
                    });
                });
        QVERIFY(test::convertToTheEnd(*run.form));

        QCOMPARE(run.boxes(), QStringList{"Done."});
        QCOMPARE(QImage(run.out(QStringLiteral("wait.png"))).size(), QSize(8, 8));
        QCOMPARE(after49, QStringLiteral("Processing: wait.svg"));
        // 1 first caption + 151 counting captions + the restored caption and the idle one = 154.
        QCOMPARE(captions.size(), 1 + 151 + 2);
        QCOMPARE(captions.at(1), QStringLiteral("Processing: wait.svg, Please wait.. 0"));
        QCOMPARE(captions.at(151), QStringLiteral("Processing: wait.svg, Please wait.. 150"));
        // Restored once the file has ended, then the idle caption.
        QCOMPARE(captions.mid(152), (QStringList{"Processing: wait.svg", "Progress Bar"}));
        // The file's start, the first counting poll and the 150th after it creep on; then 0.
        QCOMPARE(values, (QList<int>{100, 100, 110, 0}));
    }

    // Two converters, a slow drawing first and quick ones after: the quick ones end while the
    // slow one runs, and the clock beats a slow file's worth after every file that ends.
    void severalConvertersShowHonestProgress()
    {
        Run run;
        // Two converters let the quick drawings end while the slow one is still converting.
        run.set("Converters", QStringLiteral("2"));
        // The slow drawing is listed first, so it is still running while the five quick ones end.
        writeFile(run.art(QStringLiteral("slow.svg")), test::slowDrawing(1200));
        run.form->jobs().append(run.art(QStringLiteral("slow.svg")));
        for (const char* name : {"a.svg", "b.svg", "c.svg", "d.svg", "e.svg"}) {
            writeFile(run.art(QLatin1String(name)), drawing(8, 8));
            run.form->jobs().append(run.art(QLatin1String(name)));
        }
        run.toFolder(run.out());
        auto* button = run.form->findChild<QPushButton*>(QStringLiteral("PushButton2"));

        QList<int> values;
        QSet<QString> ended;
        QStringList endedFilesShown;
        // Turns "Processing: x.svg, Please wait.. N" into "x.svg" and records the caption if that
        // file has already ended; a caption naming an ended file is a failure.
        auto check = [&](const QString& caption) {
            const QString name = caption.section(QStringLiteral(", Please wait"), 0, 0)
                                     .remove(QStringLiteral("Processing: "));
            if (ended.contains(name))
                endedFilesShown << caption;
        };
        connect(run.bar(), &CaptionProgressBar::barValueChanged, run.bar(),
                [&](int value) { values << value; });
        connect(run.bar(), &CaptionProgressBar::captionChanged, run.bar(), check);
        connect(&run.form->runPresenter(), &RunPresenter::fileReported, run.form,
                [&](const FileReport& report) {
                    // Ended names use the display form of the source, the same form the captions
                    // show.
                    ended.insert(report.source.fileNameDisplay());
                    // Once the run has taken the end in: the caption as it stands, then beats.
                    QTimer::singleShot(0, run.form, [&] {
                        check(run.bar()->caption());
                        run.fixture.clock.tick(200);
                    });
                });
        QString buttonAtTheBox;
        QString menuItemAtTheBox;
        QString captionAtTheBox;
        int valueAtTheBox = -1;
        // Runs while the closing box is open. By then the button, the menu item and the bar must
        // already be back in their idle state.
        run.fixture.dialogs.whileBoxOpen = [&](const test::RecordingDialogs::Box&) {
            buttonAtTheBox = button->text();
            menuItemAtTheBox = run.form->findChild<QAction*>(QStringLiteral("StartAction"))->text();
            captionAtTheBox = run.bar()->caption();
            valueAtTheBox = run.bar()->barValue();
        };
        QVERIFY(test::convertToTheEnd(*run.form));

        QCOMPARE(run.boxes(), QStringList{"Done."});
        QCOMPARE(ended.size(), 6);
        // Six files give at least six steps plus the final 0.
        QVERIFY(values.size() >= 7);
        // The last value is skipped because it is the reset to 0; every value before it must never
        // be lower than the one before it.
        for (qsizetype i = 1; i + 1 < values.size(); ++i)
            QVERIFY2(values[i] >= values[i - 1],
                     qPrintable(QStringLiteral("went back at %1 of %2").arg(i).arg(values.size())));
        QCOMPARE(values.last(), 0);
        QCOMPARE(endedFilesShown, QStringList());
        QCOMPARE(buttonAtTheBox, QStringLiteral("Start Converting"));
        QCOMPARE(menuItemAtTheBox, QStringLiteral("&Start Converting"));
        QCOMPARE(captionAtTheBox, QStringLiteral("Progress Bar"));
        QCOMPARE(valueAtTheBox, 0);
    }

    // The status line has the run's final counts before the closing box opens over it.
    void theStatusLineIsFinalBeforeTheBoxOpens_data()
    {
        // A "pipe" is a named pipe made with mkfifo; the run fails it because it is not a regular
        // file.
        QTest::addColumn<QStringList>("files"); // "good", or "pipe" (fails)
        QTest::addColumn<QString>("status");    // %1: the output folder
        QTest::newRow("all converted")
            << QStringList{"good", "good"} << "Converted 2 files into %1";
        QTest::newRow("some failed")
            << QStringList{"good", "pipe", "pipe"} << "Converted 1 of 3 files into %1; 2 failed";
        QTest::newRow("none converted")
            << QStringList{"pipe", "pipe"} << "Converted 0 of 2 files into %1; 2 failed";
    }

    void theStatusLineIsFinalBeforeTheBoxOpens()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, status);
        Run run;
        for (qsizetype i = 0; i < files.size(); ++i) {
            // The index in the name keeps two files of one kind apart, e.g. "pipe-1.svg" and
            // "pipe-2.svg".
            const QString name = run.art(QStringLiteral("%1-%2.svg").arg(files[i]).arg(i));
            if (files[i] == u"good")
                writeFile(name, drawing(6, 6));
            else
                QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
            run.form->jobs().append(name);
        }
        run.toFolder(run.out());
        QStringList atTheBox;
        // The status message is read while the box is open, to show that it was set before the box
        // opened and not after.
        run.fixture.dialogs.whileBoxOpen = [&](const test::RecordingDialogs::Box&) {
            atTheBox << run.form->statusBar()->currentMessage();
        };
        QVERIFY(test::convertToTheEnd(*run.form));
        // The folder is named even when nothing went into it.
        const QString told = status.arg(run.out());
        QCOMPARE(atTheBox, QStringList{told});
        QCOMPARE(run.form->statusBar()->currentMessage(), told);
    }

    // Once Stop is pressed the pace so far says nothing of the end: the estimate goes at once,
    // and the box opens over the counts of the stopped run.
    void stoppingDropsTheEstimate()
    {
        Run run;
        run.oneAtATime();
        // a.svg converts at once, while wait.svg blocks because release() is never called; only
        // Stop ends that file.
        run.useHangingConverter(300);
        writeFile(run.art(QStringLiteral("a.svg")), drawing(8, 8));
        writeFile(run.art(QStringLiteral("wait.svg")), drawing(8, 8));
        run.form->jobs().append(
            QStringList{run.art(QStringLiteral("a.svg")), run.art(QStringLiteral("wait.svg"))});
        // Many files still to come: the pace after the first says far more than the waiting
        // file can have run, so an estimate is shown.
        for (int i = 0; i < 18; ++i) {
            writeFile(run.art(QStringLiteral("z%1.svg").arg(i)), drawing(8, 8));
            run.form->jobs().append(run.art(QStringLiteral("z%1.svg").arg(i)));
        }
        run.toFolder(run.out());
        QStatusBar* status = run.form->statusBar();
        QString beforeStop;
        QStringList afterStop;
        // Polls the status line every 10 ms until an estimate appears, then stops the run once
        // from inside that slot.
        QTimer estimated;
        connect(&estimated, &QTimer::timeout, run.form, [&] {
            if (!status->currentMessage().contains(QStringLiteral(" left")))
                return;
            estimated.stop();
            beforeStop = status->currentMessage();
            // Connected only once the estimate has been seen, so afterStop holds every status
            // message from the stop on.
            connect(status, &QStatusBar::messageChanged, run.form,
                    [&](const QString& text) { afterStop << text; });
            run.form->runPresenter().stop();
            // The message as it stands when stop() returns is also checked, in case it did not
            // change.
            afterStop << status->currentMessage();
        });
        estimated.start(10);
        QStringList atTheBox;
        run.fixture.dialogs.whileBoxOpen = [&](const test::RecordingDialogs::Box&) {
            atTheBox << status->currentMessage();
        };
        QVERIFY(test::convertToTheEnd(*run.form));

        // Only a.svg may have finished when the estimate was first shown.
        QVERIFY2(beforeStop.startsWith(QStringLiteral("1 of 20 done, about ")),
                 qPrintable(beforeStop));
        QVERIFY(!afterStop.isEmpty());
        for (const QString& text : afterStop)
            QVERIFY2(!text.contains(QStringLiteral(" left")), qPrintable(text));
        // The box opens over the stopped counts: one converted file and the output folder.
        QCOMPARE(
            atTheBox,
            QStringList{QStringLiteral("Stopped: 1 of 20 files converted into %1").arg(run.out())});
        QVERIFY(run.fixture.dialogs.boxes.last().text.startsWith(QStringLiteral("Stopped")));
    }

    void theEstimateWaitsForFilesStillRunning_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<qint64>("elapsed");
        QTest::addColumn<qint64>("running"); // how long the oldest file under way has run
        QTest::addColumn<qint64>("left");    // -1: no estimate
        // No estimate before any file has ended, and none once all have ended.
        QTest::newRow("nothing done yet") << 0 << 4 << qint64(5000) << qint64(5000) << qint64(-1);
        QTest::newRow("all done") << 4 << 4 << qint64(5000) << qint64(0) << qint64(-1);
        // 1 file in 1000 ms is 1000 ms a file; 3 still to do gives 3000.
        QTest::newRow("at the pace so far") << 1 << 4 << qint64(1000) << qint64(0) << qint64(3000);
        QTest::newRow("a file under way, within the pace")
            << 2 << 4 << qint64(2000) << qint64(2000) << qint64(2000);
        // 13 files in 13000 ms is 1000 ms a file, and the last file has already run 1001 ms,
        // longer than that pace, so no estimate is given.
        QTest::newRow("the last file runs longer than the pace")
            << 13 << 14 << qint64(13000) << qint64(1001) << qint64(-1);
    }

    void theEstimateWaitsForFilesStillRunning()
    {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(qint64, elapsed);
        QFETCH(qint64, running);
        QFETCH(qint64, left);
        QCOMPARE(timeLeft(done, total, elapsed, running).value_or(-1), left);
    }

    // The run takes the list and the output options as they are when it starts: rows that go
    // and options that change while it runs change nothing of it.
    void theRunKeepsWhatItWasGivenAtTheStart()
    {
        Run run;
        run.oneAtATime();
        for (const char* name : {"a.svg", "b.svg", "c.svg"}) {
            writeFile(run.art(QLatin1String(name)), drawing(6, 6));
            run.form->jobs().append(run.art(QLatin1String(name)));
        }
        run.toFolder(run.out());
        // While the first file converts, the last two rows go (the list's own removals are
        // refused during a run; this stands for any change the run cannot foresee).
        connect(run.bar(), &CaptionProgressBar::barValueChanged, run.bar(), [&](int value) {
            // The count guard makes the removal happen only once, on the first value change after
            // the start.
            if (value > 0 && run.form->jobs().count() == 3) {
                run.form->jobs().removeRowAt(3);
                run.form->jobs().removeRowAt(2);
                run.besideSources();
            }
        });
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.boxes(), QStringList{"Done."});
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            QVERIFY(QFile::exists(run.out(QLatin1String(name))));
            QVERIFY(!QFile::exists(run.art(QLatin1String(name))));
        }
    }

    // Each row shows what became of its file: an icon, the PNG or the reason on hover, the same
    // words for a screen reader. The states follow reordering and go when the list changes.
    void eachRowShowsWhatBecameOfIt()
    {
        Run run;
        run.oneAtATime();
        // "skip" leaves an existing PNG alone; kept.png is made beforehand so the third row ends
        // as skipped.
        run.set("ExistingPng", QStringLiteral("skip"));
        writeFile(run.art(QStringLiteral("good.svg")), drawing(6, 6));
        // A truncated tag that fails to parse, for the failed row.
        writeFile(run.art(QStringLiteral("bad.svg")), "<svg");
        writeFile(run.art(QStringLiteral("kept.svg")), drawing(6, 6));
        // The existing bytes would be replaced if the skip setting were ignored.
        writeFile(run.out(QStringLiteral("kept.png")), "there already");
        for (const char* name : {"good.svg", "bad.svg", "kept.svg"})
            run.form->jobs().append(run.art(QLatin1String(name)));
        run.toFolder(run.out());
        JobList& jobs = run.form->jobs();
        auto said = [&](int row) {
            return jobs.data(jobs.index(row), Qt::AccessibleDescriptionRole).toString();
        };
        QStringList whileFirstRuns;
        // Snapshot of every row's accessible description at the first value change after the
        // start, while the first file converts.
        connect(run.bar(), &CaptionProgressBar::barValueChanged, run.bar(), [&](int value) {
            if (value > 0 && whileFirstRuns.isEmpty())
                whileFirstRuns << said(0) << said(1) << said(2);
        });
        QVERIFY(test::convertToTheEnd(*run.form));

        // Rows still to come read "waiting" and the current one "converting".
        QCOMPARE(whileFirstRuns, (QStringList{"converting", "waiting", "waiting"}));
        QCOMPARE(said(0), QStringLiteral("converted: ") + run.out(QStringLiteral("good.png")));
        QVERIFY2(said(1).startsWith(QLatin1String("failed: ")) && said(1).size() > 8,
                 qPrintable(said(1)));
        QCOMPARE(said(2), QStringLiteral("skipped: ") + run.out(QStringLiteral("kept.png")) +
                              " already there");
        for (int row = 0; row < 3; ++row)
            QVERIFY(!jobs.data(jobs.index(row), Qt::DecorationRole).value<QIcon>().isNull());
        const QString tip = jobs.data(jobs.index(1), Qt::ToolTipRole).toString();
        // The tooltip starts with the source path, then a line with the same "failed: " words.
        QVERIFY(tip.startsWith(run.art(QStringLiteral("bad.svg")) + "\nfailed: "));

        // Reordered, each state stays with its file; Keep Only Failed Files keeps that one.
        jobs.exchangeRows(0, 1);
        QVERIFY(said(0).startsWith(QLatin1String("failed: ")));
        QVERIFY(said(1).startsWith(QLatin1String("converted: ")));
        auto* keep = run.form->findChild<QAction*>(QStringLiteral("KeepFailedAction"));
        QVERIFY(keep->isEnabled());
        // The action is enabled because a failed row exists, and it leaves only that row.
        keep->trigger();
        QCOMPARE(jobs.rows(), QStringList{run.art(QStringLiteral("bad.svg"))});

        // The list changed: no state is left to tell.
        jobs.append(run.art(QStringLiteral("good.svg")));
        QCOMPARE(said(0), QString());
        QVERIFY(jobs.data(jobs.index(0), Qt::DecorationRole).isNull());
    }

    // Only when the drawing is newer: a rerun leaves the images at least as new as their
    // drawings, and its row states, status line and closing box say how many.
    void aRerunLeavesImagesThatAreUpToDate()
    {
        Run run;
        run.oneAtATime();
        // "newer" converts only when the drawing is newer than its PNG, so a rerun with nothing
        // changed converts nothing.
        run.set("ExistingPng", QStringLiteral("newer"));
        for (const char* name : {"a.svg", "b.svg"}) {
            writeFile(run.art(QLatin1String(name)), drawing(6, 6));
            run.form->jobs().append(run.art(QLatin1String(name)));
        }
        run.toFolder(run.out());
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.fixture.dialogs.boxes.last().text, QStringLiteral("Done."));
        QCOMPARE(run.form->statusBar()->currentMessage(),
                 QStringLiteral("Converted 2 files into ") + run.out());

        // a.png is from before a.svg was last saved.
        const QDateTime saved = QFileInfo(run.art(QStringLiteral("a.svg"))).lastModified();
        // a.png is set to one second before a.svg was last modified, so only a.svg counts as newer
        // on the second run.
        QFile image(run.out(QStringLiteral("a.png")));
        QVERIFY(image.open(QIODevice::ReadWrite));
        QVERIFY(image.setFileTime(saved.addSecs(-1), QFileDevice::FileModificationTime));
        image.close();
        // The second run converts a.svg and leaves b.png as it was; box, status line and row
        // states each say so.
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.fixture.dialogs.boxes.last().text,
                 QStringLiteral("Done. 1 file was up to date and was left as it was."));
        QCOMPARE(run.form->statusBar()->currentMessage(),
                 QStringLiteral("Converted 1 of 2 files into %1; 1 up to date").arg(run.out()));
        JobList& jobs = run.form->jobs();
        auto said = [&](int row) {
            return jobs.data(jobs.index(row), Qt::AccessibleDescriptionRole).toString();
        };
        QCOMPARE(said(0), QStringLiteral("converted: ") + run.out(QStringLiteral("a.png")));
        QCOMPARE(said(1), QStringLiteral("up to date: ") + run.out(QStringLiteral("b.png")));
        QVERIFY(!jobs.data(jobs.index(1), Qt::DecorationRole).value<QIcon>().isNull());

        // The third run finds both PNGs at least as new as their drawings, so the status line says
        // there is nothing to convert.
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.fixture.dialogs.boxes.last().text,
                 QStringLiteral("Done. 2 files were up to date and were left as they were."));
        QCOMPARE(run.form->statusBar()->currentMessage(),
                 QStringLiteral("Nothing to convert: 2 files up to date"));
    }

    void failuresAreListedAfterTheRun()
    {
        // A folder is read-only only to someone other than root: ctest runs this case again
        // as an unprivileged user, where the read-only folder joins the failures.
        const bool privileged = ::geteuid() == 0;
        // The locked folder below only fails for an unprivileged user, so root expects one failure
        // fewer.
        Run run;
        writeFile(run.art(QStringLiteral("good.svg")), drawing(8, 8));
        // Cut off after "<rect", so the parse fails.
        writeFile(run.art(QStringLiteral("broken.svg")),
                  "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect");
        // An earlier PNG beside the broken drawing must survive the failed conversion untouched.
        writeFile(run.art(QStringLiteral("broken.png")), "an earlier good result");
        QVERIFY(::mkfifo(QFile::encodeName(run.art(QStringLiteral("pipe.svg"))).constData(),
                         0600) == 0);
        QDir(run.fixture.dir.path()).mkpath(QStringLiteral("locked"));
        // The drawing is written before the folder becomes 0555, so it can still be read but
        // nothing can be written beside it.
        const QString locked = run.fixture.path(QStringLiteral("locked/inside.svg"));
        writeFile(locked, drawing(8, 8));
        QVERIFY(::chmod(QFile::encodeName(run.fixture.path(QStringLiteral("locked"))).constData(),
                        0555) == 0);
        // missing.svg is never written, and good.svg is listed twice, which must convert both
        // times and fail neither.
        const QStringList rows{run.art(QStringLiteral("good.svg")),
                               run.art(QStringLiteral("broken.svg")),
                               run.art(QStringLiteral("missing.svg")),
                               run.art(QStringLiteral("pipe.svg")),
                               locked,
                               run.art(QStringLiteral("good.svg"))};
        run.form->jobs().append(rows);
        run.besideSources();
        QVERIFY(test::convertToTheEnd(*run.form));
        ::chmod(QFile::encodeName(run.fixture.path(QStringLiteral("locked"))).constData(), 0755);

        // The folder's mode was put back to 0755 right after the run. Every failure must give a
        // reason that is not just blanks.
        QStringList failed;
        for (const FailedFile& file : run.form->runPresenter().failures()) {
            QVERIFY2(!file.reason.trimmed().isEmpty(), qPrintable(file.source.toText()));
            failed << file.source.toText();
        }
        // Failures come in row order: broken, missing, pipe, then the locked drawing when
        // unprivileged.
        QStringList expected{rows[1], rows[2], rows[3]};
        if (!privileged)
            expected << locked;
        QCOMPARE(failed, expected);
        QCOMPARE(QImage(run.art(QStringLiteral("good.png"))).size(), QSize(8, 8));
        QFile earlier(run.art(QStringLiteral("broken.png")));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("an earlier good result"));

        const auto& box = run.fixture.dialogs.boxes.last();
        // The box counts 3 of 6 failures as root and 4 of 6 otherwise.
        QVERIFY(box.text.startsWith(
            QStringLiteral("Done, but %1 of 6 files could not be converted").arg(expected.size())));
        for (const QString& source : expected)
            QVERIFY(box.details.contains(source));
        QVERIFY(!run.boxes().contains(QStringLiteral("Done.")));
    }

    void theClosingMessageSaysWhatHappened_data()
    {
        // A "missing" row appends a name that is never written.
        QTest::addColumn<QStringList>("files"); // "good", "pipe" (fails), "missing" (fails)
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("details"); // a line the details hold; empty for none
        // One failing file of one opens with its own wording rather than "Done, but".
        QTest::newRow("one of one") << QStringList{"pipe"} << "The file could not be converted:"
                                    << "";
        QTest::newRow("one of two")
            << QStringList{"good", "pipe"} << "Done, but 1 of 2 files could not be converted:"
            << "";
        QTest::newRow("none of three")
            << QStringList{"pipe", "pipe", "missing"} << "None of the 3 files could be converted."
            << "2 files: The file is not a regular file.";
        QTest::newRow("grouped by reason") << QStringList{"good", "pipe", "pipe", "pipe"}
                                           << "Done, but 3 of 4 files could not be converted."
                                           << "3 files: The file is not a regular file.";
    }

    void theClosingMessageSaysWhatHappened()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, opening);
        QFETCH(QString, details);
        Run run;
        for (qsizetype i = 0; i < files.size(); ++i) {
            // The index in the name keeps repeated kinds apart, e.g. "pipe-1.svg" and
            // "pipe-2.svg".
            const QString name = run.art(QStringLiteral("%1-%2.svg").arg(files[i]).arg(i));
            if (files[i] == u"good")
                writeFile(name, drawing(6, 6));
            else if (files[i] == u"pipe")
                QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
            run.form->jobs().append(name);
        }
        run.toFolder(run.out());
        QVERIFY(test::convertToTheEnd(*run.form));
        const auto& box = run.fixture.dialogs.boxes.last();
        QVERIFY2(box.text.startsWith(opening), qPrintable(box.text));
        QCOMPARE(box.icon, MessageIcon::Exclamation);
        if (!details.isEmpty())
            QVERIFY2(box.details.split(u'\n').contains(details), qPrintable(box.details));
    }

    // A failure reads as a person would say it; the parser's own words are in the details,
    // and a failure the box names is not listed again below it.
    void aFailureIsToldOncePlainly_data()
    {
        QTest::addColumn<QStringList>("files"); // "good", "empty", "photo" (not a drawing)
        QTest::addColumn<QString>("text");      // %1: the failing file
        QTest::addColumn<QString>("details");   // what the details hold; "-" for none
        QTest::newRow("empty") << QStringList{"empty"}
                               << "The file could not be converted:\r\r%1\rThe file is empty."
                               << "-";
        QTest::newRow("empty, among others")
            << QStringList{"good", "empty"}
            << "Done, but 1 of 2 files could not be converted:\r\r%1\rThe file is empty."
            << "-";
        QTest::newRow("not a drawing")
            << QStringList{"photo"}
            << "The file could not be converted:\r\r%1\rThe file is not an SVG drawing."
            << "librsvg could not read it: ";
    }

    void aFailureIsToldOncePlainly()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, text);
        QFETCH(QString, details);
        Run run;
        QString failing;
        for (const QString& kind : files) {
            const QString name = run.art(kind + QStringLiteral(".svg"));
            if (kind == u"good")
                writeFile(name, drawing(6, 6));
            else
                writeFile(name, kind == u"empty" ? QByteArray() : QByteArray("\x89PNG\r\n\x1a\n"));
            // Each row here has at most one failing file, so failing names the one the box must
            // mention.
            if (kind != u"good")
                failing = name;
            run.form->jobs().append(name);
        }
        run.toFolder(run.out());
        QVERIFY(test::convertToTheEnd(*run.form));
        const auto& box = run.fixture.dialogs.boxes.last();
        QCOMPARE(box.text, text.arg(failing));
        // An empty file gets no details; one that is not a drawing puts the plain reason in the
        // details, then the parser's own words.
        if (details == u"-")
            QCOMPARE(box.details, QString());
        else
            QVERIFY2(box.details.startsWith(failing +
                                            QStringLiteral("\n    The file is not an SVG "
                                                           "drawing. ") +
                                            details),
                     qPrintable(box.details));
    }

    void aConverterThatNeverEndsIsStopped()
    {
        Run run;
        // A one-second limit, so hang.svg is stopped after about a second rather than the 300
        // seconds its sleep would take.
        run.useHangingConverter(1);
        writeFile(run.art(QStringLiteral("hang.svg")), drawing(8, 8));
        writeFile(run.art(QStringLiteral("after.svg")), drawing(9, 9));
        run.form->jobs().append(
            QStringList{run.art(QStringLiteral("hang.svg")), run.art(QStringLiteral("after.svg"))});
        run.toFolder(run.out());
        QList<FileReport> reports;
        connect(&run.form->runPresenter(), &RunPresenter::fileReported, run.form,
                [&](const FileReport& report) { reports << report; });
        QVERIFY(test::convertToTheEnd(*run.form));

        // The hung file is reported too, as failed, and its reason names the limit.
        QCOMPARE(reports.size(), 2);
        QCOMPARE(run.form->runPresenter().failures().first().source.toText(),
                 run.art(QStringLiteral("hang.svg")));
        QVERIFY(run.form->runPresenter().failures().first().reason.contains(
            QStringLiteral("1 second")));
        // The next file is converted as ever; only a machine too busy to convert it within
        // the same second fails it, and for that reason alone.
        const FileReport after =
            reports.first().source.toText() == run.art(QStringLiteral("after.svg"))
                ? reports.first()
                : reports.last();
        // The reports may come in either order, so the after.svg report was picked by its source.
        if (after.status == FileReport::Converted)
            QCOMPARE(QImage(run.out(QStringLiteral("after.png"))).size(), QSize(9, 9));
        else
            QVERIFY2(after.reason.contains(QStringLiteral("1 second")), qPrintable(after.reason));
        // The script wrote the grandchild's pid, so the hung converter did start its background
        // sleep.
        QVERIFY(run.grandchild() > 0);
        // kill with signal 0 only tests whether the pid still exists; stopping the converter must
        // also end its grandchild within 60 s.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(run.grandchild(), 0) != 0, 60000);
    }

    void closingTheWindowEndsTheRun()
    {
        Run run;
        run.oneAtATime();
        run.useHangingConverter(300);
        writeFile(run.art(QStringLiteral("hang.svg")), drawing(8, 8));
        writeFile(run.art(QStringLiteral("never.svg")), drawing(8, 8));
        run.form->jobs().append(
            QStringList{run.art(QStringLiteral("hang.svg")), run.art(QStringLiteral("never.svg"))});
        run.toFolder(run.out());
        // The window is shown so that close() goes through the window's close handling.
        run.form->show();
        // The close asks whether to stop and quit; Yes is queued before the run starts.
        run.fixture.dialogs.answers.enqueue(MessageAnswer::Yes); // Stop and Quit
        // The window closes once the converter is under way, however long that takes.
        QTimer underWay;
        // The grandchild's pid shows the hanging converter is running, so the close comes while a
        // file is under way, however long the start took.
        connect(&underWay, &QTimer::timeout, run.form, [&] {
            if (run.grandchild() > 0) {
                underWay.stop();
                run.form->close();
            }
        });
        underWay.start(10);
        QVERIFY(test::convertToTheEnd(*run.form));
        QVERIFY(!run.form->runPresenter().isConverting());
        QCOMPARE(run.boxes(),
                 QStringList{QStringLiteral("Stop converting and quit? 0 of 2 files are done.")});
        // Closing must end the run before never.svg is converted.
        QVERIFY(!QFile::exists(run.out(QStringLiteral("never.png"))));
        QTRY_VERIFY_WITH_TIMEOUT(::kill(run.grandchild(), 0) != 0, 60000);
    }

    void noConverterIsSaidOncePlainly()
    {
        Run run;
        run.throughImageMagick();
        // The Converter names a path that does not exist, so no file can be converted.
        run.fixture.store->saveSetting(QStringLiteral("Converter"),
                                       run.fixture.path(QStringLiteral("nothing-here")));
        writeFile(run.art(QStringLiteral("a.svg")), drawing(8, 8));
        run.form->jobs().append(
            QStringList{run.art(QStringLiteral("a.svg")), run.art(QStringLiteral("a.svg"))});
        run.toFolder(run.out());
        QVERIFY(test::convertToTheEnd(*run.form));
        // The one box opens with "Nothing was converted." and the out folder stays empty.
        QCOMPARE(run.boxes().size(), 1);
        QVERIFY(run.boxes().first().startsWith(QStringLiteral("Nothing was converted.")));
        QVERIFY(QDir(run.out()).isEmpty());
        QCOMPARE(run.form->pointer(), Pointer::Default);
    }
};

QTEST_MAIN(TestConversionRun)
#include "test_conversion_run.moc"
