/*
 * Drives OptionsDialog through its widgets, found by object name, and checks what it shows, when
 * OK is allowed and what reaches an INI file in a temporary folder. Each test builds a Dialog
 * helper, which owns the store, the Settings made over it and the dialog, and replaces the colour,
 * name, stylesheet and folder prompts with lambdas that return answers the test sets beforehand.
 * Tests often seed values straight into the store before open(), then read the file's text back
 * through stored() after OK. reopen() rebuilds store and settings on the same file, so a later
 * open() sees only what was written.
 */
#include "app/OptionsDialog.h"
#include "base/Settings.h"
#include "conversion/OptionsText.h"
#include "conversion/Presets.h"
#include "platform/IniSettingsStore.h"
#include "support/Files.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace rw;

namespace {

// A settings file of its own, and the dialog over it with a person who picks the colours and
// types the names the test queues.
struct Dialog
{
    // Only store and settings exist after construction; dialog stays null until open(), and
    // child(), ok() and the choose helpers all dereference it, so they must come after open().
    Dialog() { reopen(); }
    // A new store on the same file, as at the next start of the program.
    void reopen()
    {
        // Each object was made from the one below it, so they are dropped top down before a new
        // store replaces the old one.
        dialog.reset();
        settings.reset();
        // The file lies in dir, which lives as long as the helper, so the new store reads exactly
        // what the previous one wrote, as the next start of the program would.
        store = std::make_unique<IniSettingsStore>(file(), SettingsSection);
        settings = std::make_unique<Settings>(*store);
    }
    OptionsDialog& open()
    {
        // Each call makes a fresh dialog over the same settings and destroys the previous one, so
        // widget pointers taken before a later open() must be fetched again.
        dialog = std::make_unique<OptionsDialog>(*settings);
        // The picker records the colour it was offered, so a test can check where the dialog
        // starts it, and hands back colourAnswer; an invalid QColor is what tests use for a
        // dismissed picker.
        dialog->setColourPicker([this](const QColor& initial, QWidget*) {
            pickerStartedAt = initial;
            return colourAnswer;
        });
        dialog->setNamePrompt([this](const QString&, QWidget*) { return nameAnswer; });
        // Both file pickers share fileAnswer, so a test sets it just before clicking the button it
        // means.
        dialog->setStylesheetPicker([this](const QString&, QWidget*) { return fileAnswer; });
        dialog->setFontFolderPicker([this](const QString&, QWidget*) { return fileAnswer; });
        return *dialog;
    }
    QString file() const { return dir.filePath(QStringLiteral("Quenvail.ini")); }
    template <typename T> T* child(const char* name) const
    {
        // findChild searches the whole widget tree by object name; qFatal stops the run at once,
        // so a renamed widget fails with its name instead of a null dereference later.
        T* widget = dialog->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }
    QPushButton* ok() const
    {
        // The standard OK button of the box, the one a person clicks, so its enabled state is what
        // the tests check.
        return child<QDialogButtonBox>("dialogButtonBox")->button(QDialogButtonBox::Ok);
    }
    void chooseSizeMode(SizeMode mode) const
    {
        auto* box = child<QComboBox>("sizeModeComboBox");
        // findData matches the enum value stored with each entry, so these helpers keep working if
        // the entries are reordered or retitled.
        box->setCurrentIndex(box->findData(int(mode)));
    }
    void chooseFormat(ImageFormat format) const
    {
        auto* box = child<QComboBox>("formatComboBox");
        box->setCurrentIndex(box->findData(int(format)));
    }
    QString stored(const char* key) const
    {
        // Reads the raw text from the store, not through Settings, so tests see the file's own
        // forms ("True", "newer"); the marker tells a key never written apart from one written
        // empty, which reads back as an empty string.
        return store->getSetting(QLatin1String(key), QStringLiteral("<absent>"));
    }

