#include "SourceKind.h"

#include "platform/FileSystem.h"
#include "render/RenderOptions.h"

#include <QObject>

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace rw {

namespace {

namespace render = rasterwell::render;

// Enough for any header read here but JPEG's, whose size comes after its metadata segments.
constexpr qsizetype HeadBytes = 4096;
// How far into a JPEG its frame header is looked for.
constexpr qint64 JpegSearchBytes = 1 << 20;

bool hasSvgName(const QString& name)
{
    return name.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".svgz"), Qt::CaseInsensitive);
}

bool isGzip(const QByteArray& head)
{
    return head.startsWith("\x1f\x8b");
}

// Markup: the first thing after a byte-order mark and white space is "<". librsvg refuses
// whatever markup is not SVG, which is the safe answer for any of it.
bool isMarkup(const QByteArray& head)
{
    qsizetype at = head.startsWith("\xef\xbb\xbf") ? 3 : 0;
    while (at < head.size() &&
           (head[at] == ' ' || head[at] == '\t' || head[at] == '\r' || head[at] == '\n'))
        ++at;
    return at < head.size() && head[at] == '<';
}

// Bytes of the header read one by one, each checked against its size, so that no reader can
// run past the end (and no compiler has to prove that it cannot).
quint32 byteAt(const QByteArray& bytes, qsizetype at)
{
    return at >= 0 && at < bytes.size() ? uchar(bytes[at]) : 0;
}
quint32 big32(const QByteArray& bytes, qsizetype at)
{
    return byteAt(bytes, at) << 24 | byteAt(bytes, at + 1) << 16 | byteAt(bytes, at + 2) << 8 |
           byteAt(bytes, at + 3);
}
quint16 little16(const QByteArray& bytes, qsizetype at)
{
    return quint16(byteAt(bytes, at) | byteAt(bytes, at + 1) << 8);
}
quint32 little24(const QByteArray& bytes, qsizetype at)
{
    return little16(bytes, at) | byteAt(bytes, at + 2) << 16;
}
qint32 little32(const QByteArray& bytes, qsizetype at)
{
    return qint32(little24(bytes, at) | byteAt(bytes, at + 3) << 24);
}

std::optional<QSize> sized(qint64 width, qint64 height)
{
    // QSize holds ints; anything beyond is refused just the same.
    constexpr qint64 most = std::numeric_limits<int>::max();
    return QSize(int(qMin(qAbs(width), most)), int(qMin(qAbs(height), most)));
}

// The size a raster header declares, for the formats whose header is at a fixed place.
std::optional<QSize> fixedHeaderSize(const QByteArray& h)
{
    if (h.startsWith("\x89PNG\r\n\x1a\n") && h.size() >= 24 && h.mid(12, 4) == "IHDR")
        return sized(big32(h, 16), big32(h, 20));
    if ((h.startsWith("GIF87a") || h.startsWith("GIF89a")) && h.size() >= 10)
        return sized(little16(h, 6), little16(h, 8));
    if (h.startsWith("BM") && h.size() >= 26) {
        if (little32(h, 14) == 12) // the old OS/2 header has 16-bit sides
            return sized(little16(h, 18), little16(h, 20));
        return sized(little32(h, 18), little32(h, 22));
    }
    // An icon directory: the largest entry; a side of 0 stands for 256.
    if (h.startsWith(QByteArray("\0\0\1\0", 4)) && h.size() >= 6) {
        const int count = little16(h, 4);
        if (count == 0 || h.size() < 6 + 16 * count)
            return std::nullopt;
        QSize largest(0, 0);
        for (int i = 0; i < count; ++i) {
            const int width = int(byteAt(h, 6 + 16 * i));
            const int height = int(byteAt(h, 7 + 16 * i));
            const QSize size(width == 0 ? 256 : width, height == 0 ? 256 : height);
            if (size.width() * size.height() > largest.width() * largest.height())
                largest = size;
        }
        return largest;
    }
    if (h.startsWith("8BPS") && h.size() >= 22)
        return sized(big32(h, 18), big32(h, 14));
    if (h.startsWith("RIFF") && h.size() >= 30 && h.mid(8, 4) == "WEBP") {
        const QByteArray chunk = h.mid(12, 4);
        if (chunk == "VP8X")
            return sized(1 + little24(h, 24), 1 + little24(h, 27));
        if (chunk == "VP8L" && byteAt(h, 20) == 0x2f) {
            const quint32 bits = quint32(little32(h, 21));
            return sized(1 + (bits & 0x3fff), 1 + ((bits >> 14) & 0x3fff));
        }
        if (chunk == "VP8 ")
            return sized(little16(h, 26) & 0x3fff, little16(h, 28) & 0x3fff);
    }
    return std::nullopt;
}

