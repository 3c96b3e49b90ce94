#include "base/Settings.h"
#include "cli/CommandLine.h"
#include "platform/MemorySettingsStore.h"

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
        QCOMPARE(request->renderer, Renderer::ImageMagick);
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

    // Each value is refused where it is read, in one line naming the flag and what it takes.
    void aBadValueNamesItsFlagAndRange_data()
    {
        QTest::addColumn<QStringList>("flag");
        QTest::addColumn<QString>("said");
        const QString pixels = QStringLiteral("a whole number of pixels from 1 to 32767");
        QTest::newRow("scale infinite") << QStringList{"--scale", "inf"}
                                        << "--scale needs a percentage above 0, such as 50, not "
                                           "\"inf\".";
        QTest::newRow("scale 0") << QStringList{"--scale=0"}
                                 << "--scale needs a percentage above 0, such as 50, not \"0\".";
        QTest::newRow("width too wide")
            << QStringList{"--width", "40000"} << "--width needs " + pixels + ", not \"40000\".";
        QTest::newRow("height 0") << QStringList{"--height", "0"}
                                  << "--height needs " + pixels + ", not \"0\".";
        QTest::newRow("fit too high")
            << QStringList{"--fit", "64x32768"}
            << "--fit needs WIDTHxHEIGHT, each from 1 to 32767 pixels, such as 64x64, not "
               "\"64x32768\".";
        QTest::newRow("dpi infinite")
            << QStringList{"--dpi", "-inf"}
            << "--dpi needs dots per inch above 0, such as 300, not \"-inf\".";
        QTest::newRow("sizes too wide") << QStringList{"--sizes", "16, 40000"}
                                        << "--sizes: The size 40000 is not from 1 to 32767 pixels.";
        QTest::newRow("name leaves its folder")
            << QStringList{"--name", "../{name}"}
            << "--name: The file name template holds a /, which would put PNG files into other "
               "folders.";
        QTest::newRow("background") << QStringList{"--background", "red"}
                                    << "--background needs #rrggbb or transparent, not \"red\".";
        QTest::newRow("existing") << QStringList{"--existing", "maybe"}
                                  << "--existing needs replace, skip or keep-both, not \"maybe\".";
        QTest::newRow("too many jobs")
            << QStringList{"-j", "65"} << "-j needs a whole number from 1 to 64, not \"65\".";
        QTest::newRow("no jobs") << QStringList{"--jobs=0"}
                                 << "--jobs needs a whole number from 1 to 64, not \"0\".";
        QTest::newRow("time limit past the timers")
            << QStringList{"--time-limit", "2147484"}
            << "--time-limit needs a whole number from 1 to 2147483, not \"2147484\".";
        QTest::newRow("renderer") << QStringList{"--renderer", "cairo"}
                                  << "--renderer needs librsvg or imagemagick, not \"cairo\".";
        QTest::newRow("extension empty")
            << QStringList{"--ext", "."}
            << "--ext needs an extension such as svg, or * for every file, not \".\".";
        QTest::newRow("extension with a folder")
            << QStringList{"--ext", "a/svg"}
            << "--ext needs an extension such as svg, or * for every file, not \"a/svg\".";
        QTest::newRow("preset without a name")
            << QStringList{"--preset="} << "--preset needs the name of a preset, not \"\".";
    }

    void aBadValueNamesItsFlagAndRange()
    {
        QFETCH(QStringList, flag);
        QFETCH(QString, said);
        const Result<Request> request = parseArguments(flag + QStringList{"-o", "out", "x.svg"});
        QVERIFY(!request);
        QCOMPARE(request.reason(), said);
    }

    // What the command line accepts, up to its bounds, the run reads back from the settings
    // as it was given.
    void valuesAtTheirBoundsReachTheRun_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::newRow("widest") << QStringList{"--width", "32767"};
        QTest::newRow("fit") << QStringList{"--fit", "1x32767"};
        QTest::newRow("tiny scale") << QStringList{"--scale", "1e-300"};
        QTest::newRow("huge dpi") << QStringList{"--dpi", "1.5e308"};
        QTest::newRow("sizes") << QStringList{"--sizes", " 1, 32767 "};
        QTest::newRow("jobs and time") << QStringList{"-j", "64", "--time-limit", "2147483"};
    }

    void valuesAtTheirBoundsReachTheRun()
    {
        QFETCH(QStringList, flags);
        const Result<Request> request = parseArguments(flags + QStringList{"-o", "out", "x.svg"});
        QVERIFY2(request, qPrintable(request.reason()));
        MemorySettingsStore store;
        Settings settings(store);
        saveOptions(settings, request->options);
        const Result<ConversionOptions> read = readOptions(settings);
        QVERIFY2(read, qPrintable(read.reason()));
        QCOMPARE(*read, request->options);
        QVERIFY(checkOptions(*read));
    }

    // A preset is read as the window saved it; what a run would refuse in it names the preset.
    void presetsAreCheckedWithTheFlagsOverThem_data()
    {
        QTest::addColumn<QString>("presets");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("said"); // empty: usable
        QTest::newRow("missing") << "Web: FileNames={name}-web" << QStringList{"--preset", "Nope"}
                                 << "There is no preset named Nope.";
        QTest::newRow("out of range")
            << "Big: SizeMode=Width; SizeWidth=40000" << QStringList{"--preset", "Big"}
            << "The preset Big cannot be used: The setting SizeWidth=40000 is not understood: "
               "pixels, from 1 to 32767.";
        QTest::newRow("its template")
            << "Fixed: FileNames=icon" << QStringList{"--preset", "Fixed"}
            << "The preset Fixed cannot be used: The file name template needs {name}; without "
               "it every file would get the same PNG.";
        QTest::newRow("its template, mended by --name")
            << "Fixed: FileNames=icon" << QStringList{"--preset", "Fixed", "--name", "{name}"}
            << QString();
        QTest::newRow("a bad flag over it")
            << "Web: FileNames={name}-web" << QStringList{"--preset", "Web", "--width", "0"}
            << "--width needs a whole number of pixels from 1 to 32767, not \"0\".";
    }

    void presetsAreCheckedWithTheFlagsOverThem()
    {
        QFETCH(QString, presets);
        QFETCH(QStringList, flags);
        QFETCH(QString, said);
        const QStringList arguments = flags + QStringList{"-o", "out", "x.svg"};
        QVERIFY(parseArguments(arguments) || !said.isEmpty());
        MemorySettingsStore store;
        Settings settings(store);
        settings.save(Setting::Presets, presets);
        const Result<ConversionOptions> options =
            optionsOverPreset(arguments, settings, flags.at(1));
        QCOMPARE(options ? QString() : options.reason(), said);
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
