#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>
#include <QList>
#include <QString>

namespace rw {

// A file's path as the file system spells it: bytes, which need not be UTF-8. It is made
// absolute and cleaned once, when it is made: doubled separators and "." parts go, a trailing
// separator goes, but ".." stays, since "link/.." means what the file system makes of it.
class FilePath
{
public:
    FilePath() = default;

    // The bytes made absolute against `workingFolder` (the current folder when empty).
    static FilePath fromBytes(QByteArrayView bytes, QByteArrayView workingFolder = {});
    // A text that carries a path (see toText) made absolute the same way.
    static FilePath fromText(const QString& text, const QString& workingFolder = {});

    bool isEmpty() const { return m_bytes.isEmpty(); }
    const QByteArray& bytes() const { return m_bytes; }
    // For the user: UTF-8, each byte that is not marked with U+FFFD.
    QString display() const { return displayText(m_bytes); }
    // A text that gives back the very bytes (see textFromBytes), for code that passes paths
    // as texts.
    QString toText() const { return textFromBytes(m_bytes); }

    // The path with one more part; `name` is bytes, and a separator in it goes down a level.
    FilePath joined(QByteArrayView name) const;
    // The folder that holds the path ("/" for the top).
    FilePath folder() const;
    // The last part: empty for "/".
    QByteArray fileName() const;
    // The last part without its last extension, when that extension's dot is not the part's
    // first byte: "plan.final.svg" gives "plan.final", while ".svg" and "logo" stay whole.
    QByteArray stem() const;
    // That extension without its dot ("svg"); empty when the name has none.
    QByteArray suffix() const;
    QString fileNameDisplay() const { return displayText(fileName()); }
    QString folderDisplay() const { return folder().display(); }

    // True when the path is below `folder`, at any depth; a path is not inside itself.
    bool isInside(const FilePath& folder) const;
    // The parts below `folder` ("x/y.svg"); empty when the path is not inside it. Parts are
    // compared whole, so "/a/bc" is not inside "/a/b".
    QByteArray relativeTo(const FilePath& folder) const;
    // The deepest folder that holds every one of the files ("/" when only the top does); empty
    // for no files.
    static FilePath commonFolder(const QList<FilePath>& files);

    bool operator==(const FilePath&) const = default;

    // Bytes as the user sees them: UTF-8, with U+FFFD for each byte that is not.
    static QString displayText(QByteArrayView bytes);
    // Bytes as a text that gives them back: a byte that is not UTF-8 becomes the lone code
    // U+DC80..U+DCFF, which no proper text holds, so texts and names never mix up.
    static QString textFromBytes(QByteArrayView bytes);
    static QByteArray bytesFromText(QStringView text);

private:
    explicit FilePath(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    QByteArray m_bytes;
};

inline size_t qHash(const FilePath& path, size_t seed = 0)
{
    return qHash(path.bytes(), seed);
}

} // namespace rw
