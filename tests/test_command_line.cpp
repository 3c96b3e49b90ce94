#include "cli/CommandLine.h"

#include <QTest>

using namespace rw;
using namespace rw::cli;

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void flagsBecomeOptions()
    {
        const Result<Request> request =
            parseArguments({"--fit", "64x32", "--background", "#AABBCC", "--existing=keep-both",
                            "--keep-tree", "-j", "3", "--renderer", "ImageMagick", "--ext", ".svgz",
                            "-o", "out", "--", "-a.svg"});
        QVERIFY2(request, qPrintable(request.reason()));
        QCOMPARE(request->options.sizeMode, SizeMode::Fit);
        QCOMPARE(request->options.width, 64);
        QCOMPARE(request->options.height, 32);
        QCOMPARE(request->options.background, QStringLiteral("#aabbcc"));
        QCOMPARE(request->options.existing, ExistingPng::KeepBoth);
        QVERIFY(request->options.keepFolderTree);
        QCOMPARE(request->jobs, 3);
        QCOMPARE(request->renderer, QStringLiteral("ImageMagick"));
        QCOMPARE(request->extension, QStringLiteral("svgz"));
        QCOMPARE(request->paths, QStringList{"-a.svg"}); // after "--", a dash is a name
    }

    void flagsOverAPreset()
    {
        ConversionOptions preset;
        preset.sizeMode = SizeMode::Width;
        preset.width = 800;
        preset.background = QStringLiteral("#ffffff");
        const Result<ConversionOptions> options =
            applyOptionFlags({"--background", "transparent", "-o", "out", "x.svg"}, preset);
        QVERIFY(options);
        QCOMPARE(options->width, 800);
        QVERIFY(options->background.isEmpty());
    }

    void fileLists_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("nul");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("lines") << QByteArray("/a.svg\n/b c.svg\r\n\n") << false
                               << QStringList{"/a.svg", "/b c.svg"};
        QTest::newRow("NUL keeps new lines")
            << QByteArray("/a\nb.svg\0/c.svg\0", 16) << true << QStringList{"/a\nb.svg", "/c.svg"};
        QTest::newRow("empty") << QByteArray() << false << QStringList{};
    }

    void fileLists()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, nul);
        QFETCH(QStringList, paths);
        QCOMPARE(splitFileList(bytes, nul), paths);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
