/*
 * Helpers for tests that write and read files, build SVG drawings of known size or cost, run code
 * as another user, and make or remove folder trees deeper than PATH_MAX. The deep-path helpers
 * never hand the system a whole path. openFolder walks a path one part at a time to a descriptor,
 * and makeDeepFolder, makeAt and removeBelow then work relative to such descriptors.
 */
#include "Files.h"

#include <QtGlobal>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rw::test {

void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile file(path);
    // A failed open or a short write stops the whole test run at once rather than leaving a
    // half-written file behind.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    // Empty permissions, the default, keep whatever mode the system gave the new file.
    if (permissions)
        file.setPermissions(permissions);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFileAt(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    // A single write call; a short write counts as failure, as does an error reported at close.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && written;
}

QSize pngSizeAt(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0)
        return {};
    unsigned char head[24] = {};
    const bool read = ::read(fd, head, sizeof head) == ssize_t(sizeof head);
    ::close(fd);
    // The file must start with the PNG signature, and its first chunk type at bytes 12 to 15 must
    // read IHDR.
    if (!read || QByteArray(reinterpret_cast<const char*>(head), 8) != "\x89PNG\r\n\x1a\n" ||
        QByteArray(reinterpret_cast<const char*>(head) + 12, 4) != "IHDR")
        return {};
    // Reads four big-endian bytes; for example, 00 00 01 F4 gives 500.
    const auto number = [&](int at) {
        return int(quint32(head[at]) << 24 | quint32(head[at + 1]) << 16 |
                   quint32(head[at + 2]) << 8 | quint32(head[at + 3]));
    };
    // Width sits at bytes 16 to 19 and height at bytes 20 to 23.
    return {number(16), number(20)};
}

QByteArray drawing(int width, int height, const char* colour)
{
    // The rectangle starts at 1,1 and is two pixels narrower and shorter than the canvas. A width
    // of 10 gives a rectangle from 1 to 9; sizes below 2 clamp its size to 0.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\">"
                          "<rect x=\"1\" y=\"1\" width=\"%3\" height=\"%4\" fill=\"%5\"/></svg>")
        .arg(width)
        .arg(height)
        .arg(qMax(0, width - 2))
        .arg(qMax(0, height - 2))
        .arg(QLatin1String(colour))
        .toUtf8();
}

QByteArray slowDrawing(int side)
{
    // The filter region matches the rectangle, so the turbulence covers every pixel of the canvas.
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%1'>"
                          "<filter id='t' x='0' y='0' width='1' height='1'>"
                          "<feTurbulence baseFrequency='0.01' numOctaves='10'/></filter>"
                          "<rect width='%1' height='%1' filter='url(#t)'/></svg>")
        .arg(side)
        .toUtf8();
}

QByteArray endlessDrawing()
{
    const auto times100 = [](const QString& one) { return one.repeated(100); };
    // Group a holds 100 filtered rectangles, b uses a 100 times, c uses b 100 times, and the final
    // use of c draws 100 × 100 × 100 rectangles.
    return (QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
                           "<defs><filter id='t'><feTurbulence baseFrequency='0.01' "
                           "numOctaves='10'/></filter><g id='a'>") +
            times100(QStringLiteral("<rect width='100' height='100' filter='url(#t)'/>")) +
            QStringLiteral("</g><g id='b'>") + times100(QStringLiteral("<use href='#a'/>")) +
            QStringLiteral("</g><g id='c'>") + times100(QStringLiteral("<use href='#b'/>")) +
            QStringLiteral("</g></defs><use href='#c'/></svg>"))
        .toUtf8();
}

