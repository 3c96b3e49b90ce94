#pragma once

#include <QByteArray>
#include <QFile>
#include <QSize>
#include <QString>

#include <functional>

namespace rw::test {

// Writes bytes to a file, making or replacing it; the test fails at once when it cannot.
void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {});
// The file's bytes, or "<unreadable>".
QByteArray readFile(const QString& path);
// Qt names files by text and cannot reach a name that is not UTF-8; these take the bytes.
// Makes or replaces the file; false when the file system refuses the name.
bool writeFileAt(const QByteArray& path, const QByteArray& bytes);
// The width and height a PNG file's header gives; an invalid size when it is no PNG.
QSize pngSizeAt(const QByteArray& path);
// An SVG drawing of that size: one filled rectangle a pixel inside its edges.
QByteArray drawing(int width, int height, const char* colour = "#3070c0");
// A drawing that keeps librsvg busy (turbulence over the canvas): many seconds at the full
// size, a few at 1500, for catching a run while a file is under way.
QByteArray slowDrawing(int side = 4000);
// A drawing that keeps librsvg busy for minutes at any size, even a thumbnail's: a million
// filtered rectangles, through uses of uses, in a file of a few kilobytes.
QByteArray endlessDrawing();

// Runs body in a child process as the unprivileged user nobody and returns its exit status
// (-1 when the child could not drop its privileges or died). Root passes every permission
// check, so a test of a refused permission means nothing unless it runs as someone else.
int runAsNobody(const std::function<int()>& body);

// Paths of PATH_MAX bytes or more cannot be handed to the system whole, so these go one
// folder at a time.
// Makes folders one inside the other below `top` until the deepest, with a separator after
// it, has a path of exactly `length` bytes; returns that path without the separator.
QString makeDeepFolder(const QString& top, int length);
// Makes a file (empty) or a folder at a path of any length whose parent exists.
void makeAt(const QString& path, bool folder = false);
// Removes a folder and everything below it, at any depth (QDir stops at PATH_MAX).
void removeTree(const QString& path);

} // namespace rw::test
