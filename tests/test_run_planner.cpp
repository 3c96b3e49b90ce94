// The run's plan on its own: the same answers for the run and for a dry run.
#include "conversion/RunPlanner.h"
#include "support/Files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace rw;

// Builds RunPlanner objects over a fixed tree of drawings in a temporary folder and checks the
// names they plan. A real run asking image() and a dry run asking preview() must get the same
// names. Collisions must be numbered, template folders made only when asked, and nothing planned
// outside the output folder.
class TestRunPlanner : public QObject
{
    Q_OBJECT

private:
    // Resolves a path below the test's temporary folder, and at({}) is the folder itself, which
    // relative() uses as its base.
    FilePath at(const QString& relative) const
    {
        return FilePath::fromText(m_dir.filePath(relative));
    }
    QStringList relative(const QList<FilePath>& paths) const
    {
        QStringList names;
        for (const FilePath& path : paths)
            names << QString::fromUtf8(path.relativeTo(at({})));
        return names;
    }

    // Lives as long as the test object, so the tree from initTestCase, and any folders a test
    // makes, stay for every later test.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("art/x/y"));
        // c.png, c.avif and c.jpg hold drawing content under image extensions, giving c.svg's
        // images a file of the run to land on.
        for (const char* name : {"art/a.svg", "art/x/a.svg", "art/x/y/b.svg", "art/c.svg",
                                 "art/c.png", "art/c.avif", "art/c.jpg"})
            test::writeFile(m_dir.filePath(QLatin1String(name)), test::drawing(4, 4));
        QDir(m_dir.path()).mkpath(QStringLiteral("out"));
    }

    // beside picks OutputRule::besideSource over the out folder, keepTree keeps the sources'
    // sub-folders, and collisions counts the names that had to be numbered.
    void eachSourcesImages_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("keepTree");
        QTest::addColumn<QString>("sizes"); // empty: as drawn
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<int>("collisions");
        // Both sources are named a.svg, so the second one's a.png becomes a (2).png, which is one
        // collision.
        QTest::newRow("one folder: later names numbered")
            << false << false << "" << QStringList{"out/a.png", "out/a (2).png", "out/b.png"} << 1;
        QTest::newRow("folder tree kept below the chosen folder")
            << false << true << "" << QStringList{"out/a.png", "out/x/a.png", "out/x/y/b.png"} << 0;
        QTest::newRow("beside the sources")
            << true << false << "" << QStringList{"art/a.png", "art/x/a.png", "art/x/y/b.png"} << 0;
        QTest::newRow("beside: the tree has no say")
            << true << true << "" << QStringList{"art/a.png", "art/x/a.png", "art/x/y/b.png"} << 0;
        // With two sizes, each source gets one name per size, so the second a.svg collides once
        // for each size, giving 2.
        QTest::newRow("several sizes")
            << false << false << "16, 32"
            << QStringList{"out/a-16.png",     "out/a-32.png", "out/a-16 (2).png",
                           "out/a-32 (2).png", "out/b-16.png", "out/b-32.png"}
            << 2;
    }

    // The run asks image() for each entry, a dry run asks preview(): the same names.
    void eachSourcesImages()
    {
        QFETCH(bool, beside);
        QFETCH(bool, keepTree);
        QFETCH(QString, sizes);
        QFETCH(QStringList, images);
        QFETCH(int, collisions);
        const QList<FilePath> files{at("art/a.svg"), at("art/x/a.svg"), at("art/x/y/b.svg")};
        ConversionOptions options;
        options.keepFolderTree = keepTree;
        if (!sizes.isEmpty()) {
            options.sizeMode = SizeMode::Several;
            options.sizes = SizeList(sizes);
        }
        const OutputRule rule =
            beside ? OutputRule::besideSource() : OutputRule::intoFolder(at("out"));
        // The two planners are built alike but kept apart, so names claimed by the run cannot
        // shape what the dry run previews. Equal lists then show that both plan on their own.
        Result<RunPlanner> run = RunPlanner::make(files, rule, options);
        Result<RunPlanner> dry = RunPlanner::make(files, rule, options);
        QVERIFY(run && dry);
        QList<FilePath> planned;
        QList<FilePath> previewed;
        for (const FilePath& file : files) {
            // Here entries() yields one image per file, or two with the sizes 16 and 32.
            for (int entry = 0; entry < run->entries().size(); ++entry) {
                const Result<PlannedImage> image =
                    run->image(file, entry, RunPlanner::Folders::Leave);
                QVERIFY(image && !image->waitsForSize);
                planned << image->path;
                // Asking again gives the same name.
                QCOMPARE(run->image(file, entry, RunPlanner::Folders::Leave)->path, image->path);
            }
            previewed << dry->preview(file);
        }
        QCOMPARE(relative(planned), images);
        QCOMPARE(previewed, planned);
        QCOMPARE(int(run->collisions().size()), collisions);
        QCOMPARE(dry->collisions().size(), run->collisions().size());
        // Nothing was made on disk for a plan that leaves the folders.
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("out/x"))));
    }

    void aNameThatWaitsForTheDrawnSize()
    {
        const QList<FilePath> files{at("art/a.svg"), at("art/x/a.svg")};
        ConversionOptions options;
        // The width and height are unknown until the drawing is rendered, so the planned path
        // keeps the placeholders and waitsForSize is set.
        options.fileNames = QStringLiteral("{name}-{width}x{height}");
        Result<RunPlanner> planner =
            RunPlanner::make(files, OutputRule::intoFolder(at("out")), options);
        QVERIFY(planner);
        const Result<PlannedImage> image = planner->image(files[0], 0, RunPlanner::Folders::Leave);
        QVERIFY(image && image->waitsForSize);
        QCOMPARE(image->path, at("out/a-{width}x{height}.png"));
        // drawnImage fills in the rendered size of 8 by 4, giving a-8x4.png.
        QCOMPARE(*planner->drawnImage(files[0], 0, QSize(8, 4)), at("out/a-8x4.png"));
        // The same size drawn from another file: numbered, as a known name would be.
        QCOMPARE(*planner->drawnImage(files[1], 0, QSize(8, 4)), at("out/a-8x4 (2).png"));
        QCOMPARE(planner->collisions().size(), 1);
        // dropCollisionsOf removes the collision recorded for files[1], leaving none.
        planner->dropCollisionsOf(files[1]);
        QVERIFY(planner->collisions().isEmpty());
    }

    // A template's folders are made below the output folder as the images are planned; a
    // name another file has already is numbered in its sub-folder; a dry run plans the same.
    void subFoldersOfTheTemplate()
    {
        const QList<FilePath> files{at("art/a.svg"), at("art/x/a.svg")};
        QDir(m_dir.path()).mkpath(QStringLiteral("themed"));
        ConversionOptions options;
        options.sizeMode = SizeMode::Several;
        options.sizes = SizeList(QStringLiteral("16, 32"));
        // The template's folder part becomes 16x16/apps and 32x32/apps below themed, made at once
        // because Folders::Make is passed.
        options.fileNames = QStringLiteral("{width}x{height}/apps/{name}");
        // The expected names show the height following the width, so the template reads 16x16 and
        // 32x32.
        options.square = true;
        options.scalableCopy = true;
        const OutputRule rule = OutputRule::intoFolder(at("themed"));
        Result<RunPlanner> run = RunPlanner::make(files, rule, options);
        Result<RunPlanner> dry = RunPlanner::make(files, rule, options);
        QVERIFY(run && dry);
        QList<FilePath> planned;
        QList<FilePath> previewed;
        for (const FilePath& file : files) {
            for (int entry = 0; entry < run->entries().size(); ++entry) {
                const Result<PlannedImage> image =
                    run->image(file, entry, RunPlanner::Folders::Make);
                QVERIFY2(image, qPrintable(image.reason()));
                QVERIFY(!image->waitsForSize);
                planned << image->path;
            }
            // drawingCopy plans the copy of the drawing itself with the svg extension, and the
            // expected list puts it in scalable/apps.
            const Result<FilePath> copy = run->drawingCopy(file, "svg", RunPlanner::Folders::Make);
            QVERIFY2(copy, qPrintable(copy.reason()));
            planned << *copy;
            previewed << dry->preview(file);
        }
        QCOMPARE(relative(planned),
                 (QStringList{"themed/16x16/apps/a.png", "themed/32x32/apps/a.png",
                              "themed/scalable/apps/a.svg", "themed/16x16/apps/a (2).png",
                              "themed/32x32/apps/a (2).png", "themed/scalable/apps/a (2).svg"}));
        QCOMPARE(previewed, planned);
        // There are three collisions because the second a.svg is numbered in each of its three
        // folders.
        QCOMPARE(run->collisions().size(), 3);
        for (const char* folder :
             {"themed/16x16/apps", "themed/32x32/apps", "themed/scalable/apps"})
            QVERIFY2(QFileInfo(m_dir.filePath(QLatin1String(folder))).isDir(), folder);
    }

    // A name that waits for the drawn size is drawn in the folders known before it, and its
    // own folders are made once the size is known.
    void subFoldersThatWaitForTheDrawnSize()
    {
        const QList<FilePath> files{at("art/a.svg")};
        QDir(m_dir.path()).mkpath(QStringLiteral("waiting"));
        ConversionOptions options;
        // Only icons comes before the first placeholder, so that is the folder known before the
        // size.
        options.fileNames = QStringLiteral("icons/{width}x{height}/{name}");
        Result<RunPlanner> planner =
            RunPlanner::make(files, OutputRule::intoFolder(at("waiting")), options);
        QVERIFY(planner);
        const Result<PlannedImage> image = planner->image(files[0], 0, RunPlanner::Folders::Make);
        QVERIFY(image && image->waitsForSize);
        QCOMPARE(image->path, at("waiting/icons/{width}x{height}/a.png"));
        // drawFolder is that known folder, and Folders::Make creates it at once.
        QCOMPARE(image->drawFolder, at("waiting/icons"));
        QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("waiting/icons"))).isDir());
        // A size of 8 by 4 fills the name to icons/8x4/a.png and makes the 8x4 folder.
        const Result<FilePath> drawn = planner->drawnImage(files[0], 0, QSize(8, 4));
        QVERIFY2(drawn, qPrintable(drawn.reason()));
        QCOMPARE(*drawn, at("waiting/icons/8x4/a.png"));
        QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("waiting/icons/8x4"))).isDir());
    }

    // Nothing is planned outside the output folder: a link where a folder of the template
    // goes is refused, not followed, and a file whose name would make a folder . or .. is
    // refused.
    void nothingLeavesTheOutputFolder_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("nameTemplate");
        QTest::addColumn<QString>("link");   // below the output folder
        QTest::addColumn<QString>("target"); // where the link leads
        QTest::addColumn<QString>("reason");
        // For the link rows, link is a path below out and target a folder below the top folder. An
        // empty target makes a plain file there instead.
        QTest::newRow("a link as the first folder") << "art/a.svg"
                                                    << "{width}/apps/{name}"
                                                    << "16"
                                                    << "outside"
                                                    << "is a link";
        QTest::newRow("a link deeper") << "art/a.svg"
                                       << "{width}/apps/{name}"
                                       << "16/apps"
                                       << "outside"
                                       << "is a link";
        // Even a link that leads back into out is refused, because a link in the template's path
        // is never followed.
        QTest::newRow("a link back into the output folder") << "art/a.svg"
                                                            << "{width}/apps/{name}"
                                                            << "16/apps"
                                                            << "out"
                                                            << "is a link";
        QTest::newRow("a file where a folder goes") << "art/a.svg"
                                                    << "{width}/apps/{name}"
                                                    << "16"
                                                    << ""
                                                    << "is not a folder";
        // With {name} as the first folder, ..svg gives the base name . and ...svg gives .., so
        // each would make a folder named . or .. below out.
        QTest::newRow("a file named ..svg") << "odd/..svg"
                                            << "{name}/{width}"
                                            << ""
                                            << ""
                                            << "could go outside";
        QTest::newRow("a file named ...svg") << "odd/...svg"
                                             << "{name}/{width}"
                                             << ""
                                             << ""
                                             << "could go outside";
    }

    void nothingLeavesTheOutputFolder()
    {
        QFETCH(QString, source);
        QFETCH(QString, nameTemplate);
        QFETCH(QString, link);
        QFETCH(QString, target);
        QFETCH(QString, reason);
        QTemporaryDir top;
        QDir(top.path()).mkpath(QStringLiteral("out"));
        QDir(top.path()).mkpath(QStringLiteral("outside"));
        QDir(top.path()).mkpath(QStringLiteral("odd"));
        QDir(top.path()).mkpath(QStringLiteral("art"));
        test::writeFile(top.filePath(source), test::drawing(4, 4));
        if (!link.isEmpty()) {
            const QString in = top.filePath(QStringLiteral("out/") + link);
            QDir().mkpath(QFileInfo(in).path());
            if (target.isEmpty())
                test::writeFile(in, "not a folder");
            else
                QVERIFY(QFile::link(top.filePath(target), in));
        }
        ConversionOptions options;
        // SizeMode::Width with 16 makes the template read 16, so its first folder is out/16.
        options.sizeMode = SizeMode::Width;
        options.width = 16;
        options.fileNames = nameTemplate;
        const FilePath file = FilePath::fromText(top.filePath(source));
        Result<RunPlanner> planner = RunPlanner::make(
            {file}, OutputRule::intoFolder(FilePath::fromText(top.filePath(QStringLiteral("out")))),
            options);
        QVERIFY(planner);
        const Result<PlannedImage> image = planner->image(file, 0, RunPlanner::Folders::Make);
        QVERIFY(!image);
        QVERIFY2(image.reason().contains(reason), qPrintable(image.reason()));
        QVERIFY(QDir(top.filePath(QStringLiteral("outside"))).isEmpty());
        // No 16 appears in the top folder beside out either, so nothing was made by a path that
        // escaped.
        QVERIFY(!QFileInfo::exists(top.filePath(QStringLiteral("16"))));
    }

    // An image that would land on a file of the run is refused: another one, or the file
    // itself (a name once claimed by another file is numbered instead).
    void anImageOnASourceIsRefused_data()
    {
        // asked picks the file whose image is requested. 0 is c.svg, whose image takes the second
        // file's name, and 1 is the second file, converted onto itself.
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<ImageFormat>("format"); // its extension is the second file's
        QTest::newRow("another file")
            << 0 << "The PNG would overwrite %1, another file of this run." << ImageFormat::Png;
        QTest::newRow("the file itself")
            << 1 << "The PNG would overwrite the file itself." << ImageFormat::Png;
        QTest::newRow("another file, as AVIF")
            << 0 << "The AVIF would overwrite %1, another file of this run." << ImageFormat::Avif;
        QTest::newRow("the file itself, as JPEG")
            << 1 << "The JPEG would overwrite the file itself." << ImageFormat::Jpeg;
    }

    void anImageOnASourceIsRefused()
    {
        QFETCH(int, asked);
        QFETCH(QString, reason);
        QFETCH(ImageFormat, format);
        // The second file carries the chosen format's extension, c.png, c.avif or c.jpg, all
        // written in initTestCase.
        const QList<FilePath> files{at("art/c.svg"),
                                    at(QStringLiteral("art/c.") + formatExtension(format))};
        ConversionOptions options;
        options.format = format;
        Result<RunPlanner> planner = RunPlanner::make(files, OutputRule::besideSource(), options);
        QVERIFY(planner);
        const Result<PlannedImage> image =
            planner->image(files[asked], 0, RunPlanner::Folders::Leave);
        QVERIFY(!image);
        // Only the rows about another file carry %1, which is filled with the second file's path
        // in the planner's text form.
        if (reason.contains(QLatin1String("%1")))
            reason = reason.arg(files[1].toText());
        QCOMPARE(image.reason(), reason);
    }
};

QTEST_GUILESS_MAIN(TestRunPlanner)
#include "test_run_planner.moc"
