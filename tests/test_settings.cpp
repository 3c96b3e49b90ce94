/*
 * Tests the INI settings store and the Settings layer on top of it against real files in temporary
 * folders. Values are written with saveSetting or the Settings save methods and checked by reading
 * raw bytes, by opening a fresh store on the same file, and by comparing with what QSettings
 * reads. The data-driven tests pin how a write edits only its own key inside the program's
 * section, which malformed files are refused and never written, and how permission and folder
 * failures keep the value in memory. fileUsable() and lastWriteReachedDisk() report how opening
 * and the last write went.
 */
#include "base/ErrorReport.h"
#include "base/Settings.h"
#include "platform/IniSettingsStore.h"
#include "support/Files.h"
#include "support/IniChecks.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace rw;
using rw::test::readFile;
using rw::test::writeFile;

namespace {

// Wraps POSIX stat so inode, modification time and mode can be compared before and after a write;
// the path uses the file-system encoding, and a failure aborts the run.
struct stat statOf(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        qFatal("cannot stat %s", qPrintable(path));
    return info;
}

// What QSettings gives for a key of our section, as the program used to take it.
QString qsettingsText(const QString& file, const QString& key)
{
    // The key is looked up as section/key, which is how QSettings addresses a key inside an INI
    // group.
    const QVariant value =
        QSettings(file, QSettings::IniFormat).value(SettingsSection + u'/' + key);
    // A missing key gives a marker no tested value equals, so absence cannot pass for an empty
    // string.
    if (!value.isValid())
        return QStringLiteral("<absent>");
    // QSettings turns an unquoted value with commas into a string list; joining with ", " turns
    // the list of a and b into "a, b", the text the store must match.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", "));
    return value.toString();
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Keeps QStandardPaths away from the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void writesReachTheDiskAtOnce()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        // The store is never closed or destroyed before the file is read below, so each save must
        // already be on disk.
        IniSettingsStore store(file, SettingsSection);
        Settings settings(store);
        settings.saveBoolean(Setting::ToChosenFolder, false);
        settings.save(Setting::Extension, QStringLiteral("txt"));

        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        // ToChosenFolder is stored under Option1, and booleans are written as False or True.
        QVERIFY(bytes.contains("[Rasterwell]"));
        QVERIFY(bytes.contains("Option1=False"));
        QVERIFY(bytes.contains("Extension=txt"));

        IniSettingsStore reopened(file, SettingsSection);
        QCOMPARE(Settings(reopened).text(Setting::Extension), QStringLiteral("txt"));
        // Unset keys fall back to their defaults: empty for LastFolder and "0" for BesideSource.
        QCOMPARE(Settings(reopened).text(Setting::LastFolder), QString());
        QCOMPARE(Settings(reopened).text(Setting::BesideSource), QStringLiteral("0"));
        // Snapshot was never written, so the caller's fallback comes back.
        QCOMPARE(reopened.getSetting(QStringLiteral("Snapshot"), QStringLiteral("False")),
                 QStringLiteral("False"));
    }

    void everyTextSurvivesTheFile()
    {
        // Codes 1 to 255 (the stored sample record uses all of them), commas, equals
        // signs, quotes and non-Latin text must come back as they went in.
        QString allCodes;
        // QChar(code) for 1 to 255 covers control characters and the whole Latin-1 range; a
        // QChar(0) appears only inside the sixth text.
        for (int code = 1; code <= 255; ++code)
            allCodes.append(QChar(code));
        // The rows with U+FEFF check that it is kept both at the start of a value and in its
        // middle; the last row checks that an empty value is stored rather than read as absent.
        const QStringList texts{allCodes,
                                QStringLiteral("a, b=c;d \"e\" [f]"),
                                QStringLiteral("/home/zoë/日本語/ with space/"),
                                QStringLiteral("@at the start"),
                                QStringLiteral("  spaces at both ends  "),
                                QString(QChar(1)) + QStringLiteral("af") + QChar(0) + u'7',
                                QStringLiteral("\\x41 \\101 ; # 🙂"),
                                QChar(0xFEFF) + QStringLiteral("f, \uFEFF0"),
                                QString()};
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        {
            IniSettingsStore store(file, SettingsSection);
            for (int i = 0; i < texts.size(); ++i)
                store.saveSetting(QStringLiteral("Key%1").arg(i), texts[i]);
        }
        IniSettingsStore reopened(file, SettingsSection);
        for (int i = 0; i < texts.size(); ++i) {
            const QString key = QStringLiteral("Key%1").arg(i);
            // The "<absent>" fallback makes a missing key fail visibly, the empty text included.
            QCOMPARE(reopened.getSetting(key, QStringLiteral("<absent>")), texts[i]);
            // Older versions of the program read the file through QSettings.
            QCOMPARE(qsettingsText(file, key), texts[i]);
        }
    }

