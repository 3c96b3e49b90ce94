/*
 * Finds and checks ImageMagick 6's convert without blocking, and picks the telling line from
 * convert's error output. ConverterLocator::start resolves the program and runs it with -version
 * through ChildProcess under a single-shot deadline. Either judgeAnswer or the deadline's timeout
 * then reaches conclude. m_concluded lets conclude emit located only once per start, so whichever
 * of the two comes second is ignored. Failures found before anything runs go through
 * concludeLater, so they too arrive from the event loop. locateConverter wraps the same locator in
 * a local event loop for callers that must wait.
 */
#include "ImageMagick.h"

#include "platform/ChildProcess.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <optional>

namespace rw {

namespace {

// Also divided by 1000 to name the limit in the timeout message: 10000 gives "10 seconds".
constexpr int AnswerMilliseconds = 10000;
constexpr qsizetype LongestQuote = 160;
constexpr qsizetype LongestLine = 500;

// Only the first line of the output, trimmed, is quoted; longer than LongestQuote it is cut to 160
// characters plus an ellipsis, and empty output gives an empty string.
QString firstLine(const QByteArray& output)
{
    QString line = QString::fromUtf8(output).section(u'\n', 0, 0).trimmed();
    if (line.size() > LongestQuote)
        line = line.left(LongestQuote) + u'…';
    return line;
}

} // namespace

ConverterLocator::ConverterLocator(QObject* parent) : QObject(parent)
{
    m_deadline.setSingleShot(true);
    // Ends the child's whole group and concludes; a finished signal that still comes afterwards
    // reaches judgeAnswer, which returns on m_concluded.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        m_child.endGroup();
        conclude(failed(QObject::tr("%1 did not answer within %2 seconds when asked for its "
                                    "version.")
                            .arg(m_who, QString::number(AnswerMilliseconds / 1000))));
    });
    connect(&m_child, &ChildProcess::finished, this, &ConverterLocator::judgeAnswer);
}

ConverterLocator::~ConverterLocator() = default;

void ConverterLocator::start(const QString& overrideProgram)
{
    // Cleared so that the locator can answer again when started again.
    m_concluded = false;
    const QString fromEnvironment = qEnvironmentVariable("RASTERWELL_CONVERT");
    // An explicit override wins over the environment; with both empty, convert is looked up on
    // PATH.
    const bool useEnvironment = overrideProgram.isEmpty() && !fromEnvironment.isEmpty();
    const QString named = useEnvironment ? fromEnvironment : overrideProgram;

    m_program.clear();
    if (named.isEmpty()) {
        m_program = QStandardPaths::findExecutable(QStringLiteral("convert"));
        if (m_program.isEmpty())
            return concludeLater(failed(QObject::tr("ImageMagick's convert was not found. "
                                                    "Install the imagemagick package.")));
    } else if (!named.contains(u'/')) {
        // A name without a slash is looked up on PATH; one with a slash is made absolute against
        // the current folder and is not searched for.
        m_program = QStandardPaths::findExecutable(named);
    } else {
        m_program = QFileInfo(named).absoluteFilePath();
    }
    // How the messages below name it, so the user knows where to change it.
    m_who = useEnvironment ? QObject::tr("%1 (named in RASTERWELL_CONVERT)")
                                 .arg(m_program.isEmpty() ? named : m_program)
                           : (m_program.isEmpty() ? named : m_program);
    // Reached empty only when a bare name was not found on PATH.
    if (m_program.isEmpty())
        return concludeLater(failed(QObject::tr("%1 was not found on PATH.").arg(m_who)));
    // Only existence is checked here; a file that cannot be executed is reported by the start
    // below.
    if (!QFileInfo::exists(m_program))
        return concludeLater(failed(QObject::tr("%1 was not found.").arg(m_who)));

    ProcessRequest request;
    request.program = m_program;
    request.arguments = {QStringLiteral("-version")};
    request.environment = QProcessEnvironment::systemEnvironment();
    request.keepOutput = true;
    if (const Status started = m_child.start(request); !started)
        return concludeLater(
            failed(QObject::tr("%1 cannot be run: %2").arg(m_who, started.reason())));
    // Armed only once the child has started, so early failures never race the timer.
    m_deadline.start(AnswerMilliseconds);
}

