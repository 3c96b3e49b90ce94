/*
 * Holds paths as raw bytes, made absolute and cleaned on the way in, and splits or compares them
 * at their separators. textFromBytes turns each byte outside a valid UTF-8 sequence into a lone
 * low surrogate, and bytesFromText turns it back into that byte, so a name that is not UTF-8 keeps
 * its bytes through a QString. displayText shows such bytes as the replacement character instead.
 */
#include "FilePath.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace rw {

namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0 when the byte there starts none:
// overlong forms, encoded surrogates and codes past U+10FFFF are not UTF-8.
qsizetype sequenceLength(QByteArrayView bytes, qsizetype at)
{
    // Read unsigned, so that bytes above 0x7f compare correctly against the bounds below.
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    unsigned char low = 0x80;
    // Bounds for the second byte only; some leads narrow them: after 0xe0 a second byte below 0xa0
    // would be an overlong form, and after 0xed one above 0x9f would encode a surrogate.
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        // Covers continuation bytes 0x80–0xbf, the overlong leads 0xc0 and 0xc1, and leads from
        // 0xf5 up.
        return 0;
    }
    // A sequence cut off by the end of the bytes counts as invalid.
    if (at + length > bytes.size())
        return 0;
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf)
            return 0;
    return length;
}

QByteArray currentFolder()
{
    QByteArray buffer(4096, '\0');
    while (::getcwd(buffer.data(), size_t(buffer.size())) == nullptr) {
        if (errno != ERANGE)
            return QFile::encodeName(QDir::currentPath());
        // ERANGE means the buffer was too short, so it doubles and tries again.
        buffer.resize(buffer.size() * 2);
    }
    // Stops at the terminating NUL, dropping the unused tail of the buffer.
    return QByteArray(buffer.constData());
}

// Collapses doubled separators and "." parts and drops a trailing separator; ".." stays.
QByteArray cleaned(QByteArrayView path)
{
    QByteArray out;
    out.reserve(path.size());
    // Starts with '/', so the result is absolute, and a path of only separators becomes "/"; for
    // example "/a//./b/" becomes "/a/b".
    out.append('/');
    for (const QByteArray& part : path.toByteArray().split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (out.size() > 1)
            out.append('/');
        out.append(part);
    }
    return out;
}

} // namespace

FilePath FilePath::fromBytes(QByteArrayView bytes, QByteArrayView workingFolder)
{
    // Empty input gives an empty path, not the working folder.
    if (bytes.isEmpty())
        return {};
    if (bytes.startsWith('/'))
        return FilePath(cleaned(bytes));
    QByteArray whole = workingFolder.isEmpty() ? currentFolder() : workingFolder.toByteArray();
    whole.append('/');
    whole.append(bytes);
    return FilePath(cleaned(whole));
}

FilePath FilePath::fromText(const QString& text, const QString& workingFolder)
{
    return fromBytes(bytesFromText(text), bytesFromText(workingFolder));
}

FilePath FilePath::joined(QByteArrayView name) const
{
    return FilePath(cleaned(m_bytes + '/' + name.toByteArray()));
}

FilePath FilePath::folder() const
{
    const qsizetype slash = m_bytes.lastIndexOf('/');
    if (slash < 0)
        return {};
    // A slash at 0 means the parent is the root, so "/a" gives "/", and "/" gives "/" too.
    return FilePath(slash == 0 ? QByteArray("/") : m_bytes.left(slash));
}

QByteArray FilePath::fileName() const
{
    return m_bytes.mid(m_bytes.lastIndexOf('/') + 1);
}

QByteArray FilePath::stem() const
{
    const QByteArray name = fileName();
    const qsizetype dot = name.lastIndexOf('.');
    // Requiring the dot at index 1 or later keeps a name like ".profile" whole, with no suffix;
    // "a.tar.gz" gives the stem "a.tar" and the suffix "gz".
    return dot >= 1 ? name.left(dot) : name;
}

QByteArray FilePath::suffix() const
{
    const QByteArray name = fileName();
    const qsizetype dot = name.lastIndexOf('.');
    return dot >= 1 ? name.mid(dot + 1) : QByteArray();
}

bool FilePath::isInside(const FilePath& folder) const
{
    // A path is never inside itself; equal length means the same path or an unrelated one.
    if (folder.isEmpty() || m_bytes.size() <= folder.m_bytes.size())
        return false;
    if (folder.m_bytes == "/")
        return m_bytes.startsWith('/');
    // The byte after the prefix must be '/', so "/ab" is not inside "/a".
    return m_bytes.startsWith(folder.m_bytes) && m_bytes[folder.m_bytes.size()] == '/';
}

QByteArray FilePath::relativeTo(const FilePath& folder) const
{
    if (!isInside(folder))
        return {};
    // For example, "/a/b" gives "b" relative to "/a" and "a/b" relative to "/".
    return m_bytes.mid(folder.m_bytes == "/" ? 1 : folder.m_bytes.size() + 1);
}

FilePath FilePath::commonFolder(const QList<FilePath>& files)
{
    if (files.isEmpty())
        return {};
    // Climbs from the first file's folder until every file is inside it, stopping at "/".
    FilePath common = files.first().folder();
    for (const FilePath& file : files)
        while (!common.isEmpty() && common.m_bytes != "/" && !file.isInside(common))
            common = common.folder();
    return common;
}

namespace {

// UTF-8 decoded, each byte that is not part of a valid sequence given to `odd` for the
// character that stands for it.
template <typename Odd> QString decodeWith(QByteArrayView bytes, Odd odd)
{
    QString text;
    text.reserve(bytes.size());
    qsizetype run = 0; // the start of the valid bytes not yet decoded
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype length = sequenceLength(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        // Valid bytes are decoded a run at a time; only the odd byte gets a character of its own.
        text.append(QString::fromUtf8(bytes.sliced(run, at - run)));
        text.append(odd(static_cast<unsigned char>(bytes[at])));
        run = ++at;
    }
    text.append(QString::fromUtf8(bytes.sliced(run)));
    return text;
}

} // namespace

QString FilePath::displayText(QByteArrayView bytes)
{
    return decodeWith(bytes, [](unsigned char) { return QChar(QChar::ReplacementCharacter); });
}

QString FilePath::textFromBytes(QByteArrayView bytes)
{
    // Odd bytes are all at least 0x80, since ASCII is always valid, so they map into
    // U+DC80–U+DCFF, lone surrogates that decoding valid UTF-8 never produces.
    return decodeWith(bytes, [](unsigned char byte) { return QChar(char16_t(0xdc00 + byte)); });
}

QByteArray FilePath::bytesFromText(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t code = text[at].unicode();
        // A low surrogate right after a high one is half of a real character and stays text.
        const bool paired = at > 0 && text[at - 1].isHighSurrogate();
        if (code < 0xdc80 || code > 0xdcff || paired)
            continue;
        bytes.append(text.sliced(start, at - start).toUtf8());
        // Gives back the byte, for example U+DCE9 gives 0xE9.
        bytes.append(char(code - 0xdc00));
        start = at + 1;
    }
    bytes.append(text.sliced(start).toUtf8());
    return bytes;
}

} // namespace rw
