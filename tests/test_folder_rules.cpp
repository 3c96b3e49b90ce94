/*
 * Table-driven tests for two name rules: matchesWildcard, which compares a file name with a
 * pattern using * and ? while ignoring case, and HasUnsafeChars, which flags raw name bytes that
 * hold control characters, a question mark or bytes that are not whole UTF-8. Each _data slot
 * fills rows that the slot of the same name then fetches and checks one by one.
 */
#include "joblist/FolderWalk.h"

#include <QTest>

using namespace rw;

class TestFolderRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wildcards_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matches");
        QTest::newRow("extension") << "logo.svg"
                                   << "*.svg" << true;
        QTest::newRow("case ignored") << "LOGO.SVG"
                                      << "*.svg" << true;
        QTest::newRow("other extension") << "logo.svgz"
                                         << "*.svg" << false;
        QTest::newRow("two extensions") << "a.b.svg"
                                        << "*.svg" << true;
        // *.* still matches a name with no dot at all, so the dot after the star is not required
        // here.
        QTest::newRow("star dot star, no dot") << "README"
                                               << "*.*" << true;
        QTest::newRow("star") << "anything"
                              << "*" << true;
        QTest::newRow("question mark") << "a1.svg"
                                       << "a?.svg" << true;
        QTest::newRow("question mark needs one") << "a.svg"
                                                 << "a?.svg" << false;
        // The star has to give back characters. Stopping after the first "ab-" leaves "ab-c.txt"
        // against "c.txt" and fails, so only a later split matches.
        QTest::newRow("star backtracks") << "ab-ab-c.txt"
                                         << "*ab-c.txt" << true;
        QTest::newRow("pattern longer") << "a"
                                        << "a*b" << false;
        QTest::newRow("empty name") << ""
                                    << "*" << true;
        // Each dot in the pattern needs its own dot in the name, so the doubled one cannot match.
        QTest::newRow("dot typed twice") << "a.svg"
                                         << "*..svg" << false;
        // Case folding reaches beyond ASCII, so accented capitals match their lower-case forms.
        QTest::newRow("non-ASCII, case") << "ÉTÉ.svg"
                                         << "été.*" << true;
    }

    void wildcards()
    {
        QFETCH(QString, name);
        QFETCH(QString, pattern);
        QFETCH(bool, matches);
        QCOMPARE(matchesWildcard(name, pattern), matches);
    }

    void unsafeNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("unsafe");
        QTest::newRow("plain") << QByteArray("art") << false;
        // Spaces, brackets and braces are allowed in a name, while a question mark is not.
        QTest::newRow("spaces and brackets") << QByteArray("my art [1] {a,b}") << false;
        QTest::newRow("accented and CJK") << QByteArray("zoë 日本") << false;
        QTest::newRow("question mark") << QByteArray("what?") << true;
        QTest::newRow("tab") << QByteArray("a\tb") << true;
        QTest::newRow("newline") << QByteArray("a\nb") << true;
        QTest::newRow("DEL") << QByteArray("a\x7f") << true;
        QTest::newRow("C1 control U+0085") << QByteArray("a\xc2\x85") << true;
        // A no-break space passes, even though U+0085 just above fails as a C1 control.
        QTest::newRow("U+00A0 is fine") << QByteArray("a\xc2\xa0") << false;
        QTest::newRow("not UTF-8") << QByteArray("caf\xe9") << true;
        // A multi-byte sequence cut short counts as unsafe, just as bytes that are not UTF-8 do.
        QTest::newRow("cut UTF-8") << QByteArray("\xe6\x97") << true;
    }

    void unsafeNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, unsafe);
        QCOMPARE(HasUnsafeChars(name), unsafe);
    }
};

QTEST_GUILESS_MAIN(TestFolderRules)
#include "test_folder_rules.moc"