int runAsNobody(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // The group is dropped before the user, because a process that has left root can no longer
        // change its group. The getuid check catches a setuid that left the process as root.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::getuid() == 0)
            ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    // A body that itself returns 255 cannot be told from a failed drop and also gives -1.
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

namespace {

// Opens a folder by its parts, each relative to the one before.
int openFolder(const QByteArray& path)
{
    int fd = ::open(path.startsWith('/') ? "/" : ".", O_RDONLY | O_DIRECTORY);
    for (const QByteArray& part : path.split('/')) {
        // Empty parts from a leading or doubled slash are skipped. Once an open has failed, the
        // remaining parts are skipped too, and the check below reports the failure.
        if (part.isEmpty() || fd < 0)
            continue;
        const int next = ::openat(fd, part.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        qFatal("cannot open %s", path.left(200).constData());
    return fd;
}

void removeBelow(int fd)
{
    QList<QByteArray> names;
    // fdopendir takes ownership of the descriptor it gets and closedir closes it, so it gets a
    // duplicate and fd stays open for the unlinkat calls.
    DIR* dir = ::fdopendir(::dup(fd));
    while (const dirent* entry = dir ? ::readdir(dir) : nullptr)
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
            names << QByteArray(entry->d_name);
    if (dir)
        ::closedir(dir);
    // All names are collected before anything is removed, so the directory is not changed while it
    // is being read.
    for (const QByteArray& name : names) {
        // Unlinking without a flag removes files and symbolic links; a folder fails here and is
        // emptied below.
        if (::unlinkat(fd, name.constData(), 0) == 0)
            continue;
        // A folder the test closed is opened again first.
        ::fchmodat(fd, name.constData(), 0700, 0);
        // O_NOFOLLOW makes the open refuse a symbolic link rather than enter its target.
        const int below = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (below < 0)
            continue;
        removeBelow(below);
        ::close(below);
        ::unlinkat(fd, name.constData(), AT_REMOVEDIR);
    }
}

} // namespace

QString makeDeepFolder(const QString& top, int length)
{
    QByteArray path = QFile::encodeName(top);
    int fd = openFolder(path);
    // Names of at most 200 bytes; the last one takes what is left, at least one byte.
    while (path.size() + 1 < length) {
        // Two bytes are kept back: one for the slash before the new name and one for the separator
        // after the deepest folder.
        const qsizetype left = length - path.size() - 2;
        // A left of 201 would leave 0 bytes after a 200-byte name, so 100 is taken. The next round
        // then has 100 left. For example, top "/tmp/x" with length 10 gives left 2, the name "dd"
        // and the path "/tmp/x/dd".
        const QByteArray name(left > 200 && left - 200 < 2 ? 100 : qMin<qsizetype>(left, 200), 'd');
        if (::mkdirat(fd, name.constData(), 0755) != 0)
            qFatal("cannot make a folder at depth %d", int(path.size()));
        const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        path += '/' + name;
    }
    ::close(fd);
    // A top whose own path is already too long skips the loop and fails here.
    if (path.size() + 1 != length)
        qFatal("a deep folder of %d bytes cannot be made below %s", length, qPrintable(top));
    return QFile::decodeName(path);
}

void makeAt(const QString& path, bool folder)
{
    const QByteArray bytes = QFile::encodeName(path);
    const qsizetype cut = bytes.lastIndexOf('/');
    // When the only slash is the first byte, cut is 0 and the parent becomes "/".
    const int fd = openFolder(bytes.left(qMax<qsizetype>(cut, 1)));
    const QByteArray name = bytes.mid(cut + 1);
    // O_EXCL makes an existing file an error rather than a silent success.
    const int made = folder ? ::mkdirat(fd, name.constData(), 0755)
                            : ::openat(fd, name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ::close(fd);
    if (made < 0)
        qFatal("cannot make %s", name.constData());
    if (!folder)
        ::close(made);
}

void removeTree(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    // A folder that does not exist or cannot be opened is left alone without error.
    if (fd < 0)
        return;
    removeBelow(fd);
    ::close(fd);
    ::rmdir(QFile::encodeName(path).constData());
}

} // namespace rw::test
