#include "app/BackgroundDrawing.h"
#include "app/PreviewPanel.h"
#include "app/Thumbnails.h"
#include "joblist/JobList.h"
#include "joblist/JobListView.h"
#include "support/Files.h"
#include "support/FormFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <sys/stat.h>

using namespace rw;
using rw::test::drawing;
using rw::test::endlessDrawing;
using rw::test::writeFile;

namespace {

constexpr int Patience = 60000;

// A shown window over a folder of files, with a thumbnail cache of its own that outlives the
// window, so the window can be closed and opened again as a restart would.
struct Window
{
    Window()
    {
        QDir(fixture.dir.path()).mkpath(QStringLiteral("art"));
        QDir(fixture.dir.path()).mkpath(QStringLiteral("out"));
        qputenv("XDG_CACHE_HOME", fixture.path(QStringLiteral("cache")).toUtf8());
    }
    MainWindow& open()
    {
        requests.clear();
        MainWindow& form = fixture.load();
        QObject::connect(&form.backgroundDrawer(), &BackgroundDrawer::requested, &form,
                         [this, &form](const QString& source, const QString& output) {
                             const QString name = QFileInfo(source).fileName();
                             if (output.startsWith(fixture.path(QStringLiteral("cache/"))))
                                 requests << name;
                             else
                                 previews << name;
                             if (form.runPresenter().isConverting())
                                 duringRun << name;
                         });
        form.show();
        return form;
    }
    // The window wide enough for the preview, which shows the row selected.
    PreviewPanel& showPreview()
    {
        MainWindow& form = *fixture.form;
        form.resize(form.minimumWidth() + 400, form.minimumHeight());
        return form.preview();
    }
    void select(int row)
    {
        fixture.form->findChild<JobListView*>(QStringLiteral("ListView1"))
            ->setCurrentIndex(fixture.form->jobs().index(row));
    }
    void close() { fixture.form.reset(); }
    QString art(const QString& name) const { return fixture.path(QStringLiteral("art/") + name); }
    void add(const QString& name, const QByteArray& content)
    {
        writeFile(art(name), content);
        fixture.form->jobs().append(art(name));
    }
    Thumbnails& thumbnails() { return fixture.form->thumbnails(); }
    QPixmap thumbnail(const QString& name) { return thumbnails().thumbnail(art(name)); }
    // Nothing left to draw for the rows on screen.
    bool settled()
    {
        return thumbnails().isIdle() && !fixture.form->backgroundDrawer().isDrawing();
    }

