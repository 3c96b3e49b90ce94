/*
 * Puts images and copied files into their folders and answers questions about files on disk,
 * working on the paths' raw bytes with POSIX calls. placePng and placeCopy first settle the Skip
 * and Newer choices. They then reserve a hidden random name beside the destination with O_EXCL,
 * fill it by rename or by copying, and hand it to moveIntoPlace, which settles the final name by
 * the ExistingPng choice. makeFolders builds folders below a top folder one descriptor at a time.
 * RunSources records each source's device and inode so that checkOverwrite can tell when an output
 * would land on a file of the run, and PngNames hands out numbered names per owner.
 */
#include "OutputFiles.h"

#include "render/OutputFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rw {

namespace {

QString errorText(int error)
{
    // Turns an errno value into readable text for the failure messages below.
    return qt_error_string(error);
}

// A write may take only part of the buffer, so the loop goes on until nothing is left. A call cut
// short by a signal (EINTR) is retried; any other failure returns false with errno set. An empty
// buffer is true at once.
bool writeAll(int fd, const QByteArray& bytes)
{
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

// Opens the file by its very bytes for reading, which QFile would spell in UTF-8; false with
// errno when it cannot.
bool openByName(QFile& file, const QByteArray& name)
{
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    // QFile did not take the descriptor, so it is closed here, and errno is set so callers
    // reporting errno still have a reason to show.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        errno = EIO;
        return false;
    }
    return true;
}

// Newer needs no counterpart in moveIntoPlace, because an image that is still up to date has been
// turned away before this is reached.
rasterwell::render::ExistingOutput asOutput(ExistingPng existing)
{
    using rasterwell::render::ExistingOutput;
    switch (existing) {
    case ExistingPng::Replace:
    case ExistingPng::Newer: // an image that is not up to date is replaced
        break;
    case ExistingPng::Skip:
        return ExistingOutput::Skip;
    case ExistingPng::KeepBoth:
        return ExistingOutput::KeepBoth;
    }
    return ExistingOutput::Replace;
}

FileTime modifiedTimeOf(const struct stat& info)
{
    // Seconds and nanoseconds are both kept, so two writes within the same second still compare
    // apart.
    return {qint64(info.st_mtim.tv_sec), qint64(info.st_mtim.tv_nsec)};
}

} // namespace

std::optional<FileTime> modifiedTime(const FilePath& path)
{
    struct stat info = {};
    // No time when stat fails, for instance when the file is gone.
    if (::stat(path.bytes().constData(), &info) != 0)
        return std::nullopt;
    return modifiedTimeOf(info);
}

// True only for a regular file (after links) whose time is at least the drawing's, equal times
// included. A missing file or a folder is never up to date, so it gets written.
bool isUpToDate(const FilePath& image, const FileTime& drawing)
{
    struct stat info = {};
    return ::stat(image.bytes().constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           modifiedTimeOf(info) >= drawing;
}

Result<PlacedPng> placePng(const FilePath& made, const FilePath& destination, ExistingPng existing,
                           ImageFormat format, std::optional<FileTime> drawingModified)
{
    const FilePath folderPath = destination.folder();
    const QString folder = folderPath.display();
    const QByteArray& destinationName = destination.bytes();
    const QByteArray& madeName = made.bytes();
    struct stat info = {};
    // Nothing to draw over: the one there stays, and nothing is moved at all.
    if (existing == ExistingPng::Skip && ::lstat(destinationName.constData(), &info) == 0) {
        ::unlink(madeName.constData());
        // lstat counts any entry, even a dangling link, as present. The made image is unlinked
        // because it will not be used.
        return PlacedPng{destination, true};
    }
    // Without the drawing's time this falls through, and the image is put in place as for Replace.
    if (existing == ExistingPng::Newer && drawingModified &&
        isUpToDate(destination, *drawingModified)) {
        ::unlink(madeName.constData());
        return PlacedPng{destination, false, true};
    }

    // For the root folder the prefix is dropped, so the hidden name is "/.rasterwell-…" rather
    // than starting with "//".
    const QByteArray prefix = folderPath.bytes() == "/" ? QByteArray() : folderPath.bytes();
    QByteArray temporary;
    int fd = -1;
    // Up to 20 random base-36 names are tried. O_EXCL makes a taken name fail with EEXIST, which
    // moves on to the next try; any other error stops at once and is reported.
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        temporary = prefix + "/.rasterwell-" +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".png";
        // 0666 so that the umask decides, as for any file the user makes.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return failed(
            QObject::tr("Cannot write into the folder %1: %2").arg(folder, errorText(errno)));
    // Removes the hidden name on every early return. It is dismissed only once moveIntoPlace has
    // made it the destination, so a skipped move still has it removed.
    auto dropTemporary = qScopeGuard([&] { ::unlink(temporary.constData()); });

    // Within one file system, rename puts the made image over the reserved empty file. The open
    // descriptor then refers to that replaced file and is only closed.
    if (::rename(madeName.constData(), temporary.constData()) != 0) {
        const int renameError = errno;
        if (renameError != EXDEV) {
            ::close(fd);
            return failed(QObject::tr("Cannot write into the folder %1: %2")
                              .arg(folder, errorText(renameError)));
        }
        // Another file system: copy into the name already reserved.
        QFile in;
        bool copied = openByName(in, madeName) && writeAll(fd, in.readAll());
        // The first failure's errno is kept. A failing close is reported too, since a write's
        // error may only show there.
        int copyError = copied ? 0 : errno;
        if (::close(fd) != 0 && copied) {
            copied = false;
            copyError = errno;
        }
        if (!copied)
            return failed(QObject::tr("Cannot write into the folder %1: %2")
                              .arg(folder, errorText(copyError)));
    } else {
        ::close(fd);
    }

    const auto moved = rasterwell::render::moveIntoPlace(
        temporary.toStdString(), destinationName.toStdString(), asOutput(existing));
    if (!moved) {
        // With KeepBoth, EEXIST from moveIntoPlace means every numbered name it tried was taken.
        if (moved.reason() == EEXIST && existing == ExistingPng::KeepBoth)
            return failed(QObject::tr("No free name is left for the %1 beside %2.")
                              .arg(formatName(format), destination.display()));
        return failed(QObject::tr("Cannot write %1: %2")
                          .arg(destination.display(), errorText(moved.reason())));
    }
    const auto& placed = *moved;
    if (!placed.skipped)
        dropTemporary.dismiss();
    // The path may differ from the destination when KeepBoth chose a numbered name.
    return PlacedPng{FilePath::fromBytes(QByteArray::fromStdString(placed.path)), placed.skipped};
}