void ConverterLocator::judgeAnswer()
{
    // Stopped first so the timeout cannot conclude a second time; m_concluded covers a finish that
    // follows a timeout that has already concluded.
    m_deadline.stop();
    if (m_concluded)
        return;
    if (const Status& started = m_child.started(); !started)
        return conclude(failed(QObject::tr("%1 cannot be run: %2").arg(m_who, started.reason())));
    if (m_child.crashed())
        return conclude(
            failed(QObject::tr("%1 stopped abnormally when asked for its version.").arg(m_who)));

    // "Version: ImageMagick 6.9.11-60 Q16 x86_64 ..."; ImageMagick 7 and GraphicsMagick
    // also answer to convert, with other options and other file-name rules.
    const QString said = firstLine(m_child.output());
    // From "Version: ImageMagick 6.9.11-60 Q16 ..." it captures "6.9.11-60"; "ImageMagick 7.1.0"
    // does not match because the capture must begin with 6.
    static const QRegularExpression imageMagick6(QStringLiteral("\\bImageMagick (6\\.\\S+)"));
    const QRegularExpressionMatch match = imageMagick6.match(said);
    if (!match.hasMatch()) {
        // When the standard output gave nothing, the first line of the error output is quoted
        // instead.
        const QString quoted = said.isEmpty() ? firstLine(m_child.errorOutput()) : said;
        if (quoted.isEmpty())
            return conclude(failed(QObject::tr("%1 is not ImageMagick 6 (it printed nothing "
                                               "when asked for its version).")
                                       .arg(m_who)));
        return conclude(
            failed(QObject::tr("%1 is not ImageMagick 6 (it says: %2).").arg(m_who, quoted)));
    }
    conclude(ConverterTool{m_program, match.captured(1)});
}

void ConverterLocator::concludeLater(Result<ConverterTool> result)
{
    // Always from the event loop, so the caller has connected before the answer comes.
    QMetaObject::invokeMethod(
        this, [this, result = std::move(result)] { conclude(result); }, Qt::QueuedConnection);
}

void ConverterLocator::conclude(Result<ConverterTool> result)
{
    if (m_concluded)
        return;
    m_concluded = true;
    Q_EMIT located(result);
}

Result<ConverterTool> locateConverter(const QString& overrideProgram)
{
    ConverterLocator locator;
    std::optional<Result<ConverterTool>> answer;
    // Runs until located arrives, which is always queued, so exec is reached; the handler sets
    // answer before quitting, so the dereference below has a value.
    QEventLoop loop;
    QObject::connect(&locator, &ConverterLocator::located, &loop,
                     [&](const Result<ConverterTool>& result) {
                         answer = result;
                         loop.quit();
                     });
    locator.start(overrideProgram);
    if (!answer)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return *answer;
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
        // A line that begins with whitespace is appended to the previous message; one that comes
        // before any message starts its own message. line.front() is safe because the trimmed text
        // is not empty.
        if (line.front().isSpace() && !messages.isEmpty())
            messages.last() += u' ' + text;
        else
            messages.append(text);
    }

    // The first error names the cause; what follows is mostly its consequences.
    QString chosen;
    QString generic;
    // Example: "no images defined" followed by "unable to open image" picks the second line; a
    // lone "no images defined" becomes generic.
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
    // Fallback order: the first generic message, else the last message (every message was then a
    // warning), else empty.
    if (chosen.isEmpty())
        chosen = !generic.isEmpty() ? generic : messages.isEmpty() ? QString() : messages.last();
    // Cut at LongestLine (500) characters, with an ellipsis added.
    if (chosen.size() > LongestLine)
        chosen = chosen.left(LongestLine) + u'…';
    return chosen;
}

} // namespace rw
