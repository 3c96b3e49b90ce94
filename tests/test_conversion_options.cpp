/*
 * Exercises the conversion options from text to output. Size lists and file-name templates are
 * parsed and checked, and layouts and defaults fill in options. The options then travel through an
 * INI file, preset text and an in-memory store, and must come back equal. outputEntries turns
 * parsed options into size entries, and each entry becomes either the render worker's key=value
 * lines or convert's argument lists, so many cases start from a preset string given to
 * optionsFromText and compare the produced text exactly. Each slot ending in _data adds columns
 * and rows that QtTest feeds, one row at a time, to the slot of the same name.
 */
#include "base/Settings.h"
#include "conversion/ConversionOptions.h"
#include "conversion/Layouts.h"
#include "conversion/MagickArguments.h"
#include "conversion/NameTemplate.h"
#include "conversion/OptionsText.h"
#include "conversion/OutputFiles.h"
#include "conversion/Presets.h"
#include "conversion/RunRequest.h"
#include "conversion/WorkerRequest.h"
#include "platform/IniSettingsStore.h"
#include "platform/MemorySettingsStore.h"
#include "support/Files.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace rw;

// Each private slot is one QtTest case. initTestCase runs once before the others, and a _data slot
// supplies the rows for its partner slot.
class TestConversionOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode points QStandardPaths at test locations, so whatever falls back to a standard path
    // stays away from the user's own configuration and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void templates_data()
    {
        QTest::addColumn<QString>("nameTemplate");
        QTest::addColumn<QString>("sizes");   // empty: one size
        QTest::addColumn<QString>("problem"); // a part of the reason; empty when accepted
        QTest::newRow("default") << "{name}"
                                 << ""
                                 << "";
        QTest::newRow("all fields") << "{name}-{width}x{height}@{scale}"
                                    << ""
                                    << "";
        QTest::newRow("widths with {width}") << "{name}-{width}"
                                             << "16, 32"
                                             << "";
        QTest::newRow("scale factors with {scale}") << "{name}@{scale}x"
                                                    << "1x, 2x"
                                                    << "";
        // An empty template, and the bare . and .. below it, name no file inside the output
        // folder, so each is refused.
        QTest::newRow("empty") << ""
                               << ""
                               << "empty";
        QTest::newRow("dot") << "."
                             << ""
                             << ". or ..";
        QTest::newRow("dot dot") << ".."
                                 << ""
                                 << ". or ..";
        QTest::newRow("a folder") << "sub/{name}"
                                  << ""
                                  << "";
        QTest::newRow("an icon theme's folders") << "{width}x{height}/apps/{name}"
                                                 << "16, 32"
                                                 << "";
        // A .. folder is refused wherever it stands, first or after another folder, so a template
        // cannot climb out of the output folder.
        QTest::newRow("going up") << "../{name}"
                                  << ""
                                  << "holds the folder ..";
        QTest::newRow("going up further in") << "a/../../{name}"
                                             << ""
                                             << "holds the folder ..";
        // A . folder is refused too, although it would change nothing, so every folder in a
        // template must be a real name.
        QTest::newRow("a dot folder") << "a/./{name}"
                                      << ""
                                      << "holds the folder .";
        // A leading / would make the name absolute, and the reason says so in those words.
        QTest::newRow("absolute") << "/tmp/{name}"
                                  << ""
                                  << "starts with /";
        // Two slashes in a row, or a trailing slash that leaves no file name, both count as an
        // empty folder name.
        QTest::newRow("an empty folder") << "a//{name}"
                                         << ""
                                         << "empty folder name";
        QTest::newRow("a folder without a file") << "{name}/"
                                                 << ""
                                                 << "empty folder name";
        // Control characters are refused in folders and file names alike, both the tab here and
        // the newline further down.
        QTest::newRow("a control character in a folder") << "a\tb/{name}"
                                                         << ""
                                                         << "control";
        // Every factor in this list has a density name, so {density} can be filled for each of
        // them.
        QTest::newRow("densities") << "drawable-{density}/{name}"
                                   << "1x, 1.5x, 2x, 3x, 4x, 0.75x"
                                   << "";
        // Widths are read as factors of the first: 72 / 48 = 1.5, 96 / 48 = 2, 144 / 48 = 3 and
        // 192 / 48 = 4, and each of these has a density name.
        QTest::newRow("densities of widths from a base") << "drawable-{density}/{name}"
                                                         << "48, 72, 96, 144, 192"
                                                         << "";
        // 1.25x has no density name, so a template using {density} cannot be filled for it, and
        // the reason names that factor.
        QTest::newRow("a factor without a density") << "drawable-{density}/{name}"
                                                    << "1x, 1.25x"
                                                    << "not for 1.25x";
        // Here 16 is the base, and 22 / 16 = 1.375 matches no density, hence the reason "not for
        // 1.375x".
        QTest::newRow("widths that are no density") << "{density}/{name}"
                                                    << "16, 22"
                                                    << "not for 1.375x";
        // {suffix} can be filled for every factor, and 1x gives an empty suffix, so nothing in
        // this row is refused.
        QTest::newRow("suffixes") << "{name}{suffix}"
                                  << "1x, 2x, 3x"
                                  << "";
        QTest::newRow("a newline") << "{name}\n"
                                   << ""
                                   << "control";
        // Without {name}, every source file would get the same output name.
        QTest::newRow("no name") << "icon-{width}"
                                 << ""
                                 << "needs {name}";
        // Field names are matched with their case, so {Width} is unknown and the reason quotes it
        // as written.
        QTest::newRow("unknown field") << "{name}-{Width}"
                                       << ""
                                       << "{Width}";
        // Braces must pair. A { without its } and a } without its { are both refused, and the
        // reason names the missing half.
        QTest::newRow("unclosed") << "{name}-{width"
                                  << ""
                                  << "without its }";
        QTest::newRow("stray close") << "{name}}"
                                     << ""
                                     << "without its {";
        // For several widths only {width} tells the files apart. {height} or {scale} alone are
        // refused, as the next two rows show.
        QTest::newRow("widths without {width}") << "{name}"
                                                << "16, 32"
                                                << "needs {width}";
        QTest::newRow("widths with {height} only") << "{name}-{height}"
                                                   << "16, 32"
                                                   << "needs {width}";
        QTest::newRow("widths with {scale} only") << "{name}@{scale}"
                                                  << "16, 32"
                                                  << "needs {width}";
        // For a list of factors the rule is the mirror one: {scale} is required, and {width} alone
        // is refused.
        QTest::newRow("scale factors with {width} only") << "{name}-{width}"
                                                         << "1x, 1.01x"
                                                         << "needs {scale}";
    }

    void templates()
    {
        QFETCH(QString, nameTemplate);
        QFETCH(QString, sizes);
        QFETCH(QString, problem);
        // A default SizeEntry stands for the single size of the one-size modes. A non-empty list
        // is parsed and then dereferenced without a check, so each row's list must itself parse.
        QList<SizeEntry> entries{SizeEntry{}};
        if (!sizes.isEmpty())
            entries = *parseSizeList(sizes);
        const Status found = checkTemplate(nameTemplate, entries);
        // ok() must match whether a problem was expected. Every string contains the empty string,
        // so accepted rows are judged by ok() alone, while refused rows must also carry the
        // fragment.
        QCOMPARE(found.ok(), problem.isEmpty());
        QVERIFY2(found.reason().contains(problem), qPrintable(found.reason()));
    }

    void sizeLists_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries"); // "w16" or "s1.5"; empty: refused
        QTest::newRow("icon widths")
            << "16, 24, 32, 48, 64, 128, 256"
            << QStringList{"w16", "w24", "w32", "w48", "w64", "w128", "w256"};
        // Commas, semicolons and runs of spaces all separate entries. Blanks at the ends are
        // ignored, and px after a width is accepted.
        QTest::newRow("spaces and px") << " 16px 32 ;64 " << QStringList{"w16", "w32", "w64"};
        // The x may be upper case, and a factor's text is kept in a normal form: .5x becomes 0.5
        // and 2X becomes 2.
        QTest::newRow("scale factors")
            << "1x, 1.5x, 2X, .5x" << QStringList{"s1", "s1.5", "s2", "s0.5"};
        // A list made only of separators has no entries, and it is refused rather than read as
        // empty.
        QTest::newRow("empty") << " , " << QStringList{};
        // Widths and factors cannot be mixed in one list.
        QTest::newRow("mixed") << "16, 2x" << QStringList{};
        // Repeats are refused. Factors compare by value, so 2x and 2.0x count as the same.
        QTest::newRow("twice") << "16, 32, 16" << QStringList{};
        QTest::newRow("same factor twice") << "2x, 2.0x" << QStringList{};
        // Zero, a negative number, a word and an overlarge width are each refused, and each must
        // give a reason.
        QTest::newRow("zero") << "0" << QStringList{};
        QTest::newRow("zero factor") << "0x" << QStringList{};
        QTest::newRow("too wide") << "40000" << QStringList{};
        QTest::newRow("negative") << "-16" << QStringList{};
        QTest::newRow("word") << "big" << QStringList{};
    }

    void sizeLists()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        // A refused list must still carry a non-empty reason. An accepted list is coded as w or s
        // entries, so one comparison covers the values, their kinds and their order.
        const Result<QList<SizeEntry>> parsed = parseSizeList(text);
        QCOMPARE(parsed.ok(), !entries.isEmpty());
        if (!parsed) {
            QVERIFY(!parsed.reason().isEmpty());
            return;
        }
        QStringList got;
        for (const SizeEntry& entry : *parsed)
            got << (entry.kind == SizeEntry::Width ? u'w' + QString::number(entry.width)
                                                   : u's' + entry.scaleText);
        QCOMPARE(got, entries);
    }

    void fillingATemplate()
    {
        // The name holds field-like text, scale is 1.5 and width is 24. Nothing else is set, so
        // the height stays unknown until it is assigned below.
        NameFields fields{QStringLiteral("{width} & {scale}"), QStringLiteral("1.5"), 24, {}};
        // {height} needs the drawn size because no height is known yet. {width} does not, since
        // the 24 is already there.
        QVERIFY(needsDrawnSize(QStringLiteral("{name}-{height}"), fields));
        QVERIFY(!needsDrawnSize(QStringLiteral("{name}-{width}"), fields));
        // The source's own braces are never filled in.
        QCOMPARE(fillTemplate(QStringLiteral("{name}-{width}@{scale}x"), fields),
                 QStringLiteral("{width} & {scale}-24@1.5x"));
        // Once a height is given, {height} fills directly, with 36 here, and the name's braces are
        // still left alone.
        fields.height = 36;
        QCOMPARE(fillTemplate(QStringLiteral("{height}_{name}"), fields),
                 QStringLiteral("36_{width} & {scale}"));
    }

    // {density} and {suffix} follow the scale factor; in a list of widths the first is 1x, and
    // a width that is a density's factor of it rounded to whole pixels is that density.
    void densitiesAndSuffixes_data()
    {
        // Each row gives a size list and, for each entry in order, the expected density and
        // suffix. An empty density means no density name fits.
        QTest::addColumn<QString>("sizes");
        QTest::addColumn<QStringList>("densities");
        QTest::addColumn<QStringList>("suffixes");
        // For 1x the suffix is empty, so {name}{suffix} gives the plain base name.
        QTest::newRow("scale factors")
            << "1x, 1.5x, 2x, 3x, 4x, 0.75x"
            << QStringList{"mdpi", "hdpi", "xhdpi", "xxhdpi", "xxxhdpi", "ldpi"}
            << QStringList{"", "@1.5x", "@2x", "@3x", "@4x", "@0.75x"};
        QTest::newRow("android's 48 dp")
            << "48, 72, 96, 144, 192" << QStringList{"mdpi", "hdpi", "xhdpi", "xxhdpi", "xxxhdpi"}
            << QStringList{"", "@1.5x", "@2x", "@3x", "@4x"};
        // With a base of 25, 25 × 1.5 = 37.5 rounds to 38, so 38 still counts as hdpi. 50, 75 and
        // 100 are exact multiples.
        QTest::newRow("an odd base, rounded")
            << "25, 38, 50, 75, 100" << QStringList{"mdpi", "hdpi", "xhdpi", "xxhdpi", "xxxhdpi"}
            << QStringList{"", "@1.5x", "@2x", "@3x", "@4x"};
        // 16 is the 1x base here. 22 / 16 = 1.375 and 1000 / 16 = 62.5 match no density, so their
        // density is empty, while the suffix still spells the factor.
        QTest::newRow("no densities") << "16, 22, 1000" << QStringList{"mdpi", "", ""}
                                      << QStringList{"", "@1.375x", "@62.5x"};
    }

    void densitiesAndSuffixes()
    {
        QFETCH(QString, sizes);
        QFETCH(QStringList, densities);
        QFETCH(QStringList, suffixes);
        // Every entry is named from the same source /a/b.svg, so {name} becomes b. The loop also
        // checks that fillTemplate puts the density and the suffix exactly where the fields say.
        const Result<QList<SizeEntry>> entries = parseSizeList(sizes);
        QVERIFY(entries);
        QStringList densitiesGiven;
        QStringList suffixesGiven;
        for (const SizeEntry& entry : *entries) {
            const NameFields fields = nameFieldsFor(QStringLiteral("/a/b.svg"), entry);
            densitiesGiven << fields.density;
            suffixesGiven << fields.suffix;
            QCOMPARE(fillTemplate(QStringLiteral("d-{density}/{name}{suffix}"), fields),
                     QStringLiteral("d-%1/b%2").arg(fields.density, fields.suffix));
        }
        QCOMPARE(densitiesGiven, densities);
        QCOMPARE(suffixesGiven, suffixes);
    }

    // A square image's size is known before drawing, whatever the drawing's proportions.
    void aSquareImageIsNamedNByN()
    {
        // A single width of 48 with no height, so the drawing's own proportions would decide the
        // height.
        const SizeEntry wide = parseSizeList(QStringLiteral("48"))->first();
        const QString folders = QStringLiteral("{width}x{height}/apps/{name}");
        // Without square, the drawing's height is unknown until it is drawn, so the {height} in
        // the folder forces drawing first.
        QVERIFY(needsDrawnSize(folders, nameFieldsFor(QStringLiteral("/a/tall.svg"), wide)));
        ConversionOptions options;
        options.square = true;
        // With square set, both sides equal the width, so 48x48 is filled in before any drawing.
        const NameFields square = nameFieldsFor(QStringLiteral("/a/tall.svg"), wide, options);
        QVERIFY(!needsDrawnSize(folders, square));
        QCOMPARE(fillTemplate(folders, square), QStringLiteral("48x48/apps/tall"));
    }

    // A name's fields come from the file's name: one that makes a folder . or .. is refused.
    void aFilledNameStaysInside_data()
    {
        QTest::addColumn<QString>("filled");
        QTest::addColumn<bool>("inside");
        QTest::newRow("plain") << "48x48/apps/x" << true;
        // Dots count as . or .. only when they make up a whole folder. A file name that starts
        // with dots, such as .x or ..x, stays inside.
        QTest::newRow("a dot file") << "a/.x" << true;
        QTest::newRow("dots as a file name's start") << "a/..x" << true;
        QTest::newRow("up") << "../x" << false;
        QTest::newRow("here") << "a/./x" << false;
        // A leading slash leaves an empty first folder, and it is refused just as a doubled slash
        // is in a template.
        QTest::newRow("an empty folder") << "/x" << false;
        QTest::newRow("no file name") << "a/" << false;
    }

    void aFilledNameStaysInside()
    {
        QFETCH(QString, filled);
        QFETCH(bool, inside);
        // checkFilledName works on a name after filling, so it catches folders that only appear
        // once the fields are filled.
        QCOMPARE(checkFilledName(filled).ok(), inside);
    }

    // A layout fills the sizes and the names; the result is a run's to take, and what it
    // filled can be changed after.
    void layoutsFillSizesAndNames_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("base");
        QTest::addColumn<QString>("sizes");
        QTest::addColumn<QString>("names");
        QTest::addColumn<bool>("squareAndCopy");
        QTest::newRow("icon theme")
            << "icon-theme" << DefaultBaseSize << "16, 22, 24, 32, 48, 64, 128, 256"
            << "{width}x{height}/apps/{name}" << true;
        QTest::newRow("android") << "Android" << DefaultBaseSize << "48, 72, 96, 144, 192"
                                 << "drawable-{density}/{name}" << false;
        // From a base of 25: 25 × 1.5 = 37.5 rounds to 38, followed by 50, 75 and 100.
        QTest::newRow("android from 25 px") << "android" << 25 << "25, 38, 50, 75, 100"
                                            << "drawable-{density}/{name}" << false;
        // At the smallest base the widths are 2, 3, 4, 6 and 8, and 2 × 1.5 = 3 comes out whole.
        QTest::newRow("android at the smallest base")
            << "android" << SmallestBaseSize << "2, 3, 4, 6, 8"
            << "drawable-{density}/{name}" << false;
        // At the largest base, 8191 × 1.5 = 12286.5 rounds to 12287 and 8191 × 4 = 32764, and
        // checkOptions must still accept every one of them.
        QTest::newRow("android at the largest base")
            << "android" << LargestBaseSize << "8191, 12287, 16382, 24573, 32764"
            << "drawable-{density}/{name}" << false;
        // Layout names are read without regard to case or surrounding blanks. iOS fills factors
        // rather than widths.
        QTest::newRow("ios") << " IOS " << DefaultBaseSize << "1x, 2x, 3x"
                             << "{name}{suffix}" << false;
    }

    void layoutsFillSizesAndNames()
    {
        QFETCH(QString, layout);
        QFETCH(int, base);
        QFETCH(QString, sizes);
        QFETCH(QString, names);
        QFETCH(bool, squareAndCopy);
        const std::optional<Layout> chosen = layoutFromText(layout);
        QVERIFY(chosen);
        // The text form must read back as the same layout, which keeps layoutText and
        // layoutFromText in step.
        QCOMPARE(layoutFromText(layoutText(*chosen)), chosen);
        // An ICO holds every size in one file: a layout writes PNG files, and takes a copy away.
        ConversionOptions before;
        before.format = ImageFormat::Ico;
        before.scalableCopy = true;
        // ICO and the copy are set beforehand so that the results show which fields the layout
        // overrides and which it leaves.
        const ConversionOptions options = withLayout(before, *chosen, base);
        QCOMPARE(options.sizeMode, SizeMode::Several);
        QCOMPARE(options.sizes.text(), sizes);
        QCOMPARE(options.fileNames, names);
        QCOMPARE(options.format, ImageFormat::Png);
        QCOMPARE(options.square, squareAndCopy);
        QCOMPARE(options.scalableCopy, squareAndCopy);
        // The filled options must pass the same check a run uses, so no layout can produce options
        // a run would refuse.
        const Status usable = checkOptions(options);
        QVERIFY2(usable, qPrintable(usable.reason()));
        // An unknown layout name gives an empty optional, not some default layout.
        QVERIFY(!layoutFromText(QStringLiteral("windows")));
    }

    // The copy of each drawing is named by the template below scalable/: no size can name it.
    void theDrawingsCopyIsNamedWithoutASize_data()
    {
        QTest::addColumn<QString>("nameTemplate");
        QTest::addColumn<QString>("copy"); // empty: refused
        // The first folder, the one holding the size, becomes scalable. A template with no folder
        // gets scalable/ put in front.
        QTest::newRow("icon theme") << "{width}x{height}/apps/{name}"
                                    << "scalable/apps/{name}";
        QTest::newRow("no folder") << "{name}"
                                   << "scalable/{name}";
        // A size that remains in the file name itself would still name the copy by a size, so the
        // options are refused with a reason mentioning scalable/.
        QTest::newRow("a size in the name") << "{width}/apps/{name}-{width}"
                                            << "";
        // A {density} in a deeper folder is not replaced either, so this template is refused too.
        QTest::newRow("a density below") << "x/{density}/{name}"
                                         << "";
    }

    void theDrawingsCopyIsNamedWithoutASize()
    {
        QFETCH(QString, nameTemplate);
        QFETCH(QString, copy);
        ConversionOptions options;
        options.fileNames = nameTemplate;
        options.scalableCopy = true;
        // An empty copy column marks a refused row, and only its reason is examined. For accepted
        // rows, copyTemplate must give the expected name.
        if (copy.isEmpty()) {
            QVERIFY(!checkOptions(options));
            QVERIFY2(checkOptions(options).reason().contains(QLatin1String("scalable/")),
                     qPrintable(checkOptions(options).reason()));
            return;
        }
        QVERIFY(checkOptions(options));
        QCOMPARE(copyTemplate(nameTemplate), copy);
    }

    // The copy's key reaches the settings and a preset only once it is used, so what a person
    // who never used it has stays as it was; set, it goes both ways.
    void theCopysKeyIsWrittenOnlyOnceUsed()
    {
        // A real INI file is used so the key can be looked for in the written bytes, not only
        // through the store.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        IniSettingsStore store(file, SettingsSection);
        Settings settings(store);
        ConversionOptions options;
        saveOptions(settings, options);
        // At the default value the key is absent from both the file and the preset text.
        QVERIFY(!test::readFile(file).contains("ScalableCopy"));
        QVERIFY(!optionsText(options).contains(QLatin1String("ScalableCopy")));
        options.scalableCopy = true;
        saveOptions(settings, options);
        QVERIFY(test::readFile(file).contains("ScalableCopy=True"));
        QVERIFY(optionsFromText(optionsText(options))->scalableCopy);
        QVERIFY(readOptions(settings)->scalableCopy);
        // Once used, the key stays in the file and is written as False rather than removed, so
        // turning the copy off is remembered too.
        options.scalableCopy = false;
        saveOptions(settings, options);
        QVERIFY(test::readFile(file).contains("ScalableCopy=False"));
        QVERIFY(!readOptions(settings)->scalableCopy);
    }

    void theAutomaticTemplateFollowsTheSizes()
    {
        ConversionOptions options;
        // With no template given, a single size is named by {name} alone.
        QCOMPARE(effectiveTemplate(options), QStringLiteral("{name}"));
        options.sizeMode = SizeMode::Several;
        // Several sizes with the default list switch to {width}, so each width gets its own file
        // name.
        QCOMPARE(effectiveTemplate(options), QStringLiteral("{name}-{width}"));
        options.sizes = SizeList(QStringLiteral("1x 2x 3x"));
        // A list of factors switches the automatic template to {scale}, and the result passes
        // checkOptions.
        QCOMPARE(effectiveTemplate(options), QStringLiteral("{name}@{scale}x"));
        QVERIFY(checkOptions(options));
        // An explicit {name} overrides the automatic choice, and with several factors it is
        // refused for lacking {scale}.
        options.fileNames = QStringLiteral("{name}");
        QVERIFY(!checkOptions(options));
        QVERIFY(checkOptions(options).reason().contains(QLatin1String("{scale}")));
        // One ICO holds every size: one name for each file.
        options.fileNames.clear();
        // With the template cleared again, ICO's automatic choice drops back to {name} despite the
        // factors, and checkOptions accepts it.
        options.format = ImageFormat::Ico;
        QCOMPARE(effectiveTemplate(options), QStringLiteral("{name}"));
        QVERIFY(checkOptions(options));
    }

    // Every option goes into the settings file as readable text and comes back the same,
    // and the defaults are what a file without the keys gives.
    void optionsSurviveTheSettingsFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        ConversionOptions options;
        {
            // The store and its Settings live only inside this block, so both are gone before the
            // file's bytes are read and the file is opened again.
            IniSettingsStore store(file, SettingsSection);
            Settings settings(store);
            const Result<ConversionOptions> defaults = readOptions(settings);
            QVERIFY(defaults);
            // A file without any of the keys must read as the default-constructed options.
            QVERIFY(*defaults == ConversionOptions{});
            options.sizeMode = SizeMode::Several;
            // Every value here differs from its default. The percent has a fraction, the template
            // holds ; and @, and a quality of 0 sits at the bottom of the 0 to 100 range enforced
            // below.
            options.scalePercent = 150.5;
            options.width = 640;
            options.height = 480;
            options.dpi = 300;
            options.sizes = SizeList(QStringLiteral("1x, 2x"));
            options.fileNames = QStringLiteral("{name}; @{scale}x");
            options.background = Colour{0xff8000};
            options.existing = ExistingPng::KeepBoth;
            options.keepFolderTree = true;
            options.openOutputFolder = true;
            options.format = ImageFormat::Ico;
            options.compression = PngCompression::Smallest;
            options.palette = true;
            options.quality = 0;
            options.lossless = false;
            saveOptions(settings, options);
        }
        const QByteArray text = test::readFile(file);
        // Values are written as readable words: booleans as True and False, choices as names, and
        // colours as lowercase #rrggbb, so the file can be edited by hand.
        for (const char* line :
             {"SizeMode=Several", "ScalePercent=150.5", "SizeWidth=640", "SizeDpi=300",
              "Background=#ff8000", "ExistingPng=keep both", "KeepFolderTree=True",
              "OpenOutputFolder=True", "Format=ico", "PngCompression=smallest", "Palette=True",
              "Quality=0", "Lossless=False"})
            QVERIFY2(text.contains(line), line);
        IniSettingsStore reopened(file, SettingsSection);
        const Result<ConversionOptions> read = readOptions(Settings(reopened));
        QVERIFY2(read, qPrintable(read.reason()));
        // A second store on the same file must read back options equal to the saved ones. This
        // covers fields not looked for in the text, such as the height, the sizes and the
        // template.
        QVERIFY(*read == options);
    }

    // The element, the stylesheet and the colour go to the settings and into a preset, and
    // back; at their defaults neither the settings file nor a preset's text gets their keys,
    // so both stay as they were before these options existed.
    void anElementAStylesheetAndAColourAreKept()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        {
            IniSettingsStore store(file, SettingsSection);
            Settings settings(store);
            // Defaults are saved both as settings and as the preset Plain, so the absence check
            // below covers the settings and the preset list alike.
            saveOptions(settings, ConversionOptions{});
            QVERIFY(savePreset(settings, QStringLiteral("Plain"), ConversionOptions{}).ok());
        }
        for (const char* key : {"ElementId", "Stylesheet", "Colour"})
            QVERIFY2(!test::readFile(file).contains(key), key);

        ConversionOptions options;
        options.elementId = QStringLiteral("gear");
        // The path holds a ; and a space, and it must survive preset text, where ; separates the
        // key=value pairs.
        options.stylesheet = QStringLiteral("/home/me/icons; dark.css");
        options.colour = Colour{0x2e3436};
        IniSettingsStore store(file, SettingsSection);
        Settings settings(store);
        saveOptions(settings, options);
        QVERIFY(savePreset(settings, QStringLiteral("Dark"), options).ok());
        const QByteArray text = test::readFile(file);
        // The colour is written as lowercase #rrggbb, the same way the background is.
        for (const char* line : {"ElementId=gear", "Colour=#2e3436", "dark.css"})
            QVERIFY2(text.contains(line), line);
        IniSettingsStore reopened(file, SettingsSection);
        const Result<ConversionOptions> read = readOptions(Settings(reopened));
        QVERIFY2(read, qPrintable(read.reason()));
        QVERIFY(*read == options);
        // The preset read from the reopened file must also equal the options, which shows the
        // stylesheet path came back intact through preset text.
        const Result<ConversionOptions> dark = preset(Settings(reopened), QStringLiteral("Dark"));
        QVERIFY2(dark, qPrintable(dark.reason()));
        QVERIFY(*dark == options);
        // Given with its "#" and blanks, an id is kept without them.
        QCOMPARE(elementIdFromText(QStringLiteral("  #gear ")), QStringLiteral("gear"));
    }

    // A stylesheet is read once as UTF-8 text within a size; the colour's rule comes after
    // its own rules, on a line of its own.
    void theStylesheetIsReadAndTheColourAdded()
    {
        QTemporaryDir dir;
        const QString css = dir.filePath(QStringLiteral("icons.css"));
        // The rule relies on currentColor, and the colour option supplies it through the svg rule
        // appended below.
        test::writeFile(css, "path { fill: currentColor }");
        const Result<QByteArray> read = readStylesheet(css);
        QVERIFY2(read, qPrintable(read.reason()));
        QCOMPARE(userStylesheet(*read, Colour{0xff8000}),
                 QByteArray("path { fill: currentColor }\nsvg { color: #ff8000; }\n"));
        // A colour with an alpha byte is written as #rrggbbaa, so alpha 0x80 gives #00000080. An
        // empty sheet with a colour yields just the colour rule.
        QCOMPARE(userStylesheet({}, Colour{0x000000, 0x80}),
                 QByteArray("svg { color: #00000080; }\n"));
        // Without a colour, the sheet's bytes come back unchanged, with no newline added.
        QCOMPARE(userStylesheet(*read, std::nullopt), *read);

        const QString latin1 = dir.filePath(QStringLiteral("latin1.css"));
        // A lone 0xE9 byte followed by a space is not valid UTF-8, so this file must be refused.
        test::writeFile(latin1, "/* caf\xe9 */ svg { color: red }");
        const QString large = dir.filePath(QStringLiteral("large.css"));
        // One byte over LargestStylesheet is enough to be refused.
        test::writeFile(large, QByteArray(LargestStylesheet + 1, ' '));
        // Each refusal names the path and what is wrong with it: bad encoding, too large, missing,
        // or a folder instead of a file.
        for (const auto& [path, said] :
             {std::pair{latin1, QStringLiteral("is not UTF-8 text")},
              std::pair{large, QStringLiteral("is larger than 60 KiB")},
              std::pair{dir.filePath(QStringLiteral("gone.css")), QStringLiteral("does not exist")},
              std::pair{dir.path(), QStringLiteral("is not a file")}}) {
            const Result<QByteArray> refused = readStylesheet(path);
            QVERIFY(!refused);
            QVERIFY2(refused.reason().contains(path) && refused.reason().contains(said),
                     qPrintable(refused.reason()));
        }
        // A missing file is refused, but the same name written with no bytes reads as an empty
        // sheet, so empty and missing are told apart.
        QVERIFY(!readStylesheet(dir.filePath(QStringLiteral("empty.css"))));
        test::writeFile(dir.filePath(QStringLiteral("empty.css")), {});
        QCOMPARE(*readStylesheet(dir.filePath(QStringLiteral("empty.css"))), QByteArray());
    }

    // A list of sizes goes back to the settings and into a preset as it was written. One that
    // does not read is kept as well, and refused only when the size mode uses it.
    void aListOfSizesKeepsItsText_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("refused"); // empty: a run takes it
        // The written text keeps its own separators, spacing and case: 16,24 32 with its double
        // space, and 1X;2x 1.50x with its capitals and trailing zero.
        QTest::newRow("widths") << "Several"
                                << "16,24  32"
                                << "";
        QTest::newRow("factors") << "Several"
                                 << "1X;2x 1.50x"
                                 << "";
        // In AsDrawn the list is unused, so a word in it is no error, and the list is kept for
        // later.
        QTest::newRow("not used") << "AsDrawn"
                                  << "16, banana"
                                  << "";
        // Once Several uses the list, the whole reason is compared exactly. It names the bad item
        // and gives an example of each accepted kind.
        QTest::newRow("used") << "Several"
                              << "16, banana"
                              << "banana in the list of sizes is neither a width in pixels (such "
                                 "as 64) nor a scale factor (such as 2x).";
    }

    void aListOfSizesKeepsItsText()
    {
        QFETCH(QString, mode);
        QFETCH(QString, written);
        QFETCH(QString, refused);
        MemorySettingsStore store;
        // The values go straight into a memory store, as a hand-edited file would give them,
        // before Settings reads them.
        store.saveSetting(QStringLiteral("SizeMode"), mode);
        store.saveSetting(QStringLiteral("Sizes"), written);
        const Result<ConversionOptions> read = readOptions(Settings(store));
        QVERIFY2(read, qPrintable(read.reason()));
        // reason() is compared exactly, so an accepted row needs an empty reason and not just
        // ok().
        QCOMPARE(checkOptions(*read).reason(), refused);

        MemorySettingsStore savedStore;
        Settings saved(savedStore);
        saveOptions(saved, *read);
        // Saving writes the list's original text, not a normalised form, and the preset text below
        // does the same.
        QCOMPARE(saved.text(Setting::Sizes), written);
        const Result<ConversionOptions> fromPreset = optionsFromText(optionsText(*read));
        QVERIFY2(fromPreset, qPrintable(fromPreset.reason()));
        QCOMPARE(fromPreset->sizes.text(), written);
        QVERIFY(*fromPreset == *read);
    }

    // A run that is given no limits has the settings' defaults.
    void theDefaultLimitsAreTheSettings()
    {
        const RunLimits limits = defaultLimits();
        QCOMPARE(limits.timeLimitSeconds, settingDefault(Setting::ConverterTimeLimit).toInt());
        // memoryBytes is the setting shifted left by 20, so the setting counts units of 2^20
        // bytes: a setting of 1 gives 1,048,576 bytes.
        QCOMPARE(limits.memoryBytes, qint64(settingDefault(Setting::RendererMemoryLimit).toInt())
                                         << 20);
    }

    void unreadableOptionsNameTheirKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Each row writes one bad value under its key. unreadableOptionsNameTheirKey then expects
        // the refusal to quote key=value so the user can find the line.
        QTest::newRow("mode") << "SizeMode"
                              << "Huge";
        // A negative percent, a fractional width and a zero height are each out of range for their
        // field.
        QTest::newRow("percent") << "ScalePercent"
                                 << "-5";
        QTest::newRow("width") << "SizeWidth"
                               << "12.5";
        QTest::newRow("height") << "SizeHeight"
                                << "0";
        QTest::newRow("dpi") << "SizeDpi"
                             << "many";
        QTest::newRow("colour") << "Background"
                                << "reddish";
        QTest::newRow("existing") << "ExistingPng"
                                  << "ask";
        QTest::newRow("tree") << "KeepFolderTree"
                              << "maybe";
        QTest::newRow("format") << "Format"
                                << "gif";
        QTest::newRow("compression") << "PngCompression"
                                     << "max";
        QTest::newRow("palette") << "Palette"
                                 << "some";
        // Quality must be a whole number from 0 to 100, so 101, -1 and 80.5 are all refused.
        QTest::newRow("quality above 100") << "Quality"
                                           << "101";
        QTest::newRow("quality below 0") << "Quality"
                                         << "-1";
        QTest::newRow("quality not whole") << "Quality"
                                           << "80.5";
        QTest::newRow("lossless") << "Lossless"
                                  << "perhaps";
        // Read from the settings, an element id may hold neither a # nor a tab.
        QTest::newRow("element id with a #") << "ElementId"
                                             << "sheet.svg#gear";
        QTest::newRow("element id with a tab") << "ElementId"
                                               << "a\tb";
        // transparent is not accepted as a value for the Colour key.
        QTest::newRow("current colour") << "Colour"
                                        << "transparent";
    }

    // The format's texts are read in any case, jpg standing for jpeg; a preset saved before the
    // format existed keeps the defaults, which write what was written before.
    void formatsAreReadInAnyCase()
    {
        MemorySettingsStore store;
        Settings settings(store);
        // Format and compression texts are matched without regard to case or surrounding blanks,
        // and jpg gives the same format as jpeg.
        for (const auto& [text, format] :
             {std::pair{"WebP", ImageFormat::WebP}, std::pair{"JPEG", ImageFormat::Jpeg},
              std::pair{"jpg", ImageFormat::Jpeg}, std::pair{" Ico ", ImageFormat::Ico},
              std::pair{"PNG", ImageFormat::Png}}) {
            // The store is changed under the existing Settings on each pass, and readOptions must
            // see every new value.
            store.saveSetting(QStringLiteral("Format"), QLatin1String(text));
            store.saveSetting(QStringLiteral("PngCompression"), QStringLiteral("SMALLEST"));
            const Result<ConversionOptions> read = readOptions(settings);
            QVERIFY2(read, qPrintable(read.reason()));
            QCOMPARE(read->format, format);
            QCOMPARE(read->compression, PngCompression::Smallest);
        }
        // A preset text holding only SizeMode, from before the format keys existed, must take the
        // default for every format option.
        const Result<ConversionOptions> old = optionsFromText(QStringLiteral("SizeMode=Width"));
        QVERIFY(old);
        QCOMPARE(old->format, ImageFormat::Png);
        QCOMPARE(old->compression, PngCompression::Balanced);
        QVERIFY(!old->palette);
        QCOMPARE(old->quality, 90);
        QVERIFY(old->lossless);
        const SizeEntry entry = outputEntries(*old)->first();
        // Defaults add no format lines. The entry gives only its width, 256 as the default width
        // here, and convert gets no extra output arguments.
        QCOMPARE(workerOptionsFor(entry, *old), QByteArray("width=256\n"));
        QVERIFY(magickOptionsFor(entry, *old).beforeOutput.isEmpty());
    }

    // The lines the render worker is given, exactly as its protocol names them.
    void theWorkerGetsTheFormatsLines_data()
    {
        QTest::addColumn<QString>("preset"); // the options as a preset's text
        QTest::addColumn<QByteArrayList>("lines");
        // Default options give one output whose worker lines are empty, not zero outputs.
        QTest::newRow("defaults") << "" << QByteArrayList{""};
        QTest::newRow("webp, lossless") << "Format=webp" << QByteArrayList{"format=webp\n"};
        // WebP gets a quality only when lossless is off. Lossless WebP gets just its format line.
        QTest::newRow("webp at a loss") << "Format=webp; Lossless=False; Quality=75"
                                        << QByteArrayList{"format=webp\nquality=75\n"};
        // JPEG has no lossless mode, so its quality is sent even at the default of 90.
        QTest::newRow("jpeg gets its quality always")
            << "Format=jpeg" << QByteArrayList{"format=jpeg\nquality=90\n"};
        // Lines come in a fixed order: size, background, format, then the format's options. The
        // background is lowercased and gets ff appended for full opacity.
        QTest::newRow("jpeg on a background at a resolution")
            << "Format=jpeg; Quality=0; SizeMode=DPI; SizeDpi=300; Background=#FF8000"
            << QByteArrayList{"dpi=300\nbackground=#ff8000ff\nformat=jpeg\nquality=0\n"};
        // The short #F80C form expands each digit by doubling it: F to ff, 8 to 88, 0 to 00 and C
        // to cc, giving #ff8800cc.
        QTest::newRow("a background not opaque, written short")
            << "Background=#F80C" << QByteArrayList{"background=#ff8800cc\n"};
        QTest::newRow("png, fast") << "PngCompression=fast" << QByteArrayList{"compression=fast\n"};
        QTest::newRow("png, smallest, palette")
            << "PngCompression=smallest; Palette=True"
            << QByteArrayList{"compression=smallest\npalette=yes\n"};
        // PNG writes one file for each size, so each width gets its own set of lines.
        QTest::newRow("png sizes, one file each")
            << "SizeMode=Several; Sizes=16, 32" << QByteArrayList{"width=16\n", "width=32\n"};
        // An ICO holds every size, so one entry carries them all as icon-sizes, joined by commas
        // without blanks. Widths also get square=yes.
        QTest::newRow("ico of several widths")
            << "Format=ico; SizeMode=Several; Sizes=16, 24 32,256"
            << QByteArrayList{"icon-sizes=16,24,32,256\nsquare=yes\nformat=ico\n"};
        QTest::newRow("ico of scale factors")
            << "Format=ico; SizeMode=Several; Sizes=1x, 1.5x 2x; Palette=True; "
               "PngCompression=fast"
            << QByteArrayList{"icon-sizes=1x,1.5x,2x\nformat=ico\ncompression=fast\npalette=yes\n"};
        // A single-width ICO uses width instead of icon-sizes and is still squared.
        QTest::newRow("ico of one width") << "Format=ico; SizeMode=Width; SizeWidth=48"
                                          << QByteArrayList{"width=48\nsquare=yes\nformat=ico\n"};
        QTest::newRow("trim, square, margin in pixels")
            << "Trim=True; Square=True; Margin=8"
            << QByteArrayList{"trim=yes\nsquare=yes\nmargin=8\n"};
        // A margin in percent keeps its % sign, with the blanks around it removed.
        QTest::newRow("margin in percent") << "Margin= 12.5 % " << QByteArrayList{"margin=12.5%\n"};
        // For an ICO a height is sent as a width, because the image is squared anyway.
        QTest::newRow("an icon of a height is one of a width")
            << "Format=ico; SizeMode=Height; SizeHeight=32"
            << QByteArrayList{"width=32\nsquare=yes\nformat=ico\n"};
        // Unlike widths, a list of factors is not squared for an ICO.
        QTest::newRow("an icon of scale factors is not squared")
            << "Format=ico; SizeMode=Several; Sizes=1x, 2x"
            << QByteArrayList{"icon-sizes=1x,2x\nformat=ico\n"};
        // Options the chosen format does not use are left out rather than sent to be ignored.
        QTest::newRow("what webp does not use stays out")
            << "Format=webp; PngCompression=fast; Quality=10" << QByteArrayList{"format=webp\n"};
        QTest::newRow("what png does not use stays out")
            << "Lossless=False; Quality=10" << QByteArrayList{""};
    }

    void theWorkerGetsTheFormatsLines()
    {
        QFETCH(QString, preset);
        QFETCH(QByteArrayList, lines);
        const Result<ConversionOptions> options = optionsFromText(preset);
        QVERIFY2(options, qPrintable(options.reason()));
        QVERIFY2(checkOptions(*options), qPrintable(checkOptions(*options).reason()));
        // outputEntries gives one entry for each file a run writes, and each entry is turned into
        // its worker lines in order.
        const Result<QList<SizeEntry>> entries = outputEntries(*options);
        QVERIFY(entries);
        QByteArrayList got;
        for (const SizeEntry& entry : *entries)
            got << workerOptionsFor(entry, *options);
        QCOMPARE(got, lines);
    }

    // What convert is told, beside the size: how the format is written, and for an ICO each
    // size made from one drawing of the largest.
    void convertGetsTheFormatsArguments_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("delegate");     // its variables, "NAME=value" joined by " "
        QTest::addColumn<QString>("afterDrawing"); // each argument list joined by " "
        QTest::addColumn<QString>("afterInput");
        QTest::addColumn<QString>("beforeOutput");
        // Default PNG output gets nothing extra: no delegate variables and no argument lists.
        QTest::newRow("defaults") << ""
                                  << ""
                                  << ""
                                  << ""
                                  << "";
        // PNG compression is passed as -quality, with fast as 10 here and smallest as 95 in the
        // next row.
        QTest::newRow("png, fast") << "PngCompression=fast"
                                   << ""
                                   << ""
                                   << ""
                                   << "-quality 10";
        // A palette comes from quantising to 256 colours without dithering.
        QTest::newRow("png, smallest, palette") << "PngCompression=smallest; Palette=True"
                                                << ""
                                                << ""
                                                << ""
                                                << "+dither -colors 256 -quality 95";
        // A resolution reaches the drawing through a delegate variable and the written file as a
        // density in pixels per inch.
        QTest::newRow("png at a resolution") << "SizeMode=DPI; SizeDpi=150"
                                             << "RASTERWELL_SVG_DPI=150"
                                             << ""
                                             << ""
                                             << "-units PixelsPerInch -density 150";
        // Lossless WebP is asked for with a define, while lossy WebP gets its quality instead.
        QTest::newRow("webp, lossless") << "Format=webp"
                                        << ""
                                        << ""
                                        << ""
                                        << "-define webp:lossless=true";
        QTest::newRow("webp at a loss") << "Format=webp; Lossless=False; Quality=60"
                                        << ""
                                        << ""
                                        << ""
                                        << "-quality 60";
        // JPEG has no alpha, so transparent areas are flattened onto white when no background is
        // given.
        QTest::newRow("jpeg, white under what is transparent")
            << "Format=jpeg"
            << ""
            << ""
            << ""
            << "-background white -flatten -quality 90";
        // With an opaque background, a read input is flattened onto it, and the output is
        // flattened onto it again before writing.
        QTest::newRow("jpeg on a background") << "Format=jpeg; Background=#102030; Quality=70"
                                              << "RASTERWELL_SVG_BACKGROUND=#102030"
                                              << ""
                                              << "-background #102030 -flatten"
                                              << "-background #102030 -flatten -quality 70";
        // The input is flattened onto the translucent colour and the output then onto white, so
        // whatever is still see-through shows white in the JPEG.
        QTest::newRow("jpeg on a background not opaque, white showing through")
            << "Format=jpeg; Background=#10203080; Quality=70"
            << "RASTERWELL_SVG_BACKGROUND=#10203080"
            << ""
            << "-background #10203080 -flatten"
            << "-background white -flatten -quality 70";
        // An icon's sizes in pixels are squares: fitted, then centred by whole pixels.
        const QString square = QStringLiteral(
            "-background none -virtual-pixel background -filter point -set "
            "option:distort:viewport %[fx:max(w,h)+2*0]x%[fx:max(w,h)+2*0]-%[fx:"
            "floor(max(w,h)/2)-floor(w/2)+0]-%[fx:floor(max(w,h)/2)-floor(h/2)+0] -distort SRT 0 "
            "+repage");
        // Each size is a clone of the one drawing, resized and then squared, and the original is
        // deleted afterwards. For a 16×10 fit the viewport is 16x16-0-3, because floor(16/2) -
        // floor(16/2) = 0 across and floor(16/2) - floor(10/2) = 3 down.
        const QString icons = "( -clone 0 -resize 16x16 " + square +
                              " ) ( -clone 0 -resize 256x256 " + square + " ) -delete 0";
        // Widths are drawn once, at the largest, 256, keeping the aspect. The same resize lists
        // then follow both a drawing and a read input.
        QTest::newRow("ico of widths")
            << "Format=ico; SizeMode=Several; Sizes=16, 256"
            << "RASTERWELL_SVG_WIDTH=256 RASTERWELL_SVG_HEIGHT=256 RASTERWELL_SVG_KEEP_ASPECT=1"
            << icons << icons << "";
        // Drawn once at the largest factor, zoom 2, 0.5x becomes 0.5 / 2 = 25% and 2x becomes
        // 100%. An input read at its own size takes 50% and 200% instead, and only that list
        // flattens, since the drawing gets the background through the delegate variable.
        QTest::newRow("ico of scale factors on a background")
            << "Format=ico; SizeMode=Several; Sizes=0.5x, 2x; Background=#ffffff"
            << "RASTERWELL_SVG_ZOOM=2 RASTERWELL_SVG_BACKGROUND=#ffffff"
            << "( -clone 0 -resize 25% ) ( -clone 0 -resize 100% ) -delete 0"
            << "-background #ffffff -flatten ( -clone 0 -resize 50% ) ( -clone 0 -resize 200% ) "
               "-delete 0"
            << "";
        // One width needs no clones. The drawing is squared directly, an input is resized and then
        // squared, and the palette ICO is quantised but kept TrueColorAlpha.
        QTest::newRow("ico with a palette")
            << "Format=ico; SizeMode=Width; SizeWidth=32; Palette=True"
            << "RASTERWELL_SVG_WIDTH=32 RASTERWELL_SVG_HEIGHT=32 RASTERWELL_SVG_KEEP_ASPECT=1"
            << square << "-resize 32x32 " + square << "+dither -colors 256 -type TrueColorAlpha";
    }

    void convertGetsTheFormatsArguments()
    {
        QFETCH(QString, preset);
        QFETCH(QString, delegate);
        QFETCH(QString, afterDrawing);
        QFETCH(QString, afterInput);
        QFETCH(QString, beforeOutput);
        const Result<ConversionOptions> options = optionsFromText(preset);
        QVERIFY2(options, qPrintable(options.reason()));
        const Result<QList<SizeEntry>> entries = outputEntries(*options);
        QVERIFY(entries);
        // Every row gives a single output, ICOs included, so only the first entry's arguments are
        // compared.
        QCOMPARE(entries->size(), 1);
        const MagickOptions magick = magickOptionsFor(entries->first(), *options);
        QStringList variables;
        // Delegate variables are joined as NAME=value in the order magickOptionsFor gives them.
        for (const auto& [name, value] : magick.delegateEnvironment)
            variables << name + u'=' + value;
        QCOMPARE(variables.join(u' '), delegate);
        QCOMPARE(magick.afterDrawing.join(u' '), afterDrawing);
        QCOMPARE(magick.afterInput.join(u' '), afterInput);
        QCOMPARE(magick.beforeOutput.join(u' '), beforeOutput);
        QCOMPARE(magick.format, options->format);
    }

    // What a format cannot hold is refused before the run, with the reason.
    void combinationsAFormatCannotTakeAreRefused_data()
    {
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("problem"); // empty: accepted
        // ICO as drawn, at a scale, or as factors up to 8x is accepted. In these rows only pixel
        // sizes over 256 are refused.
        QTest::newRow("ico as drawn") << "Format=ico"
                                      << "";
        QTest::newRow("ico 256 wide") << "Format=ico; SizeMode=Width; SizeWidth=256"
                                      << "";
        QTest::newRow("ico at a scale") << "Format=ico; SizeMode=Scale; ScalePercent=800"
                                        << "";
        QTest::newRow("ico of scale factors") << "Format=ico; SizeMode=Several; Sizes=1x, 8x"
                                              << "";
        QTest::newRow("ico wider than 256")
            << "Format=ico; SizeMode=Width; SizeWidth=257"
            << "An ICO image is at most 256 pixels a side; it cannot be 257 pixels wide.";
        QTest::newRow("ico higher than 256")
            << "Format=ico; SizeMode=Height; SizeHeight=300"
            << "An ICO image is at most 256 pixels a side; it cannot be 300 pixels high.";
        QTest::newRow("ico fit higher than 256")
            << "Format=ico; SizeMode=Fit; SizeWidth=64; SizeHeight=512"
            << "An ICO image is at most 256 pixels a side; it cannot be 512 pixels high.";
        QTest::newRow("ico sizes above 256")
            << "Format=ico; SizeMode=Several; Sizes=16, 512"
            << "An ICO image is at most 256 pixels a side; the list of sizes holds 512.";
        // PNG takes 512 here, WebP's limit is 16383 a side, and JPEG accepts 32767.
        QTest::newRow("png 512 wide") << "SizeMode=Width; SizeWidth=512"
                                      << "";
        QTest::newRow("webp 16383 wide") << "Format=webp; SizeMode=Width; SizeWidth=16383"
                                         << "";
        QTest::newRow("webp fit higher than 16383")
            << "Format=webp; SizeMode=Fit; SizeWidth=64; SizeHeight=20000"
            << "A WebP image is at most 16383 pixels a side; it cannot be 20000 pixels high.";
        QTest::newRow("jpeg 32767 wide") << "Format=jpeg; SizeMode=Width; SizeWidth=32767"
                                         << "";
        QTest::newRow("ico of sizes, named by width")
            << "Format=ico; SizeMode=Several; FileNames={name}-{width}"
            << "One ICO file holds every size of a file, so the file name template cannot use "
               "{width}, {height} or {scale}.";
        QTest::newRow("ico of sizes, named by scale")
            << "Format=ico; SizeMode=Several; Sizes=1x, 2x; FileNames={name}@{scale}x"
            << "cannot use {width}, {height} or {scale}";
        QTest::newRow("ico of one size, named by its height")
            << "Format=ico; SizeMode=Width; SizeWidth=32; FileNames={name}-{height}"
            << "";
        QTest::newRow("palette in a webp") << "Format=webp; Palette=True"
                                           << "Only PNG and ICO files can have a palette, not "
                                              "WebP files.";
        QTest::newRow("palette in a jpeg") << "Format=jpeg; Palette=True"
                                           << "not JPEG files";
        QTest::newRow("palette in an ico") << "Format=ico; Palette=True"
                                           << "";
    }

    void combinationsAFormatCannotTakeAreRefused()
    {
        QFETCH(QString, preset);
        QFETCH(QString, problem);
        const Result<ConversionOptions> options = optionsFromText(preset);
        QVERIFY2(options, qPrintable(options.reason()));
        // These options read without trouble. The refusal comes only from checkOptions, and its
        // reason is matched by substring.
        const Status checked = checkOptions(*options);
        QCOMPARE(checked.ok(), problem.isEmpty());
        QVERIFY2(checked.reason().contains(problem), qPrintable(checked.reason()));
    }

    void unreadableOptionsNameTheirKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        // An INI store on a temporary file is used, so the bad value is read back from a real
        // file.
        IniSettingsStore store(dir.filePath(QStringLiteral("Quenvail.ini")), SettingsSection);
        store.saveSetting(key, value);
        const Result<ConversionOptions> read = readOptions(Settings(store));
        QVERIFY(!read);
        // The reason quotes the key and the value exactly as written.
        QVERIFY2(read.reason().contains(key + u'=' + value), qPrintable(read.reason()));
    }

    void presets()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        ConversionOptions icons;
        icons.sizeMode = SizeMode::Several;
        // The template holds :, ; and %, and the preset name Icons: app holds a colon as well, so
        // all of these must survive the one-line preset text.
        icons.fileNames = QStringLiteral("{name}: {width}; 100%");
        ConversionOptions web;
        web.sizeMode = SizeMode::Width;
        web.width = 800;
        web.background = Colour{0xffffff};
        {
            IniSettingsStore store(file, SettingsSection);
            Settings settings(store);
            QVERIFY(savePreset(settings, QStringLiteral("Icons: app"), icons));
            QVERIFY(savePreset(settings, QStringLiteral("Web"), ConversionOptions{}));
            // Saving under an existing name replaces that preset instead of adding a second one.
            QVERIFY(savePreset(settings, QStringLiteral("Web"), web)); // replaces
            QVERIFY(savePreset(settings, QStringLiteral("Gone"), web));
            // A name made only of blanks is refused.
            QVERIFY(!savePreset(settings, QStringLiteral("  "), web));
            deletePreset(settings, QStringLiteral("Gone"));
        }
        // A preset line is the name, a colon, and then the options as key=value pairs joined by ;.
        QVERIFY(test::readFile(file).contains("Web: SizeMode=Width; ScalePercent=100; "
                                              "SizeWidth=800"));
        IniSettingsStore reopened(file, SettingsSection);
        const Settings settings(reopened);
        // The deleted preset is gone, and Web holds web's values rather than the defaults first
        // saved under that name.
        QCOMPARE(presetNames(settings), (QStringList{"Icons: app", "Web"}));
        QVERIFY(*preset(settings, QStringLiteral("Icons: app")) == icons);
        QVERIFY(*preset(settings, QStringLiteral("Web")) == web);
        QVERIFY(!preset(settings, QStringLiteral("Gone")));
    }

    // A hand-edited list: saving one preset leaves every other one as it was read, blanks
    // written as codes at the ends of its name included. A line without a name is no preset.
    void savingAPresetKeepsTheOthers()
    {
        MemorySettingsStore store;
        Settings settings(store);
        // The list is raw text. %20 and %09 are percent codes for a space and a tab at the ends of
        // a name, and the line whose name is blank is skipped.
        settings.save(Setting::Presets,
                      QStringLiteral("%20Spaced%09: SizeMode=Width; SizeWidth=64\n"
                                     " : SizeMode=Scale\n"
                                     "Icons: SizeMode=AsDrawn"));
        const QStringList names{QStringLiteral(" Spaced\t"), QStringLiteral("Icons")};
        QCOMPARE(presetNames(settings), names);
        // Saving Icons rewrites the list, and the hand-written names, with their codes, must come
        // back unchanged.
        QVERIFY(savePreset(settings, QStringLiteral("Icons"), ConversionOptions{}));
        QCOMPARE(presetNames(settings), names);
        const Result<ConversionOptions> spaced = preset(settings, names.first());
        // The preset that was not touched still reads as Width mode with its width of 64.
        QVERIFY(spaced && spaced->sizeMode == SizeMode::Width && spaced->width == 64);
    }

    void commonFolders_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("common");
        // The common folder of a single file is that file's own folder.
        QTest::newRow("one file") << QStringList{"/a/b/c.svg"} << "/a/b";
        QTest::newRow("three depths")
            << QStringList{"/a/b/c.svg", "/a/b/x/c.svg", "/a/b/x/y/c.svg"} << "/a/b";
        // Folders are compared whole, so bc and b share only /a, not the text prefix /a/b.
        QTest::newRow("similar names") << QStringList{"/a/bc/1.svg", "/a/b/2.svg"} << "/a";
        // Files under different top folders share only the root.
        QTest::newRow("only the root") << QStringList{"/a/1.svg", "/b/2.svg"} << "/";
        // An empty list of files gives an empty path.
        QTest::newRow("none") << QStringList{} << "";
    }

    void commonFolders()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, common);
        QList<FilePath> files;
        for (const QString& path : paths)
            files << FilePath::fromText(path);
        QCOMPARE(FilePath::commonFolder(files).toText(), common);
        // Every path must begin with the common folder's text.
        for (const QString& path : paths)
            QVERIFY(path.startsWith(common));
        // For the three-depth row, the deepest file's folder relative to /a/b is x/y.
        if (paths.size() == 3)
            QCOMPARE(files[2].folder().relativeTo(FilePath::fromText(common)), QByteArray("x/y"));
    }
};

// QTEST_MAIN supplies main, creates the application and runs every slot. The moc include is needed
// because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestConversionOptions)
#include "test_conversion_options.moc"
