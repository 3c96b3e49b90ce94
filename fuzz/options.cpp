// The texts the conversion options are read from: a preset's line, a list of sizes, a file
// name template, a colour, the presets setting and the settings themselves. The first byte
// picks which; the rest is the text. Whatever is accepted must read back the same from its
// written form, and an accepted template must name every image inside its folder, each its own.
#include "FuzzInput.h"
#include "base/Settings.h"
#include "conversion/ConversionOptions.h"
#include "conversion/MagickArguments.h"
#include "conversion/NameTemplate.h"
#include "conversion/OptionsText.h"
#include "conversion/Presets.h"
#include "conversion/WorkerRequest.h"
#include "platform/MemorySettingsStore.h"
#include "render/RenderOptions.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

using namespace rw;

namespace {

// What the options let through, the worker takes.
void checkTheWorkerTakes(const QByteArray& lines)
{
    const auto taken = rasterwell::render::parseOptions(lines.toStdString());
    RW_FUZZ_CHECK(taken, "the worker refuses \"%s\": %s", lines.constData(),
                  taken ? "" : taken.reason().c_str());
}

void checkOptionText(const QString& text)
{
    const Result<ConversionOptions> options = optionsFromText(text);
    if (!options)
        return;
    const QString written = optionsText(*options);
    const Result<ConversionOptions> again = optionsFromText(written);
    RW_FUZZ_CHECK(again && *again == *options, "\"%s\" does not read back", qPrintable(written));
    if (!checkOptions(*options))
        return;
    const Result<QList<SizeEntry>> entries = outputEntries(*options);
    RW_FUZZ_CHECK(entries && !entries->isEmpty(), "accepted options have no entries");
    for (const SizeEntry& entry : *entries) {
        checkTheWorkerTakes(workerOptionsFor(entry, *options));
        magickOptionsFor(entry, *options);
    }
}

void checkSizeList(const QString& text)
{
    const Result<QList<SizeEntry>> entries = parseSizeList(text);
    if (!entries)
        return;
    RW_FUZZ_CHECK(!entries->isEmpty(), "an accepted list is empty");
    for (const SizeEntry& entry : *entries) {
        if (entry.kind == SizeEntry::Width)
            RW_FUZZ_CHECK(entry.width >= 1 && entry.width <= LargestSide, "width %d", entry.width);
        else
            RW_FUZZ_CHECK(entry.kind == SizeEntry::Scale && entry.factor > 0 &&
                              std::isfinite(entry.factor),
                          "factor %g", entry.factor);
        checkTheWorkerTakes(workerOptions(entry, {}));
    }
}

// A template, then after a line break the list of sizes it is used with.
void checkTemplate(const QString& text)
{
    const qsizetype cut = text.indexOf(u'\n');
    const QString nameTemplate = cut < 0 ? text : text.left(cut);
    QList<SizeEntry> entries{SizeEntry{}};
    if (cut >= 0) {
        const Result<QList<SizeEntry>> listed = parseSizeList(text.mid(cut + 1));
        if (!listed)
            return;
        entries = *listed;
    }
    if (!rw::checkTemplate(nameTemplate, entries))
        return;
    QSet<QString> names;
    for (const SizeEntry& entry : std::as_const(entries)) {
        const QString name =
            fillTemplate(nameTemplate, nameFieldsFor(QStringLiteral("/in/a.svg"), entry));
        // Sub-folders are fine; a part that is empty, . or .. would leave the output folder.
        const QStringList parts = name.split(u'/');
        RW_FUZZ_CHECK(std::none_of(parts.cbegin(), parts.cend(),
                                   [](const QString& part) {
                                       return part.isEmpty() || part == u"." || part == u"..";
                                   }),
                      "\"%s\" makes the name \"%s\"", qPrintable(nameTemplate), qPrintable(name));
        for (const QChar c : name)
            RW_FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7f,
                          "a control character in \"%s\"", qPrintable(name));
        RW_FUZZ_CHECK(!names.contains(name), "\"%s\" twice from \"%s\"", qPrintable(name),
                      qPrintable(nameTemplate));
        names.insert(name);
    }
}

void checkColour(const QString& text)
{
    const std::optional<Background> colour = backgroundColour(text);
    if (!colour)
        return;
    const QString written = backgroundText(*colour);
    static const QRegularExpression rgb(QStringLiteral("^(#[0-9a-f]{6}|transparent)$"));
    RW_FUZZ_CHECK(rgb.match(written).hasMatch(), "\"%s\"", qPrintable(written));
    RW_FUZZ_CHECK(backgroundColour(written) == colour, "\"%s\" does not read back",
                  qPrintable(written));
}

// Saving a preset that was read keeps it and every other preset as they were.
void checkPresets(const QString& text)
{
    MemorySettingsStore store;
    Settings settings(store);
    settings.save(Setting::Presets, text);
    const QStringList names = presetNames(settings);
    QList<Result<ConversionOptions>> before;
    for (const QString& name : names)
        before << preset(settings, name);
    for (qsizetype saved = 0; saved < names.size(); ++saved) {
        const QString& name = names[saved];
        if (!before[saved] || name.trimmed() != name || name.isEmpty())
            continue;
        RW_FUZZ_CHECK(savePreset(settings, name, *before[saved]), "\"%s\" cannot be saved",
                      qPrintable(name));
        RW_FUZZ_CHECK(presetNames(settings) == names, "the names changed saving \"%s\"",
                      qPrintable(name));
        for (qsizetype i = 0; i < names.size(); ++i) {
            const Result<ConversionOptions> after = preset(settings, names[i]);
            RW_FUZZ_CHECK(after.ok() == before[i].ok() && (!after || *after == *before[i]),
                          "\"%s\" changed saving \"%s\"", qPrintable(names[i]), qPrintable(name));
        }
    }
    // A new name, whatever it holds, is saved and found.
    const QString name = text.section(u'\n', 0, 0).trimmed();
    if (!name.isEmpty() && !names.contains(name)) {
        RW_FUZZ_CHECK(savePreset(settings, name, ConversionOptions{}), "\"%s\"", qPrintable(name));
        const Result<ConversionOptions> saved = preset(settings, name);
        RW_FUZZ_CHECK(saved && *saved == ConversionOptions{}, "the preset \"%s\" is not found",
                      qPrintable(name));
    }
}

// Lines of "Key=value" as the settings file holds them.
void checkSettings(const QString& text)
{
    MemorySettingsStore store;
    for (const QString& line : text.split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0)
            store.saveSetting(line.left(equals), line.mid(equals + 1));
    }
    const Result<ConversionOptions> options = readOptions(Settings(store));
    if (!options)
        return;
    MemorySettingsStore written;
    Settings settings(written);
    saveOptions(settings, *options);
    const Result<ConversionOptions> again = readOptions(settings);
    RW_FUZZ_CHECK(again && *again == *options, "saved options do not read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 6) {
    case 0:
        checkOptionText(text);
        break;
    case 1:
        checkSizeList(text);
        break;
    case 2:
        checkTemplate(text);
        break;
    case 3:
        checkColour(text);
        break;
    case 4:
        checkPresets(text);
        break;
    default:
        checkSettings(text);
        break;
    }
    return 0;
}