    void readsBooleans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // 1 true, 0 false, -1 type mismatch
        QTest::newRow("True") << "True" << 1;
        QTest::newRow("False") << "False" << 0;
        QTest::newRow("lower case") << "true" << 1;
        QTest::newRow("default of Option1") << "1" << 1;
        QTest::newRow("default of Option2") << "0" << 0;
        // Numeric text counts as a Boolean: any non-zero number, -1 and 0.5 included, is true, and
        // 0 is false.
        QTest::newRow("minus one") << "-1" << 1;
        QTest::newRow("fraction") << "0.5" << 1;
        // Other words, "yes" among them, and the empty text are rejected with a reason.
        QTest::newRow("maybe") << "maybe" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("yes") << "yes" << -1;
    }

    void readsBooleans()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        // parseBoolean returns a Result holding either the value, read with *, or the reason it
        // failed.
        const Result<bool> read = parseBoolean(text);
        if (expected < 0) {
            QCOMPARE(read.reason(),
                     QStringLiteral("Type mismatch: \"%1\" is not a Boolean").arg(text));
            return;
        }
        QCOMPARE(*read, expected == 1);
        // booleanText is the writing side and gives the capitalized form for both values.
        QCOMPARE(booleanText(expected == 1), expected == 1 ? "True" : "False");
    }

    // Files as users have them, written by QSettings or by hand: every value reads as
    // QSettings read it.
    void readsWhatQSettingsReads_data()
    {
        // Each row is one raw line or a short run of lines, placed inside our section by the test
        // below.
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain") << QByteArray("Text1=/srv/out/");
        QTest::newRow("blanks around") << QByteArray("  Text1 =  /srv/out/  \t");
        QTest::newRow("quoted") << QByteArray("Text1=\" /srv/a;b=c \" ");
        QTest::newRow("escapes") << QByteArray("Text1=a\\tb\\nc\\\\d\\\"e\\x41\\101\\q");
        QTest::newRow("escaped blank kept") << QByteArray("Text1=a\\x20");
        QTest::newRow("comment after") << QByteArray("Text1=/srv/out ; where the PNGs go");
        QTest::newRow("commas") << QByteArray("Text1=10,20 ,  300,400");
        QTest::newRow("quoted commas") << QByteArray("Text1=\"10,20\",30");
        // A leading @ marks a QSettings type tag; these rows pin how a doubled @, a byte-array tag
        // and an invalid tag read.
        QTest::newRow("escaped at") << QByteArray("Text1=@@home");
        QTest::newRow("bytes tag") << QByteArray("Text1=@ByteArray(/srv)");
        QTest::newRow("invalid tag") << QByteArray("Text1=@Invalid()");
        // A backslash at a line end joins the next line; inside quotes a line break is part of the
        // value.
        QTest::newRow("joined lines") << QByteArray("Text1=/srv/\\\n  out/");
        QTest::newRow("quoted line break") << QByteArray("Text1=\"/srv\n/out\"");
        QTest::newRow("UTF-8") << QByteArray("Text1=/home/zo\xc3\xab/\xe6\x97\xa5/");
        QTest::newRow("empty") << QByteArray("Text1=");
        QTest::newRow("CRLF") << QByteArray("Text1=/srv/out/\r\nOption1=True");
        QTest::newRow("later wins") << QByteArray("Text1=/a/\nText1=/b/");
        QTest::newRow("another case") << QByteArray("text1=/a/");
        QTest::newRow("escaped key") << QByteArray("Te%78t1=/a/");
    }

    void readsWhatQSettingsReads()
    {
        QFETCH(QByteArray, line);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        // Text1 in [Other] is a decoy that must not be read, and [Last] after the line checks that
        // our section ends where QSettings ends it.
        writeFile(file, "[Other]\nText1=/not/ours/\n\n[Rasterwell]\n" + line + "\n[Last]\nA=1\n");
        const IniSettingsStore store(file, SettingsSection);
        QVERIFY(store.fileUsable());
        // No expected value is written down: each row passes when the store agrees with QSettings,
        // whatever that gives, for repeated keys, other case and escaped keys too.
        QCOMPARE(store.getSetting(QStringLiteral("Text1"), QStringLiteral("<absent>")),
                 qsettingsText(file, QStringLiteral("Text1")));
    }

    // A file shared with other programs: only our changed settings are written, every other
    // byte stays as it was.
    void aSharedFileKeepsEveryOtherByte()
    {
        // Mixes LF and CRLF sections, Latin-1 bytes, comments before the first section and inside
        // ours, and a value with spacing and a trailing comment.
        const QByteArray before = "; Settings of the Quenvail programs\n"
                                  "# edited by hand\n"
                                  "\n"
                                  "[Tintoria]\r\n"
                                  "Window=10,20,300,400\r\n"
                                  "Title=Caf\xe9 cr\xe8me\r\n"
                                  "; a comment in CRLF\r\n"
                                  "\r\n"
                                  "[Rasterwell]\n"
                                  "Text1=/srv/out/\n"
                                  "Option1=True\n"
                                  "  ; keep this note\n"
                                  "Extension = png ; the output type\n"
                                  "\n"
                                  "[Glossary]\n"
                                  "Path=\"C:\\\\Users\\\\x\"\n"
                                  "Recent=a, b,c";
        // Only Text1 changes in place; Option1 and Extension already hold the saved values and
        // keep their bytes, while Option2 and LastFolder are appended after the section's last
        // setting and before its blank line, LastFolder quoted for its comma and encoded in UTF-8.
        const QByteArray after = "; Settings of the Quenvail programs\n"
                                 "# edited by hand\n"
                                 "\n"
                                 "[Tintoria]\r\n"
                                 "Window=10,20,300,400\r\n"
                                 "Title=Caf\xe9 cr\xe8me\r\n"
                                 "; a comment in CRLF\r\n"
                                 "\r\n"
                                 "[Rasterwell]\n"
                                 "Text1=/srv/png/\n"
                                 "Option1=True\n"
                                 "  ; keep this note\n"
                                 "Extension = png ; the output type\n"
                                 "Option2=False\n"
                                 "LastFolder=\"/home/zo\xc3\xab/a, b\"\n"
                                 "\n"
                                 "[Glossary]\n"
                                 "Path=\"C:\\\\Users\\\\x\"\n"
                                 "Recent=a, b,c";
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        writeFile(file, before);
        IniSettingsStore store(file, SettingsSection);
        QVERIFY(store.fileUsable());
        // Extension is read without its spaces and trailing comment.
        QCOMPARE(store.getSetting(QStringLiteral("Extension"), {}), QStringLiteral("png"));
        // Window exists only in another section, so this store does not see it.
        QCOMPARE(store.getSetting(QStringLiteral("Window"), QStringLiteral("none")),
                 QStringLiteral("none"));

        Settings settings(store);
        settings.save(Setting::OutputFolder, QStringLiteral("/srv/png/"));
        settings.saveBoolean(Setting::ToChosenFolder, true);
        settings.save(Setting::Extension, QStringLiteral("png"));
        settings.saveBoolean(Setting::BesideSource, false);
        settings.save(Setting::LastFolder, QStringLiteral("/home/zoë/a, b"));
        QVERIFY(store.lastWriteReachedDisk());
        QCOMPARE(readFile(file), after);
        // No temporary or backup file is left beside the settings file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Quenvail.ini"});
    }

    // Where a setting goes, and which bytes change, in files of every shape.
    void writesOnlyWhatChanged_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("after");
        // No file at all: the section and the line are created with LF endings.
        QTest::newRow("no file") << QByteArray() << "Option1"
                                 << "False" << QByteArray("[Rasterwell]\nOption1=False\n");
        // The new section follows the file's CRLF style, with a blank line before it and a line
        // break added after the old last line.
        QTest::newRow("no section, CRLF, no last line break")
            << QByteArray("[Other]\r\nA=1") << "Option1"
            << "False" << QByteArray("[Other]\r\nA=1\r\n\r\n[Rasterwell]\r\nOption1=False\r\n");
        QTest::newRow("no section, blank line at the end")
            << QByteArray("[Other]\nA=1\n\n") << "Option1"
            << "False" << QByteArray("[Other]\nA=1\n\n[Rasterwell]\nOption1=False\n");
        QTest::newRow("empty section at the end")
            << QByteArray("[Other]\nA=1\n[Rasterwell]") << "Option1"
            << "False" << QByteArray("[Other]\nA=1\n[Rasterwell]\nOption1=False");
        // When the last line has no break, one is put before the new line and none after it, so
        // the file keeps its unterminated ending.
        QTest::newRow("last line without a line break")
            << QByteArray("[Rasterwell]\r\nText1=/a/") << "Option1"
            << "False" << QByteArray("[Rasterwell]\r\nText1=/a/\r\nOption1=False");
        // A new key goes after the section's last setting, so a comment introducing the next
        // section stays with that section.
        QTest::newRow("comment above the next section")
            << QByteArray("[Rasterwell]\nText1=/a/\n; the next one\n[Other]\n") << "Option1"
            << "False"
            << QByteArray("[Rasterwell]\nText1=/a/\nOption1=False\n; the next one\n[Other]\n");
        // Only the value is replaced; spacing around = and the comment after it stay.
        QTest::newRow("comment behind the value")
            << QByteArray("[Rasterwell]\nOption1 = True ; was False\n") << "Option1"
            << "False" << QByteArray("[Rasterwell]\nOption1 = False ; was False\n");
        // A value joined over two lines is replaced by a single line.
        QTest::newRow("value on two lines")
            << QByteArray("[Rasterwell]\nText1=/a\\\n/b/\nOption1=True\n") << "Text1"
            << "/c/" << QByteArray("[Rasterwell]\nText1=/c/\nOption1=True\n");
        // With the section present twice, the key is changed where it is read from, in the later
        // section.
        QTest::newRow("section twice, the later value counts")
            << QByteArray("[Rasterwell]\nText1=/a/\n[Other]\nB=2\n[Rasterwell]\nText1=/b/\n")
            << "Text1"
            << "/c/"
            << QByteArray("[Rasterwell]\nText1=/a/\n[Other]\nB=2\n[Rasterwell]\nText1=/c/\n");
        QTest::newRow("byte order mark")
            << QByteArray("\xef\xbb\xbf[Rasterwell]\nText1=/a/\n") << "Text1"
            << "/b/" << QByteArray("\xef\xbb\xbf[Rasterwell]\nText1=/b/\n");
        // The text holds ; which would start a comment, so it is written in quotes.
        QTest::newRow("needs quotes")
            << QByteArray("[Rasterwell]\nFileNames={name}\n") << "FileNames"
            << "{name}; @{scale}x" << QByteArray("[Rasterwell]\nFileNames=\"{name}; @{scale}x\"\n");
        // Equal after parsing, so nothing is written and the quotes and blanks remain.
        QTest::newRow("same text, other spelling")
            << QByteArray("[Rasterwell]\nText1 = \"/a/\"  \n") << "Text1"
            << "/a/" << QByteArray("[Rasterwell]\nText1 = \"/a/\"  \n");
    }

    void writesOnlyWhatChanged()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        // A null before means no file exists when the store opens, unlike an empty file.
        if (!before.isNull())
            writeFile(file, before);
        IniSettingsStore store(file, SettingsSection);
        store.saveSetting(key, text);
        QVERIFY(store.lastWriteReachedDisk());
        QCOMPARE(readFile(file), after);
        // A fresh store must read the written text back.
        QCOMPARE(IniSettingsStore(file, SettingsSection).getSetting(key, {}), text);
    }

    // One setting written into files of every shape: it reads back, every other setting reads
    // as before and every byte outside the section stays. Where a line of the section does not
    // end (a quote left open, a backslash before the next section or the end of the file),
    // nothing written after it could be read back: such a file is not written at all.
    void aWriteTouchesOnlyItsOwnSetting_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("runsOnAt"); // the line that does not end; 0: the file is written
        // Placed after our section so rows can show that another section's bytes survive, or that
        // a line running on reaches into them.
        const QByteArray other = "[Other]\nimportant=keep me\n";
        QTest::newRow("backslash before the next section")
            << "[Rasterwell]\nSizes=16, 32\\\n" + other << "Option1"
            << "True" << 2;
        QTest::newRow("its own value ends in the backslash")
            << "[Rasterwell]\nSizes=16, 32\\\n" + other << "Sizes"
            << "16" << 2;
        QTest::newRow("backslash, CRLF")
            << QByteArray("[Rasterwell]\r\nSizes=16\\\r\n[Other]\r\nA=1\r\n") << "Option1"
            << "True" << 2;
        QTest::newRow("backslash at the end of the file")
            << QByteArray("[Rasterwell]\nSizes=16\\") << "Key0"
            << "v0" << 2;
        QTest::newRow("backslash and a line break at the end")
            << QByteArray("[Rasterwell]\nText1=/a/\nSizes=16\\\n") << "Key0"
            << "v0" << 3;
        QTest::newRow("open quote before the next section")
            << "[Rasterwell]\nText1=\"/a/\nOption1=True\n" + other << "Option2"
            << "True" << 2;
        QTest::newRow("open quote at the end of the file")
            << QByteArray("[Rasterwell]\nText1=\"/a/") << "Option2"
            << "True" << 2;
        // A lone quote opens a value that never closes; it is reported on its own line, 3.
        QTest::newRow("a stray quote on a line of its own")
            << "[Rasterwell]\nText1=/a/\n\"\n" + other << "Text1"
            << "/b/" << 3;
        QTest::newRow("the first of two sections runs on")
            << "[Rasterwell]\nText1=/a/\\\n" + other + "[Rasterwell]\nOption1=True\n"
            << "Option2"
            << "True" << 2;
        // From here on the joined or quoted lines end inside our section, or the problem lies only
        // in another section, so the file is written.
        QTest::newRow("lines joined inside the section")
            << "[Rasterwell]\nText1=/a\\\n/b/\nOption1=True\n" + other << "Text1"
            << "/c/" << 0;
        QTest::newRow("a quoted line break inside the section")
            << "[Rasterwell]\nText1=\"/a\n/b\"\n" + other << "Option1"
            << "False" << 0;
        QTest::newRow("a blank line ends the joined lines")
            << "[Rasterwell]\nSizes=16\\\n\n" + other << "Option1"
            << "False" << 0;
        QTest::newRow("another section runs on into ours")
            << QByteArray("[Other]\nA=1\\\n[Rasterwell]\nText1=/a/\n") << "Option1"
            << "False" << 0;
        QTest::newRow("another section ends in an open quote")
            << QByteArray("[Rasterwell]\nText1=/a/\n[Other]\nA=\"x") << "Option1"
            << "False" << 0;
        // A backslash inside a comment does not carry the line on.
        QTest::newRow("a comment ends in a backslash")
            << "[Rasterwell]\nText1=/a/ ; see \\\n" + other << "Option1"
            << "False" << 0;
        QTest::newRow("no section, the file ends in a backslash")
            << QByteArray("[Other]\nA=1\\") << "Option1"
            << "False" << 0;
        // A value starting with U+FEFF must read back with that character intact.
        QTest::newRow("a byte-order mark starts the value")
            << "[Rasterwell]\nText1=/a/\n" + other << "Text1"
            << QChar(0xFEFF) + QStringLiteral("/b/") << 0;
    }

    void aWriteTouchesOnlyItsOwnSetting()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, runsOnAt);
        // The shared test helper must report no problem for writing this key into this file before
        // the real store is tried.
        QCOMPARE(test::iniWriteProblem(file, SettingsSection, key, text), QString());

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Quenvail.ini"));
        writeFile(path, file);
        {
            IniSettingsStore store(path, SettingsSection);
            // The reason gives the line counted from the top of the file, starting at 1: 2 for the
            // Sizes line of the first row.
            QCOMPARE(store.fileUsable().reason(),
                     runsOnAt == 0 ? QString()
                                   : QStringLiteral("line %1, in the [Rasterwell] section, does "
                                                    "not end: a quote is left open or a "
                                                    "backslash carries it on")
                                         .arg(runsOnAt));
            // The write still updates memory, but reaches the disk only for a usable file.
            store.saveSetting(key, text);
            QCOMPARE(store.lastWriteReachedDisk(), runsOnAt == 0);
            // Started again, as the window is: nothing more is written.
            IniSettingsStore again(path, SettingsSection);
            again.saveSetting(QStringLiteral("WindowGeometry"), QStringLiteral("1,2,3,4"));
        }
        // A refused file keeps every byte, even after two stores tried to write to it.
        if (runsOnAt != 0) {
            QCOMPARE(readFile(path), file);
            return;
        }
        const IniSettingsStore reopened(path, SettingsSection);
        // Both this row's key and the second store's key must read back.
        QCOMPARE(reopened.getSetting(key, {}), text);
        QCOMPARE(reopened.getSetting(QStringLiteral("WindowGeometry"), {}),
                 QStringLiteral("1,2,3,4"));
    }

    // A byte-order mark inside a value is a character of it, wherever it stands.
    void aByteOrderMarkInAValueIsKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Quenvail.ini"));
        // The BOM opening the file is dropped; the two inside the value surround an escaped tab
        // that reads as a real tab.
        writeFile(path, "\xef\xbb\xbf[Rasterwell]\nText1=\xef\xbb\xbf/a/\\t\xef\xbb\xbf\n");
        const IniSettingsStore store(path, SettingsSection);
        QCOMPARE(store.getSetting(QStringLiteral("Text1"), {}),
                 QChar(0xFEFF) + QStringLiteral("/a/\t") + QChar(0xFEFF));
    }

    // The file is replaced, never rewritten in place: a crash leaves the old file or the new
    // one. Its mode stays, a link at its place stays a link, and an unchanged value is not
    // written at all.
    void theFileIsReplacedWhole()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("dotfiles"));
        // The settings path is made a symbolic link to this file in a subfolder.
        const QString target = dir.filePath(QStringLiteral("dotfiles/Quenvail.ini"));
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        writeFile(target, "[Rasterwell]\nText1=/a/\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QVERIFY(QFile::link(target, file));
        IniSettingsStore store(file, SettingsSection);

        const struct stat first = statOf(target);
        // Saving the value already stored: an unchanged inode and modification time show the file
        // was not written.
        store.saveSetting(QStringLiteral("Text1"), QStringLiteral("/a/"));
        QVERIFY(store.lastWriteReachedDisk());
        const struct stat unchanged = statOf(target);
        QCOMPARE(unchanged.st_ino, first.st_ino);
        QCOMPARE(unchanged.st_mtim.tv_sec, first.st_mtim.tv_sec);
        QCOMPARE(unchanged.st_mtim.tv_nsec, first.st_mtim.tv_nsec);

        store.saveSetting(QStringLiteral("Text1"), QStringLiteral("/b/"));
        QVERIFY(store.lastWriteReachedDisk());
        const struct stat changed = statOf(target);
        // A new inode shows the target was replaced by another file rather than rewritten in
        // place.
        QVERIFY(changed.st_ino != first.st_ino);
        QCOMPARE(changed.st_mode & 07777, 0640u);
        // The link itself is still a link; the new contents went to its target.
        QVERIFY(QFileInfo(file).isSymLink());
        QCOMPARE(readFile(target), QByteArray("[Rasterwell]\nText1=/b/\n"));
        // Neither folder keeps a leftover temporary file.
        for (const QString& folder : {dir.path(), dir.filePath(QStringLiteral("dotfiles"))})
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
                     QStringList{"Quenvail.ini"});
    }

    // Another program's change made while we run is kept when we write.
    void anotherProgramsChangeIsKept()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        writeFile(file, "[Rasterwell]\nText1=/a/\n");
        IniSettingsStore store(file, SettingsSection);
        // Changed on disk after the store opened: the save must start from these bytes, not from
        // what the store read first.
        writeFile(file, "[Rasterwell]\nText1=/a/\n[Other]\nA=1\n");
        store.saveSetting(QStringLiteral("Option1"), QStringLiteral("False"));
        QCOMPARE(readFile(file),
                 QByteArray("[Rasterwell]\nText1=/a/\nOption1=False\n[Other]\nA=1\n"));
    }

    // A file that cannot be parsed is never written: the store starts from the defaults and
    // keeps this run's values in memory. Odd but harmless files are used as they are.
    void unusableFilesAreNeverWritten_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem"); // empty: the file is used
        // The length 20 is given because the bytes contain zeros that would otherwise end the
        // literal.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20)
                                << "it is not a text file";
        // Only problems in our own section make a file unusable; the rows with an empty problem
        // show faults elsewhere are tolerated.
        QTest::newRow("our heading unclosed")
            << QByteArray("[Rasterwell\nOption1=True\nText1=/x/\n")
            << "the [Rasterwell] heading on line 1 has no closing bracket";
        QTest::newRow("our setting not UTF-8")
            << QByteArray("[Other]\nA=1\n[Rasterwell]\nText1=/home/zo\xe9/\n")
            << "line 4, in the [Rasterwell] section, is not UTF-8 text";
        QTest::newRow("Latin-1 in another section")
            << QByteArray("[Other]\nName=Caf\xe9\n[Rasterwell]\nText1=/x/\n") << "";
        QTest::newRow("another heading unclosed")
            << QByteArray("[Other\nA=1\n[Rasterwell]\nText1=/x/\n") << "";
        QTest::newRow("an odd line in our section")
            << QByteArray("[Rasterwell]\nthis is no setting\nText1=/x/\n") << "";
        QTest::newRow("a stray quote in another section")
            << QByteArray("[Other]\nA=\"open\n[Rasterwell]\nText1=/x/\n") << "";
    }

    void unusableFilesAreNeverWritten()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        writeFile(file, bytes);
        IniSettingsStore store(file, SettingsSection);
        // Both parts of fileUsable() are checked: ok() and the reason text.
        QCOMPARE(store.fileUsable().ok(), problem.isEmpty());
        QCOMPARE(store.fileUsable().reason(), problem);
        // An unusable file contributes no values, so the default comes back.
        QCOMPARE(store.getSetting(QStringLiteral("Text1"), QStringLiteral("<default>")),
                 problem.isEmpty() ? QStringLiteral("/x/") : QStringLiteral("<default>"));

        store.saveSetting(QStringLiteral("Option2"), QStringLiteral("True"));
        // The value is kept in memory for the rest of the run either way.
        QCOMPARE(store.getSetting(QStringLiteral("Option2"), {}), QStringLiteral("True"));
        QCOMPARE(store.lastWriteReachedDisk(), problem.isEmpty());
        // For a usable file Option2 is appended after Text1, the section's last setting; otherwise
        // the file is byte for byte as written.
        QCOMPARE(readFile(file), problem.isEmpty() ? QByteArray(bytes).replace(
                                                         "Text1=/x/\n", "Text1=/x/\nOption2=True\n")
                                                   : bytes);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Quenvail.ini"});
    }

    // A file the user may not read (root reads everything, so as nobody), in a folder where
    // a new one could be put in its place: it stays as it is.
    void aFileThatMayNotBeReadIsLeftAlone()
    {
        QTemporaryDir dir;
        // The folder is writable by others, so another user could put a new file in its place.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::WriteOther | QFile::ExeOther));
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        const QByteArray bytes = "[Rasterwell]\nText1=/x/\n";
        // Write-only for owner and others, so the user running the block cannot read it.
        writeFile(file, bytes, QFile::WriteOwner | QFile::WriteOther);
        // runAsNobody runs the block as another user and returns its result; each non-zero value
        // names the check that failed.
        const int status = test::runAsNobody([&] {
            IniSettingsStore store(file, SettingsSection);
            store.saveSetting(QStringLiteral("Text1"), QStringLiteral("/y/"));
            if (store.fileUsable().reason() != QStringLiteral("permission denied"))
                return 1;
            if (store.lastWriteReachedDisk())
                return 2;
            // The store refuses the file yet keeps this run's value in memory.
            return store.getSetting(QStringLiteral("Text1"), {}) == QStringLiteral("/y/") ? 0 : 3;
        });
        QCOMPARE(status, 0);
        // Back as the original user: the file is unchanged.
        QCOMPARE(readFile(file), bytes);
    }

    void unwritableFolderDoesNotStopTheProgram()
    {
        // A regular file where the folder should be: no one, root included, can write there.
        QTemporaryDir dir;
        // Creating this file makes config a regular file, so the folder for the settings file
        // cannot be created.
        QFile blocker(dir.filePath(QStringLiteral("config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        IniSettingsStore store(dir.filePath(QStringLiteral("config/Quenvail.ini")),
                               SettingsSection);
        store.saveSetting(QStringLiteral("Text1"), QStringLiteral("/tmp/out/"));
        // The failed write is reported, and the store carries on instead of stopping the program.
        QVERIFY(!store.lastWriteReachedDisk());
        QCOMPARE(store.getSetting(QStringLiteral("Text1"), {}), QStringLiteral("/tmp/out/"));
    }
};

// These tests need no GUI, so QTEST_GUILESS_MAIN runs them with only a core application object.
QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
