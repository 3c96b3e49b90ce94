/*
 * Checks FilePath, which keeps a path as the raw bytes the file system uses. A path is made
 * absolute against a working folder and cleaned when it is created. After that, folder, name,
 * stem, suffix, joining, containment and the common folder all work on those bytes, while
 * display() turns them into text for people and marks each byte that is not UTF-8. A separate text
 * form (toText, textFromBytes, bytesFromText) must round-trip every byte sequence, and equality
 * and hashing go by bytes, so names that show alike stay distinct.
 */
#include "platform/FilePath.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTest>

using namespace rw;

class TestFilePath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the path as given, the working folder it is resolved against, and the bytes
    // expected after cleaning.
    void madeAbsoluteAndCleaned_data()
    {
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("working");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("absolute as it is")
            << QByteArray("/srv/art/a.svg") << QByteArray("/w") << QByteArray("/srv/art/a.svg");
        QTest::newRow("relative") << QByteArray("art/a.svg") << QByteArray("/w")
                                  << QByteArray("/w/art/a.svg");
        QTest::newRow("working folder with trailing separator")
            << QByteArray("a.svg") << QByteArray("/w/") << QByteArray("/w/a.svg");
        QTest::newRow("doubled separators")
            << QByteArray("//srv///art//a.svg") << QByteArray("/w") << QByteArray("/srv/art/a.svg");
        QTest::newRow("dot parts")
            << QByteArray("./art/./a.svg") << QByteArray("/w") << QByteArray("/w/art/a.svg");
        // '..' is never resolved: 'link/../a.svg' keeps all its parts instead of becoming
        // '/w/a.svg'.
        QTest::newRow("dot-dot kept")
            << QByteArray("link/../a.svg") << QByteArray("/w") << QByteArray("/w/link/../a.svg");
        QTest::newRow("trailing separator")
            << QByteArray("/srv/art/") << QByteArray("/w") << QByteArray("/srv/art");
        QTest::newRow("trailing dot")
            << QByteArray("art/.") << QByteArray("/w") << QByteArray("/w/art");
        // A path made only of separators cleans down to the top '/', not to an empty path.
        QTest::newRow("top") << QByteArray("//") << QByteArray("/w") << QByteArray("/");
        QTest::newRow("dot alone") << QByteArray(".") << QByteArray("/w") << QByteArray("/w");
        QTest::newRow("not UTF-8 kept") << QByteArray("caf\xe9.svg") << QByteArray("/w\xff")
                                        << QByteArray("/w\xff/caf\xe9.svg");
        // Only parts that are exactly '.' are dropped; '...', '..b' and '.c' are ordinary names.
        QTest::newRow("names that look like dots")
            << QByteArray("/a/.../..b/.c") << QByteArray("/w") << QByteArray("/a/.../..b/.c");
        // An empty input is not joined to the working folder, so it gives an empty path rather
        // than '/w'.
        QTest::newRow("empty stays empty") << QByteArray() << QByteArray("/w") << QByteArray();
    }

    void madeAbsoluteAndCleaned()
    {
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, working);
        QFETCH(QByteArray, expected);
        QCOMPARE(FilePath::fromBytes(given, working).bytes(), expected);
        // The text form makes the same path.
        QCOMPARE(
            FilePath::fromText(FilePath::textFromBytes(given), FilePath::textFromBytes(working))
                .bytes(),
            expected);
    }

    void relativeToTheCurrentFolder()
    {
        // Without a working folder the current folder is used. It is taken in its encoded
        // file-name bytes so that the expected value matches byte for byte.
        QCOMPARE(FilePath::fromBytes("a.svg").bytes(),
                 QFile::encodeName(QDir::currentPath()) + "/a.svg");
        QCOMPARE(FilePath::fromText(QStringLiteral("a.svg")).bytes(),
                 QFile::encodeName(QDir::currentPath()) + "/a.svg");
    }

    void partsAndDisplay_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("nameDisplay");
        QTest::newRow("plain") << QByteArray("/srv/art/a.svg") << QByteArray("/srv/art")
                               << QByteArray("a.svg") << QStringLiteral("/srv/art/a.svg")
                               << QStringLiteral("a.svg");
        QTest::newRow("at the top")
            << QByteArray("/a.svg") << QByteArray("/") << QByteArray("a.svg")
            << QStringLiteral("/a.svg") << QStringLiteral("a.svg");
        // The top has itself as folder and an empty name, both as bytes and as display text.
        QTest::newRow("the top") << QByteArray("/") << QByteArray("/") << QByteArray()
                                 << QStringLiteral("/") << QString();
        QTest::newRow("UTF-8") << QByteArray("/z\xc3\xab/\xe6\x97\xa5.svg")
                               << QByteArray("/z\xc3\xab") << QByteArray("\xe6\x97\xa5.svg")
                               << QString::fromUtf8("/z\xc3\xab/\xe6\x97\xa5.svg")
                               << QString::fromUtf8("\xe6\x97\xa5.svg");
        // Each byte that is not UTF-8 shows as one U+FFFD in display(), while folder() and
        // fileName() keep the byte itself.
        QTest::newRow("latin-1 byte")
            << QByteArray("/srv/caf\xe9.svg") << QByteArray("/srv") << QByteArray("caf\xe9.svg")
            << QStringLiteral("/srv/caf\uFFFD.svg") << QStringLiteral("caf\uFFFD.svg");
        // Two bytes that start a sequence but do not finish it give two marks, not one.
        QTest::newRow("cut sequence, each byte marked")
            << QByteArray("/\xe6\x97/b") << QByteArray("/\xe6\x97") << QByteArray("b")
            << QStringLiteral("/\uFFFD\uFFFD/b") << QStringLiteral("b");
        // Three bytes give three marks; they are not shown as one character.
        QTest::newRow("encoded surrogate is not UTF-8")
            << QByteArray("/\xed\xb3\xa9") << QByteArray("/") << QByteArray("\xed\xb3\xa9")
            << QStringLiteral("/\uFFFD\uFFFD\uFFFD") << QStringLiteral("\uFFFD\uFFFD\uFFFD");
        // The two-byte form is not read as a separator, so the whole thing stays one name below
        // '/' and shows as two marks.
        QTest::newRow("overlong slash is not a separator")
            << QByteArray("/a\xc0\xaf"
                          "b")
            << QByteArray("/")
            << QByteArray("a\xc0\xaf"
                          "b")
            << QStringLiteral("/a\uFFFD\uFFFDb") << QStringLiteral("a\uFFFD\uFFFDb");
    }

    void partsAndDisplay()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        QFETCH(QString, display);
        QFETCH(QString, nameDisplay);
        const FilePath made = FilePath::fromBytes(path);
        QCOMPARE(made.folder().bytes(), folder);
        QCOMPARE(made.fileName(), name);
        QCOMPARE(made.display(), display);
        QCOMPARE(made.fileNameDisplay(), nameDisplay);
        // folderDisplay must agree with displaying the folder bytes directly.
        QCOMPARE(made.folderDisplay(), FilePath::displayText(folder));
        // The text form gives back the very bytes.
        QCOMPARE(FilePath::bytesFromText(made.toText()), path);
        QCOMPARE(FilePath::fromText(made.toText()), made);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("/srv/a.svg");
        // A character outside the first plane is a surrogate pair in QString, and it must still
        // reach UTF-8 as one four-byte sequence.
        QTest::newRow("outside the first plane") << QString::fromUtf8("/\xf0\x9f\x8e\xa8.svg");
        // A real U+FFFD in a name must come back as itself, so the text form cannot use that mark
        // to stand for a bad byte.
        QTest::newRow("replacement mark itself") << QStringLiteral("/caf\uFFFD.svg");
    }

    // A proper text is written as UTF-8 and read back unchanged.
    void texts()
    {
        QFETCH(QString, text);
        QCOMPARE(FilePath::bytesFromText(text), text.toUtf8());
        QCOMPARE(FilePath::textFromBytes(text.toUtf8()), text);
    }

    void joinsComparesAndHashesByBytes()
    {
        const FilePath folder = FilePath::fromBytes("/srv/art");
        // joined appends the bytes unchanged, including bytes that are not UTF-8, and a name with
        // separators adds several levels.
        QCOMPARE(folder.joined("caf\xe9.svg").bytes(), QByteArray("/srv/art/caf\xe9.svg"));
        QCOMPARE(folder.joined("sub/a.svg").bytes(), QByteArray("/srv/art/sub/a.svg"));
        // Joining to the top gives one separator, not '//a.svg'.
        QCOMPARE(FilePath::fromBytes("/").joined("a.svg").bytes(), QByteArray("/a.svg"));
        // Two names that show alike are two files.
        const FilePath latin = folder.joined("caf\xe9.svg");
        const FilePath other = folder.joined("caf\xe8.svg");
        // Both names display with the same mark, yet they are different paths.
        QCOMPARE(latin.display(), other.display());
        QVERIFY(latin != other);
        // The set keeps two entries: the repeated join hashes and compares equal to the first, and
        // the look-alike does not.
        QCOMPARE(QSet<FilePath>({latin, other, folder.joined("caf\xe9.svg")}).size(), 2);
        // Doubled and trailing separators are cleaned on creation, so this compares equal to
        // '/srv/art'.
        QCOMPARE(FilePath::fromBytes("/srv//art/"), folder);
    }

    void nameParts_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("stem");
        QTest::addColumn<QByteArray>("suffix");
        QTest::newRow("one extension")
            << QByteArray("/a/logo.svg") << QByteArray("logo") << QByteArray("svg");
        QTest::newRow("last extension only")
            << QByteArray("/a/plan.final.svg") << QByteArray("plan.final") << QByteArray("svg");
        // A name whose only dot is its first character has no suffix, and the whole name is the
        // stem.
        QTest::newRow("dot first") << QByteArray("/a/.svg") << QByteArray(".svg") << QByteArray();
        QTest::newRow("none") << QByteArray("/a/README") << QByteArray("README") << QByteArray();
        // A trailing dot gives an empty suffix and is not kept in the stem.
        QTest::newRow("trailing dot")
            << QByteArray("/a/logo.") << QByteArray("logo") << QByteArray();
        // Only the file name is searched for a dot, so the folder's dot does not split 'logo'.
        QTest::newRow("dot in the folder only")
            << QByteArray("/a.b/logo") << QByteArray("logo") << QByteArray();
        QTest::newRow("not UTF-8 kept")
            << QByteArray("/a/caf\xe9.sv\xff") << QByteArray("caf\xe9") << QByteArray("sv\xff");
        QTest::newRow("the top") << QByteArray("/") << QByteArray() << QByteArray();
    }

    void nameParts()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, stem);
        QFETCH(QByteArray, suffix);
        const FilePath made = FilePath::fromBytes(path);
        QCOMPARE(made.stem(), stem);
        QCOMPARE(made.suffix(), suffix);
    }

    void insideAndRelative_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<QByteArray>("relative");
        QTest::newRow("child") << QByteArray("/a/b/c.svg") << QByteArray("/a/b") << true
                               << QByteArray("c.svg");
        QTest::newRow("deeper") << QByteArray("/a/b/x/y/c.svg") << QByteArray("/a/b") << true
                                << QByteArray("x/y/c.svg");
        QTest::newRow("below the top")
            << QByteArray("/a/c.svg") << QByteArray("/") << true << QByteArray("a/c.svg");
        // isInside is strict: a folder is not inside itself, and relativeTo then gives empty
        // bytes.
        QTest::newRow("itself") << QByteArray("/a/b") << QByteArray("/a/b") << false
                                << QByteArray();
        QTest::newRow("the top itself")
            << QByteArray("/") << QByteArray("/") << false << QByteArray();
        QTest::newRow("outside") << QByteArray("/x/c.svg") << QByteArray("/a/b") << false
                                 << QByteArray();
        QTest::newRow("above") << QByteArray("/a") << QByteArray("/a/b") << false << QByteArray();
        // Containment goes by whole parts: '/a/bc' does not lie inside '/a/b', although its bytes
        // start alike.
        QTest::newRow("a name that starts alike")
            << QByteArray("/a/bc/1.svg") << QByteArray("/a/b") << false << QByteArray();
        QTest::newRow("not UTF-8") << QByteArray("/d\xe9/s\xff/c.svg") << QByteArray("/d\xe9")
                                   << true << QByteArray("s\xff/c.svg");
        QTest::newRow("bytes that show alike are other folders")
            << QByteArray("/d\xe9/c.svg") << QByteArray("/d\xe8") << false << QByteArray();
    }

    void insideAndRelative()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, folder);
        QFETCH(bool, inside);
        QFETCH(QByteArray, relative);
        const FilePath made = FilePath::fromBytes(path);
        const FilePath top = FilePath::fromBytes(folder);
        QCOMPARE(made.isInside(top), inside);
        QCOMPARE(made.relativeTo(top), relative);
        // For every path inside, joining the relative bytes to the folder rebuilds the path
        // exactly.
        if (inside)
            QCOMPARE(top.joined(relative), made);
        // An empty FilePath contains nothing, not even the top.
        QVERIFY(!made.isInside(FilePath()));
    }

    void commonFolders_data()
    {
        QTest::addColumn<QByteArrayList>("files");
        QTest::addColumn<QByteArray>("common");
        // One file gives its own folder, never the file itself.
        QTest::newRow("one file") << QByteArrayList{"/a/b/c.svg"} << QByteArray("/a/b");
        QTest::newRow("three depths")
            << QByteArrayList{"/a/b/x/y/c.svg", "/a/b/c.svg", "/a/b/x/c.svg"} << QByteArray("/a/b");
        QTest::newRow("different branches")
            << QByteArrayList{"/a/b/x/1.svg", "/a/b/y/2.svg", "/a/c/3.svg"} << QByteArray("/a");
        // As with isInside, parts are compared whole, so '/a/bc' and '/a/b' meet at '/a', not at
        // '/a/b'.
        QTest::newRow("names that start alike")
            << QByteArrayList{"/a/bc/1.svg", "/a/b/2.svg"} << QByteArray("/a");
        QTest::newRow("only the top in common")
            << QByteArrayList{"/a/1.svg", "/b/2.svg"} << QByteArray("/");
        QTest::newRow("a file at the top")
            << QByteArrayList{"/1.svg", "/a/b/2.svg"} << QByteArray("/");
        QTest::newRow("not UTF-8")
            << QByteArrayList{"/d\xe9/x/1.svg", "/d\xe9/2.svg"} << QByteArray("/d\xe9");
        QTest::newRow("bytes that show alike differ")
            << QByteArrayList{"/s/d\xe9/1.svg", "/s/d\xe8/2.svg"} << QByteArray("/s");
        // An empty list gives an empty path.
        QTest::newRow("none") << QByteArrayList{} << QByteArray();
    }

    void commonFolders()
    {
        QFETCH(QByteArrayList, files);
        QFETCH(QByteArray, common);
        QList<FilePath> paths;
        for (const QByteArray& file : files)
            paths << FilePath::fromBytes(file);
        const FilePath found = FilePath::commonFolder(paths);
        QCOMPARE(found.bytes(), common);
        // Because isInside is strict, this holds only because commonFolder returns a folder
        // strictly above every file.
        for (const FilePath& path : paths)
            QVERIFY(path.isInside(found));
    }
};

QTEST_APPLESS_MAIN(TestFilePath)
#include "test_file_path.moc"