    // Declared first so it is destroyed last: members go in reverse order, dialog before settings
    // before store, and the folder with the file only after all of them.
    QTemporaryDir dir;
    std::unique_ptr<IniSettingsStore> store;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<OptionsDialog> dialog;
    // Default-constructed, hence invalid, until a test sets it, so an unprepared click acts as a
    // cancel.
    QColor colourAnswer;
    QColor pickerStartedAt;
    QString nameAnswer;
    QString fileAnswer;
};

// Contrast ratio of two colours as the WCAG define it, from 1 to 21.
double contrastRatio(const QColor& one, const QColor& other)
{
    // Relative luminance: each channel in 0..1 is linearised, then weighted; black gives 0 and
    // white gives 1.
    auto luminance = [](const QColor& c) {
        auto linear = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double a = luminance(one);
    const double b = luminance(other);
    // The 0.05 added to both sides keeps black from dividing by zero: black on white gives 1.05 /
    // 0.05 = 21, two equal colours give 1, and the order of the arguments does not matter.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// A palette whose window, and what stands on it, have these colours.
QPalette paletteOf(const QColor& window, const QColor& text)
{
    // The constructor derives every role from text and window; the four roles are then set
    // outright so windows and input fields show exactly these two colours.
    QPalette palette(text, window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::Text, text);
    return palette;
}

// Every text the dialog shows or tells: captions, list entries and tooltips, each with the
// control it belongs to.
QStringList textsOf(const QWidget& dialog)
{
    QStringList texts;
    // Each entry starts with the widget's object name, so a failed comparison names the control
    // and filters can match on that name.
    for (const QWidget* widget : dialog.findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        // Check boxes, radio buttons and push buttons are all QAbstractButton; the '&' of keyboard
        // shortcuts is dropped so texts compare as shown.
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts << name + QStringLiteral(": ") + button->text().remove(u'&');
        else if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts << name + QStringLiteral(": ") + label->text().remove(u'&');
        else if (const auto* box = qobject_cast<const QComboBox*>(widget))
            for (int index = 0; index < box->count(); ++index)
                texts << name + QStringLiteral(" item: ") + box->itemText(index);
        // Tooltips are gathered from every widget, whatever its type, apart from the chain above.
        if (!widget->toolTip().isEmpty())
            texts << name + QStringLiteral(" tip: ") + widget->toolTip();
    }
    return texts;
}

} // namespace

// QTest runs each private slot as one test; a slot with a _data twin runs once per row that twin
// adds, reading the row with QFETCH.
class TestOptionsDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests: standard locations then point at test folders, so nothing the
    // dialog looks up touches the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Why OK is refused must be readable on whatever window colour the desktop gives: a
    // contrast of 4.5:1 at least, also when the palette changes while the dialog is open.
    void theProblemReadsOnLightAndDarkWindows_data()
    {
        // Each row pairs a window colour with the text colour the desktop would use on it; the
        // problem label must stay readable on all of them.
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << QColor(0xef, 0xef, 0xef) << QColor(Qt::black);
        QTest::newRow("white") << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("dark") << QColor(0x35, 0x35, 0x35) << QColor(Qt::white);
        QTest::newRow("darker") << QColor(0x1e, 0x1e, 0x1e) << QColor(0xdd, 0xdd, 0xdd);
        QTest::newRow("mid grey") << QColor(0x77, 0x77, 0x77) << QColor(Qt::black);
    }

    void theProblemReadsOnLightAndDarkWindows()
    {
        QFETCH(QColor, window);
        QFETCH(QColor, text);
        // The scope guard restores the application palette however the test ends, a failed QVERIFY
        // returning early included, so later tests start on the usual palette.
        const QPalette before = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        Dialog d;
        // Readable on the window it stands on, and still a red: it must say "problem".
        auto unreadable = [&](const QColor& expectedWindow) {
            auto* label = d.child<QLabel>("problemLabel");
            // The colour the label actually draws its text in, taken from its own palette and role
            // rather than assumed.
            const QColor shown = label->palette().color(label->foregroundRole());
            // The dialog's window colour is checked against the one just set, so the ratio is
            // never measured against a palette the dialog has not taken yet.
            const QColor under = d.dialog->palette().color(QPalette::Window);
            const double ratio = contrastRatio(shown, under);
            // A ratio under 4.5 fails, and so does a colour whose red is not strictly above both
            // green and blue, since the text must still read as a warning.
            if (under.rgb() != expectedWindow.rgb() || ratio < 4.5 ||
                shown.red() <= shown.green() || shown.red() <= shown.blue())
                return QStringLiteral("%1 on %2: %3:1")
                    .arg(shown.name(), under.name())
                    .arg(ratio, 0, 'f', 2);
            return QString();
        };
        // Set before open(), so the dialog is created under this palette.
        QApplication::setPalette(paletteOf(window, text));
        d.open().show();
        QString problem = unreadable(window);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // The desktop turns dark (or light) while the dialog is open.
        const QColor other =
            window.lightness() > 128 ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xf5, 0xf5, 0xf5);
        QApplication::setPalette(
            paletteOf(other, other.lightness() > 128 ? QColor(Qt::black) : QColor(Qt::white)));
        // Delivers the palette-change events queued by setPalette, so the dialog has reacted
        // before it is measured again.
        QCoreApplication::sendPostedEvents();
        problem = unreadable(other);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void showsWhatIsStoredAndOkSavesIt()
    {
        Dialog d;
        // Written in the file's own text forms before open(), as an earlier run would have left
        // them.
        d.store->saveSetting(QStringLiteral("SizeMode"), QStringLiteral("Fit"));
        d.store->saveSetting(QStringLiteral("SizeWidth"), QStringLiteral("64"));
        d.store->saveSetting(QStringLiteral("SizeHeight"), QStringLiteral("48"));
        d.store->saveSetting(QStringLiteral("ExistingPng"), QStringLiteral("skip"));
        d.store->saveSetting(QStringLiteral("Background"), QStringLiteral("#336699"));
        d.open();
        QCOMPARE(d.child<QComboBox>("sizeModeComboBox")->currentData().toInt(), int(SizeMode::Fit));
        QCOMPARE(d.child<QSpinBox>("widthSpinBox")->value(), 64);
        QCOMPARE(d.child<QSpinBox>("heightSpinBox")->value(), 48);
        // Fit uses width and height, so the scale field is greyed.
        QVERIFY(!d.child<QDoubleSpinBox>("scaleDoubleSpinBox")->isEnabled());
        QCOMPARE(d.child<QComboBox>("existingComboBox")->currentData().toInt(),
                 int(ExistingPng::Skip));
        QVERIFY(d.child<QRadioButton>("colourRadioButton")->isChecked());
        // With custom names off the field shows the automatic template, greyed.
        QCOMPARE(d.child<QLineEdit>("fileNameTemplateLineEdit")->text(), QStringLiteral("{name}"));
        QVERIFY(!d.child<QLineEdit>("fileNameTemplateLineEdit")->isEnabled());

        d.child<QSpinBox>("widthSpinBox")->setValue(128);
        d.child<QCheckBox>("keepTreeCheckBox")->setChecked(true);
        d.child<QRadioButton>("transparentRadioButton")->setChecked(true);
        auto* existing = d.child<QComboBox>("existingComboBox");
        existing->setCurrentIndex(existing->findData(int(ExistingPng::Newer)));
        QCOMPARE(existing->currentText(), QStringLiteral("Replace only when the drawing is newer"));
        d.ok()->click();
        QCOMPARE(d.dialog->result(), int(QDialog::Accepted));
        // Enum choices are stored as lower-case words, booleans as "True"/"False", and the size
        // mode untouched in the dialog is still written back as it was read.
        QCOMPARE(d.stored("ExistingPng"), QStringLiteral("newer"));
        QCOMPARE(d.stored("SizeWidth"), QStringLiteral("128"));
        QCOMPARE(d.stored("KeepFolderTree"), QStringLiteral("True"));
        QCOMPARE(d.stored("Background"), QStringLiteral("transparent"));
        QCOMPARE(d.stored("SizeMode"), QStringLiteral("Fit"));
    }

    // The list of sizes is shown and saved as it was written. One that does not read is kept
    // while another size mode is chosen, and refused, saying why, once it is the one used.
    void theListOfSizesKeepsItsText()
    {
        Dialog d;
        d.store->saveSetting(QStringLiteral("SizeMode"), QStringLiteral("Several"));
        // Mixed commas and a double space: the text must come back verbatim, not reformatted.
        d.store->saveSetting(QStringLiteral("Sizes"), QStringLiteral("16,24  32"));
        d.open();
        QCOMPARE(d.child<QLineEdit>("sizesLineEdit")->text(), QStringLiteral("16,24  32"));
        d.ok()->click();
        QCOMPARE(d.dialog->result(), int(QDialog::Accepted));
        QCOMPARE(d.stored("Sizes"), QStringLiteral("16,24  32"));

        // A new dialog over the saved settings, which still hold the good list.
        d.open();
        d.chooseSizeMode(SizeMode::AsDrawn);
        d.child<QLineEdit>("sizesLineEdit")->setText(QStringLiteral("16, banana"));
        // A bad list does not block OK while the size mode leaves it unused.
        QVERIFY(d.ok()->isEnabled());
        d.chooseSizeMode(SizeMode::Several);
        // Once Several uses the list, OK is greyed and the label names the offending word first.
        QVERIFY(!d.ok()->isEnabled());
        QVERIFY(d.child<QLabel>("problemLabel")
                    ->text()
                    .startsWith(QLatin1String("banana in the list of sizes")));
        d.chooseSizeMode(SizeMode::AsDrawn);
        d.ok()->click();
        QCOMPARE(d.dialog->result(), int(QDialog::Accepted));
        // Saved as typed, not dropped or corrected, since the mode that would read it was not
        // chosen.
        QCOMPARE(d.stored("Sizes"), QStringLiteral("16, banana"));
        QCOMPARE(d.stored("SizeMode"), QStringLiteral("AsDrawn"));
    }

    // The canvas group: what is stored is shown and OK saves it; a margin that does not read
    // names the field and OK waits for a good one.
    void theCanvasGroupSavesTrimMarginAndSquare()
    {
        Dialog d;
        d.store->saveSetting(QStringLiteral("Margin"), QStringLiteral("10%"));
        d.open();
        // Both boxes are off by default; only the margin was seeded.
        QVERIFY(!d.child<QCheckBox>("trimCheckBox")->isChecked());
        QVERIFY(!d.child<QCheckBox>("squareCheckBox")->isChecked());
        auto* margin = d.child<QLineEdit>("marginLineEdit");
        QCOMPARE(margin->text(), QStringLiteral("10%"));
        d.child<QCheckBox>("trimCheckBox")->setChecked(true);
        d.child<QCheckBox>("squareCheckBox")->setChecked(true);
        // A negative number, a fraction, a percentage above 100 and a word; each in turn must grey
        // OK and make the label begin with the field name and the quoted text.
        for (const char* bad : {"-1", "4.5", "101%", "wide"}) {
            margin->setText(QLatin1String(bad));
            QVERIFY2(!d.ok()->isEnabled(), bad);
            const QString shown = d.child<QLabel>("problemLabel")->text();
            QVERIFY2(shown.startsWith(QStringLiteral("Margin: \"%1\"").arg(QLatin1String(bad))),
                     qPrintable(shown));
        }
        // Spaces around the value and a px unit are accepted; the store gets the bare number "8".
        margin->setText(QStringLiteral(" 8px "));
        QVERIFY(d.ok()->isEnabled());
        d.ok()->click();
        QCOMPARE(d.dialog->result(), int(QDialog::Accepted));
        QCOMPARE(d.stored("Trim"), QStringLiteral("True"));
        QCOMPARE(d.stored("Square"), QStringLiteral("True"));
        QCOMPARE(d.stored("Margin"), QStringLiteral("8"));
    }

    void unreadableOptionsShowTheDefaultsAndSaySo()
    {
        Dialog d;
        // A value that is no size mode: the dialog falls back to AsDrawn and the label quotes key
        // and value as read.
        d.store->saveSetting(QStringLiteral("SizeMode"), QStringLiteral("Enormous"));
        d.open();
        QCOMPARE(d.child<QComboBox>("sizeModeComboBox")->currentData().toInt(),
                 int(SizeMode::AsDrawn));
        const QString shown = d.child<QLabel>("problemLabel")->text();
        QVERIFY2(shown.contains(QLatin1String("SizeMode=Enormous")), qPrintable(shown));
        // Accepting writes the default over the unreadable text.
        d.ok()->click();
        QCOMPARE(d.stored("SizeMode"), QStringLiteral("AsDrawn"));
    }

    void cancelLeavesTheSettings()
    {
        Dialog d;
        d.open();
        d.chooseSizeMode(SizeMode::Scale);
        d.child<QDoubleSpinBox>("scaleDoubleSpinBox")->setValue(250);
        // Changes were made, but Cancel writes nothing: the keys stay absent in the file.
        d.child<QDialogButtonBox>("dialogButtonBox")->button(QDialogButtonBox::Cancel)->click();
        QCOMPARE(d.dialog->result(), int(QDialog::Rejected));
        QCOMPARE(d.stored("SizeMode"), QStringLiteral("<absent>"));
        QCOMPARE(d.stored("ScalePercent"), QStringLiteral("<absent>"));
    }

    void theAutomaticNamesFollowTheSizes()
    {
        Dialog d;
        d.open();
        auto* names = d.child<QLineEdit>("fileNameTemplateLineEdit");
        // The automatic template follows the mode: several pixel sizes need the width in each
        // name.
        d.chooseSizeMode(SizeMode::Several);
        QCOMPARE(names->text(), QStringLiteral("{name}-{width}"));
        // Sizes written as scale factors switch the automatic template to the @…x form.
        d.child<QLineEdit>("sizesLineEdit")->setText(QStringLiteral("1x, 2x"));
        QCOMPARE(names->text(), QStringLiteral("{name}@{scale}x"));
        d.ok()->click();
        // The automatic names are not written down, so they keep following the sizes.
        QCOMPARE(d.stored("FileNames"), QString());
        QCOMPARE(d.stored("Sizes"), QStringLiteral("1x, 2x"));
    }

    void templatesThatWouldLoseFilesAreRefused_data()
    {
        QTest::addColumn<bool>("severalSizes");
        QTest::addColumn<QString>("nameTemplate");
        QTest::addColumn<QString>("reason");
        // Each row gives a template and a phrase the problem label must contain for it.
        QTest::newRow("several sizes, one name") << true << "{name}"
                                                 << "needs {width}";
        QTest::newRow("empty") << false << ""
                               << "empty";
        QTest::newRow("a folder above") << false << "../{name}"
                                        << "holds the folder ..";
        QTest::newRow("an absolute folder") << false << "/tmp/{name}"
                                            << "starts with /";
        QTest::newRow("dot dot") << false << ".."
                                 << ". or ..";
        QTest::newRow("no name") << false << "picture"
                                 << "needs {name}";
    }

    void templatesThatWouldLoseFilesAreRefused()
    {
        QFETCH(bool, severalSizes);
        QFETCH(QString, nameTemplate);
        QFETCH(QString, reason);
        Dialog d;
        d.open();
        // Several sizes make a template without {width} give every size the same name.
        if (severalSizes)
            d.chooseSizeMode(SizeMode::Several);
        // Custom names must be on, or the field is greyed and its text not checked.
        d.child<QCheckBox>("customNamesCheckBox")->setChecked(true);
        d.child<QLineEdit>("fileNameTemplateLineEdit")->setText(nameTemplate);
        const QString shown = d.child<QLabel>("problemLabel")->text();
        QVERIFY2(shown.contains(reason), qPrintable(shown));
        QVERIFY(!d.ok()->isEnabled());
        // accept() is called directly, past the greyed button; the dialog still refuses, the
        // result stays Rejected and FileNames is never written.
        d.dialog->accept(); // as Enter would
        QCOMPARE(d.dialog->result(), int(QDialog::Rejected));
        QCOMPARE(d.stored("FileNames"), QStringLiteral("<absent>"));

        // Mended, it is taken.
        d.child<QLineEdit>("fileNameTemplateLineEdit")->setText(QStringLiteral("{name}_{width}"));
        QCOMPARE(d.child<QLabel>("problemLabel")->text(), QString());
        d.ok()->click();
        QCOMPARE(d.stored("FileNames"), QStringLiteral("{name}_{width}"));
    }

    // A layout fills the sizes and the names in one step, and they can be changed after: the
    // layout box then says "Custom". Android's sizes follow the base size, and the box finds
    // the layout again in what was saved.
    void aLayoutFillsTheSizesAndNames()
    {
        Dialog d;
        d.open();
        auto* layout = d.child<QComboBox>("layoutComboBox");
        auto* base = d.child<QSpinBox>("baseSizeSpinBox");
        auto* sizes = d.child<QLineEdit>("sizesLineEdit");
        auto* names = d.child<QLineEdit>("fileNameTemplateLineEdit");
        auto* copy = d.child<QCheckBox>("scalableCopyCheckBox");
        // setCurrentIndex alone does not emit activated, which Qt sends only for a person's
        // choice, so the test emits it by hand; the index check also rules out findText's -1 for a
        // missing name.
        const auto choose = [&](const QString& name) {
            const int index = layout->findText(name);
            QVERIFY(index > 0);
            layout->setCurrentIndex(index);
            Q_EMIT layout->activated(index);
        };
        QCOMPARE(layout->currentText(), QStringLiteral("Custom"));
        // The base size is greyed while no layout uses it.
        QVERIFY(!base->isEnabled());

        choose(QStringLiteral("Icon theme"));
        QCOMPARE(d.child<QComboBox>("sizeModeComboBox")->currentData().toInt(),
                 int(SizeMode::Several));
        QCOMPARE(sizes->text(), QStringLiteral("16, 22, 24, 32, 48, 64, 128, 256"));
        QVERIFY(d.child<QCheckBox>("customNamesCheckBox")->isChecked());
        QCOMPARE(names->text(), QStringLiteral("{width}x{height}/apps/{name}"));
        QVERIFY(copy->isChecked());
        // Square has no widget checked here, so it is read through the dialog's current options.
        QVERIFY(d.dialog->options().square);
        QCOMPARE(layout->currentText(), QStringLiteral("Icon theme"));
        sizes->setText(QStringLiteral("16, 32"));
        // Editing a filled value by hand makes the box say Custom again.
        QCOMPARE(layout->currentText(), QStringLiteral("Custom"));

        choose(QStringLiteral("iOS and web"));
        QCOMPARE(sizes->text(), QStringLiteral("1x, 2x, 3x"));
        QCOMPARE(names->text(), QStringLiteral("{name}{suffix}"));
        // This layout leaves the scalable copy unchecked, where the icon theme layout had checked
        // it.
        QVERIFY(!copy->isChecked());

        choose(QStringLiteral("Android drawables"));
        QVERIFY(base->isEnabled());
        QCOMPARE(sizes->text(), QStringLiteral("48, 72, 96, 144, 192"));
        // The sizes scale with the base: 48 → 25 multiplies each by 25/48, so 96 → 50, 192 → 100,
        // and 72 → 37.5 shows as 38.
        base->setValue(25);
        QCOMPARE(sizes->text(), QStringLiteral("25, 38, 50, 75, 100"));
        QCOMPARE(names->text(), QStringLiteral("drawable-{density}/{name}"));
        QCOMPARE(d.child<QLabel>("problemLabel")->text(), QString());
        d.ok()->click();
        QCOMPARE(d.stored("Sizes"), QStringLiteral("25, 38, 50, 75, 100"));
        QCOMPARE(d.stored("FileNames"), QStringLiteral("drawable-{density}/{name}"));
        // Never used, the copy's key stays out of the settings.
        QCOMPARE(d.stored("ScalableCopy"), QStringLiteral("<absent>"));

        // A new store on the same file: the layout box recognises the layout from the saved sizes
        // and names, and the base size is found again.
        d.reopen();
        d.open();
        QCOMPARE(d.child<QComboBox>("layoutComboBox")->currentText(),
                 QStringLiteral("Android drawables"));
        QCOMPARE(d.child<QSpinBox>("baseSizeSpinBox")->value(), 25);
    }

    // Only what the format uses can be set; what a format cannot hold is refused on OK; what
    // was chosen is saved as the settings' texts.
    void theFormatsControls()
    {
        Dialog d;
        d.open();
        auto* format = d.child<QComboBox>("formatComboBox");
        auto* compression = d.child<QComboBox>("pngCompressionComboBox");
        auto* palette = d.child<QCheckBox>("paletteCheckBox");
        auto* quality = d.child<QSpinBox>("qualitySpinBox");
        auto* lossless = d.child<QCheckBox>("losslessCheckBox");
        QCOMPARE(palette->text().remove(u'&'),
                 QStringLiteral("Palette (smaller, with fewer colours)"));
        QCOMPARE(format->currentText(), QStringLiteral("PNG"));
        QCOMPARE(compression->currentData().toInt(), int(PngCompression::Balanced));
        QCOMPARE(quality->value(), 90);
        QVERIFY(lossless->isChecked());
        // One character per control, in the order compression, palette, quality, lossless: "0011"
        // means quality and lossless are enabled.
        auto enabled = [&] {
            QString which;
            for (QWidget* widget :
                 std::initializer_list<QWidget*>{compression, palette, quality, lossless})
                which += widget->isEnabled() ? u'1' : u'0';
            return which;
        };
        auto choose = [&](ImageFormat chosen) { d.chooseFormat(chosen); };
        QCOMPARE(enabled(), QStringLiteral("1100"));
        choose(ImageFormat::Jpeg);
        QCOMPARE(enabled(), QStringLiteral("0010"));
        choose(ImageFormat::WebP);
        // Lossless WebP needs no quality, so only the lossless box is on.
        QCOMPARE(enabled(), QStringLiteral("0001"));
        lossless->setChecked(false);
        QCOMPARE(enabled(), QStringLiteral("0011"));
        choose(ImageFormat::Ico);
        QCOMPARE(enabled(), QStringLiteral("1100"));

        // An ICO of 512 pixels is refused until the size fits.
        d.chooseSizeMode(SizeMode::Width);
        d.child<QSpinBox>("widthSpinBox")->setValue(512);
        QVERIFY2(d.child<QLabel>("problemLabel")->text().contains(QLatin1String("at most 256")),
                 qPrintable(d.child<QLabel>("problemLabel")->text()));
        QVERIFY(!d.ok()->isEnabled());
        // As with a pressed Enter: accept() past the greyed OK is refused and Format stays absent.
        d.dialog->accept();
        QCOMPARE(d.dialog->result(), int(QDialog::Rejected));
        QCOMPARE(d.stored("Format"), QStringLiteral("<absent>"));
        // 256 is the largest accepted, and the problem label clears at once.
        d.child<QSpinBox>("widthSpinBox")->setValue(256);
        QCOMPARE(d.child<QLabel>("problemLabel")->text(), QString());

        compression->setCurrentIndex(compression->findData(int(PngCompression::Smallest)));
        palette->setChecked(true);
        d.ok()->click();
        QCOMPARE(d.dialog->result(), int(QDialog::Accepted));
        QCOMPARE(d.stored("Format"), QStringLiteral("ico"));
        QCOMPARE(d.stored("PngCompression"), QStringLiteral("smallest"));
        QCOMPARE(d.stored("Palette"), QStringLiteral("True"));
        // Lossless was turned off under WebP and is saved so under ICO, which does not use it.
        QCOMPARE(d.stored("Lossless"), QStringLiteral("False"));

        // Shown as stored; a palette greyed out for JPEG is not saved as asked for.
        d.open();
        QCOMPARE(d.child<QComboBox>("formatComboBox")->currentData().toInt(),
                 int(ImageFormat::Ico));
        QVERIFY(d.child<QCheckBox>("paletteCheckBox")->isChecked());
        // JPEG greys the palette box; the stored True does not survive.
        d.chooseFormat(ImageFormat::Jpeg);
        d.child<QSpinBox>("qualitySpinBox")->setValue(42);
        d.ok()->click();
        QCOMPARE(d.stored("Format"), QStringLiteral("jpeg"));
        QCOMPARE(d.stored("Quality"), QStringLiteral("42"));
        QCOMPARE(d.stored("Palette"), QStringLiteral("False"));
        // Read back through Settings: the width of 256 saved before is still the one used.
        QCOMPARE(optionsSummary(*readOptions(*d.settings)),
                 QStringLiteral("256 px wide · JPEG quality 42"));
    }

    // With several sizes an ICO holds them all: its automatic name has no size in it.
    void anIcoOfSeveralSizesIsNamedOnce()
    {
        Dialog d;
        d.open();
        d.chooseSizeMode(SizeMode::Several);
        auto* names = d.child<QLineEdit>("fileNameTemplateLineEdit");
        QCOMPARE(names->text(), QStringLiteral("{name}-{width}"));
        // An ICO holds all sizes in one file, so the automatic template drops {width}.
        d.chooseFormat(ImageFormat::Ico);
        QCOMPARE(names->text(), QStringLiteral("{name}"));
        d.child<QCheckBox>("customNamesCheckBox")->setChecked(true);
        // A per-size custom template is refused under ICO, and the message names ICO.
        names->setText(QStringLiteral("{name}-{width}"));
        QVERIFY(!d.ok()->isEnabled());
        QVERIFY(d.child<QLabel>("problemLabel")->text().contains(QLatin1String("ICO")));
    }

    void theBackgroundColourIsPicked()
    {
        Dialog d;
        d.open();
        auto* swatch = d.child<QPushButton>("colourPushButton");
        // The swatch is greyed until the colour radio button is chosen.
        QVERIFY(!swatch->isEnabled());
        d.child<QRadioButton>("colourRadioButton")->setChecked(true);
        d.colourAnswer = QColor(); // the person cancels
        swatch->click();
        // With no colour stored the picker starts at white; the cancelled pick leaves it
        // unchanged.
        QCOMPARE(d.pickerStartedAt, QColor(Qt::white));
        d.colourAnswer = QColor(0x12, 0xab, 0xef);
        swatch->click();
        d.ok()->click();
        // Stored as lower-case #rrggbb when fully opaque.
        QCOMPARE(d.stored("Background"), QStringLiteral("#12abef"));

        d.open();
        QVERIFY(d.child<QRadioButton>("colourRadioButton")->isChecked());
        // open() replaced the dialog, so the old swatch pointer is stale and is fetched again.
        swatch = d.child<QPushButton>("colourPushButton");
        d.colourAnswer = QColor();
        swatch->click();
        QCOMPARE(d.pickerStartedAt, QColor(0x12, 0xab, 0xef));

        // A see-through colour keeps its alpha both ways: "#rrggbbaa" is not Qt's #aarrggbb.
        d.colourAnswer = QColor(0x12, 0xab, 0xef, 0x40);
        swatch->click();
        d.ok()->click();
        // The alpha byte comes last, after blue.
        QCOMPARE(d.stored("Background"), QStringLiteral("#12abef40"));
        d.open();
        d.colourAnswer = QColor();
        d.child<QPushButton>("colourPushButton")->click();
        // Read back, the picker starts with the alpha the file holds.
        QCOMPARE(d.pickerStartedAt, QColor(0x12, 0xab, 0xef, 0x40));
    }

    // The element id, the stylesheet (typed or chosen) and the current colour are saved; an
    // id librsvg cannot look for, and a stylesheet that cannot be read, keep OK greyed and are
    // told with the field's name. At their defaults nothing of them is written.
    void anElementAStylesheetAndAColourAreChosen()
    {
        Dialog d;
        d.open();
        // Accepted at defaults, none of the three keys is written.
        d.ok()->click();
        for (const char* key : {"ElementId", "Stylesheet", "Colour"})
            QCOMPARE(d.stored(key), QStringLiteral("<absent>"));

        d.open();
        auto* id = d.child<QLineEdit>("elementIdLineEdit");
        auto* problem = d.child<QLabel>("problemLabel");
        // An id with a file part in front is refused.
        id->setText(QStringLiteral("sheet.svg#gear"));
        QVERIFY(!d.ok()->isEnabled());
        QVERIFY2(problem->text().startsWith(QStringLiteral("Element id: ")),
                 qPrintable(problem->text()));
        // A leading '#' is accepted; it is stored without it, as "gear".
        id->setText(QStringLiteral("#gear"));
        QVERIFY(d.ok()->isEnabled());

        const QString css = d.dir.filePath(QStringLiteral("icons.css"));
        auto* stylesheet = d.child<QLineEdit>("stylesheetLineEdit");
        // An absolute path to a file that does not exist yet: the message quotes the path.
        stylesheet->setText(css);
        QVERIFY(!d.ok()->isEnabled());
        QCOMPARE(problem->text(),
                 QStringLiteral("Stylesheet: The stylesheet %1 does not exist.").arg(css));
        // A relative path is refused as well, with the field's name first.
        stylesheet->setText(QStringLiteral("icons.css"));
        QVERIFY2(problem->text().startsWith(QStringLiteral("Stylesheet: ")),
                 qPrintable(problem->text()));
        stylesheet->clear();
        // The file exists now, but the field was cleared so the picker's answer alone decides its
        // text.
        test::writeFile(css, "svg { color: red }");
        d.fileAnswer = QString(); // the person cancels
        d.child<QPushButton>("stylesheetPushButton")->click();
        QVERIFY(stylesheet->text().isEmpty());
        d.fileAnswer = css;
        d.child<QPushButton>("stylesheetPushButton")->click();
        QCOMPARE(stylesheet->text(), css);

        auto* swatch = d.child<QPushButton>("currentColourPushButton");
        // Greyed until the current-colour box is checked.
        QVERIFY(!swatch->isEnabled());
        // Set before the click so the picker hands this colour back.
        d.colourAnswer = QColor(0x2e, 0x34, 0x36);
        d.child<QCheckBox>("currentColourCheckBox")->setChecked(true);
        swatch->click();
        QVERIFY(d.ok()->isEnabled());
        d.ok()->click();
        QCOMPARE(d.dialog->result(), int(QDialog::Accepted));
        QCOMPARE(d.stored("ElementId"), QStringLiteral("gear"));
        QCOMPARE(d.stored("Stylesheet"), css);
        QCOMPARE(d.stored("Colour"), QStringLiteral("#2e3436"));
        // The summary shows the stylesheet by file name only, and the id with a leading '#'.
        QCOMPARE(optionsSummary(*readOptions(*d.settings)),
                 QStringLiteral("element #gear · icons.css · colour #2e3436"));

        // Shown again as stored; taken away, each is saved empty.
        d.open();
        QCOMPARE(d.child<QLineEdit>("elementIdLineEdit")->text(), QStringLiteral("gear"));
        QCOMPARE(d.child<QLineEdit>("stylesheetLineEdit")->text(), css);
        QVERIFY(d.child<QCheckBox>("currentColourCheckBox")->isChecked());
        d.child<QLineEdit>("elementIdLineEdit")->clear();
        d.child<QLineEdit>("stylesheetLineEdit")->clear();
        d.child<QCheckBox>("currentColourCheckBox")->setChecked(false);
        d.ok()->click();
        // Cleared fields are written as empty strings, not removed, unlike untouched defaults that
        // were never written.
        for (const char* key : {"ElementId", "Stylesheet", "Colour"})
            QCOMPARE(d.stored(key), QString());
    }

    // The fonts folder is a setting of this machine beside the options: written only once
    // chosen, refused while it is not a folder, shown again as stored.
    void aFontsFolderIsChosen()
    {
        Dialog d;
        d.open();
        d.ok()->click();
        // Nothing chosen: the key is not written at all.
        QCOMPARE(d.stored("FontFolder"), QStringLiteral("<absent>"));

        d.open();
        auto* folder = d.child<QLineEdit>("fontFolderLineEdit");
        auto* problem = d.child<QLabel>("problemLabel");
        const QString fonts = d.dir.filePath(QStringLiteral("fonts"));
        // A path under the temporary folder that does not exist yet.
        folder->setText(fonts);
        QVERIFY(!d.ok()->isEnabled());
        QCOMPARE(problem->text(),
                 QStringLiteral("Fonts folder: The fonts folder %1 does not exist.").arg(fonts));
        // A relative name is refused before existence is even asked.
        folder->setText(QStringLiteral("fonts"));
        QVERIFY2(problem->text().startsWith(QStringLiteral("Fonts folder: give the whole path")),
                 qPrintable(problem->text()));
        // The folder now exists, so the picker's answer passes.
        QVERIFY(QDir().mkpath(fonts));
        folder->clear();
        d.fileAnswer = fonts;
        d.child<QPushButton>("fontFolderPushButton")->click();
        QCOMPARE(folder->text(), fonts);
        QVERIFY(d.ok()->isEnabled());
        d.ok()->click();
        QCOMPARE(d.stored("FontFolder"), fonts);

        d.open();
        QCOMPARE(d.child<QLineEdit>("fontFolderLineEdit")->text(), fonts);
        d.child<QLineEdit>("fontFolderLineEdit")->clear();
        d.ok()->click();
        // Cleared, the key is written empty rather than removed.
        QCOMPARE(d.stored("FontFolder"), QString());
    }

    // Under another format the dialog speaks of images, with that format's extension; only
    // what is a PNG's own (its compression, which an ICO's 256-pixel images use too) names PNG.
    // Back on PNG every text is as it was.
    void theTextsFollowTheFormat_data()
    {
        // Per format: the custom-names caption, the existing-file caption, the keep-both entry and
        // the compression caption expected under it.
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("keepBoth");
        QTest::addColumn<QString>("compression");
        QTest::newRow("PNG") << int(ImageFormat::Png) << "Name the PNG files yourself:"
                             << "When the PNG already exists:"
                             << "Keep both (name (2).png)"
                             << "PNG compression:";
        QTest::newRow("WebP") << int(ImageFormat::WebP) << "Name the image files yourself:"
                              << "When the image already exists:"
                              << "Keep both (name (2).webp)"
                              << "PNG compression:";
        QTest::newRow("JPEG") << int(ImageFormat::Jpeg) << "Name the image files yourself:"
                              << "When the image already exists:"
                              << "Keep both (name (2).jpg)"
                              << "PNG compression:";
        QTest::newRow("ICO") << int(ImageFormat::Ico) << "Name the image files yourself:"
                             << "When the image already exists:"
                             << "Keep both (name (2).ico)"
                             << "PNG compression (256 px images):";
    }

    void theTextsFollowTheFormat()
    {
        QFETCH(int, format);
        QFETCH(QString, names);
        QFETCH(QString, existing);
        QFETCH(QString, keepBoth);
        QFETCH(QString, compression);
        Dialog d;
        d.open();
        // Every text of the dialog as opened under PNG, kept to compare after switching back.
        const QStringList asOpened = textsOf(*d.dialog);
        d.chooseFormat(ImageFormat(format));
        QCOMPARE(d.child<QCheckBox>("customNamesCheckBox")->text().remove(u'&'), names);
        QCOMPARE(d.child<QLabel>("existingLabel")->text().remove(u'&'), existing);
        auto* existingBox = d.child<QComboBox>("existingComboBox");
        QCOMPARE(existingBox->itemText(existingBox->findData(int(ExistingPng::KeepBoth))),
                 keepBoth);
        QCOMPARE(d.child<QLabel>("pngCompressionLabel")->text().remove(u'&'), compression);
        // Every text naming PNG is collected; the format list's own entry and anything from
        // widgets whose object name starts with pngCompression may do so; anything else left
        // fails.
        if (format != int(ImageFormat::Png)) {
            QStringList namingPng = textsOf(*d.dialog).filter(QLatin1String("PNG"));
            namingPng.removeAll(QStringLiteral("formatComboBox item: PNG"));
            namingPng.removeIf([](const QString& text) {
                return text.startsWith(QLatin1String("pngCompression"));
            });
            QCOMPARE(namingPng, QStringList());
        }
        d.chooseFormat(ImageFormat::Png);
        // Equal lists show that returning to PNG restores every caption, entry and tooltip.
        QCOMPARE(textsOf(*d.dialog), asOpened);
    }

    // Every control that sets an option says, when pointed at, what it does.
    void everyOptionHasATooltip()
    {
        Dialog d;
        d.open();
        QStringList without;
        for (QWidget* control : d.dialog->findChildren<QWidget*>()) {
            // Counts as an option: combo and spin boxes, check boxes, radio buttons, line edits
            // other than the one inside a spin box, and push buttons other than OK and Cancel in
            // the button box.
            const bool option =
                qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractSpinBox*>(control) ||
                qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control) ||
                (qobject_cast<QLineEdit*>(control) &&
                 !qobject_cast<QAbstractSpinBox*>(control->parentWidget())) ||
                (qobject_cast<QPushButton*>(control) &&
                 !qobject_cast<QDialogButtonBox*>(control->parentWidget()));
            // A tooltip of spaces only counts as none; the names collected appear in the failure.
            if (option && control->toolTip().trimmed().isEmpty())
                without << control->objectName();
        }
        QCOMPARE(without, QStringList());
    }

