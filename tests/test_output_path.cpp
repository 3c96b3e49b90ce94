/*
 * Checks the path helpers behind conversion output with no window or settings involved. The first
 * test covers where a source's PNG goes under each output choice and path style. Another covers
 * how a name loses its extension. A third covers when a path counts as an existing folder.
 */
#include "conversion/OutputPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace rw;

class TestOutputPath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outputPaths_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("option"); // 1 chosen folder, 2 beside the source, 0 neither
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("expected"); // empty: no output path
        // With a chosen folder, the source's own folder is dropped and only its name, with .png in
        // place of the extension, is joined to the output folder.
        QTest::newRow("chosen folder")
            << R"(D:\art\logo.svg)" << 1 << R"(C:\out\)" << true << R"(C:\out\logo.png)";
        // A folder without a trailing separator gets the style's separator added: C:\out and
        // logo.svg give C:\out\logo.png.
        QTest::newRow("chosen folder, no separator")
            << R"(D:\art\logo.svg)" << 1 << R"(C:\out)" << true << R"(C:\out\logo.png)";
        // Only the last extension goes, so plan.final.svg becomes plan.final.png beside the
        // source, and the chosen folder is ignored.
        QTest::newRow("beside, last extension only")
            << R"(D:\art\plan.final.svg)" << 2 << R"(C:\out\)" << true
            << R"(D:\art\plan.final.png)";
        QTest::newRow("beside, on a server")
            << R"(\\srv\share\a.svg)" << 2 << R"(C:\out\)" << true << R"(\\srv\share\a.png)";
        QTest::newRow("drive root")
            << R"(D:\art\logo.svg)" << 1 << R"(C:\)" << true << R"(C:\logo.png)";
        QTest::newRow("no extension")
            << "/art/README" << 1 << "/out/" << false << "/out/README.png";
        // A name that is only ".svg" keeps it whole and gets .png appended, matching the "dot
        // first" row of stripExtension.
        QTest::newRow("only .svg") << "/art/.svg" << 2 << "" << false << "/art/.svg.png";
        QTest::newRow("posix root") << "/art/logo.svg" << 1 << "/" << false << "/logo.png";
        QTest::newRow("posix beside")
            << "/art/x/logo.v2.svg" << 2 << "/elsewhere/" << false << "/art/x/logo.v2.png";
        QTest::newRow("same name, other folder")
            << "/b/logo.svg" << 1 << "/out/" << false << "/out/logo.png";
        // With neither option set there is no path, which compares below as an empty string.
        QTest::newRow("neither option") << "/art/logo.svg" << 0 << "/out/" << false << "";
    }

    void outputPaths()
    {
        QFETCH(QString, source);
        QFETCH(int, option);
        QFETCH(QString, folder);
        QFETCH(bool, windows);
        QFETCH(QString, expected);
        // The fields are first option, second option, then folder, so option 0 sets both flags
        // false.
        const OutputChoice choice{option == 1, option == 2, folder};
        const auto output =
            outputPathFor(source, choice, windows ? PathStyle::Windows : PathStyle::Posix);
        // value_or turns a missing path into an empty string, so one column covers both outcomes.
        QCOMPARE(output.value_or(QString()), expected);
    }

    void stripExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one") << "logo.svg"
                             << "logo";
        QTest::newRow("two") << "plan.final.svg"
                             << "plan.final";
        // A leading dot does not start an extension, so ".svg" is left whole.
        QTest::newRow("dot first") << ".svg"
                                   << ".svg";
        QTest::newRow("none") << "logo"
                              << "logo";
        QTest::newRow("empty") << ""
                               << "";
        // A trailing dot is removed as an empty extension.
        QTest::newRow("trailing dot") << "logo."
                                      << "logo";
    }

    void stripExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(StripExtension(name), expected);
    }

    void folderExists()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("file.svg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(FolderExists(dir.path()));
        // A trailing separator still counts as the folder; a regular file, an empty path and a
        // missing name do not.
        QVERIFY(FolderExists(dir.path() + u'/'));
        QVERIFY(!FolderExists(file.fileName()));
        QVERIFY(!FolderExists(QString()));
        QVERIFY(!FolderExists(dir.filePath(QStringLiteral("missing"))));
    }
};

QTEST_GUILESS_MAIN(TestOutputPath)
#include "test_output_path.moc"
