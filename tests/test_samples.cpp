/*
 * Tests the main window's sample-files feature and the text scrambling routines, using a
 * FormFixture that supplies a temporary data folder, a settings store, and fake dialogs and shell
 * that record what they were asked. Each test puts files into the data folder's Samples subfolder
 * with the helpers below, then calls fixture.load() to simulate a program start, which records
 * that folder's contents in the "Snapshot" setting. loadSamples() adds recorded files that still
 * exist as jobs and asks whether to open the folder. Order matters: files added after load() are
 * not in the record, and a form built without load() has no record at all.
 */
#include "app/SampleFiles.h"
#include "app/Scramble.h"
#include "base/BuildSettings.h"
#include "joblist/JobList.h"
#include "support/FormFixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

using namespace rw;
using rw::test::FormFixture;

namespace {

// Built from build::ScrambleKey once for all tests; the scrambling loop below runs once for each
// byte of it.
const QByteArray Key = QByteArray(build::ScrambleKey);

// Creates or truncates the file with a tiny SVG so it exists with content; if it cannot be opened,
// qFatal aborts the whole run rather than letting later checks fail obscurely.
void touch(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
}

// A window whose data folder holds the given sample files.
void addSamples(FormFixture& fixture, const QStringList& names)
{
    // mkpath also creates the data folder if needed and succeeds when Samples already exists, so
    // calling this twice on one fixture is fine.
    QDir(fixture.locations.dataFolder).mkpath(QStringLiteral("Samples"));
    for (const QString& name : names)
        touch(fixture.locations.dataFolder + QStringLiteral("/Samples/") + name);
}

// Builds the absolute path the window is expected to list for a sample; it does not check that the
// file exists.
QString sample(const FormFixture& fixture, const QString& name)
{
    return fixture.locations.dataFolder + QStringLiteral("/Samples/") + name;
}

} // namespace

