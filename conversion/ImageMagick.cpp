#include "ImageMagick.h"

#include "platform/ChildProcess.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

namespace rw {

namespace {

constexpr int AnswerMilliseconds = 10000;
constexpr qsizetype LongestQuote = 160;
constexpr qsizetype LongestLine = 500;

QString firstLine(const QByteArray& output)
{
    QString line = QString::fromUtf8(output).section(u'\n', 0, 0).trimmed();
    if (line.size() > LongestQuote)
        line = line.left(LongestQuote) + u'…';
    return line;
}

} // namespace

std::optional<ConverterTool> locateConverter(const QString& overrideProgram, QString* whyNot)
{
    auto refuse = [whyNot](const QString& reason) -> std::optional<ConverterTool> {
        if (whyNot)
            *whyNot = reason;
        return std::nullopt;
    };

    const QString fromEnvironment = qEnvironmentVariable("RASTERWELL_CONVERT");
    const bool useEnvironment = overrideProgram.isEmpty() && !fromEnvironment.isEmpty();
    const QString named = useEnvironment ? fromEnvironment : overrideProgram;

    QString program;
    if (named.isEmpty()) {
        program = QStandardPaths::findExecutable(QStringLiteral("convert"));
        if (program.isEmpty())
            return refuse(QObject::tr("ImageMagick's convert was not found. Install the "
                                      "imagemagick package."));
    } else if (!named.contains(u'/')) {
        program = QStandardPaths::findExecutable(named);
    } else {
        program = QFileInfo(named).absoluteFilePath();
    }
    // How the messages below name it, so the user knows where to change it.
    const QString who = useEnvironment ? QObject::tr("%1 (named in RASTERWELL_CONVERT)")
                                             .arg(program.isEmpty() ? named : program)
                                       : (program.isEmpty() ? named : program);
    if (program.isEmpty())
        return refuse(QObject::tr("%1 was not found on PATH.").arg(who));
    if (!QFileInfo::exists(program))
        return refuse(QObject::tr("%1 was not found.").arg(who));

    ChildProcess child;
    ProcessSpec spec;
    spec.program = program;
    spec.arguments = {QStringLiteral("-version")};
    spec.environment = QProcessEnvironment::systemEnvironment();
    spec.keepOutput = true;
    if (!child.start(spec))
        return refuse(QObject::tr("%1 cannot be run: %2").arg(who, child.errorString()));

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&child, &ChildProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(AnswerMilliseconds);
    // The user must not start anything else from the window while this waits.
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (child.isRunning()) {
        child.endGroup();
        return refuse(QObject::tr("%1 did not answer within %2 seconds when asked for its "
                                  "version.")
                          .arg(who, QString::number(AnswerMilliseconds / 1000)));
    }
    if (!child.errorString().isEmpty())
        return refuse(QObject::tr("%1 cannot be run: %2").arg(who, child.errorString()));
    if (child.crashed())
        return refuse(QObject::tr("%1 stopped abnormally when asked for its version.").arg(who));

    // "Version: ImageMagick 6.9.11-60 Q16 x86_64 ..."; ImageMagick 7 and GraphicsMagick
    // also answer to convert, with other options and other file-name rules.
    const QString said = firstLine(child.output());
    static const QRegularExpression imageMagick6(QStringLiteral("\\bImageMagick (6\\.\\S+)"));
    const QRegularExpressionMatch match = imageMagick6.match(said);
    if (!match.hasMatch()) {
        const QString quoted = said.isEmpty() ? firstLine(child.errorOutput()) : said;
        if (quoted.isEmpty())
            return refuse(QObject::tr("%1 is not ImageMagick 6 (it printed nothing when asked "
                                      "for its version).")
                              .arg(who));
        return refuse(QObject::tr("%1 is not ImageMagick 6 (it says: %2).").arg(who, quoted));
    }
    return ConverterTool{program, match.captured(1)};
}

QString converterErrorLine(const QByteArray& errorOutput)
{
    // ImageMagick continues a message on the next line, indented:
    //   convert: attributes construct error
    //    `No such file or directory' @ error/svg.c/SVGError/3436.
    QStringList messages;
    const QStringList lines = QString::fromUtf8(errorOutput).split(u'\n');
    for (const QString& line : lines) {
        const QString text = line.trimmed();
        if (text.isEmpty())
            continue;
        if (line.front().isSpace() && !messages.isEmpty())
            messages.last() += u' ' + text;
        else
            messages.append(text);
    }

    // The first error names the cause; what follows is mostly its consequences.
    QString chosen;
    QString generic;
    for (const QString& message : std::as_const(messages)) {
        if (message.contains(QLatin1String("@ warning/")))
            continue;
        if (!message.contains(QLatin1String("no images defined"))) {
            chosen = message;
            break;
        }
        if (generic.isEmpty())
            generic = message;
    }
    if (chosen.isEmpty())
        chosen = !generic.isEmpty() ? generic : messages.isEmpty() ? QString() : messages.last();
    if (chosen.size() > LongestLine)
        chosen = chosen.left(LongestLine) + u'…';
    return chosen;
}

} // namespace rw