// The same steps as placePng for a file taken as it is: the source is read whole into memory and
// written to the hidden name. The source itself is never unlinked.
Result<PlacedPng> placeCopy(const FilePath& source, const FilePath& destination,
                            ExistingPng existing, std::optional<FileTime> drawingModified)
{
    struct stat info = {};
    if (existing == ExistingPng::Skip && ::lstat(destination.bytes().constData(), &info) == 0)
        return PlacedPng{destination, true};
    if (existing == ExistingPng::Newer && drawingModified &&
        isUpToDate(destination, *drawingModified))
        return PlacedPng{destination, false, true};
    QFile in;
    if (!openByName(in, source.bytes()))
        return failed(QObject::tr("Cannot read %1: %2").arg(source.display(), errorText(errno)));
    const QByteArray bytes = in.readAll();
    // readAll gives no result flag, so the device's error is checked after it.
    if (in.error() != QFileDevice::NoError)
        return failed(QObject::tr("Cannot read %1: %2").arg(source.display(), in.errorString()));
    // Written beside the destination under a hidden name, then put in place as an image is.
    const FilePath folderPath = destination.folder();
    const QByteArray prefix = folderPath.bytes() == "/" ? QByteArray() : folderPath.bytes();
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        temporary = prefix + "/.rasterwell-" +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36) + '.' +
                    destination.suffix();
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return failed(QObject::tr("Cannot write into the folder %1: %2")
                          .arg(folderPath.display(), errorText(errno)));
    auto dropTemporary = qScopeGuard([&] { ::unlink(temporary.constData()); });
    bool written = writeAll(fd, bytes);
    int error = written ? 0 : errno;
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written)
        return failed(
            QObject::tr("Cannot write %1: %2").arg(destination.display(), errorText(error)));
    const auto moved = rasterwell::render::moveIntoPlace(
        temporary.toStdString(), destination.bytes().toStdString(), asOutput(existing));
    if (!moved) {
        if (moved.reason() == EEXIST && existing == ExistingPng::KeepBoth)
            return failed(
                QObject::tr("No free name is left beside %1.").arg(destination.display()));
        return failed(QObject::tr("Cannot write %1: %2")
                          .arg(destination.display(), errorText(moved.reason())));
    }
    if (!moved->skipped)
        dropTemporary.dismiss();
    return PlacedPng{FilePath::fromBytes(QByteArray::fromStdString(moved->path)), moved->skipped};
}

// Only the first 24 bytes are read: the eight-byte signature, then IHDR's length and type, then
// width at 16 and height at 20. For example, bytes 00 00 01 00 at 16 give a width of 256. Zero
// sizes and sizes above INT_MAX, which QSize cannot hold, give nothing.
std::optional<QSize> pngSize(const FilePath& path)
{
    QFile file;
    if (!openByName(file, path.bytes()))
        return std::nullopt;
    // The signature, then the IHDR chunk: length, type, width, height (big-endian).
    const QByteArray head = file.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return std::nullopt;
    auto number = [&](int at) {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | quint8(head[at + i]);
        return value;
    };
    const quint32 width = number(16);
    const quint32 height = number(20);
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX)
        return std::nullopt;
    return QSize(int(width), int(height));
}