class TestSamples : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode points QStandardPaths at test locations, so no run touches the user's real
    // folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void scramblingGivesEveryTextBack()
    {
        // Bytes 1 to 255: zero is left out of the input, and the loop also checks that scrambling
        // never produces a zero byte.
        QByteArray everyCode;
        for (int code = 1; code <= 255; ++code)
            everyCode.append(char(code));
        // Every byte meets every key byte: shift the text against the key.
        for (int shift = 0; shift < Key.size(); ++shift) {
            // Rotates left by shift; shift 2 gives bytes 3..255 followed by 1, 2, so across all
            // shifts each input byte lines up with each key position.
            const QByteArray text = everyCode.mid(shift) + everyCode.left(shift);
            const QByteArray scrambled = ScrambleText(text, Key);
            QCOMPARE(scrambled.size(), text.size());
            QVERIFY(!scrambled.contains('\0'));
            QCOMPARE(UnscrambleText(scrambled, Key), text);
        }
        // Empty input gives empty output rather than failing.
        QCOMPARE(ScrambleText(QByteArray(), Key), QByteArray());
        // 200 + "t" (116) passes 255 and wraps to 61; 255 + "a" (97) to 97.
        QCOMPARE(ScrambleText("\xc8", Key), QByteArray("\x3d"));
        QCOMPARE(ScrambleText("x\xff", Key), QByteArray("\xec\x61"));
        QCOMPARE(UnscrambleText("\x3d", Key), QByteArray("\xc8"));
    }

    void firstStartRecordsAndTheButtonLoads()
    {
        FormFixture fixture;
        addSamples(fixture, {QStringLiteral("one.svg"), QStringLiteral("two words.svg")});
        // This first start writes a non-empty Snapshot record listing the two sample files.
        MainWindow& form = fixture.load();
        QVERIFY(!fixture.store->getSetting(QStringLiteral("Snapshot"), {}).isEmpty());

        form.loadSamples();
        // Compared as sets, so only membership is pinned, not the order the folder was listed in;
        // the space in the second name must survive.
        QCOMPARE(QSet<QString>(form.jobs().rows().begin(), form.jobs().rows().end()),
                 (QSet<QString>{sample(fixture, "one.svg"), sample(fixture, "two words.svg")}));
        // Exactly one message box: the question is asked even though files were added.
        QCOMPARE(fixture.dialogs.boxes.size(), 1);
        const auto& question = fixture.dialogs.boxes.first();
        QCOMPARE(question.text, OpenSamplesQuestion);
        QCOMPARE(question.title, QStringLiteral("Rasterwell"));
        QCOMPARE(question.buttons, MessageButtons::YesNo);
        QCOMPARE(question.icon, MessageIcon::None);
        QVERIFY(fixture.shell.opened.isEmpty()); // answered No

        // Again: nothing more to add, and the question again; Yes opens the folder.
        fixture.dialogs.answers.enqueue(MessageAnswer::Yes);
        form.loadSamples();
        // Still 2: files already in the job list are not added twice.
        QCOMPARE(form.jobs().count(), 2);
        QCOMPARE(fixture.dialogs.boxes.size(), 2);
        // The folder URL keeps the trailing slash of the Samples path.
        QCOMPARE(fixture.shell.opened,
                 QList<QUrl>{QUrl::fromLocalFile(fixture.locations.dataFolder +
                                                 QStringLiteral("/Samples/"))});
    }

    void theRecordIsNotRefreshed()
    {
        FormFixture fixture;
        addSamples(fixture, {QStringLiteral("kept.svg"), QStringLiteral("gone.svg")});
        MainWindow& form = fixture.load();
        // Both changes come after load() took the record, so later.svg is never added and gone.svg
        // is skipped because it no longer exists.
        touch(sample(fixture, QStringLiteral("later.svg")));
        QFile::remove(sample(fixture, QStringLiteral("gone.svg")));
        // This job differs from kept.svg only in case; the expected rows show it does not count as
        // a duplicate, so kept.svg is still appended after it.
        form.jobs().append(sample(fixture, QStringLiteral("KEPT.svg")));
        form.loadSamples();
        QCOMPARE(form.jobs().rows(),
                 (QStringList{sample(fixture, "KEPT.svg"), sample(fixture, "kept.svg")}));
        QCOMPARE(fixture.dialogs.boxes.size(), 1); // the question, no report
    }

    void noRecordAddsNothingButStillAsks()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load(); // no samples folder: the empty record
        // The key exists with an empty value, so the fallback "absent" is not returned.
        QCOMPARE(fixture.store->getSetting(QStringLiteral("Snapshot"), QStringLiteral("absent")),
                 QString());
        form.loadSamples();
        QCOMPARE(form.jobs().count(), 0);
        QCOMPARE(fixture.dialogs.boxTexts(), QStringList{OpenSamplesQuestion});

        // An absent record (no start-up has recorded one) reads as "False", which names no file.
        FormFixture absent;
        addSamples(absent, {QStringLiteral("one.svg")});
        // Built straight from the services, skipping fixture.load(), so no start-up wrote Snapshot
        // even though one.svg is on disk.
        absent.form = std::make_unique<MainWindow>(absent.services());
        absent.form->loadSamples();
        QCOMPARE(absent.form->jobs().count(), 0);
        QCOMPARE(absent.dialogs.boxTexts(), QStringList{OpenSamplesQuestion});
    }

    void anEmptyRecordIsMadeAgainAtTheNextStart()
    {
        FormFixture fixture;
        fixture.load();
        // The first start stored an empty record because no Samples folder existed yet.
        QCOMPARE(fixture.store->getSetting(QStringLiteral("Snapshot"), QStringLiteral("absent")),
                 QString());
        addSamples(fixture, {QStringLiteral("new.svg")});
        // Because the stored record was empty, this second start records again and picks up the
        // file added in between.
        MainWindow& again = fixture.load();
        again.loadSamples();
        QCOMPARE(again.jobs().rows(), QStringList{sample(fixture, "new.svg")});
    }

    void pathsSurviveByteForByte()
    {
        FormFixture fixture;
        // Non-ASCII folder and file names in several scripts, with a space, run through every step
        // from the record to the job list.
        fixture.locations.dataFolder = fixture.path(QStringLiteral("données é/日本語 data"));
        addSamples(fixture, {QStringLiteral("café.svg"), QStringLiteral("图.svg")});
        fixture.load();
        // A new store over the same file: what the next start of the program reads.
        fixture.store = std::make_unique<IniSettingsStore>(fixture.settingsFile(),
                                                           QStringLiteral("Rasterwell"));
        // Loads again over the reopened store; the checks below show the recorded names came back
        // intact.
        MainWindow& form = fixture.load();
        form.loadSamples();
        QCOMPARE(form.jobs().count(), 2);
        for (const QString& row : form.jobs().rows()) {
            QVERIFY(QFile::exists(row));
            // Compares UTF-8 bytes, so the folder part of each row must match exactly, byte for
            // byte.
            QVERIFY(row.toUtf8().startsWith(fixture.locations.dataFolder.toUtf8() + "/Samples/"));
        }
        QVERIFY(form.jobs().contains(sample(fixture, QStringLiteral("café.svg"))));
        QVERIFY(form.jobs().contains(sample(fixture, QStringLiteral("图.svg"))));
    }
};

// QTEST_MAIN creates the application object the window needs and runs each private slot as a test.
QTEST_MAIN(TestSamples)
#include "test_samples.moc"
