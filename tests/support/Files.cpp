#include "Files.h"

#include <QtGlobal>

#include <sys/wait.h>
#include <unistd.h>

namespace rw::test {

void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    if (permissions)
        file.setPermissions(permissions);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QByteArray drawing(int width, int height, const char* colour)
{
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
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%1'>"
                          "<filter id='t' x='0' y='0' width='1' height='1'>"
                          "<feTurbulence baseFrequency='0.01' numOctaves='10'/></filter>"
                          "<rect width='%1' height='%1' filter='url(#t)'/></svg>")
        .arg(side)
        .toUtf8();
}

int runAsNobody(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::getuid() == 0)
            ::_exit(255);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace rw::test
