// What a run must never do, whichever route converts a file: write over a file of the run,
// let ImageMagick draw a drawing itself, run unbounded, write dates into a PNG, lose a PNG to
// another file of the same name, or refuse files for want of a program they do not need. Each
// case runs the real rasterwell-convert with the real workers and the real convert.
#include "support/Files.h"
#include "support/Processes.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <unistd.h>

using rw::test::drawing;
using rw::test::readFile;
using rw::test::writeFile;

namespace {

const QString Program = QStringLiteral(RASTERWELL_BINARY_DIR "/rasterwell-convert");

using rw::test::Ran;

Ran convert(const QStringList& arguments, const QString& workingFolder,
            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
            const QString& program = Program)
{
    return rw::test::runToTheEnd(program, arguments, {{}, workingFolder, environment});
}

QByteArray png(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The pixels alone: premultiplied, since ImageMagick may give a transparent pixel another
// colour, and without the colour space Qt reads from ImageMagick's gamma chunks.
QImage pixels(const QString& path)
{
    QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setColorSpace({});
    return image;
}

// The names of a PNG's chunks, in order.
QList<QByteArray> chunks(const QByteArray& bytes)
{
    QList<QByteArray> names;
    for (qsizetype at = 8; at + 8 <= bytes.size();) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        const QByteArray name = bytes.mid(at + 4, 4);
        names << (name == "tEXt" ? name + ':' + bytes.mid(at + 8, qMin<qsizetype>(length, 12))
                                 : name);
        at += 12 + qsizetype(length);
    }
    return names;
}

// Each record of --json by the file it came from.
QHash<QString, QJsonObject> records(const QByteArray& out)
{
    QHash<QString, QJsonObject> bySource;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        bySource.insert(QFileInfo(record.value(QStringLiteral("source")).toString()).fileName(),
                        record);
    }
    return bySource;
}

} // namespace

class TestRunSafety : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_case;
    QString path(const QString& relative) const { return m_case + u'/' + relative; }

