// The run's plan on its own: the same answers for the run and for a dry run.
#include "conversion/RunPlanner.h"
#include "support/Files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace rw;

class TestRunPlanner : public QObject
{
    Q_OBJECT

private:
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

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("art/x/y"));
        for (const char* name : {"art/a.svg", "art/x/a.svg", "art/x/y/b.svg", "art/c.svg",
                                 "art/c.png", "art/c.avif", "art/c.jpg"})
            test::writeFile(m_dir.filePath(QLatin1String(name)), test::drawing(4, 4));
        QDir(m_dir.path()).mkpath(QStringLiteral("out"));
    }

    void eachSourcesImages_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("keepTree");
        QTest::addColumn<QString>("sizes"); // empty: as drawn
        QTest::addColumn<QStringList>("images");
        QTest::addColumn<int>("collisions");
        QTest::newRow("one folder: later names numbered")
            << false << false << "" << QStringList{"out/a.png", "out/a (2).png", "out/b.png"} << 1;
        QTest::newRow("folder tree kept below the chosen folder")
            << false << true << "" << QStringList{"out/a.png", "out/x/a.png", "out/x/y/b.png"} << 0;
        QTest::newRow("beside the sources")
            << true << false << "" << QStringList{"art/a.png", "art/x/a.png", "art/x/y/b.png"} << 0;
        QTest::newRow("beside: the tree has no say")
            << true << true << "" << QStringList{"art/a.png", "art/x/a.png", "art/x/y/b.png"} << 0;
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
        Result<RunPlanner> run = RunPlanner::make(files, rule, options);
        Result<RunPlanner> dry = RunPlanner::make(files, rule, options);
        QVERIFY(run && dry);
        QList<FilePath> planned;
        QList<FilePath> previewed;
        for (const FilePath& file : files) {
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
        options.fileNames = QStringLiteral("{name}-{width}x{height}");
        Result<RunPlanner> planner =
            RunPlanner::make(files, OutputRule::intoFolder(at("out")), options);
        QVERIFY(planner);
        const Result<PlannedImage> image = planner->image(files[0], 0, RunPlanner::Folders::Leave);
        QVERIFY(image && image->waitsForSize);
        QCOMPARE(image->path, at("out/a-{width}x{height}.png"));
        QCOMPARE(planner->drawnImage(files[0], 0, QSize(8, 4)), at("out/a-8x4.png"));
        // The same size drawn from another file: numbered, as a known name would be.
        QCOMPARE(planner->drawnImage(files[1], 0, QSize(8, 4)), at("out/a-8x4 (2).png"));
        QCOMPARE(planner->collisions().size(), 1);
        planner->dropCollisionsOf(files[1]);
        QVERIFY(planner->collisions().isEmpty());
    }

    // An image that would land on a file of the run is refused: another one, or the file
    // itself (a name once claimed by another file is numbered instead).
    void anImageOnASourceIsRefused_data()
    {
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
        const QList<FilePath> files{at("art/c.svg"),
                                    at(QStringLiteral("art/c.") + formatExtension(format))};
        ConversionOptions options;
        options.format = format;
        Result<RunPlanner> planner = RunPlanner::make(files, OutputRule::besideSource(), options);
        QVERIFY(planner);
        const Result<PlannedImage> image =
            planner->image(files[asked], 0, RunPlanner::Folders::Leave);
        QVERIFY(!image);
        if (reason.contains(QLatin1String("%1")))
            reason = reason.arg(files[1].toText());
        QCOMPARE(image.reason(), reason);
    }
};

QTEST_GUILESS_MAIN(TestRunPlanner)
#include "test_run_planner.moc"
