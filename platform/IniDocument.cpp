#include "IniDocument.h"

#include <QStringDecoder>
#include <QStringList>

namespace rw {

namespace {

bool isBlank(char ch)
{
    return ch == ' ' || ch == '\t';
}

bool isLineBreak(char ch)
{
    return ch == '\n' || ch == '\r';
}

int hexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

bool isOctal(char ch)
{
    return ch >= '0' && ch <= '7';
}

// The line ending that starts at pos: "\r\n", "\n", "\r", or nothing at the end of the data.
QByteArray lineEndingAt(const QByteArray& data, qsizetype pos)
{
    if (pos >= data.size())
        return {};
    if (data[pos] == '\r' && pos + 1 < data.size() && data[pos + 1] == '\n')
        return QByteArrayLiteral("\r\n");
    return QByteArray(1, data[pos]);
}

int lineNumberAt(const QByteArray& data, qsizetype offset)
{
    int line = 1;
    for (qsizetype i = 0; i < offset && i < data.size(); ++i) {
        if (data[i] == '\n' || (data[i] == '\r' && (i + 1 >= data.size() || data[i + 1] != '\n')))
            ++line;
    }
    return line;
}

// UTF-8 as it is: a byte-order mark at the start of a piece is a character of the text, not a
// mark to drop (QString::fromUtf8 drops it).
QString fromUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

// A key or section name as QSettings reads it: %XX and %UXXXX are characters, a backslash
// is a slash.
QString unescapedKey(QByteArrayView key)
{
    const QString decoded = fromUtf8(key);
    QString result;
    result.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size();) {
        const QChar ch = decoded[i];
        if (ch == u'\\') {
            result += u'/';
            ++i;
            continue;
        }
        if (ch == u'%' && i + 1 < decoded.size()) {
            const qsizetype digits = decoded[i + 1] == u'U' ? 4 : 2;
            const qsizetype first = i + 1 + (digits == 4 ? 1 : 0);
            bool ok = first + digits <= decoded.size();
            const ushort code = ok ? decoded.sliced(first, digits).toUShort(&ok, 16) : 0;
            if (ok) {
                result += QChar(code);
                i = first + digits;
                continue;
            }
        }
        result += ch;
        ++i;
    }
    return result;
}

// A key or section name as QSettings writes it.
QByteArray escapedKey(const QString& key)
{
    QByteArray result;
    for (const QChar qch : key) {
        const char16_t ch = qch.unicode();
        if (ch == u'/')
            result += '\\';
        else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') ||
                 (ch >= u'0' && ch <= u'9') || ch == u'_' || ch == u'-' || ch == u'.')
            result += char(ch);
        else if (ch <= 0xFF)
            result += '%' + QByteArray::number(ch, 16).toUpper().rightJustified(2, '0');
        else
            result += "%U" + QByteArray::number(ch, 16).toUpper().rightJustified(4, '0');
    }
    return result;
}

