// The first bytes of a file: what they say it is, and the size its header declares, which the
// size limits are checked against before anything reads the image.
#include "FuzzInput.h"
#include "conversion/SourceKind.h"
#include "render/RenderOptions.h"

#include <sys/mman.h>
#include <unistd.h>

using namespace rw;

namespace {

void checkKind(const SourceKind& kind)
{
    if (!kind.declaredSize)
        return;
    const qint64 width = kind.declaredSize->width();
    const qint64 height = kind.declaredSize->height();
    RW_FUZZ_CHECK(width >= 0 && height >= 0, "declared %lld x %lld", width, height);
    const bool fits = width <= rasterwell::render::kMaxSide &&
                      height <= rasterwell::render::kMaxSide &&
                      width * height * 4 <= qint64(rasterwell::render::kMaxImageBytes);
    RW_FUZZ_CHECK(bool(checkImageSize(*kind.declaredSize)) == fits, "%lld x %lld judged wrongly",
                  width, height);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray head(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString name = size > 0 && data[0] % 2 ? QStringLiteral("a.svg") : QStringLiteral("a");
    checkKind(sourceKindOf(head, name));
    // The same bytes as a file: a JPEG's size is searched for past the first bytes.
    const int fd = ::memfd_create("header", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (::write(fd, data, size) == ssize_t(size))
        checkKind(sourceKind(QStringLiteral("/proc/self/fd/%1").arg(fd)));
    ::close(fd);
    return 0;
}
