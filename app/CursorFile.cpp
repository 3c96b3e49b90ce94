#include "CursorFile.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

namespace rw {

namespace {

constexpr qsizetype DirectoryHeader = 6;
constexpr qsizetype DirectoryEntry = 16;

// Byte by byte, each index checked, so that no compiler has to prove the bounds.
quint16 word(const QByteArray& bytes, qsizetype at)
{
    if (at < 0 || at + 1 >= bytes.size())
        return 0;
    return quint16(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8);
}

void setWord(QByteArray& bytes, qsizetype at, quint16 value)
{
    if (at < 0 || at + 1 >= bytes.size())
        return;
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char(value >> 8);
}

} // namespace

std::optional<QCursor> loadCursorFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(4 * 1024 * 1024);
    if (bytes.size() < DirectoryHeader + DirectoryEntry || word(bytes, 0) != 0)
        return std::nullopt;
    const quint16 kind = word(bytes, 2);
    if ((kind != 1 && kind != 2) || word(bytes, 4) == 0)
        return std::nullopt;

    int hotX = 0;
    int hotY = 0;
    if (kind == 2) {
        // A cursor keeps its hotspot where an icon keeps planes and bit depth; Qt's reader
        // knows icons only, so hand it the same picture described as one.
        hotX = word(bytes, DirectoryHeader + 4);
        hotY = word(bytes, DirectoryHeader + 6);
        setWord(bytes, 2, 1);
        for (qsizetype entry = 0; entry < word(bytes, 4); ++entry) {
            const qsizetype at = DirectoryHeader + entry * DirectoryEntry;
            if (at + DirectoryEntry > bytes.size())
                return std::nullopt;
            setWord(bytes, at + 4, 1);
            setWord(bytes, at + 6, 0);
        }
    }
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "ico");
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

} // namespace rw