    // A greyed "Lossless" tells what the format does: a JPEG never is, a PNG always is. What
    // was chosen for WebP comes back with WebP and is what is saved.
    void aGreyedLosslessShowsTheFormat()
    {
        Dialog d;
        d.open();
        auto* lossless = d.child<QCheckBox>("losslessCheckBox");
        auto* quality = d.child<QSpinBox>("qualitySpinBox");
        auto choose = [&](ImageFormat format) { d.chooseFormat(format); };
        choose(ImageFormat::Jpeg);
        // Greyed and unchecked under JPEG, quality enabled.
        QVERIFY(!lossless->isEnabled());
        QVERIFY(!lossless->isChecked());
        QVERIFY(quality->isEnabled());
        choose(ImageFormat::WebP);
        // WebP shows its own choice, checked by default, and greys quality.
        QVERIFY(lossless->isChecked());
        QVERIFY(!quality->isEnabled());
        lossless->setChecked(false);
        choose(ImageFormat::Png);
        // PNG always shows lossless checked, whatever was chosen for WebP.
        QVERIFY(lossless->isChecked());
        choose(ImageFormat::WebP);
        // WebP's unchecked choice comes back, and with it the quality field.
        QVERIFY(!lossless->isChecked());
        QVERIFY(quality->isEnabled());
        lossless->setChecked(true);
        choose(ImageFormat::Jpeg);
        QVERIFY(!lossless->isChecked());
        d.ok()->click();
        QCOMPARE(d.stored("Format"), QStringLiteral("jpeg"));
        // The JPEG greying is only shown: the stored Lossless is the WebP choice, True.
        QCOMPARE(d.stored("Lossless"), QStringLiteral("True"));
    }