    test::FormFixture fixture;
    QStringList requests; // thumbnails asked of the worker
    QStringList previews; // the same for the preview
    QStringList duringRun;
};

void setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

ino_t inodeOf(const QString& path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

QColor centreOf(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    if (image.isNull())
        return {};
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// The same colour, give or take the rounding of drawing and scaling.
bool near(const QColor& seen, const QColor& expected)
{
    return std::abs(seen.red() - expected.red()) <= 8 &&
           std::abs(seen.green() - expected.green()) <= 8 &&
           std::abs(seen.blue() - expected.blue()) <= 8 && seen.alpha() == 255;
}

} // namespace

class ThumbnailTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsOnScreenGetThumbnailsOfTheirDrawings()
    {
        Window w;
        MainWindow& form = w.open();
        w.add(QStringLiteral("wide.svg"), drawing(40, 20));
        w.add(QStringLiteral("broken.svg"), "<svg");
        w.add(QStringLiteral("notes.txt"), "only words, no drawing");
        for (int i = 0; i < 80; ++i)
            w.add(QStringLiteral("d%1.svg").arg(i, 2, 10, QLatin1Char('0')), drawing(10, 10));
        auto* view = form.findChild<JobListView*>(QStringLiteral("ListView1"));

        QTRY_VERIFY_WITH_TIMEOUT(!w.thumbnail(QStringLiteral("d00.svg")).isNull(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(w.requests.contains(QStringLiteral("broken.svg")), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(!w.thumbnail(QStringLiteral("wide.svg")).isNull(), Patience);
        // Fitted to a box as high as a row's icon, twice as wide.
        QCOMPARE(w.thumbnail(QStringLiteral("wide.svg")).size(), QSize(32, 16));
        QCOMPARE(w.thumbnail(QStringLiteral("d00.svg")).size(), QSize(16, 16));
        QTRY_VERIFY_WITH_TIMEOUT(w.settled(), Patience);
        QVERIFY(w.thumbnail(QStringLiteral("broken.svg")).isNull());
        // Only drawings reach the worker, and only those on screen.
        QVERIFY(!w.requests.contains(QStringLiteral("notes.txt")));
        QVERIFY(w.thumbnail(QStringLiteral("notes.txt")).isNull());
        QVERIFY(!w.requests.contains(QStringLiteral("d79.svg")));

        // The row shows it at its left, in the drawing's colour.
        const QRect row = view->visualRect(form.jobs().index(0));
        const QImage shown = view->viewport()->grab().toImage();
        const QColor seen = shown.pixelColor(row.left() + 2 + 16, row.center().y());
        QVERIFY2(near(seen, QColor(0x30, 0x70, 0xc0)), qPrintable(seen.name()));

        // Scrolled to the end, the rows now on screen get theirs; coming back draws nothing
        // again, not even the file that failed.
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        QTRY_VERIFY_WITH_TIMEOUT(!w.thumbnail(QStringLiteral("d79.svg")).isNull(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(w.settled(), Patience);
        const int asked = int(w.requests.size());
        view->verticalScrollBar()->setValue(0);
        QTRY_VERIFY_WITH_TIMEOUT(w.settled(), Patience);
        QCOMPARE(w.requests.size(), asked);
        QCOMPARE(w.requests.count(QStringLiteral("broken.svg")), 1);
    }

    void aRunGoesFirst()
    {
        Window w;
        MainWindow& form = w.open();
        form.findChild<QRadioButton*>(QStringLiteral("Option1"))->click();
        form.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(w.fixture.path("out"));
        w.add(QStringLiteral("first.svg"), drawing(8, 8));
        QTRY_VERIFY_WITH_TIMEOUT(!w.thumbnail(QStringLiteral("first.svg")).isNull(), Patience);

        // A file added as a run starts waits for its thumbnail until the run has ended.
        w.add(QStringLiteral("slow.svg"), test::slowDrawing(1500));
        // Asked for while the run is surely on, whatever the machine's pace.
        QObject::connect(&form.runPresenter(), &RunPresenter::started, &form,
                         [&] { form.thumbnails().want({w.art(QStringLiteral("slow.svg"))}); });
        QVERIFY(test::convertToTheEnd(form));
        QVERIFY2(w.duringRun.isEmpty(), qPrintable(w.duringRun.join(u' ')));
        QTRY_VERIFY_WITH_TIMEOUT(!w.thumbnail(QStringLiteral("slow.svg")).isNull(), Patience);
    }

    void theCacheOutlivesARestartAndFollowsChanges()
    {
        Window w;
        w.open();
        w.add(QStringLiteral("kept.svg"), drawing(12, 12));
        // Backdated, so that its rewrite below (of the same size) is told by its time alone.
        {
            QFile source(w.art(QStringLiteral("kept.svg")));
            QVERIFY(source.open(QIODevice::ReadWrite));
            QVERIFY(source.setFileTime(QDateTime::currentDateTime().addSecs(-7200),
                                       QFileDevice::FileModificationTime));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!w.thumbnail(QStringLiteral("kept.svg")).isNull(), Patience);
        const QString cached = w.thumbnails().cacheFileFor(w.art(QStringLiteral("kept.svg")));
        QVERIFY(cached.startsWith(w.fixture.path(QStringLiteral("cache/rasterwell/thumbnails/"))));
        QVERIFY(QFileInfo::exists(cached));
        // The user's own, as the desktop's thumbnails are.
        const QFile::Permissions folder = QFileInfo(QFileInfo(cached).path()).permissions();
        QCOMPARE(folder & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
                 QFile::Permissions());
        // Backdated, so that its use is seen.
        const QDateTime written = QDateTime::currentDateTime().addSecs(-3600);
        setModified(cached, written);
        const ino_t inode = inodeOf(cached);

        w.close();
        MainWindow& again = w.open();
        again.jobs().append(w.art(QStringLiteral("kept.svg")));
        QTRY_VERIFY_WITH_TIMEOUT(!w.thumbnail(QStringLiteral("kept.svg")).isNull(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(w.settled(), Patience);
        QVERIFY(w.requests.isEmpty());
        // Read, not written again; its use is recorded for pruning.
        QCOMPARE(inodeOf(cached), inode);
        QVERIFY(QFileInfo(cached).lastModified() > written.addSecs(1800));

        // The file changes: drawn again, and the old picture goes.
        writeFile(w.art(QStringLiteral("kept.svg")), drawing(12, 12, "#d02020"));
        again.resize(again.width(), again.height() + 40);
        QTRY_VERIFY_WITH_TIMEOUT(w.requests.contains(QStringLiteral("kept.svg")), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(
            near(centreOf(w.thumbnail(QStringLiteral("kept.svg"))), QColor(0xd0, 0x20, 0x20)),
            Patience);
        QVERIFY(!QFileInfo::exists(cached));
        QVERIFY(QFileInfo::exists(w.thumbnails().cacheFileFor(w.art(QStringLiteral("kept.svg")))));
    }

    void aStartClearsTheCacheOfPicturesNoLongerOfUse()
    {
        Window w;
        w.open();
        const QStringList names = {QStringLiteral("kept.svg"), QStringLiteral("edited.svg"),
                                   QStringLiteral("gone.svg"), QStringLiteral("unused.svg")};
        for (const QString& name : names)
            w.add(name, drawing(12, 12));
        for (const QString& name : names)
            QTRY_VERIFY_WITH_TIMEOUT(!w.thumbnail(name).isNull(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(w.settled(), Patience);
        QHash<QString, QString> cached;
        for (const QString& name : names)
            cached[name] = w.thumbnails().cacheFileFor(w.art(name));
        const QString folder = QFileInfo(cached[QStringLiteral("kept.svg")]).path();
        w.close();

        // Between two runs of the program: one drawing is edited, one deleted, one not looked
        // at for longer than is kept.
        writeFile(w.art(QStringLiteral("edited.svg")), drawing(12, 12, "#d02020"));
        QVERIFY(QFile::remove(w.art(QStringLiteral("gone.svg"))));
        setModified(cached[QStringLiteral("unused.svg")],
                    QDateTime::currentDateTime().addSecs(-Thumbnails::UnusedSeconds - 3600));
        // A picture that does not say which file it shows (an earlier version's).
        QImage unknown(8, 8, QImage::Format_ARGB32);
        unknown.fill(Qt::red);
        const QString unknownFile = folder + u'/' + QString(64, u'0') + QStringLiteral(".png");
        QVERIFY(unknown.save(unknownFile));
        // What a writer left: one that died a while ago, one still at work.
        const QString deadWriter = folder + QStringLiteral("/.drawing-ab12cd.png");
        writeFile(deadWriter, "half a PNG");
        setModified(deadWriter, QDateTime::currentDateTime().addDays(-2));
        const QString busyWriter = folder + QStringLiteral("/..drawing-ef34gh.png.Ef34Gh");
        writeFile(busyWriter, "half a PNG");

        MainWindow& again = w.open();
        QTRY_VERIFY_WITH_TIMEOUT(!again.thumbnails().isPruning(), Patience);
        QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        left.removeOne(QStringLiteral(".prune-lock"));
        left.sort();
        QCOMPARE(left, QStringList({QFileInfo(busyWriter).fileName(),
                                    QFileInfo(cached[QStringLiteral("kept.svg")]).fileName()}));
    }

    void theCacheIsKeptWithinItsLimit_data()
    {
        QTest::addColumn<QString>("limit");
        QTest::addColumn<QList<int>>("kept");
        // Four pictures of a little over 0.6 MiB each, used one after the other.
        QTest::newRow("2 MiB: the least recently used goes")
            << QStringLiteral("2") << QList{1, 2, 3};
        QTest::newRow("none: everything goes") << QStringLiteral("0") << QList<int>();
        QTest::newRow("unset: 100 MiB") << QString() << QList{0, 1, 2, 3};
        QTest::newRow("not a number: 100 MiB") << QStringLiteral("many") << QList{0, 1, 2, 3};
    }

    void theCacheIsKeptWithinItsLimit()
    {
        QFETCH(QString, limit);
        QFETCH(QList<int>, kept);
        Window w;
        w.open();
        QStringList cached;
        for (int i = 0; i < 4; ++i) {
            const QString source = w.art(QStringLiteral("big%1.svg").arg(i));
            writeFile(source, drawing(12, 12));
            cached << w.thumbnails().cacheFileFor(source);
        }
        w.close();
        QVERIFY(QDir().mkpath(QFileInfo(cached[0]).path()));
        for (int i = 0; i < 4; ++i) {
            // Noise does not compress: 400 × 400 pixels of it take 0.61 MiB as a PNG.
            QImage noise(400, 400, QImage::Format_ARGB32);
            for (int y = 0; y < noise.height(); ++y)
                QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)),
                                                      noise.width());
            // Marked with the file it shows, as the desktop's thumbnails are.
            noise.setText(QStringLiteral("Thumb::URI"),
                          QUrl::fromLocalFile(w.art(QStringLiteral("big%1.svg").arg(i)))
                              .toString(QUrl::FullyEncoded));
            QVERIFY(noise.save(cached[i]));
            setModified(cached[i], QDateTime::currentDateTime().addSecs((i - 4) * 3600));
        }
        if (!limit.isNull())
            w.fixture.store->saveSetting(QStringLiteral("ThumbnailCacheLimit"), limit);

        MainWindow& again = w.open();
        QTRY_VERIFY_WITH_TIMEOUT(!again.thumbnails().isPruning(), Patience);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(QFileInfo::exists(cached[i]) == kept.contains(i),
                     qPrintable(QString::number(i)));
    }

    void thePreviewShowsThePngTheOptionsMake()
    {
        Window w;
        w.fixture.store->saveSetting(QStringLiteral("SizeMode"), QStringLiteral("Width"));
        w.fixture.store->saveSetting(QStringLiteral("SizeWidth"), QStringLiteral("64"));
        MainWindow& form = w.open();
        w.add(QStringLiteral("pic.svg"), drawing(40, 20));
        w.add(QStringLiteral("notes.txt"), "only words");
        auto* view = form.findChild<JobListView*>(QStringLiteral("ListView1"));
        PreviewPanel& preview = form.preview();

        // At the designed size, and a little wider, there is no room for it.
        const QSize designed = form.minimumSize();
        const QRect designedList = view->geometry();
        QVERIFY(!preview.isVisible());
        form.resize(designed.width() + 200, designed.height());
        QVERIFY(!preview.isVisible());
        form.resize(designed.width() + 400, designed.height());
        QVERIFY(preview.isVisible());
        QVERIFY(!preview.geometry().intersects(view->geometry()));
        QVERIFY(view->width() > designedList.width());
        QVERIFY(preview.geometry().right() < preview.parentWidget()->width());

        view->setCurrentIndex(form.jobs().index(0));
        QTRY_COMPARE_WITH_TIMEOUT(preview.picture().size(), QSize(64, 32), Patience);
        QCOMPARE(preview.outputName(), QStringLiteral("pic.png"));
        QVERIFY2(preview.caption().contains(QStringLiteral("64 × 32")),
                 qPrintable(preview.caption()));

        view->setCurrentIndex(form.jobs().index(1));
        QTRY_VERIFY(preview.picture().isNull());
        QVERIFY2(preview.caption().contains(QStringLiteral("not a drawing")),
                 qPrintable(preview.caption()));
        // Edited meanwhile, it is drawn as it is now when selected again.
        writeFile(w.art(QStringLiteral("pic.svg")), drawing(80, 20));
        view->setCurrentIndex(form.jobs().index(0));
        QTRY_COMPARE_WITH_TIMEOUT(preview.picture().size(), QSize(64, 16), Patience);

        // The options change in their dialog: several sizes, one at a time.
        QTimer::singleShot(0, &form, [] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto* mode = dialog->findChild<QComboBox*>(QStringLiteral("sizeModeComboBox"));
            mode->setCurrentIndex(mode->findData(int(SizeMode::Several)));
            dialog->findChild<QLineEdit*>(QStringLiteral("sizesLineEdit"))
                ->setText(QStringLiteral("16, 48"));
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        form.showOptions();
        QTRY_COMPARE_WITH_TIMEOUT(preview.picture().size(), QSize(16, 4), Patience);
        QCOMPARE(preview.outputName(), QStringLiteral("pic-16.png"));
        preview.step(1);
        QTRY_COMPARE_WITH_TIMEOUT(preview.picture().size(), QSize(48, 12), Patience);
        QCOMPARE(preview.outputName(), QStringLiteral("pic-48.png"));
        preview.step(1); // there is no third
        QCOMPARE(preview.outputName(), QStringLiteral("pic-48.png"));

        // Back to the designed size: the list has its place again and the panel goes.
        form.resize(designed);
        QVERIFY(!preview.isVisible());
        QCOMPARE(view->geometry(), designedList);
    }

    void aNewSelectionTakesTheWorkerAtOnce()
    {
        Window w;
        MainWindow& form = w.open();
        // Longer than any wait here: only giving a drawing up lets the next one start.
        form.backgroundDrawer().setTimeLimit(3600);
        PreviewPanel& preview = w.showPreview();
        w.add(QStringLiteral("quick.svg"), drawing(40, 20));
        w.add(QStringLiteral("endless.svg"), endlessDrawing());
        QTRY_VERIFY_WITH_TIMEOUT(!w.thumbnail(QStringLiteral("quick.svg")).isNull(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(w.requests.contains(QStringLiteral("endless.svg")), Patience);

        // The endless thumbnail under way gives way to the preview the user asked for.
        w.select(1);
        QTRY_VERIFY_WITH_TIMEOUT(w.previews.contains(QStringLiteral("endless.svg")), Patience);
        QCOMPARE(preview.caption(), QStringLiteral("Drawing…"));
        // The endless preview gives way to the next selection.
        w.select(0);
        QTRY_COMPARE_WITH_TIMEOUT(preview.picture().size(), QSize(40, 20), Patience);
        QVERIFY2(preview.caption().contains(QStringLiteral("40 × 20")),
                 qPrintable(preview.caption()));
        // The thumbnail given up is asked again.
        QTRY_COMPARE_WITH_TIMEOUT(w.requests.count(QStringLiteral("endless.svg")), 2, Patience);
    }

    void aFailedPreviewIsToldAgainUntilTheFileChanges()
    {
        Window w;
        MainWindow& form = w.open();
        // Long enough for the quick drawings however busy the machine; the endless one runs
        // into it.
        constexpr int TimeLimit = 10;
        form.backgroundDrawer().setTimeLimit(TimeLimit);
        PreviewPanel& preview = w.showPreview();
        w.add(QStringLiteral("quick.svg"), drawing(40, 20));
        w.add(QStringLiteral("endless.svg"), endlessDrawing());
        w.add(QStringLiteral("broken.svg"), "<svg");

        // A drawing that runs out of time, and one librsvg refuses.
        const struct
        {
            int row;
            QString name;
            QString words;
        } failing[] = {{1, QStringLiteral("endless.svg"),
                        QStringLiteral("Stopped after %1 seconds").arg(TimeLimit)},
                       {2, QStringLiteral("broken.svg"), QStringLiteral("could not be drawn")}};
        for (const auto& file : failing) {
            w.select(file.row);
            QTRY_VERIFY2_WITH_TIMEOUT(preview.caption().contains(file.words),
                                      qPrintable(preview.caption()), Patience);
            w.select(0);
            QTRY_COMPARE_WITH_TIMEOUT(preview.picture().size(), QSize(40, 20), Patience);
            // Selected again, it says so at once, and nothing is drawn.
            w.select(file.row);
            QVERIFY2(preview.caption().contains(file.words), qPrintable(preview.caption()));
            QVERIFY(preview.picture().isNull());
            QTRY_VERIFY_WITH_TIMEOUT(w.settled(), Patience);
            QCOMPARE(w.previews.count(file.name), 1);
        }

        // Once the file changes it is drawn again.
        writeFile(w.art(QStringLiteral("endless.svg")), drawing(30, 30));
        w.select(0);
        w.select(1);
        QTRY_COMPARE_WITH_TIMEOUT(preview.picture().size(), QSize(30, 30), Patience);
    }
};

QTEST_MAIN(ThumbnailTest)
#include "test_thumbnails.moc"
