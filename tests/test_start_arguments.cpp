/*
 * Tests readStartArguments. Each data row pairs command-line bytes with the paths the result must
 * hold, the exit code it must request (or none), and text its output must contain.
 * pathsAndRequests checks every row. A separate case checks that bytes which are not UTF-8 survive
 * the round trip through FilePath. The last case starts the built program offscreen, with a
 * temporary config home, to check that help, version and an unknown option end the process without
 * writing settings.
 */
#include "app/StartArguments.h"
#include "base/BuildSettings.h"
#include "platform/FilePath.h"
#include "support/Processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace rw;

// What the window's program does with what it was started with.
class TestStartArguments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The expected "Rasterwell 9.8.7\n" and the unknown-option message in the data rows depend
        // on this name and version.
        QCoreApplication::setApplicationName(QStringLiteral("Rasterwell"));
        QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
    }

    void pathsAndRequests_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QByteArrayList>("paths"); // as given; the list holds them in full
        QTest::addColumn<int>("exitNow");          // -1: the window opens
        QTest::addColumn<QString>("output");       // what it says holds this
        QTest::newRow("files and folders")
            << QByteArrayList{"a.svg", "/x/b c.svg", "folder/", "-"}
            << QByteArrayList{"a.svg", "/x/b c.svg", "folder/", "-"} << -1 << "";
        QTest::newRow("nothing") << QByteArrayList{} << QByteArrayList{} << -1 << "";
        // The first "--" ends option parsing, so the later "--help", "--version" and even a second
        // "--" are kept as paths.
        QTest::newRow("names like options after --")
            << QByteArrayList{"a.svg", "--", "--help", "--version", "--", "-x"}
            << QByteArrayList{"a.svg", "--help", "--version", "--", "-x"} << -1 << "";
        // Help wins over any paths, before or after it, so none are returned and exit 0 is
        // requested.
        QTest::newRow("help") << QByteArrayList{"--help", "a.svg"} << QByteArrayList{} << 0
                              << "[options] [paths…]";
        QTest::newRow("short help")
            << QByteArrayList{"-h"} << QByteArrayList{} << 0 << "[options] [paths…]";
        QTest::newRow("help after a file")
            << QByteArrayList{"a.svg", "--help"} << QByteArrayList{} << 0 << "[options] [paths…]";
        QTest::newRow("version") << QByteArrayList{"--version"} << QByteArrayList{} << 0
                                 << "Rasterwell 9.8.7\n";
        // An unknown option requests exit 1 and drops the paths given with it.
        QTest::newRow("unknown option")
            << QByteArrayList{"--frobnicate", "a.svg"} << QByteArrayList{} << 1
            << "Rasterwell: Unknown option 'frobnicate'.";
    }

    void pathsAndRequests()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArrayList, paths);
        QFETCH(int, exitNow);
        QFETCH(QString, output);
        const StartArguments start = readStartArguments(arguments);
        QStringList expected;
        for (const QByteArray& path : paths)
            expected << FilePath::fromBytes(path).toText();
        QCOMPARE(start.paths, expected);
        // value_or(-1) maps "no exit requested" onto the column's -1 for "the window opens".
        QCOMPARE(start.exitNow.value_or(-1), exitNow);
        // An empty expected output is contained in any string, so rows with "" only rely on the
        // check below.
        QVERIFY2(start.output.contains(output), qPrintable(start.output));
        // Every row but the unknown-option one must produce no error text.
        if (exitNow != 1)
            QVERIFY(!start.output.contains(QLatin1String("Unknown")));
    }

    // Bytes that are not UTF-8 reach the list as the very bytes they were given.
    void aNameThatIsNotUtf8IsKept()
    {
        // A lone 0xE9 byte followed by '.' is not valid UTF-8.
        const QByteArray name("/tmp/caf\xe9.svg");
        const StartArguments start = readStartArguments({"--", name});
        QCOMPARE(start.paths.size(), 1);
        // Converted back to bytes, the stored text must give exactly the bytes passed in.
        QCOMPARE(FilePath::fromText(start.paths.first()).bytes(), name);
    }

    // The program itself answers and ends, without a window and without touching settings.
    void theProgramAnswersAndEnds()
    {
        QTemporaryDir home;
        test::RunSetup setup;
        setup.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The config home is an empty temporary folder, so the check at the end can prove nothing
        // was written.
        setup.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        const QString program = QStringLiteral(RASTERWELL_BINARY_DIR "/rasterwell");

        const test::Ran help = test::runToTheEnd(program, {"--help"}, setup);
        QCOMPARE(help.status, 0);
        QVERIFY2(help.out.contains("Usage: ") && help.out.contains("--version"),
                 help.out.constData());
        const test::Ran version = test::runToTheEnd(program, {"--version"}, setup);
        QCOMPARE(version.status, 0);
        // The real binary reports build::Version, not the version set in initTestCase.
        QCOMPARE(version.out, QByteArray("Rasterwell ") + build::Version + '\n');
        const test::Ran wrong = test::runToTheEnd(program, {"--frobnicate"}, setup);
        QCOMPARE(wrong.status, 1);
        QVERIFY2(wrong.err.contains("Unknown option 'frobnicate'"), wrong.err.constData());
        QVERIFY(QDir(home.path()).isEmpty());
    }
};

// Uses QCoreApplication, since parsing and running processes need no widgets.
QTEST_GUILESS_MAIN(TestStartArguments)
#include "test_start_arguments.moc"
