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
        QTest::newRow("dot-dot kept")
            << QByteArray("link/../a.svg") << QByteArray("/w") << QByteArray("/w/link/../a.svg");
        QTest::newRow("trailing separator")
            << QByteArray("/srv/art/") << QByteArray("/w") << QByteArray("/srv/art");
        QTest::newRow("trailing dot")
            << QByteArray("art/.") << QByteArray("/w") << QByteArray("/w/art");
        QTest::newRow("top") << QByteArray("//") << QByteArray("/w") << QByteArray("/");
        QTest::newRow("dot alone") << QByteArray(".") << QByteArray("/w") << QByteArray("/w");
        QTest::newRow("not UTF-8 kept") << QByteArray("caf\xe9.svg") << QByteArray("/w\xff")
                                        << QByteArray("/w\xff/caf\xe9.svg");
        QTest::newRow("names that look like dots")
            << QByteArray("/a/.../..b/.c") << QByteArray("/w") << QByteArray("/a/.../..b/.c");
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
        QTest::newRow("the top") << QByteArray("/") << QByteArray("/") << QByteArray()
                                 << QStringLiteral("/") << QString();
        QTest::newRow("UTF-8") << QByteArray("/z\xc3\xab/\xe6\x97\xa5.svg")
                               << QByteArray("/z\xc3\xab") << QByteArray("\xe6\x97\xa5.svg")
                               << QString::fromUtf8("/z\xc3\xab/\xe6\x97\xa5.svg")
                               << QString::fromUtf8("\xe6\x97\xa5.svg");
        QTest::newRow("latin-1 byte")
            << QByteArray("/srv/caf\xe9.svg") << QByteArray("/srv") << QByteArray("caf\xe9.svg")
            << QStringLiteral("/srv/caf\uFFFD.svg") << QStringLiteral("caf\uFFFD.svg");
        QTest::newRow("cut sequence, each byte marked")
            << QByteArray("/\xe6\x97/b") << QByteArray("/\xe6\x97") << QByteArray("b")
            << QStringLiteral("/\uFFFD\uFFFD/b") << QStringLiteral("b");
        QTest::newRow("encoded surrogate is not UTF-8")
            << QByteArray("/\xed\xb3\xa9") << QByteArray("/") << QByteArray("\xed\xb3\xa9")
            << QStringLiteral("/\uFFFD\uFFFD\uFFFD") << QStringLiteral("\uFFFD\uFFFD\uFFFD");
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
        QCOMPARE(made.folderDisplay(), FilePath::displayText(folder));
        // The text form gives back the very bytes.
        QCOMPARE(FilePath::bytesFromText(made.toText()), path);
        QCOMPARE(FilePath::fromText(made.toText()), made);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("/srv/a.svg");
        QTest::newRow("outside the first plane") << QString::fromUtf8("/\xf0\x9f\x8e\xa8.svg");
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
        QCOMPARE(folder.joined("caf\xe9.svg").bytes(), QByteArray("/srv/art/caf\xe9.svg"));
        QCOMPARE(folder.joined("sub/a.svg").bytes(), QByteArray("/srv/art/sub/a.svg"));
        QCOMPARE(FilePath::fromBytes("/").joined("a.svg").bytes(), QByteArray("/a.svg"));
        // Two names that show alike are two files.
        const FilePath latin = folder.joined("caf\xe9.svg");
        const FilePath other = folder.joined("caf\xe8.svg");
        QCOMPARE(latin.display(), other.display());
        QVERIFY(latin != other);
        QCOMPARE(QSet<FilePath>({latin, other, folder.joined("caf\xe9.svg")}).size(), 2);
        QCOMPARE(FilePath::fromBytes("/srv//art/"), folder);
    }
};

QTEST_APPLESS_MAIN(TestFilePath)
#include "test_file_path.moc"