// A JPEG's size is in its frame header (SOFn), after whatever metadata comes first.
std::optional<QSize> jpegSize(int fd)
{
    qint64 at = 2;
    uchar marker[4];
    while (at < JpegSearchBytes) {
        if (::pread(fd, marker, 4, at) != 4 || marker[0] != 0xff)
            return std::nullopt;
        const uchar type = marker[1];
        if (type == 0xff) { // fill byte
            ++at;
            continue;
        }
        const int length = marker[2] << 8 | marker[3];
        const bool frame =
            type >= 0xc0 && type <= 0xcf && type != 0xc4 && type != 0xc8 && type != 0xcc;
        if (frame) {
            uchar sides[5];
            if (::pread(fd, sides, 5, at + 4) != 5)
                return std::nullopt;
            return sized(sides[3] << 8 | sides[4], sides[1] << 8 | sides[2]);
        }
        if (type == 0xd9 || type == 0xda || length < 2)
            return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

} // namespace

SourceKind sourceKindOf(const QByteArray& head, const QString& name)
{
    SourceKind kind;
    if (isGzip(head)) {
        kind.drawing = kind.compressed = true;
    } else if (isMarkup(head)) {
        kind.drawing = true;
    } else {
        kind.declaredSize = fixedHeaderSize(head);
        // A file called .svg that is no image this program knows goes to librsvg, whose
        // answer names what is wrong with it.
        const bool knownImage = kind.declaredSize || head.startsWith("\xff\xd8\xff") ||
                                head.startsWith("II*\0") || head.startsWith("MM\0*");
        kind.drawing = hasSvgName(name) && !knownImage;
        if (kind.drawing)
            kind.compressed = name.endsWith(QLatin1String(".svgz"), Qt::CaseInsensitive);
    }
    return kind;
}

SourceKind sourceKind(const QString& path)
{
    return sourceKind(FilePath::fromBytes(fs::encodeName(path)));
}

SourceKind sourceKind(const FilePath& path)
{
    const QByteArray& name = path.bytes();
    SourceKind byName = sourceKindOf({}, path.toText());
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return byName;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return byName;
    QByteArray head(HeadBytes, Qt::Uninitialized);
    ssize_t got;
    do
        got = ::pread(fd, head.data(), size_t(head.size()), 0);
    while (got < 0 && errno == EINTR);
    SourceKind kind = byName;
    if (got >= 0) {
        head.truncate(got);
        kind = sourceKindOf(head, path.toText());
        if (!kind.drawing && head.startsWith("\xff\xd8\xff"))
            kind.declaredSize = jpegSize(fd);
    }
    ::close(fd);
    return kind;
}

Status checkImageSize(QSize size)
{
    const qint64 width = size.width();
    const qint64 height = size.height();
    if (width > render::kMaxSide || height > render::kMaxSide)
        return failed(
            QObject::tr("The image is %1 × %2 pixels; the largest image is %3 pixels a side.")
                .arg(width)
                .arg(height)
                .arg(render::kMaxSide));
    if (quint64(width) * quint64(height) * 4 > render::kMaxImageBytes)
        return failed(
            QObject::tr("The image is %1 × %2 pixels, which needs more than 1 GiB of memory.")
                .arg(width)
                .arg(height));
    return {};
}

} // namespace rw
