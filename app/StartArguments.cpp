/*
 * Turns the raw command-line bytes into either paths for the list or an answer given at once, with
 * an exit status and text to print. Qt's parser checks the options and answers help, version and
 * errors. The paths are then rebuilt from the raw bytes, not from the parser's decoded strings.
 */
#include "StartArguments.h"

#include "platform/FilePath.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace rw {

StartArguments readStartArguments(const QByteArrayList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("main", "Converts SVG drawings and other images to PNG."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("paths"),
        QCoreApplication::translate("main", "Files and folders to add to the list."),
        QStringLiteral("[paths…]"));
    // The parser expects the program's name first, as in a full argument list.
    QStringList texts{QCoreApplication::applicationName()};
    for (const QByteArray& argument : arguments)
        texts << QString::fromLocal8Bit(argument);

    StartArguments start;
    // An unknown option or a malformed argument gives exit status 1, with the error followed by
    // the help text.
    if (!parser.parse(texts)) {
        start.exitNow = 1;
        start.output =
            QStringLiteral("%1: %2\n%3")
                .arg(QCoreApplication::applicationName(), parser.errorText(), parser.helpText());
        return start;
    }
    // --help-all also asks for help, so it is matched by name as well.
    if (parser.isSet(help) || parser.optionNames().contains(QLatin1String("help-all"))) {
        start.exitNow = 0;
        start.output = parser.helpText();
        return start;
    }
    if (parser.isSet(version)) {
        start.exitNow = 0;
        start.output = QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                     QCoreApplication::applicationVersion());
        return start;
    }
    // Every option would have ended the program above: what is left are paths, but for the
    // first "--".
    bool optionsEnded = false;
    for (const QByteArray& argument : arguments) {
        // Only the first "--" is dropped; a later one is taken as a path.
        if (argument == "--" && !optionsEnded) {
            optionsEnded = true;
            continue;
        }
        start.paths << FilePath::fromBytes(argument).toText();
    }
    return start;
}

} // namespace rw
