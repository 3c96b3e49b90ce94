/*
 * Checks string-only path helpers in Windows or POSIX style: collapsing repeated separators, and
 * splitting a path into its file name and folder. The style decides which character is a
 * separator, so every row states it.
 */
#include "base/PathText.h"

#include <QTest>

using namespace rw;

class TestPathText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void collapseBackslashes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << true << "";
        // Inside a path a doubled separator becomes one, while runs of three or four become two,
        // as the next rows show.
        QTest::newRow("drive, doubled") << R"(C:\\art\logo.svg)" << true << R"(C:\art\logo.svg)";
        QTest::newRow("unchanged") << R"(D:\art\logo.svg)" << true << R"(D:\art\logo.svg)";
        QTest::newRow("three inside") << R"(C:\a\\\b.svg)" << true << R"(C:\a\\b.svg)";
        QTest::newRow("four inside") << R"(C:\a\\\\b.svg)" << true << R"(C:\a\\b.svg)";
        // A leading run always ends as the two of a server path: four shrink to two, and a single
        // one, even alone, is doubled.
        QTest::newRow("server, four leading")
            << R"(\\\\srv\share\a.svg)" << true << R"(\\srv\share\a.svg)";
        QTest::newRow("one leading") << R"(\art\a.svg)" << true << R"(\\art\a.svg)";
        QTest::newRow("backslash alone") << R"(\)" << true << R"(\\)";
        QTest::newRow("root folder and name") << R"(C:\\a.svg)" << true << R"(C:\a.svg)";
        QTest::newRow("posix empty") << "" << false << "";
        // In POSIX style a leading pair of slashes collapses to one, unlike the Windows server
        // prefix.
        QTest::newRow("posix leading pair") << "//home//a.svg" << false << "/home/a.svg";
        QTest::newRow("posix root and name") << "//a.svg" << false << "/a.svg";
        QTest::newRow("posix three") << "/a///b.svg" << false << "/a//b.svg";
        QTest::newRow("posix unchanged") << "/srv/art/logo.svg" << false << "/srv/art/logo.svg";
        // Backslashes are ordinary characters in POSIX style and are kept as written.
        QTest::newRow("posix keeps backslashes") << R"(/a\\b.svg)" << false << R"(/a\\b.svg)";
    }

    void collapseBackslashes()
    {
        QFETCH(QString, path);
        QFETCH(bool, windows);
        QFETCH(QString, expected);
        QCOMPARE(CollapseBackslashes(path, windows ? PathStyle::Windows : PathStyle::Posix),
                 expected);
    }

    void namesAndFolders_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::newRow("posix file") << "/srv/art/logo.svg" << false << "logo.svg"
                                    << "/srv/art/";
        // The folder keeps its trailing separator, so a file at the root has "/" as its folder.
        QTest::newRow("posix root") << "/a.svg" << false << "a.svg"
                                    << "/";
        // A bare name has no folder part, giving an empty folder.
        QTest::newRow("posix bare name") << "a.svg" << false << "a.svg"
                                         << "";
        // A trailing separator leaves an empty name and the whole path as the folder.
        QTest::newRow("posix trailing") << "/srv/art/" << false << ""
                                        << "/srv/art/";
        QTest::newRow("posix backslash is a character") << R"(/a\b.svg)" << false << R"(a\b.svg)"
                                                        << "/";
        QTest::newRow("windows") << R"(C:\art\logo.svg)" << true << "logo.svg"
                                 << R"(C:\art\)";
        // In Windows style the forward slash is not a separator, so the whole text is the name and
        // the folder is empty.
        QTest::newRow("windows slash is a character")
            << "C:/art/logo.svg" << true << "C:/art/logo.svg"
            << "";
    }

    void namesAndFolders()
    {
        QFETCH(QString, path);
        QFETCH(bool, windows);
        QFETCH(QString, name);
        QFETCH(QString, folder);
        const PathStyle style = windows ? PathStyle::Windows : PathStyle::Posix;
        QCOMPARE(FileNameOf(path, style), name);
        QCOMPARE(FolderOf(path, style), folder);
    }
};

QTEST_GUILESS_MAIN(TestPathText)
#include "test_path_text.moc"