// The next setting line in [pos, to) as QSettings cuts them: a line ends at a line break
// outside double quotes or at a ';' that starts a comment; a backslash takes the next
// character (a line break too) with it. Comment lines are skipped; unlike QSettings, a '#'
// at the start of a line makes one too. False when no line is left. `runsOn`: the line does
// not end where its text ends: a quote is left open or a backslash carries it on, so whatever
// is written after it becomes part of its value.
bool nextLine(const QByteArray& data, qsizetype to, qsizetype& pos, qsizetype& start,
              qsizetype& end, qsizetype& equals, bool& runsOn)
{
    equals = -1;
    runsOn = false;
    bool inQuotes = false;
    bool broken = false;
    start = pos;
    while (start < to && (isBlank(data[start]) || isLineBreak(data[start])))
        ++start;
    qsizetype i = start;
    while (i < to) {
        const char ch = data[i++];
        if (ch == '=') {
            if (!inQuotes && equals < 0)
                equals = i - 1;
        } else if (isLineBreak(ch)) {
            if (!inQuotes) {
                --i;
                broken = true;
                break;
            }
        } else if (ch == '\\') {
            if (i == to)
                runsOn = true; // a backslash at the very end takes whatever comes after
            if (i < to) {
                const char escaped = data[i++];
                if (i < to &&
                    ((escaped == '\n' && data[i] == '\r') || (escaped == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (ch == ';' || ch == '#') {
            if (i == start + 1) {
                while (i < to && !isLineBreak(data[i]))
                    ++i;
                while (i < to && (isBlank(data[i]) || isLineBreak(data[i])))
                    ++i;
                start = i;
            } else if (ch == ';' && !inQuotes) {
                --i;
                broken = true;
                break;
            }
        }
    }
    pos = i;
    end = i;
    // Reaching the end of the section just after a line break means that line break was
    // quoted or escaped: the next line written there would be read as part of this one.
    if (!broken && end > start && (inQuotes || isLineBreak(data[end - 1])))
        runsOn = true;
    return end > start;
}

struct Unescaped
{
    QString text;
    QStringList list;
    bool isList = false;
};

// A value as QSettings reads it: quotes, C escapes, a backslash before a line break joins
// lines, unquoted commas make a list, unquoted blanks at either end are dropped.
Unescaped unescapedValue(QByteArrayView value)
{
    Unescaped out;
    QString& text = out.text;
    const qsizetype size = value.size();
    qsizetype i = 0;
    qsizetype chopLimit = 0; // trailing blanks before this were escaped or quoted: they stay
    bool inQuotes = false;
    bool quoted = false;
    const auto skipBlanks = [&] {
        while (i < size && isBlank(value[i]))
            ++i;
        chopLimit = text.size();
    };
    const auto chopBlanks = [&] {
        while (text.size() > chopLimit && (text.back() == u' ' || text.back() == u'\t'))
            text.chop(1);
    };

    skipBlanks();
    while (i < size) {
        const char ch = value[i];
        if (ch == '\\') {
            ++i;
            if (i < size) {
                const char escaped = value[i++];
                static constexpr char Codes[][2] = {
                    {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                    {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
                bool done = false;
                for (const auto& code : Codes) {
                    if (escaped == code[0]) {
                        text += QLatin1Char(code[1]);
                        done = true;
                        break;
                    }
                }
                if (!done && escaped == 'x' && i < size && hexValue(value[i]) >= 0) {
                    char16_t code = 0;
                    while (i < size && hexValue(value[i]) >= 0)
                        code = char16_t((code << 4) + hexValue(value[i++]));
                    text += QChar(code);
                } else if (!done && isOctal(escaped)) {
                    char16_t code = char16_t(escaped - '0');
                    while (i < size && isOctal(value[i]))
                        code = char16_t((code << 3) + (value[i++] - '0'));
                    text += QChar(code);
                } else if (!done && isLineBreak(escaped)) {
                    if (i < size && isLineBreak(value[i]) && value[i] != escaped)
                        ++i;
                }
                // Any other escaped character is dropped, as QSettings drops it.
            }
            chopLimit = text.size();
        } else if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (ch == ',' && !inQuotes) {
            if (!quoted)
                chopBlanks();
            out.isList = true;
            out.list.append(text);
            text.clear();
            quoted = false;
            ++i;
            skipBlanks();
        } else {
            qsizetype j = i + 1;
            while (j < size && value[j] != '\\' && value[j] != '"' && value[j] != ',')
                ++j;
            text += fromUtf8(value.sliced(i, j - i));
            i = j;
        }
    }
    if (!quoted)
        chopBlanks();
    if (out.isList)
        out.list.append(text);
    return out;
}

// What QSettings makes of one stored text when it is asked for a text: an '@' starts a type
// tag. Other tags hold types that no text setting uses and are kept as written.
std::optional<QString> storedText(const QString& stored)
{
    if (!stored.startsWith(u'@'))
        return stored;
    if (stored.endsWith(u')')) {
        if (stored.startsWith(QLatin1String("@ByteArray(")))
            return fromUtf8(QStringView(stored).sliced(11).chopped(1).toLatin1());
        if (stored.startsWith(QLatin1String("@String(")))
            return stored.sliced(8).chopped(1);
        if (stored == QLatin1String("@Invalid()"))
            return std::nullopt;
    }
    if (stored.startsWith(QLatin1String("@@")))
        return stored.sliced(1);
    return stored;
}

} // namespace

std::optional<QString> iniText(QByteArrayView value)
{
    const Unescaped read = unescapedValue(value);
    if (!read.isList)
        return storedText(read.text);
    // An unquoted comma in a hand-edited file makes a list; the user meant one text.
    QStringList texts;
    for (const QString& item : read.list)
        texts << storedText(item).value_or(QString());
    return texts.join(QStringLiteral(", "));
}

QByteArray iniValue(const QString& text)
{
    const QString stored = text.startsWith(u'@') ? u'@' + text : text;
    QByteArray out;
    QString plain; // written as UTF-8 in one piece, so surrogate pairs stay whole
    const auto flush = [&] {
        out += plain.toUtf8();
        plain.clear();
    };
    bool needsQuotes = false;
    bool escapeNextIfHex = false; // a hex digit after "\x1" or "\0" would be read as part of it
    for (const QChar qch : stored) {
        const char16_t ch = qch.unicode();
        if (ch == u';' || ch == u',' || ch == u'=')
            needsQuotes = true;
        if (escapeNextIfHex && ch < 0x80 && hexValue(char(ch)) >= 0) {
            flush();
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfHex = false;
        static constexpr char Codes[][2] = {{'\a', 'a'}, {'\b', 'b'}, {'\f', 'f'},
                                            {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'},
                                            {'\v', 'v'}, {'"', '"'},  {'\\', '\\'}};
        bool done = false;
        for (const auto& code : Codes) {
            if (ch == char16_t(code[0])) {
                flush();
                out += '\\';
                out += code[1];
                done = true;
                break;
            }
        }
        if (done)
            continue;
        if (ch == 0) {
            flush();
            out += "\\0";
            escapeNextIfHex = true;
        } else if (ch == 0xFEFF) {
            // Written out as a code: QSettings, and so older versions of this program, would
            // take it for a byte-order mark and drop it.
            flush();
            out += "\\xfeff";
            escapeNextIfHex = true;
        } else if (ch <= 0x1F) {
            flush();
            out += "\\x" + QByteArray::number(ch, 16);
            escapeNextIfHex = true;
        } else {
            plain += qch;
        }
    }
    flush();
    if (needsQuotes || out.startsWith(' ') || out.endsWith(' '))
        out = '"' + out + '"';
    return out;
}

std::optional<QString> IniDocument::headerName(QByteArrayView line, bool* closed)
{
    qsizetype first = 0;
    while (first < line.size() && isBlank(line[first]))
        ++first;
    if (first == line.size() || line[first] != '[')
        return std::nullopt;
    const QByteArrayView inside = line.sliced(first + 1);
    qsizetype close = inside.indexOf(']');
    if (closed)
        *closed = close >= 0;
    if (close < 0) {
        close = inside.indexOf(';');
        if (close < 0)
            close = inside.size();
    }
    return unescapedKey(inside.first(close).trimmed());
}

Result<IniDocument> IniDocument::parse(QByteArray bytes, const QString& section)
{
    if (bytes.contains('\0'))
        return failed(QStringLiteral("it is not a text file"));
    IniDocument document;
    document.m_bytes = std::move(bytes);
    document.m_section = section;
    const QByteArray& data = document.m_bytes;
    const qsizetype size = data.size();

    // Headers are found line by line as they are seen, whatever quotes or backslashes another
    // program left in its own values; only our section is read as QSettings reads it.
    qsizetype pos = data.startsWith("\xef\xbb\xbf") ? 3 : 0;
    qsizetype ourBody = -1;
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && !isLineBreak(data[end]))
            ++end;
        const QByteArray ending = lineEndingAt(data, end);
        const qsizetype next = end + ending.size();
        if (!ending.isEmpty())
            document.m_eol = ending;
        bool closed = false;
        if (const std::optional<QString> name =
                headerName(QByteArrayView(data.constData() + pos, end - pos), &closed)) {
            if (ourBody >= 0)
                document.readSection(ourBody, pos);
            ourBody = -1;
            if (*name == section) {
                // Whether the lines below it are ours cannot be told for sure.
                if (!closed)
                    return failed(QStringLiteral("the [%1] heading on line %2 has no closing "
                                                 "bracket")
                                      .arg(section)
                                      .arg(lineNumberAt(data, pos)));
                ourBody = next;
                document.m_insertAt = end;
                document.m_insertEol = ending;
            }
        }
        pos = next;
    }
    if (ourBody >= 0)
        document.readSection(ourBody, size);
    if (!document.m_problem.isEmpty())
        return failed(document.m_problem);
    return document;
}

void IniDocument::readSection(qsizetype from, qsizetype to)
{
    const QByteArray& data = m_bytes;
    qsizetype pos = from;
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype equals = 0;
    bool runsOn = false;
    while (nextLine(data, to, pos, start, end, equals, runsOn)) {
        // Neither a new setting nor a changed value could be written after it without
        // becoming part of it, or without taking the line break before the next section.
        if (runsOn && m_problem.isEmpty())
            m_problem = QStringLiteral("line %1, in the [%2] section, does not end: a quote is "
                                       "left open or a backslash carries it on")
                            .arg(lineNumberAt(data, start))
                            .arg(m_section);
        if (equals < 0)
            continue; // neither a setting nor a comment: kept, and skipped as QSettings did
        if (!QByteArrayView(data.constData() + start, end - start).isValidUtf8()) {
            if (m_problem.isEmpty())
                m_problem = QStringLiteral("line %1, in the [%2] section, is not UTF-8 text")
                                .arg(lineNumberAt(data, start))
                                .arg(m_section);
            return;
        }
        const QString key =
            unescapedKey(QByteArrayView(data.constData() + start, equals - start).trimmed());
        Span span{equals + 1, end};
        while (span.start < span.end && isBlank(data[span.start]))
            ++span.start;
        while (span.end > span.start && isBlank(data[span.end - 1]))
            --span.end;
        m_valueSpans.insert(key, span);
        const std::optional<QString> text =
            iniText(QByteArrayView(data.constData() + equals + 1, end - equals - 1));
        if (text)
            m_values.insert(key, *text);
        else
            m_values.remove(key);
        // A new setting goes below this line, and below a comment that ends it.
        qsizetype lineEnd = end;
        while (lineEnd < to && !isLineBreak(data[lineEnd]))
            ++lineEnd;
        m_insertAt = lineEnd;
        m_insertEol = lineEndingAt(data, lineEnd);
    }
}

QByteArray IniDocument::withValue(const QString& key, const QString& text) const
{
    QByteArray bytes = m_bytes;
    const QByteArray value = iniValue(text);
    if (const auto span = m_valueSpans.constFind(key); span != m_valueSpans.cend())
        return bytes.replace(span->start, span->end - span->start, value);
    const QByteArray setting = escapedKey(key) + '=' + value;
    if (m_insertAt >= 0)
        return bytes.insert(m_insertAt, (m_insertEol.isEmpty() ? m_eol : m_insertEol) + setting);
    // No section yet: one at the end, a blank line below the last, as QSettings writes them.
    if (!bytes.isEmpty()) {
        if (!isLineBreak(bytes.back()))
            bytes += m_eol;
        if (!bytes.endsWith(m_eol + m_eol))
            bytes += m_eol;
    }
    return bytes + '[' + escapedKey(m_section) + ']' + m_eol + setting + m_eol;
}

} // namespace rw
