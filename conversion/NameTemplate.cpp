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
    const Result<QList<SizeEntry>>& entries = options.sizes.entries();
    if (entries && entries->first().kind == SizeEntry::Scale)
        return QStringLiteral("{name}@{scale}x");
    return QStringLiteral("{name}-{width}");
}

QString effectiveTemplate(const ConversionOptions& options)
{
    return options.fileNames.isEmpty() ? automaticTemplate(options) : options.fileNames;
}

namespace {

QString sizeFieldsList()
{
    return QStringLiteral("{name}, {width}, {height} and {scale}");
}

// The fields a template names, or the reason it cannot be read.
Result<QSet<QString>> templateFields(const QString& nameTemplate)
{
    static const QSet<QString> known{QStringLiteral("name"), QStringLiteral("width"),
                                     QStringLiteral("height"), QStringLiteral("scale")};
    QSet<QString> fields;
    qsizetype at = 0;
    while (at < nameTemplate.size()) {
        const qsizetype open = nameTemplate.indexOf(u'{', at);
        const qsizetype close = nameTemplate.indexOf(u'}', at);
        if (open < 0 && close < 0)
            break;
        if (open < 0 || (close >= 0 && close < open))
            return failed(QObject::tr("The file name template has a } without its {."));
        const qsizetype end = nameTemplate.indexOf(u'}', open);
        if (end < 0)
            return failed(QObject::tr("The file name template has a { without its }."));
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

} // namespace

Status checkTemplate(const QString& nameTemplate, const QList<SizeEntry>& entries,
                     ImageFormat format)
{
    const QString kind = formatName(format);
    if (nameTemplate.isEmpty())
        return failed(QObject::tr("The file name template is empty."));
    if (nameTemplate.contains(u'/'))
        return failed(QObject::tr("The file name template holds a /, which would put %1 files into "
                                  "other folders.")
                          .arg(kind));
    if (nameTemplate == QLatin1String(".") || nameTemplate == QLatin1String(".."))
        return failed(QObject::tr("The file name template cannot be . or .."));
    for (QChar c : nameTemplate)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return failed(QObject::tr("The file name template holds a control character."));
    const Result<QSet<QString>> fields = templateFields(nameTemplate);
    if (!fields)
        return failed(fields.reason());
    if (!fields->contains(QStringLiteral("name")))
        return failed(QObject::tr("The file name template needs {name}; without it every file "
                                  "would get the same %1.")
                          .arg(kind));
    const bool icons = std::any_of(entries.cbegin(), entries.cend(), [](const SizeEntry& entry) {
        return entry.kind == SizeEntry::Icons;
    });
    if (icons &&
        (fields->contains(QStringLiteral("width")) || fields->contains(QStringLiteral("height")) ||
         fields->contains(QStringLiteral("scale"))))
        return failed(QObject::tr("One ICO file holds every size of a file, so the file name "
                                  "template cannot use {width}, {height} or {scale}."));
    if (entries.size() > 1) {
        const bool widths = entries.first().kind == SizeEntry::Width;
        if (widths && !fields->contains(QStringLiteral("width")))
            return failed(QObject::tr("With several widths the file name template needs {width}; "
                                      "without it the sizes of a file would get the same %1.")
                              .arg(kind));
        if (!widths && !fields->contains(QStringLiteral("scale")))
            return failed(QObject::tr("With several scale factors the file name template needs "
                                      "{scale}; without it the sizes of a file would get the same "
                                      "%1.")
                              .arg(kind));
    }
    return {};
}

NameFields nameFieldsFor(const QString& source, const SizeEntry& entry)
{
    NameFields fields{StripExtension(FileNameOf(source)), entry.scaleText, {}, {}};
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
    if (squareCanvas(options) &&
        (entry.kind == SizeEntry::Width || (icon && entry.kind == SizeEntry::Height))) {
        // N × N, and an icon's margin lies inside it.
        const int side = entry.kind == SizeEntry::Width ? entry.width : entry.height;
        const int around = icon ? 0 : options.margin.pixelsFor(side);
        fields.width = fields.height = side + 2 * around;
        return fields;
    }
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
    const int around = 2 * int(options.margin.value);
    if (fields.width)
        *fields.width += around;
    if (fields.height)
        *fields.height += around;
    return fields;
}

bool needsDrawnSize(const QString& nameTemplate, const NameFields& fields)
{
    return (!fields.width && nameTemplate.contains(QLatin1String("{width}"))) ||
           (!fields.height && nameTemplate.contains(QLatin1String("{height}")));
}

QString fillTemplate(const QString& nameTemplate, const NameFields& fields)
{
    QString name;
    qsizetype at = 0;
    while (at < nameTemplate.size()) {
        const qsizetype open = nameTemplate.indexOf(u'{', at);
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

} // namespace rw