    // The preset box names the preset the options are, "(modified)" after any value changes,
    // and the preset again once they match it.
    void thePresetBoxSaysWhenTheOptionsDiffer()
    {
        // Each entry names an option and a change that moves it away from the defaults, which the
        // preset below is saved from.
        const QList<std::pair<const char*, std::function<void(Dialog&)>>> changes = {
            {"format", [](Dialog& d) { d.child<QComboBox>("formatComboBox")->setCurrentIndex(2); }},
            {"compression",
             [](Dialog& d) { d.child<QComboBox>("pngCompressionComboBox")->setCurrentIndex(0); }},
            {"palette", [](Dialog& d) { d.child<QCheckBox>("paletteCheckBox")->setChecked(true); }},
            {"quality", [](Dialog& d) { d.child<QSpinBox>("qualitySpinBox")->setValue(80); }},
            {"size mode", [](Dialog& d) { d.chooseSizeMode(SizeMode::Width); }},
            {"scale",
             [](Dialog& d) { d.child<QDoubleSpinBox>("scaleDoubleSpinBox")->setValue(150); }},
            {"width", [](Dialog& d) { d.child<QSpinBox>("widthSpinBox")->setValue(300); }},
            {"height", [](Dialog& d) { d.child<QSpinBox>("heightSpinBox")->setValue(300); }},
            {"dpi", [](Dialog& d) { d.child<QDoubleSpinBox>("dpiDoubleSpinBox")->setValue(300); }},
            {"sizes",
             [](Dialog& d) { d.child<QLineEdit>("sizesLineEdit")->setText(QStringLiteral("16")); }},
            {"names",
             [](Dialog& d) {
                 d.child<QCheckBox>("customNamesCheckBox")->setChecked(true);
                 d.child<QLineEdit>("fileNameTemplateLineEdit")->setText(QStringLiteral("x{name}"));
             }},
            {"background",
             [](Dialog& d) { d.child<QRadioButton>("colourRadioButton")->setChecked(true); }},
            {"existing",
             [](Dialog& d) { d.child<QComboBox>("existingComboBox")->setCurrentIndex(1); }},
            {"folder tree",
             [](Dialog& d) { d.child<QCheckBox>("keepTreeCheckBox")->setChecked(true); }},
            {"open folder",
             [](Dialog& d) { d.child<QCheckBox>("openFolderCheckBox")->setChecked(true); }},
        };
        QStringList unnoticed;
        for (const auto& [what, change] : changes) {
            // Each change gets a fresh helper with its own folder and file, so one change never
            // leaks into the next.
            Dialog d;
            // A preset of the default options, which the fresh settings match, so the box opens on
            // it.
            QVERIFY(savePreset(*d.settings, QStringLiteral("Plain"), ConversionOptions{}));
            d.open();
            auto* presets = d.child<QComboBox>("presetComboBox");
            QCOMPARE(presets->currentText(), QStringLiteral("Plain"));
            change(d);
            // Misses are collected rather than failing at the first, so one run lists every option
            // the box does not notice.
            if (presets->currentText() != QStringLiteral("Plain (modified)"))
                unnoticed << QStringLiteral("%1: %2").arg(QLatin1String(what),
                                                          presets->currentText());
        }
        QCOMPARE(unnoticed, QStringList());

        // Back to the preset's values by hand, or by choosing it again.
        Dialog d;
        ConversionOptions web;
        web.sizeMode = SizeMode::Width;
        web.width = 800;
        QVERIFY(savePreset(*d.settings, QStringLiteral("Web"), web));
        d.open();
        auto* presets = d.child<QComboBox>("presetComboBox");
        // The stored options are the defaults, which do not match the Web preset.
        QCOMPARE(presets->currentText(), QStringLiteral("(none)"));
        QVERIFY(!d.child<QPushButton>("deletePresetPushButton")->isEnabled());
        // Choosing the preset by index applies its width of 800.
        presets->setCurrentIndex(1);
        QCOMPARE(presets->currentText(), QStringLiteral("Web"));
        auto* width = d.child<QSpinBox>("widthSpinBox");
        // Delete stays enabled while the preset is only modified.
        width->setValue(801);
        QCOMPARE(presets->currentText(), QStringLiteral("Web (modified)"));
        QVERIFY(d.child<QPushButton>("deletePresetPushButton")->isEnabled());
        // Back to "(none)": the values stay as they are, and the preset's entry loses its
        // "(modified)" suffix.
        presets->setCurrentIndex(0);
        QCOMPARE(presets->itemText(1), QStringLiteral("Web"));
        QCOMPARE(width->value(), 801);
        // Matching the preset by hand finds it again without choosing it.
        width->setValue(800);
        QCOMPARE(presets->currentText(), QStringLiteral("Web"));
        width->setValue(640);
        // Choosing the same entry changes no index, so activated is sent by hand; it reloads the
        // preset's 800.
        Q_EMIT presets->activated(presets->currentIndex());
        QCOMPARE(width->value(), 800);
        QCOMPARE(presets->currentText(), QStringLiteral("Web"));
        // Saved under its own name again, the preset takes the new values.
        width->setValue(1024);
        // Saved under the existing name, the preset is overwritten; the count stays at 2, "(none)"
        // and Web.
        d.nameAnswer = QStringLiteral("Web");
        d.child<QPushButton>("savePresetPushButton")->click();
        QCOMPARE(presets->currentText(), QStringLiteral("Web"));
        QCOMPARE(presets->count(), 2);
    }

