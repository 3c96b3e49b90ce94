#include "app/CaptionProgressBar.h"
#include "conversion/ConversionRun.h"
#include "joblist/JobList.h"
#include "support/Files.h"
#include "support/FormFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace rw;
using rw::test::drawing;
using rw::test::FormFixture;
using rw::test::writeFile;

namespace {

// A window over a folder of drawings, with the output options set as a test wants them.
struct Run
{
    Run()
    {
        QDir(fixture.dir.path()).mkpath(QStringLiteral("art"));
        QDir(fixture.dir.path()).mkpath(QStringLiteral("out"));
        form = &fixture.load();
        form->setPollInterval(2);
    }
    QString art(const QString& name) const { return fixture.path(QStringLiteral("art/") + name); }
    QString out(const QString& name = {}) const
    {
        return fixture.path(QStringLiteral("out/") + name);
    }
    QLineEdit* text1() { return form->findChild<QLineEdit*>(QStringLiteral("Text1")); }
    CaptionProgressBar* bar()
    {
        return form->findChild<CaptionProgressBar*>(QStringLiteral("ProgressBar1"));
    }
    void toFolder(const QString& folder)
    {
        form->findChild<QRadioButton*>(QStringLiteral("Option1"))->click();
        text1()->setText(folder);
    }
    void besideSources() { form->findChild<QRadioButton*>(QStringLiteral("Option2"))->click(); }
    void set(const char* key, const QString& value)
    {
        fixture.store->saveSetting(QLatin1String(key), value);
    }
    // For what depends on the files going one after the other.
    void oneAtATime() { set("Converters", QStringLiteral("1")); }
    // Every file through ImageMagick's convert, as the program did before it had workers.
    void throughImageMagick() { set("Renderer", QStringLiteral("ImageMagick")); }
    QStringList boxes() const { return fixture.dialogs.boxTexts(); }
    // A converter that behaves like convert, except that it never ends for a drawing whose
    // name holds "hang" (and leaves a grandchild behind, whose pid it writes down).
    void useHangingConverter(int limitSeconds)
    {
        const QString script = fixture.path(QStringLiteral("fake-convert"));
        writeFile(script, QStringLiteral("#!/bin/sh\n"
                                         "case \"$1\" in -version) exec convert -version;; esac\n"
                                         "case \"$(readlink \"${1#RWSVG:}\")\" in *hang*)\n"
                                         "  sleep 300 & echo $! > '%1'; wait; exit 1;;\n"
                                         "esac\n"
                                         "exec convert \"$@\"\n")
                              .arg(fixture.path(QStringLiteral("grandchild")))
                              .toUtf8());
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ExeOther | QFile::ReadOther);
        throughImageMagick();
        fixture.store->saveSetting(QStringLiteral("Converter"), script);
        fixture.store->saveSetting(QStringLiteral("ConverterTimeLimit"),
                                   QString::number(limitSeconds));
    }
    pid_t grandchild() const
    {
        QFile file(fixture.path(QStringLiteral("grandchild")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
    }

    FormFixture fixture;
    Form1* form = nullptr;
};

} // namespace

class TestConversionRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void refusals_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("folder"); // relative to the fixture; "-" for the empty text
        QTest::addColumn<QString>("message");
        QTest::newRow("empty list") << 0 << "out"
                                    << "No files added.";
        QTest::newRow("missing folder") << 1 << "missing"
                                        << "Folder does not exist. Please select another folder.";
        QTest::newRow("empty folder text")
            << 1 << "-"
            << "Folder does not exist. Please select another folder.";
        QTest::newRow("a file") << 1 << "art/a.svg"
                                << "Folder does not exist. Please select another folder.";
    }

    void refusals()
    {
        QFETCH(int, rows);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        Run run;
        writeFile(run.art(QStringLiteral("a.svg")), drawing(10, 10));
        if (rows)
            run.form->jobs().append(run.art(QStringLiteral("a.svg")));
        run.toFolder(folder == u"-" ? QString() : run.fixture.path(folder));
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.boxes(), QStringList{message});
        QCOMPARE(run.fixture.dialogs.boxes.first().title, QStringLiteral("Rasterwell"));
        QCOMPARE(run.form->pointer(), Pointer::Default);
        QCOMPARE(run.bar()->caption(), QStringLiteral("Progress Bar"));
        QVERIFY(QDir(run.out()).isEmpty());
        QVERIFY(!run.form->conversionRun().isConverting());
    }

    void convertsIntoTheChosenFolderAndBesideTheSources()
    {
        Run run;
        const QStringList names{"plain.svg", "with space.svg", "a[1].svg",  "50%d.svg",
                                "{a,b}.svg", "zoë 日本.svg",   "-dash.svg", "no-extension"};
        for (int i = 0; i < names.size(); ++i) {
            writeFile(run.art(names[i]), drawing(20 + i, 10 + i));
            run.form->jobs().append(run.art(names[i]));
        }
        writeFile(run.out(QStringLiteral("a1.png")), "decoy");
        writeFile(run.out(QStringLiteral("500.png")), "decoy");

        run.toFolder(run.out()); // without a trailing separator
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.boxes(), QStringList{"Done."});
        for (int i = 0; i < names.size(); ++i) {
            const QString png = run.out(QString(names[i]).remove(QStringLiteral(".svg")) + ".png");
            QCOMPARE(QImage(png).size(), QSize(20 + i, 10 + i));
        }
        QFile decoy(run.out(QStringLiteral("a1.png")));
        QVERIFY(decoy.open(QIODevice::ReadOnly));
        QCOMPARE(decoy.readAll(), QByteArray("decoy"));

        run.besideSources();
        run.text1()->clear(); // does not matter beside the sources
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.boxes(), (QStringList{"Done.", "Done."}));
        QCOMPARE(QImage(run.art(QStringLiteral("with space.png"))).size(), QSize(21, 11));
        QCOMPARE(QImage(run.art(QStringLiteral("-dash.png"))).size(), QSize(26, 16));
        QCOMPARE(run.form->pointer(), Pointer::Default);
    }

    void theBarFollowsTheFiles()
    {
        Run run;
        run.oneAtATime();
        for (const char* name : {"a.svg", "b.svg", "c.svg", "d.svg"}) {
            writeFile(run.art(QLatin1String(name)), drawing(12, 12));
            run.form->jobs().append(run.art(QLatin1String(name)));
        }
        run.toFolder(run.out());
        QList<int> values;
        QStringList captions;
        int secondPresses = 0;
        connect(run.bar(), &CaptionProgressBar::barValueChanged, run.bar(), [&](int value) {
            values << value;
            captions << run.bar()->caption();
            if (value == 50) {
                ++secondPresses;
                run.form->conversionRun().PushButton2_Click(); // refused: a run is under way
                QCOMPARE(run.form->pointer(), Pointer::Busy);
            }
        });
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(values, (QList<int>{25, 50, 75, 100, 0}));
        QCOMPARE(captions.mid(0, 4), (QStringList{"Progress Bar", "Processing: a.svg",
                                                  "Processing: b.svg", "Processing: c.svg"}));
        QCOMPARE(run.bar()->caption(), QStringLiteral("Progress Bar"));
        QCOMPARE(secondPresses, 1);
        QCOMPARE(run.boxes(), QStringList{"Done."});
    }

    void aRowThatVanishesIsReportedAndSkipped()
    {
        Run run;
        for (const char* name : {"a.svg", "b.svg", "c.svg"}) {
            writeFile(run.art(QLatin1String(name)), drawing(6, 6));
            run.form->jobs().append(run.art(QLatin1String(name)));
        }
        run.toFolder(run.out());
        // While the first file converts, the last two rows go (the list's own removals are
        // refused during a run; this stands for any change the run cannot foresee).
        connect(run.bar(), &CaptionProgressBar::barValueChanged, run.bar(), [&](int value) {
            if (value > 0 && run.form->jobs().count() == 3) {
                run.form->jobs().removeRowAt(3);
                run.form->jobs().removeRowAt(2);
            }
        });
        QVERIFY(test::convertToTheEnd(*run.form));
        const QStringList boxes = run.boxes();
        QCOMPARE(boxes.size(), 3);
        QVERIFY(boxes[0].contains(
            QStringLiteral("in Pixmill2021/08/31.Form1.PushButton2_Click at line 116\r\r")));
        QVERIFY(boxes[1].contains(QStringLiteral("at line 116\r\r")));
        QCOMPARE(boxes[2], QStringLiteral("Done."));
        QVERIFY(QFile::exists(run.out(QStringLiteral("a.png"))));
        QVERIFY(!QFile::exists(run.out(QStringLiteral("b.png"))));
    }

    void failuresAreListedAfterTheRun()
    {
        // A folder is read-only only to someone other than root: ctest runs this case again
        // as an unprivileged user, where the read-only folder joins the failures.
        const bool privileged = ::geteuid() == 0;
        Run run;
        writeFile(run.art(QStringLiteral("good.svg")), drawing(8, 8));
        writeFile(run.art(QStringLiteral("broken.svg")),
                  "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect");
        writeFile(run.art(QStringLiteral("broken.png")), "an earlier good result");
        QVERIFY(::mkfifo(QFile::encodeName(run.art(QStringLiteral("pipe.svg"))).constData(),
                         0600) == 0);
        QDir(run.fixture.dir.path()).mkpath(QStringLiteral("locked"));
        const QString locked = run.fixture.path(QStringLiteral("locked/inside.svg"));
        writeFile(locked, drawing(8, 8));
        QVERIFY(::chmod(QFile::encodeName(run.fixture.path(QStringLiteral("locked"))).constData(),
                        0555) == 0);
        const QStringList rows{run.art(QStringLiteral("good.svg")),
                               run.art(QStringLiteral("broken.svg")),
                               run.art(QStringLiteral("missing.svg")),
                               run.art(QStringLiteral("pipe.svg")),
                               locked,
                               run.art(QStringLiteral("good.svg"))};
        run.form->jobs().append(rows);
        run.besideSources();
        QVERIFY(test::convertToTheEnd(*run.form));
        ::chmod(QFile::encodeName(run.fixture.path(QStringLiteral("locked"))).constData(), 0755);

        QStringList failed;
        for (const FailedFile& file : run.form->conversionRun().failures()) {
            QVERIFY2(!file.reason.trimmed().isEmpty(), qPrintable(file.source));
            failed << file.source;
        }
        QStringList expected{rows[1], rows[2], rows[3]};
        if (!privileged)
            expected << locked;
        QCOMPARE(failed, expected);
        QCOMPARE(QImage(run.art(QStringLiteral("good.png"))).size(), QSize(8, 8));
        QFile earlier(run.art(QStringLiteral("broken.png")));
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("an earlier good result"));

        const auto& box = run.fixture.dialogs.boxes.last();
        QVERIFY(box.text.startsWith(
            QStringLiteral("Done, but %1 of 6 files could not be converted").arg(expected.size())));
        for (const QString& source : expected)
            QVERIFY(box.details.contains(source));
        QVERIFY(!run.boxes().contains(QStringLiteral("Done.")));
    }

    void theClosingMessageSaysWhatHappened_data()
    {
        QTest::addColumn<QStringList>("files"); // "good", "pipe" (fails), "missing" (fails)
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("details"); // a line the details hold; empty for none
        QTest::newRow("one of one") << QStringList{"pipe"} << "The file could not be converted:"
                                    << "";
        QTest::newRow("one of two")
            << QStringList{"good", "pipe"} << "Done, but 1 of 2 files could not be converted:"
            << "";
        QTest::newRow("none of three")
            << QStringList{"pipe", "pipe", "missing"} << "None of the 3 files could be converted."
            << "2 files: The file is not a regular file.";
        QTest::newRow("grouped by reason") << QStringList{"good", "pipe", "pipe", "pipe"}
                                           << "Done, but 3 of 4 files could not be converted."
                                           << "3 files: The file is not a regular file.";
    }

    void theClosingMessageSaysWhatHappened()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, opening);
        QFETCH(QString, details);
        Run run;
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString name = run.art(QStringLiteral("%1-%2.svg").arg(files[i]).arg(i));
            if (files[i] == u"good")
                writeFile(name, drawing(6, 6));
            else if (files[i] == u"pipe")
                QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
            run.form->jobs().append(name);
        }
        run.toFolder(run.out());
        QVERIFY(test::convertToTheEnd(*run.form));
        const auto& box = run.fixture.dialogs.boxes.last();
        QVERIFY2(box.text.startsWith(opening), qPrintable(box.text));
        QCOMPARE(box.icon, MessageIcon::Exclamation);
        if (!details.isEmpty())
            QVERIFY2(box.details.split(u'\n').contains(details), qPrintable(box.details));
    }

    void aConverterThatNeverEndsIsStopped()
    {
        Run run;
        run.useHangingConverter(1);
        writeFile(run.art(QStringLiteral("hang.svg")), drawing(8, 8));
        writeFile(run.art(QStringLiteral("after.svg")), drawing(9, 9));
        run.form->jobs().append(
            QStringList{run.art(QStringLiteral("hang.svg")), run.art(QStringLiteral("after.svg"))});
        run.toFolder(run.out());
        QSet<QString> captions;
        QTimer sample;
        connect(&sample, &QTimer::timeout, [&] { captions.insert(run.bar()->caption()); });
        sample.start(1);
        QVERIFY(test::convertToTheEnd(*run.form));
        sample.stop();

        QCOMPARE(run.form->conversionRun().failures().size(), 1);
        QCOMPARE(run.form->conversionRun().failures().first().source,
                 run.art(QStringLiteral("hang.svg")));
        QVERIFY(run.form->conversionRun().failures().first().reason.contains(
            QStringLiteral("1 second")));
        QCOMPARE(QImage(run.out(QStringLiteral("after.png"))).size(), QSize(9, 9));
        QVERIFY(run.grandchild() > 0);
        QTRY_VERIFY(::kill(run.grandchild(), 0) != 0);
        // The slow file's caption counted while it ran.
        QVERIFY(captions.contains(QStringLiteral("Processing: hang.svg, Please wait.. 0")));
        QVERIFY(captions.contains(QStringLiteral("Processing: hang.svg, Please wait.. 10")));
    }

    void closingTheWindowEndsTheRun()
    {
        Run run;
        run.oneAtATime();
        run.useHangingConverter(300);
        writeFile(run.art(QStringLiteral("hang.svg")), drawing(8, 8));
        writeFile(run.art(QStringLiteral("never.svg")), drawing(8, 8));
        run.form->jobs().append(
            QStringList{run.art(QStringLiteral("hang.svg")), run.art(QStringLiteral("never.svg"))});
        run.toFolder(run.out());
        run.form->show();
        run.fixture.dialogs.answers.enqueue(MessageAnswer::Yes); // Stop and Quit
        QTimer::singleShot(300, run.form, [&] { run.form->close(); });
        QVERIFY(test::convertToTheEnd(*run.form));
        QVERIFY(!run.form->conversionRun().isConverting());
        QCOMPARE(run.boxes(),
                 QStringList{QStringLiteral("Stop converting and quit? 0 of 2 files are done.")});
        QVERIFY(!QFile::exists(run.out(QStringLiteral("never.png"))));
        QTRY_VERIFY(run.grandchild() > 0 && ::kill(run.grandchild(), 0) != 0);
    }

    void noConverterIsSaidOncePlainly()
    {
        Run run;
        run.throughImageMagick();
        run.fixture.store->saveSetting(QStringLiteral("Converter"),
                                       run.fixture.path(QStringLiteral("nothing-here")));
        writeFile(run.art(QStringLiteral("a.svg")), drawing(8, 8));
        run.form->jobs().append(
            QStringList{run.art(QStringLiteral("a.svg")), run.art(QStringLiteral("a.svg"))});
        run.toFolder(run.out());
        QVERIFY(test::convertToTheEnd(*run.form));
        QCOMPARE(run.boxes().size(), 1);
        QVERIFY(run.boxes().first().startsWith(QStringLiteral("Nothing was converted.")));
        QVERIFY(QDir(run.out()).isEmpty());
        QCOMPARE(run.form->pointer(), Pointer::Default);
    }
};

QTEST_MAIN(TestConversionRun)
#include "test_conversion_run.moc"
