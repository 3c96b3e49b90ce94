#include "support/FormFixture.h"

#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>

using namespace rw;
using rw::test::FormFixture;

class TestOutputOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void optionClicksWriteBothKeys()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* toFolderOption = form.findChild<QRadioButton*>(QStringLiteral("Option1"));
        auto* besideSourceOption = form.findChild<QRadioButton*>(QStringLiteral("Option2"));
        auto* outputFolderFrame = form.findChild<QGroupBox*>(QStringLiteral("Frame3"));
        auto stored = [&](const char* key) {
            return fixture.store->getSetting(QLatin1String(key), {});
        };

        QTest::mouseClick(besideSourceOption, Qt::LeftButton, {},
                          QPoint(5, besideSourceOption->height() / 2));
        QCOMPARE(stored("Option1"), QStringLiteral("False"));
        QCOMPARE(stored("Option2"), QStringLiteral("True"));
        QVERIFY(!outputFolderFrame->isEnabled());
        QVERIFY(!form.findChild<QLineEdit*>(QStringLiteral("Text1"))->isEnabled());

        QTest::mouseClick(toFolderOption, Qt::LeftButton, {},
                          QPoint(5, toFolderOption->height() / 2));
        QCOMPARE(stored("Option1"), QStringLiteral("True"));
        QCOMPARE(stored("Option2"), QStringLiteral("False"));
        QVERIFY(outputFolderFrame->isEnabled());
        QVERIFY(form.findChild<QPushButton*>(QStringLiteral("PushButton9"))->isEnabled());
    }

    void everyKeystrokeIsStored()
    {
        FormFixture fixture;
        MainWindow& form = fixture.load();
        auto* outputFolderEdit = form.findChild<QLineEdit*>(QStringLiteral("Text1"));
        outputFolderEdit->clear();
        QStringList seen;
        connect(outputFolderEdit, &QLineEdit::textChanged, [&] {
            seen << fixture.store->getSetting(QStringLiteral("Text1"), QStringLiteral("absent"));
        });
        QTest::keyClicks(outputFolderEdit, QStringLiteral("/ab"));
        QCOMPARE(seen, (QStringList{"/", "/a", "/ab"}));
    }

    void browsingPutsTheFolderIntoTheBox_data()
    {
        QTest::addColumn<QString>("chosen"); // "-" cancels; "." is the fixture's own folder
        QTest::addColumn<QString>("outputFolderEdit");
        QTest::newRow("a folder gets a separator") << "."
                                                   << "./";
        QTest::newRow("the root stays as it is") << "/"
                                                 << "/";
        QTest::newRow("cancel changes nothing") << "-"
                                                << "unchanged";
    }

    void browsingPutsTheFolderIntoTheBox()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, outputFolderEdit);
        FormFixture fixture;
        MainWindow& form = fixture.load();
        auto* box = form.findChild<QLineEdit*>(QStringLiteral("Text1"));
        box->setText(QStringLiteral("unchanged"));
        fixture.store->saveSetting(QStringLiteral("LastFolderDot"), QStringLiteral("/previous"));
        const QString folder = chosen == u"."   ? fixture.dir.path()
                               : chosen == u"-" ? QString()
                                                : chosen;
        fixture.dialogs.folderAnswers.enqueue(folder);

        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("PushButton9")),
                          Qt::LeftButton);
        QCOMPARE(fixture.dialogs.folderDialogs.size(), 1);
        QCOMPARE(fixture.dialogs.folderDialogs.first().prompt,
                 QStringLiteral("Please select folder:"));
        QCOMPARE(fixture.dialogs.folderDialogs.first().defaultText, QStringLiteral("/previous"));
        const QString expected = QString(outputFolderEdit).replace(u'.', fixture.dir.path());
        QCOMPARE(box->text(), expected);
        QCOMPARE(fixture.store->getSetting(QStringLiteral("Text1"), {}), expected);
        QCOMPARE(fixture.store->getSetting(QStringLiteral("LastFolderDot"), {}),
                 folder.isEmpty() ? QStringLiteral("/previous") : folder);
        QVERIFY(fixture.dialogs.boxes.isEmpty());
    }
};

QTEST_MAIN(TestOutputOptions)
#include "test_output_options.moc"
