/*
 * Tests run against an installed copy, whose prefix and settings file come in environment
 * variables. One slot checks that the program finds its data folder, cursor files, samples and
 * render worker starting from its bin folder. Another checks that the snapshot setting, once
 * unscrambled with the build key, lists exactly the installed samples. A third converts every
 * sample to PNG through the installed worker.
 */
#include "app/CursorFile.h"
#include "app/Scramble.h"
#include "base/BuildSettings.h"
#include "conversion/RenderWorkerConverter.h"
#include "joblist/JobList.h"
#include "support/FormFixture.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>

using namespace rw;

// Checks an installed copy of the program (see installed_program.sh, which installs it, starts
// it once and hands over its prefix and the settings that first start wrote).
class TestInstalled : public QObject
{
    Q_OBJECT

private:
    // Empty when the variable is unset; initTestCase stops the run in that case, before any path
    // built from it is used.
    QString m_prefix = qEnvironmentVariable("RASTERWELL_PREFIX");
    QString m_data = m_prefix + QStringLiteral("/share/rasterwell");

    // Full paths of the plain files in the installed Samples folder, in the order QDir lists them.
    QStringList installedSamples() const
    {
        QStringList paths;
        for (const QString& name : QDir(m_data + QStringLiteral("/Samples")).entryList(QDir::Files))
            paths << m_data + QStringLiteral("/Samples/") + name;
        return paths;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode sends QStandardPaths to test locations instead of the user's real folders.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(!m_prefix.isEmpty(), "run through installed_program.sh");
    }

    void findsItsInstalledFiles()
    {
        // The data folder is found as the share folder beside bin, given only the bin folder.
        QCOMPARE(Locations::forProgramFolder(m_prefix + QStringLiteral("/bin")).dataFolder, m_data);
        QVERIFY(loadCursorFile(m_data + QStringLiteral("/HAND-M.CUR")).has_value());
        QVERIFY(loadCursorFile(m_data + QStringLiteral("/drag.ico")).has_value());
        QVERIFY(installedSamples().size() >= 6);
        // The render worker is expected under libexec beside bin, not in bin itself.
        QCOMPARE(findRenderWorker(m_prefix + QStringLiteral("/bin")),
                 m_prefix + QStringLiteral("/libexec/rasterwell/rasterwell-render"));
    }

    void theFirstStartRecordedTheInstalledSamples()
    {
        IniSettingsStore store(qEnvironmentVariable("RASTERWELL_SETTINGS_FILE"),
                               QStringLiteral("Rasterwell"));
        const QString snapshot = store.getSetting(QStringLiteral("Snapshot"), {});
        QVERIFY(!snapshot.isEmpty());
        // The snapshot is stored scrambled. It is turned back into bytes with toLatin1,
        // unscrambled with the build's key, read as UTF-8 and split on '|' into paths.
        const QStringList recorded =
            QString::fromUtf8(UnscrambleText(snapshot.toLatin1(), QByteArray(build::ScrambleKey)))
                .split(u'|');
        const QStringList installed = installedSamples();
        // Compared as sets, so the order of paths in the snapshot and any repeated path do not
        // matter.
        QCOMPARE(QSet<QString>(recorded.begin(), recorded.end()),
                 QSet<QString>(installed.begin(), installed.end()));
    }

    void everySampleConverts()
    {
        test::FormFixture fixture;
        fixture.locations.dataFolder = m_data;
        fixture.locations.programFolder = m_prefix + QStringLiteral("/bin"); // its own worker
        MainWindow& form = fixture.load();
        form.loadSamples();
        // loadSamples adds one row for each installed sample.
        QCOMPARE(form.jobs().count(), installedSamples().size());

        // Option1 sends every result to the folder typed in Text1, here the fixture's Desktop
        // folder.
        form.findChild<QRadioButton*>(QStringLiteral("Option1"))->click();
        form.findChild<QLineEdit*>(QStringLiteral("Text1"))
            ->setText(fixture.path(QStringLiteral("Desktop")));
        QVERIFY(test::convertToTheEnd(form));
        QCOMPARE(fixture.dialogs.boxTexts().last(), QStringLiteral("Done."));
        for (const QString& source : installedSamples()) {
            // Each result is named after the source's complete base name plus .png, so a.b.svg
            // becomes a.b.png.
            const QString png = fixture.path(QStringLiteral("Desktop/")) +
                                QFileInfo(source).completeBaseName() + QStringLiteral(".png");
            const QImage image(png);
            QVERIFY2(!image.isNull() && image.width() > 0, qPrintable(png));
        }
    }
};

QTEST_MAIN(TestInstalled)
#include "test_installed.moc"
