/*
 * Exercises the command-line front end with Qt Test: parseArguments turns an argument list into a
 * Request, and each test compares its options, jobs, renderer, extension and paths with expected
 * values, or compares a refusal's reason word for word. Data-driven slots pair an X_data method
 * that declares columns and rows with a body X that reads each row through QFETCH. Some tests pass
 * parsed options through a Settings object over a MemorySettingsStore and read them back. Others
 * save preset text there before optionsOverPreset lays flags over a named preset. Most cases
 * append "-o out x.svg", so only the flags under test vary.
 */
#include "base/Settings.h"
#include "cli/CommandLine.h"
#include "conversion/OptionsText.h"
#include "conversion/Presets.h"
#include "platform/MemorySettingsStore.h"

#include <QTest>

using namespace rw;
using namespace rw::cli;

// Qt Test runs each private slot as a test; a slot named X_data supplies rows for slot X, and X
// then runs once per row.
class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One parse with many flags at once, checking that each lands in its own field; both the split
    // "--flag value" form and the joined "--flag=value" form appear.
    void flagsBecomeOptions()
    {
        const Result<Request> request =
            parseArguments({"--fit", "64x32", "--background", "#AABBCC", "--existing=keep-both",
                            "--keep-tree", "-j", "3", "--renderer", "ImageMagick", "--ext", ".svgz",
                            "-o", "out", "--", "-a.svg"});
        // QVERIFY2 prints the parser's reason when the Result holds none, so a failure shows which
        // flag was refused rather than only "false".
        QVERIFY2(request, qPrintable(request.reason()));
        QCOMPARE(request->options.sizeMode, SizeMode::Fit);
        QCOMPARE(request->options.width, 64);
        QCOMPARE(request->options.height, 32);
        // Upper-case hex is accepted, and a Colour built with no alpha argument compares equal to
        // the opaque colour the parser yields.
        QCOMPARE(request->options.background, Background(Colour{0xaabbcc}));
        QCOMPARE(request->options.existing, ExistingPng::KeepBoth);
        QVERIFY(request->options.keepFolderTree);
        QCOMPARE(request->jobs, 3);
        QCOMPARE(request->renderer, Renderer::ImageMagick);
        // The leading dot given to --ext is dropped: ".svgz" is kept as "svgz".
        QCOMPARE(request->extension, QStringLiteral("svgz"));
        QCOMPARE(request->paths, QStringList{"-a.svg"}); // after "--", a dash is a name
    }

    // Each row gives flags and the expected tail of the options text; the "none" row shows the
    // values used when no format flag is given: png, balanced compression, no palette, quality 90,
    // lossless.
    void formatFlagsBecomeOptions_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("options"); // the options' text, as a preset holds it
        QTest::newRow("none") << QStringList{}
                              << "Format=png; PngCompression=balanced; Palette=False; "
                                 "Quality=90; Lossless=True";
        // The quality given before --format still applies once WEBP is read, and the format is
        // stored in lower case; giving a quality turns Lossless to False, while the "avif,
        // lossless" row shows that leaving it out keeps Lossless True.
        QTest::newRow("webp at a loss, the quality first")
            << QStringList{"--quality", "40", "--format", "WEBP"}
            << "Format=webp; PngCompression=balanced; Palette=False; Quality=40; "
               "Lossless=False";
        // "jpg" is stored as "jpeg", and 0 is accepted as the low end of the 0 to 100 quality
        // range.
        QTest::newRow("jpg") << QStringList{"--format=jpg", "--quality=0"}
                             << "Format=jpeg; PngCompression=balanced; Palette=False; "
                                "Quality=0; Lossless=False";
        // --sizes is accepted with ico here, but the compared tail covers only format,
        // compression, palette, quality and lossless.
        QTest::newRow("ico, smallest, palette")
            << QStringList{"--format",  "ico",     "--compression", "smallest",
                           "--palette", "--sizes", "16,256"}
            << "Format=ico; PngCompression=smallest; Palette=True; Quality=90; Lossless=True";
        QTest::newRow("avif, lossless") << QStringList{"--format", "avif"}
                                        << "Format=avif; PngCompression=balanced; Palette=False; "
                                           "Quality=90; Lossless=True";
        QTest::newRow("avif at a loss") << QStringList{"--format=AVIF", "--quality", "55"}
                                        << "Format=avif; PngCompression=balanced; Palette=False; "
                                           "Quality=55; Lossless=False";
        QTest::newRow("png, fast") << QStringList{"--compression", "fast"}
                                   << "Format=png; PngCompression=fast; Palette=False; "
                                      "Quality=90; Lossless=True";
    }

    void formatFlagsBecomeOptions()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, options);
        const Result<Request> request = parseArguments(flags + QStringList{"-o", "out", "x.svg"});
        QVERIFY2(request, qPrintable(request.reason()));
        // Only the end of optionsText is compared, so fields written before Format do not affect
        // these rows.
        QVERIFY(optionsText(request->options).endsWith(options));
    }

    // Colours as people write them; the settings keep an opaque one as they always did.
    void coloursAreReadAsPeopleWriteThem_data()
    {
        // Rows cover each colour form the parser takes: short and long hex, with and without
        // alpha, names and the word transparent.
        QTest::addColumn<QString>("given");
        QTest::addColumn<Background>("background");
        QTest::addColumn<QString>("kept"); // in the settings
        // A short form doubles each digit: "#0f8" becomes 0x00ff88, and "#0F8c" also gives alpha
        // 0xcc; the kept text is always lower-case long hex.
        QTest::newRow("#rgb") << "#0f8" << Background(Colour{0x00ff88}) << "#00ff88";
        QTest::newRow("#rgba") << "#0F8c" << Background(Colour{0x00ff88, 0xcc}) << "#00ff88cc";
        QTest::newRow("#rrggbb") << "#AABBCC" << Background(Colour{0xaabbcc}) << "#aabbcc";
        QTest::newRow("#rrggbbaa")
            << "#11223344" << Background(Colour{0x112233, 0x44}) << "#11223344";
        // An alpha of ff counts as opaque, so "#112233ff" equals plain Colour{0x112233} and is
        // kept without alpha as "#112233".
        QTest::newRow("opaque alpha") << "#112233ff" << Background(Colour{0x112233}) << "#112233";
        // Surrounding spaces and letter case in a name are ignored; the rows named for the first
        // and last name probe both ends of the name list.
        QTest::newRow("a name") << " White " << Background(Colour{0xffffff}) << "#ffffff";
        QTest::newRow("the first name") << "aliceblue" << Background(Colour{0xf0f8ff}) << "#f0f8ff";
        QTest::newRow("the last name")
            << "YellowGreen" << Background(Colour{0x9acd32}) << "#9acd32";
        QTest::newRow("rebeccapurple")
            << "rebeccapurple" << Background(Colour{0x663399}) << "#663399";
        // Transparent gives a default-constructed Background, and its kept text is the word itself
        // rather than a hex code.
        QTest::newRow("transparent") << "Transparent" << Background() << "transparent";
    }

    void coloursAreReadAsPeopleWriteThem()
    {
        QFETCH(QString, given);
        QFETCH(Background, background);
        QFETCH(QString, kept);
        const Result<Request> request =
            parseArguments({"--background", given, "-o", "out", "x.svg"});
        QVERIFY2(request, qPrintable(request.reason()));
        // Three checks per row: the parsed value, its settings text from backgroundText, and
        // backgroundColour reading that text back to the same Background.
        QCOMPARE(request->options.background, background);
        QCOMPARE(backgroundText(background), kept);
        QCOMPARE(backgroundColour(kept), std::optional<Background>(background));
    }

    // applyOptionFlags starts from the given options instead of defaults, so only what a flag
    // names is replaced.
    void flagsOverAPreset()
    {
        ConversionOptions preset;
        preset.sizeMode = SizeMode::Width;
        preset.width = 800;
        preset.background = Colour{0xffffff};
        const Result<ConversionOptions> options =
            applyOptionFlags({"--background", "transparent", "-o", "out", "x.svg"}, preset);
        QVERIFY(options);
        // No size flag is given, so the preset's width of 800 survives.
        QCOMPARE(options->width, 800);
        // A transparent Background tests false, so this confirms the flag replaced the preset's
        // white.
        QVERIFY(!options->background);
    }

    // Each value is refused where it is read, in one line naming the flag and what it takes.
    void aBadValueNamesItsFlagAndRange_data()
    {
        // The flag column holds the bad flag with its value; said is the exact reason expected.
        QTest::addColumn<QStringList>("flag");
        QTest::addColumn<QString>("said");
        // Range texts shared by several rows, so each row only adds the flag name and the quoted
        // value.
        const QString pixels = QStringLiteral("a whole number of pixels from 1 to 32767");
        const QString colours =
            QStringLiteral("#rgb, #rrggbb, #rrggbbaa, a colour name such as white, or transparent");
        // Infinity and zero are both refused for --scale, and the message quotes the value exactly
        // as typed.
        QTest::newRow("scale infinite") << QStringList{"--scale", "inf"}
                                        << "--scale needs a percentage above 0, such as 50, not "
                                           "\"inf\".";
        QTest::newRow("scale 0") << QStringList{"--scale=0"}
                                 << "--scale needs a percentage above 0, such as 50, not \"0\".";
        // 40000 lies above the 32767 upper bound that every pixel flag shares.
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
        // Spaces after commas in --sizes are accepted; the message names the single size that is
        // out of range.
        QTest::newRow("sizes too wide") << QStringList{"--sizes", "16, 40000"}
                                        << "--sizes: The size 40000 is not from 1 to 32767 pixels.";
        // A template holding ".." is refused at parse time rather than when files are written.
        QTest::newRow("name leaves its folder")
            << QStringList{"--name", "../{name}"}
            << "--name: The file name template holds the folder .., which could put images "
               "outside the output folder.";
        QTest::newRow("background") << QStringList{"--background", "reddish"}
                                    << "--background needs " + colours + ", not \"reddish\".";
        QTest::newRow("background of five digits")
            << QStringList{"--background", "#12345"}
            << "--background needs " + colours + ", not \"#12345\".";
        QTest::newRow("existing")
            << QStringList{"--existing", "maybe"}
            << "--existing needs replace, skip, keep-both or newer, not \"maybe\".";
        // -j and --jobs share the range 1 to 64, and each message names the flag in the spelling
        // the user typed.
        QTest::newRow("too many jobs")
            << QStringList{"-j", "65"} << "-j needs a whole number from 1 to 64, not \"65\".";
        QTest::newRow("no jobs") << QStringList{"--jobs=0"}
                                 << "--jobs needs a whole number from 1 to 64, not \"0\".";
        // 2147484 is one past the --time-limit upper bound of 2147483.
        QTest::newRow("time limit past the timers")
            << QStringList{"--time-limit", "2147484"}
            << "--time-limit needs a whole number from 1 to 2147483, not \"2147484\".";
        QTest::newRow("renderer") << QStringList{"--renderer", "cairo"}
                                  << "--renderer needs librsvg or imagemagick, not \"cairo\".";
        // A bare dot and a value containing a slash are both refused as extensions.
        QTest::newRow("extension empty")
            << QStringList{"--ext", "."}
            << "--ext needs an extension such as svg, or * for every file, not \".\".";
        QTest::newRow("extension with a folder")
            << QStringList{"--ext", "a/svg"}
            << "--ext needs an extension such as svg, or * for every file, not \"a/svg\".";
        // "--preset=" with nothing after the sign gives an empty value, quoted as "".
        QTest::newRow("preset without a name")
            << QStringList{"--preset="} << "--preset needs the name of a preset, not \"\".";
        QTest::newRow("format") << QStringList{"--format", "gif"}
                                << "--format needs png, webp, jpeg, ico or avif, not \"gif\".";
        QTest::newRow("compression") << QStringList{"--compression", "max"}
                                     << "--compression needs fast, balanced or smallest, not "
                                        "\"max\".";
        // Quality bounds are checked whichever of --format and --quality comes first.
        QTest::newRow("quality above 100")
            << QStringList{"--format", "jpeg", "--quality", "101"}
            << "--quality needs a whole number from 0 to 100, not \"101\".";
        QTest::newRow("quality below 0")
            << QStringList{"--quality=-1", "--format=webp"}
            << "--quality needs a whole number from 0 to 100, not \"-1\".";
        // Without --format the format is PNG, so any --quality is refused; messages name the
        // format as PNG, ICO, WebP, JPEG or AVIF.
        QTest::newRow("quality with png") << QStringList{"--quality", "80"}
                                          << "--quality goes with --format jpeg, webp or avif, "
                                             "not with PNG.";
        QTest::newRow("quality with ico") << QStringList{"--format", "ico", "--quality", "80"}
                                          << "--quality goes with --format jpeg, webp or avif, "
                                             "not with ICO.";
        // --palette before --format avif is still refused, so format pairings are checked against
        // the whole line.
        QTest::newRow("palette with avif") << QStringList{"--palette", "--format", "avif"}
                                           << "--palette goes with --format png or ico, not "
                                              "with AVIF.";
        QTest::newRow("palette with jpeg") << QStringList{"--palette", "--format", "jpeg"}
                                           << "--palette goes with --format png or ico, not "
                                              "with JPEG.";
        QTest::newRow("palette with webp") << QStringList{"--format", "webp", "--palette"}
                                           << "--palette goes with --format png or ico, not "
                                              "with WebP.";
        QTest::newRow("compression with webp")
            << QStringList{"--format", "webp", "--compression", "fast"}
            << "--compression goes with --format png or ico, not with WebP.";
        // Format size limits (ICO 256, WebP 16383) apply even when the size flag comes before
        // --format, and the message names the size flag.
        QTest::newRow("ico too wide") << QStringList{"--width", "512", "--format", "ico"}
                                      << "--width: An ICO image is at most 256 pixels a side; "
                                         "it cannot be 512 pixels wide.";
        QTest::newRow("ico fit too high")
            << QStringList{"--format", "ico", "--fit", "64x300"}
            << "--fit: An ICO image is at most 256 pixels a side; it cannot be 300 pixels high.";
        QTest::newRow("ico sizes too large")
            << QStringList{"--format", "ico", "--sizes", "16,32,512"}
            << "--sizes: An ICO image is at most 256 pixels a side; the list of sizes holds 512.";
        QTest::newRow("webp too wide") << QStringList{"--format", "webp", "--width", "16384"}
                                       << "--width: A WebP image is at most 16383 pixels a "
                                          "side; it cannot be 16384 pixels wide.";
        // Several ICO sizes go into one file, so a template naming a per-size field is refused.
        QTest::newRow("ico sizes named by width")
            << QStringList{"--format", "ico", "--sizes", "16,32", "--name", "{name}-{width}"}
            << "--name: One ICO file holds every size of a file, so the file name template "
               "cannot use {width}, {height} or {scale}.";
    }

    void aBadValueNamesItsFlagAndRange()
    {
        QFETCH(QStringList, flag);
        QFETCH(QString, said);
        const Result<Request> request = parseArguments(flag + QStringList{"-o", "out", "x.svg"});
        // Every row here must fail, and the reason must match exactly, punctuation included.
        QVERIFY(!request);
        QCOMPARE(request.reason(), said);
    }

    // What the command line accepts, up to its bounds, the run reads back from the settings
    // as it was given.
    void valuesAtTheirBoundsReachTheRun_data()
    {
        // Rows hold only accepted values at or near their limits.
        QTest::addColumn<QStringList>("flags");
        QTest::newRow("widest") << QStringList{"--width", "32767"};
        QTest::newRow("fit") << QStringList{"--fit", "1x32767"};
        // 1e-300 and 1.5e308 are finite doubles above 0, so they pass, and saving must keep them
        // exactly.
        QTest::newRow("tiny scale") << QStringList{"--scale", "1e-300"};
        QTest::newRow("huge dpi") << QStringList{"--dpi", "1.5e308"};
        // Spaces around the whole list and after commas are trimmed.
        QTest::newRow("sizes") << QStringList{"--sizes", " 1, 32767 "};
        QTest::newRow("jobs and time") << QStringList{"-j", "64", "--time-limit", "2147483"};
        QTest::newRow("colour by name") << QStringList{"--background", "Red"};
        QTest::newRow("colour not opaque") << QStringList{"--background", "#11223344"};
    }

    void valuesAtTheirBoundsReachTheRun()
    {
        QFETCH(QStringList, flags);
        const Result<Request> request = parseArguments(flags + QStringList{"-o", "out", "x.svg"});
        QVERIFY2(request, qPrintable(request.reason()));
        // Each row builds its own store and Settings, so rows do not share saved values.
        MemorySettingsStore store;
        Settings settings(store);
        saveOptions(settings, request->options);
        const Result<ConversionOptions> read = readOptions(settings);
        QVERIFY2(read, qPrintable(read.reason()));
        // Exact equality after saveOptions and readOptions shows that nothing the parser accepts
        // is lost or changed in the settings text.
        QCOMPARE(*read, request->options);
        // checkOptions must also accept what was read back, so the parser and the run agree on
        // bounds.
        QVERIFY(checkOptions(*read));
    }

    // A preset is read as the window saved it; what a run would refuse in it names the preset.
    void presetsAreCheckedWithTheFlagsOverThem_data()
    {
        // Presets are saved as text of the form "Name: Key=Value; Key=Value".
        QTest::addColumn<QString>("presets");
        QTest::addColumn<QStringList>("flags");
        // An empty said marks a row that must succeed.
        QTest::addColumn<QString>("said"); // empty: usable
        // A missing name is refused with a list of the presets that exist.
        QTest::newRow("missing") << "Web: FileNames={name}-web" << QStringList{"--preset", "Nope"}
                                 << "There is no preset named Nope; the presets are: Web.";
        // Errors found in the preset itself are prefixed with its name and quote the setting as it
        // is stored.
        QTest::newRow("out of range")
            << "Big: SizeMode=Width; SizeWidth=40000" << QStringList{"--preset", "Big"}
            << "The preset Big cannot be used: The setting SizeWidth=40000 is not understood: "
               "pixels, from 1 to 32767.";
        QTest::newRow("its template")
            << "Fixed: FileNames=icon" << QStringList{"--preset", "Fixed"}
            << "The preset Fixed cannot be used: The file name template needs {name}; without "
               "it every file would get the same PNG.";
        // A flag can mend a preset: --name replaces the bad template, so the row succeeds.
        QTest::newRow("its template, mended by --name")
            << "Fixed: FileNames=icon" << QStringList{"--preset", "Fixed", "--name", "{name}"}
            << QString();
        // A flag's own error is reported as in a plain parse, with no preset prefix.
        QTest::newRow("a bad flag over it")
            << "Web: FileNames={name}-web" << QStringList{"--preset", "Web", "--width", "0"}
            << "--width needs a whole number of pixels from 1 to 32767, not \"0\".";
        QTest::newRow("a quality for its jpeg")
            << "Photos: Format=jpeg" << QStringList{"--preset", "Photos", "--quality", "60"}
            << QString();
        QTest::newRow("a quality for its png")
            << "Icons: Format=png" << QStringList{"--preset", "Icons", "--quality", "60"}
            << "--quality goes with --format jpeg, webp or avif, not with PNG.";
        // The preset's palette clashes with the format a flag asks for, so the error is named
        // after --format.
        QTest::newRow("its palette in the format asked for")
            << "Small: Palette=True" << QStringList{"--preset", "Small", "--format", "webp"}
            << "--format: Only PNG and ICO files can have a palette, not WebP files.";
        QTest::newRow("its palette in its own format")
            << "Small: Palette=True; Format=jpeg" << QStringList{"--preset", "Small"}
            << "The preset Small cannot be used: Only PNG and ICO files can have a palette, not "
               "JPEG files.";
        // The preset's sizes are checked against the ICO limit set by the flag, and the error
        // again names --format.
        QTest::newRow("its widths in an ico")
            << "Icons: SizeMode=Several; Sizes=16, 512"
            << QStringList{"--preset", "Icons", "--format", "ico"}
            << "--format: An ICO image is at most 256 pixels a side; the list of sizes holds 512.";
    }

    void presetsAreCheckedWithTheFlagsOverThem()
    {
        QFETCH(QString, presets);
        QFETCH(QStringList, flags);
        QFETCH(QString, said);
        const QStringList arguments = flags + QStringList{"-o", "out", "x.svg"};
        // Passes when the plain parse succeeds or an error is expected, so a row meant to succeed
        // cannot already fail in the flags alone.
        QVERIFY(parseArguments(arguments) || !said.isEmpty());
        MemorySettingsStore store;
        Settings settings(store);
        // The presets must be saved before optionsOverPreset reads them from the same settings.
        settings.save(Setting::Presets, presets);
        const Result<ConversionOptions> options =
            optionsOverPreset(arguments, settings, flags.at(1));
        // Folding success to an empty string lets one comparison cover both good and refused rows.
        QCOMPARE(options ? QString() : options.reason(), said);
    }

    void fileLists_data()
    {
        // bytes is the raw file list; nul selects NUL-separated entries instead of lines.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("nul");
        QTest::addColumn<QStringList>("paths");
        // Line mode takes "\r\n" as well as "\n" and drops blank lines, and spaces inside a name
        // are kept.
        QTest::newRow("lines") << QByteArray("/a.svg\n/b c.svg\r\n\n") << false
                               << QStringList{"/a.svg", "/b c.svg"};
        // The length 16 is passed because building a QByteArray from a char pointer would stop at
        // the first NUL; in NUL mode a newline stays part of a name.
        QTest::newRow("NUL keeps new lines")
            << QByteArray("/a\nb.svg\0/c.svg\0", 16) << true << QStringList{"/a\nb.svg", "/c.svg"};
        // Empty input gives an empty list, not a list with one empty name.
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

// QTEST_GUILESS_MAIN provides main without a GUI application; the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
