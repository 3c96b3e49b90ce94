#include "base/Settings.h"
#include "conversion/ConversionOptions.h"
#include "conversion/OutputFiles.h"
#include "platform/IniSettingsStore.h"
#include "support/Files.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace rw;

class TestConversionOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
                                  << "/";
        QTest::newRow("going up") << "../{name}"
                                  << ""
                                  << "/";
        QTest::newRow("a newline") << "{name}\n"
                                   << ""
                                   << "control";
        QTest::newRow("no name") << "icon-{width}"
                                 << ""
                                 << "needs {name}";
        QTest::newRow("unknown field") << "{name}-{Width}"
                                       << ""
                                       << "{Width}";
        QTest::newRow("unclosed") << "{name}-{width"
                                  << ""
                                  << "without its }";
        QTest::newRow("stray close") << "{name}}"
                                     << ""
                                     << "without its {";
        QTest::newRow("widths without {width}") << "{name}"
                                                << "16, 32"
                                                << "needs {width}";
        QTest::newRow("widths with {height} only") << "{name}-{height}"
                                                   << "16, 32"
                                                   << "needs {width}";
        QTest::newRow("widths with {scale} only") << "{name}@{scale}"
                                                  << "16, 32"
                                                  << "needs {width}";
        QTest::newRow("scale factors with {width} only") << "{name}-{width}"
                                                         << "1x, 1.01x"
                                                         << "needs {scale}";
    }

    void templates()
    {
        QFETCH(QString, nameTemplate);
        QFETCH(QString, sizes);
        QFETCH(QString, problem);
        QList<SizeEntry> entries{SizeEntry{}};
        if (!sizes.isEmpty())
            entries = *parseSizeList(sizes);
        const Status found = checkTemplate(nameTemplate, entries);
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
        QTest::newRow("spaces and px") << " 16px 32 ;64 " << QStringList{"w16", "w32", "w64"};
        QTest::newRow("scale factors")
            << "1x, 1.5x, 2X, .5x" << QStringList{"s1", "s1.5", "s2", "s0.5"};
        QTest::newRow("empty") << " , " << QStringList{};
        QTest::newRow("mixed") << "16, 2x" << QStringList{};
        QTest::newRow("twice") << "16, 32, 16" << QStringList{};
        QTest::newRow("same factor twice") << "2x, 2.0x" << QStringList{};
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
        NameFields fields{QStringLiteral("{width} & {scale}"), QStringLiteral("1.5"), 24, {}};
        QVERIFY(needsDrawnSize(QStringLiteral("{name}-{height}"), fields));
        QVERIFY(!needsDrawnSize(QStringLiteral("{name}-{width}"), fields));
        // The source's own braces are never filled in.
        QCOMPARE(fillTemplate(QStringLiteral("{name}-{width}@{scale}x"), fields),
                 QStringLiteral("{width} & {scale}-24@1.5x"));
        fields.height = 36;
        QCOMPARE(fillTemplate(QStringLiteral("{height}_{name}"), fields),
                 QStringLiteral("36_{width} & {scale}"));
    }

    void theAutomaticTemplateFollowsTheSizes()
    {
        ConversionOptions options;
        QCOMPARE(effectiveTemplate(options), QStringLiteral("{name}"));
        options.sizeMode = SizeMode::Several;
        QCOMPARE(effectiveTemplate(options), QStringLiteral("{name}-{width}"));
        options.sizes = QStringLiteral("1x 2x 3x");
        QCOMPARE(effectiveTemplate(options), QStringLiteral("{name}@{scale}x"));
        QVERIFY(checkOptions(options));
        options.fileNames = QStringLiteral("{name}");
        QVERIFY(!checkOptions(options));
        QVERIFY(checkOptions(options).reason().contains(QLatin1String("{scale}")));
    }

    // Every option goes into the settings file as readable text and comes back the same,
    // and the defaults are what a file without the keys gives.
    void optionsSurviveTheSettingsFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        ConversionOptions options;
        {
            IniSettingsStore store(file, SettingsSection);
            Settings settings(store);
            const Result<ConversionOptions> defaults = readOptions(settings);
            QVERIFY(defaults);
            QVERIFY(*defaults == ConversionOptions{});
            options.sizeMode = SizeMode::Several;
            options.scalePercent = 150.5;
            options.width = 640;
            options.height = 480;
            options.dpi = 300;
            options.sizes = QStringLiteral("1x, 2x");
            options.fileNames = QStringLiteral("{name}; @{scale}x");
            options.background = QStringLiteral("#ff8000");
            options.existing = ExistingPng::KeepBoth;
            options.keepFolderTree = true;
            options.openOutputFolder = true;
            saveOptions(settings, options);
        }
        const QByteArray text = test::readFile(file);
        for (const char* line : {"SizeMode=Several", "ScalePercent=150.5", "SizeWidth=640",
                                 "SizeDpi=300", "Background=#ff8000", "ExistingPng=keep both",
                                 "KeepFolderTree=True", "OpenOutputFolder=True"})
            QVERIFY2(text.contains(line), line);
        IniSettingsStore reopened(file, SettingsSection);
        const Result<ConversionOptions> read = readOptions(Settings(reopened));
        QVERIFY2(read, qPrintable(read.reason()));
        QVERIFY(*read == options);
    }

    void unreadableOptionsNameTheirKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("mode") << "SizeMode"
                              << "Huge";
        QTest::newRow("percent") << "ScalePercent"
                                 << "-5";
        QTest::newRow("width") << "SizeWidth"
                               << "12.5";
        QTest::newRow("height") << "SizeHeight"
                                << "0";
        QTest::newRow("dpi") << "SizeDpi"
                             << "many";
        QTest::newRow("colour") << "Background"
                                << "red";
        QTest::newRow("existing") << "ExistingPng"
                                  << "ask";
        QTest::newRow("tree") << "KeepFolderTree"
                              << "maybe";
    }

    void unreadableOptionsNameTheirKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QTemporaryDir dir;
        IniSettingsStore store(dir.filePath(QStringLiteral("Quenvail.ini")), SettingsSection);
        store.saveSetting(key, value);
        const Result<ConversionOptions> read = readOptions(Settings(store));
        QVERIFY(!read);
        QVERIFY2(read.reason().contains(key + u'=' + value), qPrintable(read.reason()));
    }

    void presets()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        ConversionOptions icons;
        icons.sizeMode = SizeMode::Several;
        icons.fileNames = QStringLiteral("{name}: {width}; 100%");
        ConversionOptions web;
        web.sizeMode = SizeMode::Width;
        web.width = 800;
        web.background = QStringLiteral("#ffffff");
        {
            IniSettingsStore store(file, SettingsSection);
            Settings settings(store);
            QVERIFY(savePreset(settings, QStringLiteral("Icons: app"), icons));
            QVERIFY(savePreset(settings, QStringLiteral("Web"), ConversionOptions{}));
            QVERIFY(savePreset(settings, QStringLiteral("Web"), web)); // replaces
            QVERIFY(savePreset(settings, QStringLiteral("Gone"), web));
            QVERIFY(!savePreset(settings, QStringLiteral("  "), web));
            deletePreset(settings, QStringLiteral("Gone"));
        }
        QVERIFY(test::readFile(file).contains("Web: SizeMode=Width; ScalePercent=100; "
                                              "SizeWidth=800"));
        IniSettingsStore reopened(file, SettingsSection);
        const Settings settings(reopened);
        QCOMPARE(presetNames(settings), (QStringList{"Icons: app", "Web"}));
        QVERIFY(*preset(settings, QStringLiteral("Icons: app")) == icons);
        QVERIFY(*preset(settings, QStringLiteral("Web")) == web);
        QVERIFY(!preset(settings, QStringLiteral("Gone")));
    }

    void commonFolders_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("common");
        QTest::newRow("one file") << QStringList{"/a/b/c.svg"} << "/a/b";
        QTest::newRow("three depths")
            << QStringList{"/a/b/c.svg", "/a/b/x/c.svg", "/a/b/x/y/c.svg"} << "/a/b";
        QTest::newRow("similar names") << QStringList{"/a/bc/1.svg", "/a/b/2.svg"} << "/a";
        QTest::newRow("only the root") << QStringList{"/a/1.svg", "/b/2.svg"} << "/";
        QTest::newRow("none") << QStringList{} << "";
    }

    void commonFolders()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, common);
        QCOMPARE(commonFolder(paths), common);
        for (const QString& path : paths)
            QVERIFY(path.startsWith(common));
        if (paths.size() == 3)
            QCOMPARE(relativeFolder(common, paths[2]), QStringLiteral("x/y"));
    }
};

QTEST_MAIN(TestConversionOptions)
#include "test_conversion_options.moc"
