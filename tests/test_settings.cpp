#include "base/ErrorReport.h"
#include "base/Settings.h"
#include "platform/IniSettingsStore.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace rw;

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void writesReachTheDiskAtOnce()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        IniSettingsStore store(file, SettingsSection);
        Settings settings(store);
        settings.saveBoolean(Setting::Option1, false);
        settings.save(Setting::Extension, QStringLiteral("txt"));

        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        QVERIFY(bytes.contains("[Rasterwell]"));
        QVERIFY(bytes.contains("Option1=False"));
        QVERIFY(bytes.contains("Extension=txt"));

        IniSettingsStore reopened(file, SettingsSection);
        QCOMPARE(Settings(reopened).text(Setting::Extension), QStringLiteral("txt"));
        QCOMPARE(Settings(reopened).text(Setting::LastFolder), QString());
        QCOMPARE(Settings(reopened).text(Setting::Option2), QStringLiteral("0"));
        QCOMPARE(reopened.getSetting(QStringLiteral("Snapshot"), QStringLiteral("False")),
                 QStringLiteral("False"));
    }

    void everyTextSurvivesTheFile()
    {
        // Codes 1 to 255 (the stored sample record uses all of them), commas, equals
        // signs, quotes and non-Latin text must come back as they went in.
        QString allCodes;
        for (int code = 1; code <= 255; ++code)
            allCodes.append(QChar(code));
        const QStringList texts{allCodes, QStringLiteral("a, b=c;d \"e\" [f]"),
                                QStringLiteral("/home/zoë/日本語/ with space/")};
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        {
            IniSettingsStore store(file, SettingsSection);
            for (int i = 0; i < texts.size(); ++i)
                store.saveSetting(QStringLiteral("Key%1").arg(i), texts[i]);
        }
        IniSettingsStore reopened(file, SettingsSection);
        for (int i = 0; i < texts.size(); ++i)
            QCOMPARE(reopened.getSetting(QStringLiteral("Key%1").arg(i), {}), texts[i]);
    }

    void readsBooleans_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected"); // 1 true, 0 false, -1 type mismatch
        QTest::newRow("True") << "True" << 1;
        QTest::newRow("False") << "False" << 0;
        QTest::newRow("lower case") << "true" << 1;
        QTest::newRow("default of Option1") << "1" << 1;
        QTest::newRow("default of Option2") << "0" << 0;
        QTest::newRow("minus one") << "-1" << 1;
        QTest::newRow("fraction") << "0.5" << 1;
        QTest::newRow("maybe") << "maybe" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("yes") << "yes" << -1;
    }

    void readsBooleans()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        if (expected < 0) {
            QVERIFY_THROWS_EXCEPTION(Failure, parseBoolean(text));
            return;
        }
        QCOMPARE(parseBoolean(text), expected == 1);
        QCOMPARE(booleanText(expected == 1), expected == 1 ? "True" : "False");
    }

    void unreadableFileIsSetAsideBeforeItIsRewritten()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Quenvail.ini"));
        const QByteArray original = "[Rasterwell\nOption1=True\nText1=/srv/out/\n";
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(original);
        }
        IniSettingsStore store(file, SettingsSection);
        QVERIFY(!store.setAsideCopy().isEmpty());
        store.saveSetting(QStringLiteral("Option1"), QStringLiteral("False"));

        QFile copy(store.setAsideCopy());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), original);
    }

    void unwritableFolderDoesNotStopTheProgram()
    {
        // A regular file where the folder should be: no one, root included, can write there.
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        IniSettingsStore store(dir.filePath(QStringLiteral("config/Quenvail.ini")),
                               SettingsSection);
        store.saveSetting(QStringLiteral("Text1"), QStringLiteral("/tmp/out/"));
        QVERIFY(!store.lastWriteReachedDisk());
        QCOMPARE(store.getSetting(QStringLiteral("Text1"), {}), QStringLiteral("/tmp/out/"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