private Q_SLOTS:
    void initTestCase()
    {
        // The program reads its presets from the settings: never the user's.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    }

    void init()
    {
        static int count = 0;
        m_case = m_dir.filePath(QString::number(++count));
        QVERIFY(QDir().mkpath(m_case));
    }

    // "links" lists name=target pairs made as symbolic links, or hard links with "==".
    void aPngNeverLandsOnAFileOfTheRun_data()
    {
        QTest::addColumn<QStringList>("pngs");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("untouched");
        QTest::addColumn<int>("failures");
        QTest::newRow("beside itself, ImageMagick")
            << QStringList{"photo.png"} << QStringList{}
            << QStringList{"--beside", "--scale", "25", "photo.png"} << QStringList{"photo.png"}
            << 1;
        QTest::newRow("a folder of PNGs into itself")
            << QStringList{"pngs/a.png", "pngs/b.png"} << QStringList{}
            << QStringList{"-o", "pngs", "--ext", "png", "pngs"}
            << QStringList{"pngs/a.png", "pngs/b.png"} << 2;
        QTest::newRow("output folder inside the tree")
            << QStringList{"tree/out/old.png"} << QStringList{}
            << QStringList{"-o", "tree/out", "--ext", "*", "tree"}
            << QStringList{"tree/out/old.png"} << 1;
        // The PNG wants the drawing's PNG name: the first of them to ask fails, the other one
        // gets a numbered name.
        QTest::newRow("a drawing beside another file of the run")
            << QStringList{"both/a.png"} << QStringList{}
            << QStringList{"--beside", "--ext", "*", "both"} << QStringList{"both/a.png"} << 1;
        QTest::newRow("through a symbolic link")
            << QStringList{"real/photo.png"} << QStringList{"links/photo.png=../real/photo.png"}
            << QStringList{"-o", "real", "links/photo.png"} << QStringList{"real/photo.png"} << 1;
        QTest::newRow("through a hard link")
            << QStringList{"h/a.png"} << QStringList{"out/a.png==h/a.png"}
            << QStringList{"-o", "out", "h/a.png"} << QStringList{"h/a.png"} << 1;
    }

    void aPngNeverLandsOnAFileOfTheRun()
    {
        QFETCH(QStringList, pngs);
        QFETCH(QStringList, links);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, untouched);
        QFETCH(int, failures);
        for (const QString& name : pngs) {
            QDir().mkpath(QFileInfo(path(name)).path());
            writeFile(path(name), png(256, 256, Qt::red));
        }
        for (const char* name : {"tree/a.svg", "both/a.svg"}) {
            QDir().mkpath(QFileInfo(path(QLatin1String(name))).path());
            writeFile(path(QLatin1String(name)), drawing(8, 8));
        }
        for (const QString& link : links) {
            const bool hard = link.contains(QLatin1String("=="));
            const QStringList parts = link.split(hard ? QStringLiteral("==") : QStringLiteral("="));
            QDir().mkpath(QFileInfo(path(parts[0])).path());
            const QByteArray name = QFile::encodeName(path(parts[0]));
            QCOMPARE(hard ? ::link(QFile::encodeName(path(parts[1])).constData(), name.constData())
                          : ::symlink(parts[1].toUtf8().constData(), name.constData()),
                     0);
        }
        QHash<QString, QByteArray> before;
        for (const QString& name : untouched)
            before.insert(name, readFile(path(name)));

        const Ran ran = convert(arguments, m_case);
        QCOMPARE(ran.status, 1);
        QCOMPARE(ran.err.count("would overwrite"), failures);
        for (const QString& name : untouched)
            QVERIFY2(readFile(path(name)) == before[name], qPrintable(name));
        QVERIFY(QFileInfo(path("links/photo.png")).isSymLink() || links.isEmpty() ||
                links.first().contains(QLatin1String("==")));
    }

    // Content decides the way: a drawing called anything is drawn by librsvg, or fails with
    // librsvg's reason; ImageMagick never draws it itself, nor reads a file it names.
    void drawingsAreDrawnByLibrsvgOrNotAtAll_data()
    {
        QTest::addColumn<QString>("renderer");
        for (const char* renderer : {"librsvg", "imagemagick"})
            QTest::newRow(renderer) << QString::fromLatin1(renderer);
    }

    void drawingsAreDrawnByLibrsvgOrNotAtAll()
    {
        QFETCH(QString, renderer);
        QDir().mkpath(path("secret"));
        QDir().mkpath(path("in"));
        QDir().mkpath(path("out"));
        const QString secret = path("secret/secret.png");
        writeFile(secret, png(64, 64, Qt::red));
        writeFile(path("in/entity.jpg"), "<?xml version=\"1.0\"?>\n<!DOCTYPE svg>\n"
                                         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
                                         "height=\"10\"><text>&nope;</text></svg>");
        QByteArray bomb = "<svg xmlns='http://www.w3.org/2000/svg' "
                          "xmlns:xlink='http://www.w3.org/1999/xlink' width='64' height='64'>"
                          "<defs><rect id='a0' width='1' height='1'/>";
        // A million rectangles from a few hundred bytes.
        for (int level = 1; level < 7; ++level) {
            bomb += "<g id='a" + QByteArray::number(level) + "'>";
            for (int i = 0; i < 10; ++i)
                bomb += "<use xlink:href='#a" + QByteArray::number(level - 1) + "'/>";
            bomb += "</g>";
        }
        writeFile(path("in/bomb.png"), bomb + "</defs><use xlink:href='#a6'/></svg>");
        writeFile(path("in/leak.jpg"), "<svg xmlns='http://www.w3.org/2000/svg' "
                                       "xmlns:xlink='http://www.w3.org/1999/xlink' width='64' "
                                       "height='64'><image width='64' height='64' xlink:href='" +
                                           secret.toUtf8() + "'/></svg>");
        writeFile(path("in/script.dat"), "push graphic-context\nviewbox 0 0 64 64\n"
                                         "image over 0,0 64,64 '" +
                                             secret.toUtf8() + "'\npop graphic-context\n");
        writeFile(path("in/good.jpg"), drawing(30, 20, "#20a040"));

        const Ran ran =
            convert({"--json", "--ext", "*", "--renderer", renderer, "-o", path("out"), path("in")},
                    m_case);
        QCOMPARE(ran.status, 1);
        const QHash<QString, QJsonObject> byFile = records(ran.out);
        for (const char* bad : {"entity.jpg", "bomb.png", "script.dat"}) {
            const QJsonObject record = byFile.value(QLatin1String(bad));
            QCOMPARE(record.value("status").toString(), QStringLiteral("failed"));
            QVERIFY2(!record.value("reason").toString().isEmpty(), bad);
        }
        QVERIFY2(byFile.value("entity.jpg").value("reason").toString().contains("nope"),
                 qPrintable(byFile.value("entity.jpg").value("reason").toString()));
        QVERIFY(!QFile::exists(path("out/entity.png")));
        QVERIFY(!QFile::exists(path("out/script.png")));
        // Drawn without what lies outside its folder, or not at all: never with the secret.
        const QImage leak(path("out/leak.png"));
        QVERIFY(leak.isNull() || leak.pixelColor(32, 32) != QColor(Qt::red));

        QCOMPARE(byFile.value("good.jpg").value("status").toString(), QStringLiteral("converted"));
        QProcess reference;
        reference.start(QStringLiteral("rsvg-convert"),
                        {path("in/good.jpg"), QStringLiteral("-o"), path("reference.png")});
        QVERIFY(reference.waitForFinished(30000));
        QCOMPARE(pixels(path("out/good.png")), pixels(path("reference.png")));
    }

    // Headers that declare more pixels than a render worker draws are refused before anything
    // is allocated, whichever route the file takes.
    void hugeImagesAreRefusedAtOnce()
    {
        QByteArray header("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
        header += QByteArray("\0\0\x75\x30\0\0\x75\x30\x08\x06\0\0\0", 13) + "crc!";
        writeFile(path("huge.png"), header);
        QByteArray gif("GIF89a\x30\x75\x30\x75", 10);
        writeFile(path("huge.gif"), gif + QByteArray(20, '\0'));
        writeFile(path("huge-drawing.jpg"), drawing(30000, 30000));
        QDir().mkpath(path("out"));
        const Ran ran =
            convert({"--json", "-o", "out", "huge.png", "huge.gif", "huge-drawing.jpg"}, m_case);
        QCOMPARE(ran.status, 1);
        const QHash<QString, QJsonObject> byFile = records(ran.out);
        for (const char* name : {"huge.png", "huge.gif", "huge-drawing.jpg"})
            QVERIFY2(byFile.value(QLatin1String(name))
                         .value("reason")
                         .toString()
                         .contains(QStringLiteral("30000 × 30000")),
                     qPrintable(byFile.value(QLatin1String(name)).value("reason").toString()));
    }

    // The same file gives the same bytes on every run: ImageMagick's PNGs carry no dates.
    void pngsCarryNoDates()
    {
        writeFile(path("a.png"), png(20, 10, Qt::blue));
        writeFile(path("b.svg"), drawing(20, 10));
        QImage(path("a.png")).save(path("c.jpg"));
        QDir().mkpath(path("out"));
        const Ran ran =
            convert({"--renderer", "imagemagick", "-o", "out", "a.png", "b.svg", "c.jpg"}, m_case);
        QCOMPARE(ran.status, 0);
        for (const char* name : {"out/a.png", "out/b.png", "out/c.png"}) {
            const QList<QByteArray> found = chunks(readFile(path(QLatin1String(name))));
            QVERIFY2(found.contains("IDAT"), name);
            QVERIFY2(!found.contains("tIME"), name);
            for (const QByteArray& chunk : found)
                QVERIFY2(!chunk.startsWith("tEXt:date"), name);
        }
    }

    // Two different files that come to one PNG name both keep their PNG: the later one gets a
    // number, and the command line tells the real path. The same file twice still makes one.
    void sameNamesAreAllKept()
    {
        for (const auto& [name, size] :
             {std::pair{"a.svg", 10}, {"x/a.svg", 11}, {"x/y/a.svg", 12}}) {
            QDir().mkpath(QFileInfo(path(QLatin1String(name))).path());
            writeFile(path(QLatin1String(name)), drawing(size, size));
        }
        QDir().mkpath(path("out"));
        const Ran ran = convert(
            {"--json", "-j", "2", "-o", "out", "a.svg", "x/a.svg", "x/y/a.svg", "a.svg"}, m_case);
        QCOMPARE(ran.status, 0);
        QCOMPARE(QDir(path("out")).entryList(QDir::Files),
                 (QStringList{"a (2).png", "a (3).png", "a.png"}));
        QCOMPARE(QImage(path("out/a.png")).width(), 10);
        QCOMPARE(QImage(path("out/a (2).png")).width(), 11);
        QCOMPARE(QImage(path("out/a (3).png")).width(), 12);
        QStringList told;
        for (const QByteArray& line : ran.out.split('\n'))
            if (!line.isEmpty())
                told << QDir(path("out"))
                            .relativeFilePath(QJsonDocument::fromJson(line)
                                                  .object()
                                                  .value("outputs")
                                                  .toArray()
                                                  .first()
                                                  .toString());
        told.sort();
        QCOMPARE(told, (QStringList{"a (2).png", "a (3).png", "a.png", "a.png"}));
        QVERIFY2(ran.err.contains("2 files shared a name"), ran.err.constData());

        // A name that waits for the drawn size is claimed the same way.
        QDir().mkpath(path("sized"));
        const Ran sized = convert(
            {"--name", "{name}-{height}", "-o", "sized", "x/a.svg", "x/y/a.svg", "--width", "16"},
            m_case);
        QCOMPARE(sized.status, 0);
        QCOMPARE(QDir(path("sized")).entryList(QDir::Files),
                 (QStringList{"a-16 (2).png", "a-16.png"}));
    }

    // A program that is missing fails only the files that need it.
    void aMissingHelperFailsOnlyItsOwnFiles()
    {
        writeFile(path("a.svg"), drawing(10, 10));
        writeFile(path("b.png"), png(10, 10, Qt::blue));
        QDir().mkpath(path("out"));
        QDir().mkpath(path("alone"));
        // A copy of the program without its render worker beside it.
        const QString alone = path("alone/rasterwell-convert");
        QVERIFY(QFile::copy(Program, alone));
        QVERIFY(QFile::setPermissions(alone, QFile::ReadOwner | QFile::ExeOwner));
        Ran ran = convert({"--json", "-o", "out", "a.svg", "b.png"}, m_case,
                          QProcessEnvironment::systemEnvironment(), alone);
        QCOMPARE(ran.status, 1);
        QHash<QString, QJsonObject> byFile = records(ran.out);
        QVERIFY2(byFile.value("a.svg").value("reason").toString().contains("rasterwell-render"),
                 ran.out.constData());
        QCOMPARE(byFile.value("b.png").value("status").toString(), QStringLiteral("converted"));

        // No rsvg-convert on PATH: ImageMagick still converts what is not a drawing, and the
        // workers still draw the drawings.
        QDir().mkpath(path("bin"));
        QVERIFY(QFile::link(QStandardPaths::findExecutable("convert"), path("bin/convert")));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", path("bin"));
        for (const char* renderer : {"librsvg", "imagemagick"}) {
            QDir(path("out")).removeRecursively();
            QDir().mkpath(path("out"));
            ran = convert({"--json", "--renderer", renderer, "-o", "out", "a.svg", "b.png"}, m_case,
                          environment);
            byFile = records(ran.out);
            QCOMPARE(byFile.value("b.png").value("status").toString(), QStringLiteral("converted"));
            const bool workers = renderer == QLatin1String("librsvg");
            QCOMPARE(ran.status, workers ? 0 : 1);
            QCOMPARE(byFile.value("a.svg").value("status").toString(),
                     workers ? QStringLiteral("converted") : QStringLiteral("failed"));
            if (!workers)
                QVERIFY2(byFile.value("a.svg").value("reason").toString().contains("rsvg-convert"),
                         ran.out.constData());
        }
    }
};

QTEST_MAIN(TestRunSafety)
#include "test_run_safety.moc"