    // Reopened, the dialog finds the preset the stored options match, whichever was chosen
    // last; options that match none are no preset's.
    void reopeningFindsTheMatchingPreset()
    {
        Dialog d;
        ConversionOptions icons;
        icons.sizeMode = SizeMode::Several;
        icons.sizes = SizeList(QStringLiteral("16, 32"));
        QVERIFY(savePreset(*d.settings, QStringLiteral("Icons"), icons));
        ConversionOptions web;
        web.sizeMode = SizeMode::Width;
        web.width = 800;
        QVERIFY(savePreset(*d.settings, QStringLiteral("Web"), web));

        d.open();
        // The stored defaults match neither preset.
        QCOMPARE(d.child<QComboBox>("presetComboBox")->currentText(), QStringLiteral("(none)"));
        d.chooseSizeMode(SizeMode::Width);
        d.child<QSpinBox>("widthSpinBox")->setValue(800);
        QCOMPARE(d.child<QComboBox>("presetComboBox")->currentText(), QStringLiteral("Web"));
        d.ok()->click();
        // Reopened on the saved file, the box finds Web by comparing the stored options.
        d.reopen();
        d.open();
        QCOMPARE(d.child<QComboBox>("presetComboBox")->currentText(), QStringLiteral("Web"));

        // Index 1 chosen, then one option changed, so the options saved on OK match no preset.
        d.child<QComboBox>("presetComboBox")->setCurrentIndex(1);
        d.child<QCheckBox>("keepTreeCheckBox")->setChecked(true);
        d.ok()->click();
        d.open();
        QCOMPARE(d.child<QComboBox>("presetComboBox")->currentText(), QStringLiteral("(none)"));
        // "(none)" plus the two presets.
        QCOMPARE(d.child<QComboBox>("presetComboBox")->count(), 3);
    }

