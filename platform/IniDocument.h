#pragma once

#include "Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

namespace rw {

// An INI file kept as its bytes, with one section read the way QSettings reads it. Other
// sections are only looked at for their headers, so a change leaves every byte of them
// (encodings, comments, value formats, line endings) as it was.
class IniDocument
{
public:
    // Fails, saying why in a few plain words, when the bytes are not text, when the section's
    // header is broken, or when the section's settings are not UTF-8. Lines that are neither
    // a header, a setting, a comment (";" or "#") nor blank are kept and skipped, as QSettings
    // skipped them.
    static Result<IniDocument> parse(QByteArray bytes, const QString& section);

    // The section a header line names (the line without its ending, blanks before the bracket
    // allowed), as the parser reads it; nothing when the line is no header. `closed` tells
    // whether its closing bracket is there.
    static std::optional<QString> headerName(QByteArrayView line, bool* closed = nullptr);

    const QByteArray& bytes() const { return m_bytes; }
    // The section's settings; of a key written twice the later counts.
    const QHash<QString, QString>& values() const { return m_values; }
    // The bytes with key set to text: the value replaced where it stands, or a line added
    // after the section's last setting (and the section added at the end when missing).
    QByteArray withValue(const QString& key, const QString& text) const;

private:
    struct Span
    {
        qsizetype start = 0;
        qsizetype end = 0;
    };
    void readSection(qsizetype from, qsizetype to);

    QByteArray m_bytes;
    QString m_section;
    QHash<QString, QString> m_values;
    QHash<QString, Span> m_valueSpans; // where each key's value is written, to replace it
    qsizetype m_insertAt = -1;         // end of the section's last setting; -1: no section
    QByteArray m_insertEol;            // that line's own ending, empty when it has none
    QByteArray m_eol = "\n";           // the file's last line ending
    QString m_problem;                 // what parsing the section ran into
};

// A text in the form QSettings writes an INI value, so that it and any older version of this
// program read the same text back.
QByteArray iniValue(const QString& text);
// The text QSettings reads from an INI value; a list (unquoted commas) as one text joined with
// ", ". Empty for "@Invalid()", which QSettings reads as no value.
std::optional<QString> iniText(QByteArrayView value);

} // namespace rw
