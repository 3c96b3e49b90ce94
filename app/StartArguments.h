#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <optional>

namespace rw {

// What the program was started with: files and folders to add, or a request it answers at
// once on the terminal (--help, --version, an unknown option) and then ends.
struct StartArguments
{
    QStringList paths;          // as the bytes they were given, so names not UTF-8 are kept
    std::optional<int> exitNow; // the exit status when the program ends without its window
    QString output;             // what to print before ending
};

// Reads the arguments after the program's own name; Qt's own options must be out already.
// A name that starts with "-" comes after "--".
StartArguments readStartArguments(const QByteArrayList& arguments);

} // namespace rw
