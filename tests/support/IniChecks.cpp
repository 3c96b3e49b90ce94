/*
 * Checks one settings write by reading the bytes with IniDocument::parse, writing key = text
 * through withValue, and parsing the result again. The result is judged in three stages, each of
 * which returns its own message: the key must read back as the text, the section's other values
 * must equal those read before, and the bytes that splitAtHeaders puts outside the section must
 * match. The last stage has one allowance: when the section was absent, the new outside bytes may
 * add nothing but line breaks at their end.
 */
#include "IniChecks.h"

#include "platform/IniDocument.h"

namespace rw::test {

namespace {

struct Split
{
    // The bytes are kept in file order, each line with its own line break, so two files compare
    // equal only when every outside line and break is the same.
    QByteArray outside; // every byte that is not in one of the section's own parts
    // Becomes true at the first header that names the section and stays true, even if a later
    // header leaves it.
    bool hasSection = false;
};

// Cuts the file at its header lines, found line by line as the document finds them.
Split splitAtHeaders(const QByteArray& data, const QString& section)
{
    Split split;
    bool ours = false;
    qsizetype pos = 0;
    // A UTF-8 byte order mark always counts as outside and is left out of the first line, so a
    // header on that line is still recognised.
    if (data.startsWith("\xef\xbb\xbf")) {
        split.outside += data.first(3);
        pos = 3;
    }
    while (pos < data.size()) {
        // A line ends at "\n", "\r" or "\r\n". `next` steps past that break so the break stays
        // with its line. For example, in "a\r\nb" the first line is "a" and `next` is 3.
        qsizetype end = pos;
        while (end < data.size() && data[end] != '\n' && data[end] != '\r')
            ++end;
        qsizetype next = end;
        if (next < data.size())
            next += data[next] == '\r' && next + 1 < data.size() && data[next + 1] == '\n' ? 2 : 1;
        // Only a header line changes `ours`: it becomes true for the section's own header and
        // false for any other header. Lines before the first header are therefore outside.
        if (const auto name = IniDocument::headerName(QByteArrayView(data).sliced(pos, end - pos)))
            ours = *name == section;
        split.hasSection = split.hasSection || ours;
        if (!ours)
            split.outside += data.sliced(pos, next - pos);
        pos = next;
    }
    return split;
}

} // namespace

QString iniWriteProblem(const QByteArray& before, const QString& section, const QString& key,
                        const QString& text)
{
    const Result<IniDocument> read = IniDocument::parse(before, section);
    // A file the parser refuses yields an empty answer: nothing was written, so there is nothing
    // to judge.
    if (!read)
        return {};
    const QByteArray after = read->withValue(key, text);
    const Result<IniDocument> reread = IniDocument::parse(after, section);
    if (!reread)
        return QStringLiteral("the written file cannot be read: ") + reread.reason();
    // A missing key reads as "<absent>", and the message repeats the same lookup so it shows what
    // was actually read.
    if (reread->values().value(key, QStringLiteral("<absent>")) != text)
        return QStringLiteral("%1 reads back as \"%2\"")
            .arg(key, reread->values().value(key, QStringLiteral("<absent>")));
    // The written key is dropped from both sides, so any other setting that is added, removed or
    // changed fails the check.
    QHash<QString, QString> others = reread->values();
    others.remove(key);
    QHash<QString, QString> expected = read->values();
    expected.remove(key);
    if (others != expected)
        return QStringLiteral("another setting of the section changed");
    const Split was = splitAtHeaders(before, section);
    const Split is = splitAtHeaders(after, section);
    if (is.outside == was.outside)
        return {};
    // Worked case: before is "[a]\nx=1" with no [b]. After is "[a]\nx=1\n[b]\nk=v\n", so its
    // outside part is "[a]\nx=1\n". It starts with the old bytes, and its one extra byte is a
    // "\n", so the check passes. Any other added byte fails it.
    const bool onlyLineBreaksAdded = !was.hasSection && is.outside.startsWith(was.outside) &&
                                     is.outside.sliced(was.outside.size()).count('\n') +
                                             is.outside.sliced(was.outside.size()).count('\r') ==
                                         is.outside.size() - was.outside.size();
    if (onlyLineBreaksAdded)
        return {};
    return QStringLiteral("bytes outside the section changed");
}

} // namespace rw::test
