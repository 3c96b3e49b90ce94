/*
 * Drives the folder import end to end over files made in a temporary folder. The Import fixture
 * builds the job list, its INI-backed settings, recording dialogs, the error reporter and a busy
 * double into one IntakeContext for a FolderIntake. Answers for the extension prompt and the
 * folder chooser are queued before importFolder, and walkToTheEnd pumps the walk until it
 * finishes. Tests then check the rows added and their level-by-level order, what the admission
 * rule leaves out, which paths are named as unread, what settings are stored at each step, and how
 * FolderWalk and FolderImport behave when called directly.
 */
#include "base/ErrorReport.h"
#include "base/PathText.h"
#include "base/Settings.h"
#include "joblist/FolderImport.h"
#include "joblist/FolderPrompt.h"
#include "joblist/FolderWalk.h"
#include "joblist/Intake.h"
#include "joblist/JobList.h"
#include "platform/IniSettingsStore.h"
#include "support/Doubles.h"
#include "support/Files.h"
#include "support/RecordingDialogs.h"
#include "support/Walks.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace rw;

namespace {

// The default empty permissions are passed on to writeFile as they are.
void touch(const QString& path, QFile::Permissions permissions = {})
{
    test::writeFile(path, {}, permissions);
}

// The job list, its settings and the doubles for the person, over one temporary folder.
struct Import
{
    // Members are built in declaration order, and store, settings, reporter, context and intake
    // each use a member declared above them. Reordering the fields below would hand them objects
    // that are not built yet.
    Import()
        : store(dir.filePath(QStringLiteral("Quenvail.ini")), SettingsSection), settings(store),
          reporter(dialogs, QStringLiteral("x@example.org")),
          context{jobs, dialogs, settings, reporter, busy.state, QStringLiteral("Rasterwell")},
          intake(context)
    {
        // Every test works below 'tree', so the INI file beside it is never walked.
        QDir(dir.path()).mkpath(QStringLiteral("tree"));
    }
    // Qt cannot remove names that are not UTF-8 nor paths past PATH_MAX; this can.
    ~Import() { test::removeTree(tree()); }

    // With no argument this gives the tree itself; otherwise it gives a path below the tree, built
    // as text.
    QString tree(const QString& relative = {}) const
    {
        return relative.isEmpty() ? dir.filePath(QStringLiteral("tree"))
                                  : dir.filePath(QStringLiteral("tree/") + relative);
    }
    void mkdirs(const QString& relative) { QDir(tree()).mkpath(relative); }

    // The answers are dequeued in the order the prompts appear: extension first, then folder. The
    // rows are read after the walk has ended.
    QStringList run(const QString& extension, const QString& folder)
    {
        dialogs.inputAnswers.enqueue(extension);
        dialogs.folderAnswers.enqueue(folder);
        importFolder();
        return jobs.rows();
    }
    // The import through the prompts' answers, to its end.
    ImportedFolder importFolder()
    {
        ImportedFolder imported;
        // The handler writes into the local imported, so it is disconnected before returning;
        // otherwise a later import would write to a local that no longer exists.
        const QMetaObject::Connection told =
            QObject::connect(&intake, &FolderIntake::imported,
                             [&](const ImportedFolder& folder, int) { imported = folder; });
        intake.importFolder();
        // Records whether the walk reached its end, which theWalkStopsWhenTheProgramCloses checks.
        walked = test::walkToTheEnd(intake);
        QObject::disconnect(told);
        return imported;
    }

    // Declared first, so it is destroyed last, after the destructor's removeTree has cleared what
    // Qt cannot.
    QTemporaryDir dir;
    IniSettingsStore store;
    Settings settings;
    test::RecordingDialogs dialogs;
    MessageBoxErrorReporter reporter;
    test::RecordedBusy busy;
    JobList jobs;
    IntakeContext context;
    FolderIntake intake;
    bool walked = false;
};

} // namespace

class TestFolderImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void levelByLevelWithTheAdmissionRule()
    {
        Import import;
        import.mkdirs(QStringLiteral("one/deeper/deepest"));
        import.mkdirs(QStringLiteral("two"));
        touch(import.tree(QStringLiteral("top.svg")));
        touch(import.tree(QStringLiteral("UPPER.SVG")));
        touch(import.tree(QStringLiteral("~temp.svg")));
        touch(import.tree(QStringLiteral(".hidden.svg")));
        touch(import.tree(QStringLiteral(".readonly.svg")), QFile::ReadOwner);
        touch(import.tree(QStringLiteral("notes.txt")));
        touch(import.tree(QStringLiteral("one/a.svg")));
        touch(import.tree(QStringLiteral("two/b.svg")));
        touch(import.tree(QStringLiteral("one/deeper/c.svg")));
        touch(import.tree(QStringLiteral("one/deeper/deepest/d.svg")));
        // A named pipe with a matching extension, which the expected rows show is not taken as a
        // file.
        QVERIFY(::mkfifo(QFile::encodeName(import.tree(QStringLiteral("pipe.svg"))).constData(),
                         0600) == 0);
        QVERIFY(QFile::link(import.tree(QStringLiteral("top.svg")),
                            import.tree(QStringLiteral(".link.svg"))));

        // The walk goes on from the event loop: nothing is added before it turns.
        import.dialogs.inputAnswers.enqueue(QStringLiteral("svg"));
        import.dialogs.folderAnswers.enqueue(import.tree());
        import.intake.importFolder();
        // importFolder returns while the walk is still pending, so the list is empty here.
        QVERIFY(import.intake.isRunning());
        QCOMPARE(import.jobs.count(), 0);
        QVERIFY(test::walkToTheEnd(import.intake));
        const QStringList rows = import.jobs.rows();
        const QString t = import.tree() + u'/';
        // The first four rows are the top level's files, in any order. UPPER.SVG matches the
        // lower-case answer, and the read-only file and the link to a file are admitted, while
        // ~temp.svg, .hidden.svg, notes.txt and the pipe are left out.
        QCOMPARE(
            QSet<QString>(rows.begin(), rows.begin() + 4),
            (QSet<QString>{t + "top.svg", t + "UPPER.SVG", t + ".readonly.svg", t + ".link.svg"}));
        QCOMPARE(QSet<QString>(rows.begin() + 4, rows.begin() + 6),
                 (QSet<QString>{t + "one/a.svg", t + "two/b.svg"}));
        // Deeper levels follow in strict order, each level's files before the next level's:
        // one/deeper before one/deeper/deepest.
        QCOMPARE(rows.mid(6),
                 (QStringList{t + "one/deeper/c.svg", t + "one/deeper/deepest/d.svg"}));
        QVERIFY(import.dialogs.boxes.isEmpty());
        // The busy state is raised once when the walk starts and lowered once when it ends.
        QCOMPARE(import.busy.history, (QList<bool>{true, false}));
    }

    void theAnswerIsThePatternAsTyped_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("rows");
        QTest::newRow("upper case finds lower") << "SVG" << 1;
        // '*' also admits no-extension, hence all three files.
        QTest::newRow("star is every file") << "*" << 3;
        QTest::newRow("one leading dot is the same extension") << ".svg" << 1;
        // Only one leading dot is stripped, so '..svg' matches nothing.
        QTest::newRow("two leading dots are not") << "..svg" << 0;
        // '?' stands for one character, so 'tx?' finds b.txt only.
        QTest::newRow("question mark") << "tx?" << 1;
    }

    void theAnswerIsThePatternAsTyped()
    {
        QFETCH(QString, answer);
        QFETCH(int, rows);
        Import import;
        touch(import.tree(QStringLiteral("a.svg")));
        touch(import.tree(QStringLiteral("b.txt")));
        touch(import.tree(QStringLiteral("no-extension")));
        QCOMPARE(import.run(answer, import.tree()).size(), rows);
    }

    void unsafeFolderNamesAreSkippedWithEverythingBelow()
    {
        Import import;
        // Each unsafe folder gets a file two levels down. None of these files may appear, so the
        // walk must skip the whole subtree, not only the folder's own files.
        const QList<QByteArray> unsafe{"bell\x07", "del\x7f", "c1\xc2\x85", "what?", "bad\xff"};
        for (const QByteArray& name : unsafe) {
            const QByteArray path = QFile::encodeName(import.tree()) + '/' + name;
            QVERIFY(::mkdir(path.constData(), 0755) == 0);
            QVERIFY(::mkdir((path + "/below").constData(), 0755) == 0);
            const int fd = ::creat((path + "/below/x.svg").constData(), 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        import.mkdirs(QStringLiteral("fine é 日本/below"));
        touch(import.tree(QStringLiteral("fine é 日本/below/ok.svg")));
        // The folder with accented and wide characters is accepted, so its file is the single row.
        QCOMPARE(import.run(QStringLiteral("svg"), import.tree()),
                 QStringList{import.tree(QStringLiteral("fine é 日本/below/ok.svg"))});
    }

    void aLinkLoopEnds()
    {
        Import import;
        import.mkdirs(QStringLiteral("a/b"));
        touch(import.tree(QStringLiteral("a/b/deep.svg")));
        // 'up' points back at the tree and 'self' at its own parent, so following either would
        // loop. The file is still listed exactly once.
        QVERIFY(QFile::link(import.tree(), import.tree(QStringLiteral("a/b/up"))));
        QVERIFY(
            QFile::link(import.tree(QStringLiteral("a")), import.tree(QStringLiteral("a/self"))));
        QCOMPARE(import.run(QStringLiteral("svg"), import.tree()),
                 QStringList{import.tree(QStringLiteral("a/b/deep.svg"))});
    }

    void aFolderThatCannotBeReadIsDroppedAndNamed()
    {
        // Root reads every folder, so the walk runs in a child that has given up root.
        Import import;
        import.mkdirs(QStringLiteral("open/inner"));
        import.mkdirs(QStringLiteral("closed/inner"));
        import.mkdirs(QStringLiteral("listable/inner"));
        touch(import.tree(QStringLiteral("open/inner/seen.svg")));
        touch(import.tree(QStringLiteral("closed/inner/hidden.svg")));
        touch(import.tree(QStringLiteral("closed/direct.svg")));
        touch(import.tree(QStringLiteral("listable/named.svg")));
        // The parents get 0755 so that a user other than the owner can enter them.
        for (const QString& path : {import.dir.path(), import.tree(), import.tree("open"),
                                    import.tree("open/inner"), import.tree("closed/inner")})
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
        // Mode 0000 makes 'closed' unreadable, so neither closed/direct.svg nor anything below it
        // may appear.
        QVERIFY(::chmod(QFile::encodeName(import.tree("closed")).constData(), 0000) == 0);
        // Its names can be listed, but nothing behind them reached.
        QVERIFY(::chmod(QFile::encodeName(import.tree("listable")).constData(), 0744) == 0);

        const QString t = import.tree() + u'/';
        const QStringList expected{t, t + "open/", t + "open/inner/"};
        const QList<UnreadPath> named{
            {import.tree("closed"), UnreadPath::Unreadable, "Permission denied"},
            {import.tree("listable"), UnreadPath::Unreadable, "Permission denied"}};
        // The child returns a code for each failed check and 0 when all hold. Code 2 means an
        // unread folder raised a message box instead of only being recorded.
        const int status = test::runAsNobody([&] {
            QStringList folders{t};
            FolderWalk walk(import.reporter);
            walk.GetSubDirectories2016(folders, true);
            if (!import.dialogs.boxes.isEmpty())
                return 2; // no message
            // Order aside, exactly the tree, open and open/inner are walked, and the start folder
            // stays first.
            if (QSet<QString>(folders.begin(), folders.end()) !=
                    QSet<QString>(expected.begin(), expected.end()) ||
                folders.first() != t)
                return 1;
            QList<UnreadPath> unread = walk.unread();
            // Sorted by path, because the order of the two unread folders is not part of the
            // check.
            std::sort(unread.begin(), unread.end(),
                      [](const auto& a, const auto& b) { return a.path < b.path; });
            if (unread != named)
                return 3;
            // The listing of files alone says so too.
            if (listFolder(import.tree("listable"), QStringLiteral("*.*")).unread != named.mid(1))
                return 4;
            return 0;
        });
        ::chmod(QFile::encodeName(import.tree("closed")).constData(), 0755);
        // The status is checked only after 'closed' has been made readable again, so a failing
        // check still leaves a tree the destructor can remove.
        QCOMPARE(status, 0);
    }

    void pathsTooLongAreNamed()
    {
        // Below a folder of 4088 bytes (separator included) a name of 7 bytes still fits
        // PATH_MAX with its terminating NUL; one of 8 does not.
        Import import;
        const QString deep = test::makeDeepFolder(import.tree(), 4088);
        touch(import.tree(QStringLiteral("near.svg")));
        test::makeAt(deep + QStringLiteral("/abc.svg"));
        // abc.svg is 7 bytes, and 4088 + 7 + NUL = 4096 fits; abcd.svg is 8 bytes and does not.
        test::makeAt(deep + QStringLiteral("/abcd.svg"));
        // ~bcd.svg is also 8 bytes but is absent from the named list: the admission rule drops it
        // before its length matters.
        test::makeAt(deep + QStringLiteral("/~bcd.svg")); // never a row anyway
        // abcdefg.txt is 11 bytes and too long, yet it does not match 'svg', so it is not named
        // either.
        test::makeAt(deep + QStringLiteral("/abcdefg.txt"));
        test::makeAt(deep + QStringLiteral("/sixsix"), true);
        // sevenen would fit as a name (4088 + 7 = 4095), but with a folder's trailing separator it
        // takes 4096 bytes before the NUL, so the test expects it named. The 6-byte sixsix is
        // entered, and only its x.svg overflows (4088 + 12 = 4100).
        test::makeAt(deep + QStringLiteral("/sevenen"), true);
        test::makeAt(deep + QStringLiteral("/sixsix/x.svg"));

        import.dialogs.inputAnswers.enqueue(QStringLiteral("svg"));
        import.dialogs.folderAnswers.enqueue(import.tree());
        const ImportedFolder imported = import.importFolder();
        QCOMPARE(import.jobs.rows(),
                 (QStringList{import.tree(QStringLiteral("near.svg")), deep + "/abc.svg"}));
        const QString tooLong = QString::fromLocal8Bit(std::strerror(ENAMETOOLONG));
        // The named list is compared in order: the deep level's folder comes before its file, and
        // the file one level lower comes last.
        const QList<UnreadPath> named{{deep + "/sevenen", UnreadPath::TooLong, tooLong},
                                      {deep + "/abcd.svg", UnreadPath::TooLong, tooLong},
                                      {deep + "/sixsix/x.svg", UnreadPath::TooLong, tooLong}};
        // Paths that are too long are carried in the imported result's leftOut, and no message box
        // is shown for them.
        QCOMPARE(imported.leftOut.unread, named);
        QVERIFY(import.dialogs.boxes.isEmpty());
    }

    void settingsAtTheirMoments()
    {
        Import import;
        touch(import.tree(QStringLiteral("a.svg")));

        // Cancelled prompt: nothing stored, no chooser.
        import.dialogs.inputAnswers.enqueue(QString());
        import.importFolder();
        // On the first run the prompt offers 'svg'. Cancelling it stops the import before the
        // folder chooser appears.
        QCOMPARE(import.dialogs.prompts.size(), 1);
        QCOMPARE(import.dialogs.prompts.first().defaultText, QStringLiteral("svg"));
        QCOMPARE(import.dialogs.prompts.first().prompt,
                 QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all "
                                "txt files, doc for all doc files, etc.)"));
        QCOMPARE(import.dialogs.prompts.first().title, QStringLiteral("Rasterwell"));
        QVERIFY(import.dialogs.folderDialogs.isEmpty());
        // Getting 'absent' back means the key was never written.
        QCOMPARE(import.store.getSetting(QStringLiteral("Extension"), QStringLiteral("absent")),
                 QStringLiteral("absent"));

        // Cancelled chooser: the extension is kept, the folder is not.
        import.dialogs.inputAnswers.enqueue(QStringLiteral("txt"));
        import.importFolder();
        // The extension is stored as soon as the prompt is answered, even though the chooser is
        // then cancelled.
        QCOMPARE(import.store.getSetting(QStringLiteral("Extension"), {}), QStringLiteral("txt"));
        QCOMPARE(import.dialogs.folderDialogs.last().prompt,
                 QStringLiteral("Please select folder:"));
        // With no LastFolder stored yet, the chooser starts with no default.
        QCOMPARE(import.dialogs.folderDialogs.last().defaultText, QString());
        QCOMPARE(import.store.getSetting(QStringLiteral("LastFolder"), QStringLiteral("absent")),
                 QStringLiteral("absent"));
        QCOMPARE(import.jobs.count(), 0);
        // Nothing was walked, so the busy state was never raised.
        QVERIFY(import.busy.history.isEmpty());

        // A chosen folder is stored before the walk, even when nothing matches.
        import.run(QStringLiteral("png"), import.tree());
        // LastFolder is stored even though no file matches 'png'.
        QCOMPARE(import.store.getSetting(QStringLiteral("LastFolder"), {}), import.tree());
        QCOMPARE(import.jobs.count(), 0);
        import.run(QStringLiteral("svg"), import.tree());
        // The next prompts default to the stored values.
        QCOMPARE(import.dialogs.prompts.last().defaultText, QStringLiteral("png"));
        QCOMPARE(import.dialogs.folderDialogs.last().defaultText, import.tree());
        QCOMPARE(import.jobs.count(), 1);
    }

    void theRootIsWalkedLikeAnyFolder()
    {
        // The chosen root gets a separator like any folder; the doubled one collapses when
        // the rows are built.
        Import import;
        QStringList folders{QStringLiteral("//")};
        FolderWalk(import.reporter).GetSubDirectories2016(folders, false);
        // The subfolder's name is appended to the root's text, so it comes out with a doubled
        // leading separator. This check relies on /usr existing.
        QVERIFY(folders.contains(QStringLiteral("//usr/")));
        // A row built from that folder and a name loses the doubled separator.
        QCOMPARE(CollapseBackslashes(QStringLiteral("//usr") + u'/' + QStringLiteral("a.svg")),
                 QStringLiteral("/usr/a.svg"));
    }

    // The walk hands out paths: a file name that is not UTF-8 reaches the row by its bytes.
    void aNameThatIsNotUtf8KeepsItsBytes()
    {
        Import import;
        const QByteArray odd = QFile::encodeName(import.tree()) + "/caf\xe9.svg";
        // Skipped where the file system refuses such a name.
        if (!test::writeFileAt(odd, {}))
            QSKIP("this file system does not take names that are not UTF-8");
        touch(import.tree(QStringLiteral("fine.svg")));
        import.run(QStringLiteral("svg"), import.tree());
        QCOMPARE(import.jobs.count(), 2);
        // The test expects this file at row 1. The row keeps the original bytes, and its text form
        // converts back to the same bytes.
        QCOMPARE(import.jobs.rowPath(1)->bytes(), odd);
        QCOMPARE(FilePath::bytesFromText(*import.jobs.rowText(1)), odd);
    }

    void aLargeFolderGivesEveryFile()
    {
        Import import;
        for (int i = 0; i < 250; ++i)
            touch(import.tree(QStringLiteral("f%1.svg").arg(i)));
        // All 250 files of one folder become rows.
        QCOMPARE(import.run(QStringLiteral("svg"), import.tree()).size(), 250);
    }

    void theWalkStopsWhenTheProgramCloses()
    {
        Import import;
        for (int i = 0; i < 20; ++i) {
            import.mkdirs(QStringLiteral("d%1/e").arg(i));
            touch(import.tree(QStringLiteral("d%1/e/x.svg").arg(i)));
        }
        touch(import.tree(QStringLiteral("top.svg")));
        // Closing as soon as the first folder's files are in.
        QObject::connect(&import.jobs, &JobList::rowsInserted, &import.intake,
                         [&] { import.intake.cancel(); });
        QSignalSpy imported(&import.intake, &FolderIntake::imported);
        import.run(QStringLiteral("svg"), import.tree());
        // Even when cancelled, the walk reaches its end: imported is emitted once and the busy
        // state is lowered.
        QVERIFY(import.walked);
        QCOMPARE(import.jobs.rows(), QStringList{import.tree(QStringLiteral("top.svg"))});
        QCOMPARE(imported.count(), 1);
        QCOMPARE(import.busy.history, (QList<bool>{true, false}));
    }

    void theCommandLineRunsTheSameWalkAtOnce()
    {
        Import import;
        import.mkdirs(QStringLiteral("b/inner"));
        import.mkdirs(QStringLiteral("a"));
        touch(import.tree(QStringLiteral("b/inner/z.svg")));
        touch(import.tree(QStringLiteral("a/y.svg")));
        touch(import.tree(QStringLiteral("x.svg")));
        // FolderImport is driven without the event loop: runToEnd has finished the walk when it
        // returns.
        FolderImport walk(import.reporter);
        QList<FilePath> files;
        QObject::connect(&walk, &FolderImport::filesFound,
                         [&](const QList<FilePath>& found) { files << found; });
        QSignalSpy finished(&walk, &FolderImport::finished);
        walk.start(FilePath::fromText(import.tree()), QStringLiteral("*.svg"));
        walk.runToEnd();
        QVERIFY(!walk.isRunning());
        QCOMPARE(finished.count(), 1);
        // The first argument of finished is false for this uncancelled run.
        QCOMPARE(finished.first().first().toBool(), false);
        // Files arrive level by level. Within level one, a/y.svg precedes b/inner/z.svg even
        // though b was made first.
        QCOMPARE(files, (QList<FilePath>{
                            FilePath::fromText(import.tree(QStringLiteral("x.svg"))),
                            FilePath::fromText(import.tree(QStringLiteral("a/y.svg"))),
                            FilePath::fromText(import.tree(QStringLiteral("b/inner/z.svg")))}));
    }
};

QTEST_GUILESS_MAIN(TestFolderImport)
#include "test_folder_import.moc"
