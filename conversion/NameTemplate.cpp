/*
 * Picks, checks and fills the templates that name each output image. automaticTemplate and
 * effectiveTemplate choose the template; checkTemplate rejects one that is malformed, that leaves
 * the output folder, or that would give two sizes of a file the same name, trying it once per size
 * entry to find out. nameFieldsFor gathers the values known before drawing, fillTemplate puts them
 * in, and needsDrawnSize tells whether a {width} or {height} is still waiting for the drawn size,
 * so filling happens again once it is known. checkFilledName then checks the finished name, and
 * copyTemplate with checkCopyTemplate derive the name of each drawing's copy.
 */
#include "NameTemplate.h"

#include "ConversionOptions.h"
#include "OutputPath.h"
#include "base/PathText.h"

#include <QObject>
#include <QSet>

#include <algorithm>

namespace rw {

QString automaticTemplate(const ConversionOptions& options)
{
    // One ICO holds every size of a file.
    if (options.sizeMode != SizeMode::Several || options.format == ImageFormat::Ico)
        return QStringLiteral("{name}");
    // Only the first entry's kind decides: a list that starts with a scale factor gets names such
    // as "logo@2x", and a list that starts with a width, or that cannot be read, gets "logo-64".
    const Result<QList<SizeEntry>>& entries = options.sizes.entries();
    if (entries && entries->first().kind == SizeEntry::Scale)
        return QStringLiteral("{name}@{scale}x");
    return QStringLiteral("{name}-{width}");
}

QString effectiveTemplate(const ConversionOptions& options)
{
    // An empty setting means automatic; any other text is used as it stands and is checked
    // elsewhere.
    return options.fileNames.isEmpty() ? automaticTemplate(options) : options.fileNames;
}

namespace {

QString sizeFieldsList()
{
    // The six names templateFields knows, in the wording of its error message.
    return QStringLiteral("{name}, {width}, {height}, {scale}, {density} and {suffix}");
}

// The fields a template names, or the reason it cannot be read.
Result<QSet<QString>> templateFields(const QString& nameTemplate)
{
    // Field names match exactly and case-sensitively: "{Name}" or "{ name }" is reported as
    // unknown.
    static const QSet<QString> known{QStringLiteral("name"),    QStringLiteral("width"),
                                     QStringLiteral("height"),  QStringLiteral("scale"),
                                     QStringLiteral("density"), QStringLiteral("suffix")};
    QSet<QString> fields;
    qsizetype at = 0;
    // Each pass finds the next { and the next } from `at`. For "{name}-{width}" the first pass
    // reads "name" and moves to 6, the second reads "width" and moves to 14, the end.
    while (at < nameTemplate.size()) {
        const qsizetype open = nameTemplate.indexOf(u'{', at);
        const qsizetype close = nameTemplate.indexOf(u'}', at);
        // No braces are left, so the rest is plain text.
        if (open < 0 && close < 0)
            break;
        // A } found before the next {, as in "a}{name}", has no opening brace.
        if (open < 0 || (close >= 0 && close < open))
            return failed(QObject::tr("The file name template has a } without its {."));
        const qsizetype end = nameTemplate.indexOf(u'}', open);
        if (end < 0)
            return failed(QObject::tr("The file name template has a { without its }."));
        // Everything between the braces is the field, so "{}" gives an empty field and "{a{b}"
        // gives "a{b"; neither is known.
        const QString field = nameTemplate.mid(open + 1, end - open - 1);
        if (!known.contains(field))
            return failed(QObject::tr("The file name template has the unknown field {%1}; the "
                                      "fields are %2.")
                              .arg(field, sizeFieldsList()));
        fields.insert(field);
        at = end + 1;
    }
    return fields;
}

// Whether the template's parts between / each name a folder (or, the last, a file) of their
// own below the output folder.
Status checkParts(const QString& nameTemplate)
{
    if (nameTemplate == QLatin1String(".") || nameTemplate == QLatin1String(".."))
        return failed(QObject::tr("The file name template cannot be . or .."));
    if (nameTemplate.startsWith(u'/'))
        return failed(QObject::tr("The file name template starts with /, which would put images "
                                  "outside the output folder; sub-folders are written as "
                                  "folder/{name}."));
    // The leading / is already refused, so an empty part here comes from "//" or a trailing /.
    // Here the last part may not be . or .. either, which checkFilledName allows.
    for (const QString& part : nameTemplate.split(u'/')) {
        if (part.isEmpty())
            return failed(QObject::tr("The file name template has an empty folder name (// or a "
                                      "/ at the end)."));
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return failed(QObject::tr("The file name template holds the folder %1, which could "
                                      "put images outside the output folder.")
                              .arg(part));
    }
    return {};
}

} // namespace

Status checkTemplate(const QString& nameTemplate, const QList<SizeEntry>& entries,
                     ImageFormat format)
{
    // Checks run cheapest first and the first failure is returned, so a template with several
    // faults reports only one.
    const QString kind = formatName(format);
    if (nameTemplate.isEmpty())
        return failed(QObject::tr("The file name template is empty."));
    // Characters below 0x20 and DEL count as control characters.
    for (QChar c : nameTemplate)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return failed(QObject::tr("The file name template holds a control character."));
    if (Status parts = checkParts(nameTemplate); !parts)
        return parts;
    const Result<QSet<QString>> fields = templateFields(nameTemplate);
    if (!fields)
        return failed(fields.reason());
    if (!fields->contains(QStringLiteral("name")))
        return failed(QObject::tr("The file name template needs {name}; without it every file "
                                  "would get the same %1.")
                          .arg(kind));
    // Any Icons entry makes the whole run an ICO run for the two checks that follow.
    const bool icons = std::any_of(entries.cbegin(), entries.cend(), [](const SizeEntry& entry) {
        return entry.kind == SizeEntry::Icons;
    });
    if (icons &&
        (fields->contains(QStringLiteral("width")) || fields->contains(QStringLiteral("height")) ||
         fields->contains(QStringLiteral("scale"))))
        return failed(QObject::tr("One ICO file holds every size of a file, so the file name "
                                  "template cannot use {width}, {height} or {scale}."));
    if (icons &&
        (fields->contains(QStringLiteral("density")) || fields->contains(QStringLiteral("suffix"))))
        return failed(QObject::tr("One ICO file holds every size of a file, so the file name "
                                  "template cannot use {density} or {suffix}."));
    // {density} needs every entry's pixel ratio to have a density name, so one unnamed ratio
    // refuses the template.
    if (fields->contains(QStringLiteral("density")))
        for (const SizeEntry& entry : entries)
            if (densityName(entry.pixelRatio).isEmpty())
                return failed(QObject::tr("{density} stands for the scale factors 0.75x (ldpi), "
                                          "1x (mdpi), 1.5x (hdpi), 2x (xhdpi), 3x (xxhdpi) and "
                                          "4x (xxxhdpi), not for %1x.")
                                  .arg(shortestNumber(entry.pixelRatio)));
    // Each size of a file needs a name of its own, from the fields known before drawing.
    QSet<QString> names;
    for (const SizeEntry& entry : entries)
        names.insert(fillTemplate(nameTemplate, nameFieldsFor(QStringLiteral("x"), entry)));
    // With no entries nothing is filled and the sizes match, so first() is reached only with at
    // least one entry. The message follows the first entry's kind alone.
    if (names.size() < entries.size()) {
        if (entries.first().kind == SizeEntry::Width)
            return failed(QObject::tr("With several widths the file name template needs {width}; "
                                      "without it the sizes of a file would get the same %1.")
                              .arg(kind));
        return failed(QObject::tr("With several scale factors the file name template needs "
                                  "{scale}; without it the sizes of a file would get the same %1.")
                          .arg(kind));
    }
    return {};
}

QString copyTemplate(const QString& nameTemplate)
{
    // Only the first folder is replaced: "icons/{width}/{name}" gives "scalable/{width}/{name}",
    // and "{name}" gives "scalable/{name}".
    const qsizetype slash = nameTemplate.indexOf(u'/');
    return QStringLiteral("scalable/") + (slash < 0 ? nameTemplate : nameTemplate.mid(slash + 1));
}

Status checkCopyTemplate(const QString& nameTemplate)
{
    const QString copy = copyTemplate(nameTemplate);
    // The fields are tried in this order and the first one still present after copyTemplate is
    // named: "{width}/{name}" passes, "a/{width}-{name}" fails on {width}.
    for (const char* field : {"{width}", "{height}", "{scale}", "{density}", "{suffix}"})
        if (copy.contains(QLatin1String(field)))
            return failed(QObject::tr("Each drawing is copied as it is into %1, which cannot "
                                      "name a size: the file name template can use %2 only in "
                                      "its first folder.")
                              .arg(copy, QLatin1String(field)));
    return {};
}

NameFields nameFieldsFor(const QString& source, const SizeEntry& entry)
{
    // Fields in declaration order: name, scale, width, height, density, suffix. Width and height
    // start empty.
    NameFields fields{
        StripExtension(FileNameOf(source)), entry.scaleText, {}, {}, densityName(entry.pixelRatio),
        scaleSuffix(entry.pixelRatio)};
    // Only an entry that asks for that side exactly fills it; Fit, Scale and DPI entries leave
    // both empty until drawing.
    if (entry.kind == SizeEntry::Width)
        fields.width = entry.width;
    if (entry.kind == SizeEntry::Height)
        fields.height = entry.height;
    return fields;
}

NameFields nameFieldsFor(const QString& source, const SizeEntry& entry,
                         const ConversionOptions& options)
{
    NameFields fields = nameFieldsFor(source, entry);
    const bool icon = options.format == ImageFormat::Ico;
    // A square canvas from a width, or from a height for an ICO, has a side known in advance.
    if (squareCanvas(options) &&
        (entry.kind == SizeEntry::Width || (icon && entry.kind == SizeEntry::Height))) {
        // N × N, and an icon's margin lies inside it.
        const int side = entry.kind == SizeEntry::Width ? entry.width : entry.height;
        // Outside an ICO the margin adds to both sides: a width of 64 with a margin that gives 4
        // pixels is named 72 × 72, while an ICO of 64 stays 64.
        const int around = icon ? 0 : options.margin.pixelsFor(side);
        fields.width = fields.height = side + 2 * around;
        return fields;
    }
    // When the square's side is not known in advance, it comes from the longer drawn side, so
    // neither side can be named yet.
    if (options.square && (fields.width || fields.height)) {
        // The other side decides the square's.
        fields.width.reset();
        fields.height.reset();
    }
    if (options.margin.isNone())
        return fields;
    // A percentage is of the longer side, known only once drawn.
    if (options.margin.percent) {
        fields.width.reset();
        fields.height.reset();
        return fields;
    }
    // A fractional pixel margin is truncated before it is doubled: 2.5 adds 4, so a width of 100
    // becomes 104.
    const int around = 2 * int(options.margin.value);
    if (fields.width)
        *fields.width += around;
    if (fields.height)
        *fields.height += around;
    return fields;
}

bool needsDrawnSize(const QString& nameTemplate, const NameFields& fields)
{
    // A true result means the name is complete only once the drawn size fills these fields.
    return (!fields.width && nameTemplate.contains(QLatin1String("{width}"))) ||
           (!fields.height && nameTemplate.contains(QLatin1String("{height}")));
}

QString fillTemplate(const QString& nameTemplate, const NameFields& fields)
{
    QString name;
    qsizetype at = 0;
    // Copies the text between fields, then the value of each field. Inserted values are not
    // scanned again.
    while (at < nameTemplate.size()) {
        const qsizetype open = nameTemplate.indexOf(u'{', at);
        // A } is searched for only after a {, so a stray } before any { is kept as text, and a {
        // without its } keeps the rest as written.
        const qsizetype close = open < 0 ? -1 : nameTemplate.indexOf(u'}', open);
        if (open < 0 || close < 0) {
            name += nameTemplate.mid(at);
            break;
        }
        name += nameTemplate.mid(at, open - at);
        const QStringView field = QStringView(nameTemplate).mid(open + 1, close - open - 1);
        if (field == u"name")
            name += fields.name;
        else if (field == u"scale")
            name += fields.scale;
        else if (field == u"density")
            name += fields.density;
        else if (field == u"suffix")
            name += fields.suffix;
        else if (field == u"width" && fields.width)
            name += QString::number(*fields.width);
        else if (field == u"height" && fields.height)
            name += QString::number(*fields.height);
        else
            name += nameTemplate.mid(open, close - open + 1);
        at = close + 1;
    }
    return name;
}

Status checkFilledName(const QString& filled)
{
    // The last part is a file name, which its extension follows: only empty is wrong there.
    const QStringList parts = filled.split(u'/');
    // An empty part fails anywhere, including the file name; . and .. fail only as folders. A
    // source whose {name} is empty makes "{name}/x" fail.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        const bool folder = i + 1 < parts.size();
        if (part.isEmpty() ||
            (folder && (part == QLatin1String(".") || part == QLatin1String(".."))))
            return failed(QObject::tr("The file name template gives this file the name \"%1\", "
                                      "which has a part that is empty, . or .., so its images "
                                      "could go outside the output folder.")
                              .arg(filled));
    }
    return {};
}

} // namespace rw