// Empty parts, as in "a//b" or a leading slash, are skipped. "." and ".." are refused, so the
// folders cannot climb out of top. EEXIST from mkdirat is accepted, so folders already there are
// reused. The 0777 mode is left to the umask.
Status makeFolders(const FilePath& top, QByteArrayView relative, ImageFormat format)
{
    const QString topText = top.toText();
    const QString relativeText = FilePath::textFromBytes(relative);
    // Each part is made and opened below the one before it by its descriptor, never by its
    // path, and never through a link, so no part can lead the folders anywhere else.
    int at = ::open(top.bytes().constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (at < 0)
        return failed(QObject::tr("Cannot make the folder %1: %2").arg(topText, errorText(errno)));
    auto closeAt = qScopeGuard([&] { ::close(at); });
    FilePath path = top;
    for (const QByteArray& part : relative.toByteArray().split('/')) {
        if (part.isEmpty())
            continue;
        if (part == "." || part == "..")
            return failed(
                QObject::tr("The folder %1 cannot be made below %2.").arg(relativeText, topText));
        path = path.joined(part);
        if (::mkdirat(at, part.constData(), 0777) != 0 && errno != EEXIST)
            return failed(
                QObject::tr("Cannot make the folder %1: %2").arg(path.toText(), errorText(errno)));
        // With O_PATH and O_NOFOLLOW, a link is opened as the link itself, so fstat reports
        // S_ISLNK and it is refused below rather than followed.
        const int next = ::openat(at, part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat info = {};
        if (next < 0 || ::fstat(next, &info) != 0) {
            const int error = errno;
            if (next >= 0)
                ::close(next);
            return failed(
                QObject::tr("Cannot make the folder %1: %2").arg(path.toText(), errorText(error)));
        }
        ::close(at);
        // The new descriptor replaces the old one before the checks, so closeAt closes it on the
        // failures that follow.
        at = next;
        if (S_ISLNK(info.st_mode))
            return failed(QObject::tr("%1 is a link; no %2 is written through it.")
                              .arg(path.toText(), formatName(format)));
        if (!S_ISDIR(info.st_mode))
            return failed(QObject::tr("%1 is there and is not a folder.").arg(path.toText()));
    }
    return {};
}

namespace {

FileIdentity identityOf(const struct stat& info)
{
    // Device and inode as decimal text, such as "2049:131".
    return QByteArray::number(quint64(info.st_dev)) + ':' +
           QByteArray::number(quint64(info.st_ino));
}

} // namespace

// Records the identity of what the path leads to and, through lstat, of the entry itself, so an
// output landing on either the link or its target is found. The followed identity is also kept by
// path, so identity() still answers after the file is overwritten. A path that cannot be examined
// is simply not recorded.
void RunSources::add(const FilePath& source)
{
    const QByteArray& name = source.bytes();
    struct stat info = {};
    if (::stat(name.constData(), &info) == 0) {
        m_byIdentity.insert(identityOf(info), source);
        m_identityOf.insert(source, identityOf(info));
    }
    if (::lstat(name.constData(), &info) == 0)
        m_byIdentity.insert(identityOf(info), source);
}

// The output's own entry is checked first, then what it leads to. An output not there yet gives
// the empty path, meaning no clash.
FilePath RunSources::landsOn(const FilePath& png) const
{
    const QByteArray& name = png.bytes();
    struct stat info = {};
    for (const bool follow : {false, true}) {
        if ((follow ? ::stat(name.constData(), &info) : ::lstat(name.constData(), &info)) != 0)
            continue;
        const auto found = m_byIdentity.constFind(identityOf(info));
        if (found != m_byIdentity.cend())
            return *found;
    }
    return {};
}

// A recorded source answers with the identity taken in add. Otherwise the file is examined now,
// and if that fails its path bytes are used.
FileIdentity RunSources::identity(const FilePath& source) const
{
    if (const auto known = m_identityOf.constFind(source); known != m_identityOf.cend())
        return *known;
    struct stat info = {};
    if (::stat(source.bytes().constData(), &info) == 0)
        return identityOf(info);
    // Absolute paths start with a separator, so they never look like a device and inode.
    return source.bytes();
}

// Landing on a file of the same identity as this run's own source means overwriting itself. Any
// other recorded file is another source of the run.
Status checkOverwrite(const RunSources& sources, const FilePath& source, const FilePath& png,
                      ImageFormat format)
{
    const FilePath landsOn = sources.landsOn(png);
    if (landsOn.isEmpty())
        return {};
    if (sources.identity(landsOn) == sources.identity(source))
        return failed(
            QObject::tr("The %1 would overwrite the file itself.").arg(formatName(format)));
    return failed(QObject::tr("The %1 would overwrite %2, another file of this run.")
                      .arg(formatName(format), landsOn.toText()));
}

// Tries the name itself, then numberedName with n = 2, 3, … until a name is free or already held
// by the same owner. An owner claiming again therefore gets its earlier name back. The loop ends
// only when such a name is found.
FilePath PngNames::claim(const FilePath& png, const FileIdentity& owner)
{
    for (int n = 1;; ++n) {
        const FilePath name =
            n == 1 ? png
                   : png.folder().joined(QByteArray::fromStdString(
                         rasterwell::render::numberedName(png.fileName().toStdString(), n)));
        const auto held = m_owners.constFind(name);
        if (held == m_owners.cend()) {
            m_owners.insert(name, owner);
            return name;
        }
        if (*held == owner)
            return name;
    }
}

} // namespace rw