    void presetsAreSavedChosenAndDeleted()
    {
        Dialog d;
        d.open();
        d.chooseSizeMode(SizeMode::Several);
        d.child<QLineEdit>("sizesLineEdit")->setText(QStringLiteral("16, 32"));
        // Index 2 of this box holds KeepBoth, as the check after reopening shows.
        d.child<QComboBox>("existingComboBox")->setCurrentIndex(2);
        d.nameAnswer = QStringLiteral("App icons");
        d.child<QPushButton>("savePresetPushButton")->click();
        d.chooseSizeMode(SizeMode::Width);
        d.child<QSpinBox>("widthSpinBox")->setValue(800);
        d.nameAnswer = QStringLiteral("Web");
        d.child<QPushButton>("savePresetPushButton")->click();
        // An empty name stands for a cancelled prompt, so no third preset appears.
        d.nameAnswer = QString(); // cancelled: nothing saved
        d.child<QPushButton>("savePresetPushButton")->click();
        // The options accepted last differ from both presets, so reopening must show them, not a
        // preset.
        d.chooseSizeMode(SizeMode::Dpi);
        d.ok()->click(); // the last options used

        // Readable in the file, and there at the next start.
        const QByteArray text = test::readFile(d.file());
        // Each preset is a line of its name, a colon and key=value pairs joined by "; ".
        QVERIFY2(text.contains("App icons: SizeMode=Several"), text.constData());
        QVERIFY2(text.contains("Web: SizeMode=Width; ScalePercent=100; SizeWidth=800"),
                 text.constData());
        d.reopen();
        d.open();
        auto* presets = d.child<QComboBox>("presetComboBox");
        QCOMPARE(presets->count(), 3);
        QCOMPARE(presets->itemText(1), QStringLiteral("App icons"));
        QCOMPARE(presets->itemText(2), QStringLiteral("Web"));
        QCOMPARE(d.child<QComboBox>("sizeModeComboBox")->currentData().toInt(), int(SizeMode::Dpi));

        // Choosing a preset fills the widgets with all its saved values.
        presets->setCurrentIndex(1);
        QCOMPARE(d.child<QComboBox>("sizeModeComboBox")->currentData().toInt(),
                 int(SizeMode::Several));
        QCOMPARE(d.child<QLineEdit>("sizesLineEdit")->text(), QStringLiteral("16, 32"));
        QCOMPARE(d.child<QComboBox>("existingComboBox")->currentData().toInt(),
                 int(ExistingPng::KeepBoth));
        d.ok()->click();
        QCOMPARE(d.stored("SizeMode"), QStringLiteral("Several"));
        // The keep-both choice is stored as two words with a space.
        QCOMPARE(d.stored("ExistingPng"), QStringLiteral("keep both"));

        d.open();
        presets = d.child<QComboBox>("presetComboBox");
        presets->setCurrentIndex(2);
        // The delete takes effect at once: no OK follows, yet after reopen() only the other preset
        // remains in the file.
        d.child<QPushButton>("deletePresetPushButton")->click();
        QCOMPARE(presets->count(), 2);
        d.reopen();
        QCOMPARE(presetNames(*d.settings), QStringList{"App icons"});
    }
};

// Creates the application the widgets need, then runs every private slot of the class in turn.
QTEST_MAIN(TestOptionsDialog)
#include "test_options_dialog.moc"
