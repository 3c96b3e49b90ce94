/*
 * Turns a conversion run into what rasterwell-convert prints. say() is the one writer of lines and
 * keeps a name's bytes. TerminalReporter takes the user's choices; once follow() connects it to a
 * run, each file report becomes a JSON record on standard output, its warnings or failure on
 * standard error, and a paced request to redraw the progress line. m_lineShown records whether
 * that line is on screen, so each line said on standard error first clears it. nothingConverted()
 * and closing() cancel the pacing, clear the line and say the last line.
 */
#include "TerminalReporter.h"

#include "conversion/ConversionRun.h"
#include "conversion/RunProgressText.h"
#include "conversion/SourceKind.h"
#include "platform/FilePath.h"
#include "platform/FileSystem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace rw::cli {

namespace {

// Starts every line this reporter writes to standard error, except the closing summary.
const QString Prefix = QStringLiteral("rasterwell-convert: ");

// Paths as texts that say() writes back as their very bytes.
QStringList texts(const QList<FilePath>& paths)
{
    QStringList texts;
    for (const FilePath& path : paths)
        texts << path.toText();
    return texts;
}

// Each image on disk with its size in pixels, as its header gives it (an ICO's largest entry);
// a size that cannot be read is left out.
QJsonArray images(const QList<FilePath>& outputs)
{
    QJsonArray images;
    for (const FilePath& output : outputs) {
        // "path" is always present; "width" and "height" appear only when the file's header gives
        // a size.
        QJsonObject image{{QStringLiteral("path"), output.toText()}};
        if (const std::optional<QSize> size = sourceKind(output).declaredSize) {
            image.insert(QStringLiteral("width"), size->width());
            image.insert(QStringLiteral("height"), size->height());
        }
        images.append(image);
    }
    return images;
}

// One JSON record; a path in it is a text that keeps its bytes (see say()). The images are
// given with their sizes once they are on disk.
void sayRecord(const QString& source, const QList<FilePath>& outputs, const QString& status,
               const QString& reason, qint64 milliseconds, bool onDisk = false,
               const QStringList& warnings = {})
{
    // These four keys are in every record; "images", "reason" and "warnings" are added only when
    // they apply.
    QJsonObject object{{QStringLiteral("source"), source},
                       {QStringLiteral("outputs"), QJsonArray::fromStringList(texts(outputs))},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("milliseconds"), milliseconds}};
    if (onDisk)
        object.insert(QStringLiteral("images"), images(outputs));
    if (!reason.isEmpty())
        object.insert(QStringLiteral("reason"), reason);
    if (!warnings.isEmpty())
        object.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
    // Compact output puts each record on a single line, one per file.
    say(stdout, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
}

} // namespace

void say(FILE* stream, const QString& text)
{
    // A file's name is written as the very bytes it has on disk, as other tools write it.
    const QByteArray bytes = fs::encodeName(text) + '\n';
    // Written as raw bytes with no locale conversion, then flushed, so lines on the two streams
    // come out in the order they were said.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

TerminalReporter::TerminalReporter(Choices choices)
    : m_choices(choices), m_progress(100, [this] { showProgress(); })
{
}

void TerminalReporter::leftOut(const QString& path, const QString& told, const QString& reason)
{
    say(stderr, Prefix + path + QStringLiteral(": ") + told);
    // With --json, a path left out also gets a "failed" record with no outputs and 0 milliseconds.
    if (m_choices.json)
        sayRecord(path, {}, QStringLiteral("failed"), reason, 0);
}

void TerminalReporter::wouldCreate(const QString& folder)
{
    // Standard output keeps to one record per file with --json.
    if (m_choices.json)
        say(stderr, Prefix + QStringLiteral("would create ") + folder);
    else
        say(stdout, QStringLiteral("would create ") + folder);
}

QString TerminalReporter::named(const FilePath& source) const
{
    const QString text = source.toText();
    // An empty standardInput means nothing was piped in; otherwise the stdin.svg copy is shown as
    // "-", so the user sees the name they gave.
    return !m_choices.standardInput.isEmpty() && text == m_choices.standardInput
               ? QStringLiteral("-")
               : text;
}

void TerminalReporter::planned(const FilePath& source, const QList<FilePath>& outputs)
{
    if (m_choices.json)
        sayRecord(named(source), outputs, QStringLiteral("planned"), {}, 0);
    else
        say(stdout,
            named(source) + QStringLiteral(" -> ") + texts(outputs).join(QStringLiteral(", ")));
}

void TerminalReporter::follow(const ConversionRun& run)
{
    // showProgress reads progress through this pointer, so the run has to outlive every redraw of
    // the line.
    m_run = &run;
    m_clock.start();
    connect(&run, &ConversionRun::fileReported, this,
            [this](const FileReport& report) { fileReported(report); });
}

void TerminalReporter::fileReported(const FileReport& report)
{
    if (m_choices.json) {
        // Indexed by report.status, so this order has to match the order of FileReport's status
        // values.
        static const char* const names[] = {"converted", "skipped", "failed", "up-to-date"};
        QString reason = report.reason;
        // A skipped file with no reason gets a default reason chosen by the number of outputs; an
        // up-to-date file always gets its fixed reason.
        if (report.status == FileReport::Skipped && reason.isEmpty())
            reason = report.outputs.size() == 1
                         ? QStringLiteral("The image was there already and was kept.")
                         : QStringLiteral("Its images were there already and were kept.");
        if (report.status == FileReport::UpToDate)
            reason =
                report.outputs.size() == 1
                    ? QStringLiteral(
                          "The image was up to date (no older than the file) and was kept.")
                    : QStringLiteral(
                          "Its images were up to date (no older than the file) and were kept.");
        // The images, with their sizes read from disk, are listed for every status except Failed.
        sayRecord(named(report.source), report.outputs, QLatin1String(names[report.status]), reason,
                  report.milliseconds, report.status != FileReport::Failed, report.warnings);
    }
    // --quiet drops warnings, and a failed file's warnings are never shown; only its reason is.
    if (!m_choices.quiet && report.status != FileReport::Failed) {
        for (const QString& warning : report.warnings) {
            // The line is cleared before each warning, because it is redrawn only on the next
            // paced request.
            clearLine();
            say(stderr, Prefix + named(report.source) + QStringLiteral(": warning: ") + warning);
        }
    }
    if (report.status == FileReport::Failed) {
        clearLine();
        say(stderr, Prefix + named(report.source) + QStringLiteral(": ") + report.reason);
    }
    // Many reports close together lead to fewer redraws, as the pacer spaces them.
    if (m_choices.progressLine)
        m_progress.request();
}

void TerminalReporter::stopping()
{
    // Redraws only when a progress line is on screen; otherwise nothing is drawn.
    if (m_lineShown)
        showProgress();
}

void TerminalReporter::showProgress()
{
    // On a terminal the line is redrawn in place, at most ten times a second.
    const QByteArray bytes =
        "\r\033[K" + progressText(m_run->progress(), m_clock.elapsed(), true).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    // Marks the line as shown so that clearLine() knows there is something to erase.
    m_lineShown = true;
}

void TerminalReporter::clearLine()
{
    if (!m_lineShown)
        return;
    // Carriage return and erase to end of line: the cursor goes back to the margin of an empty
    // line.
    std::fputs("\r\033[K", stderr);
    m_lineShown = false;
}

void TerminalReporter::nothingConverted(const QString& why)
{
    // Cancelled first, so a pending paced redraw cannot draw after this final line.
    m_progress.cancel();
    clearLine();
    say(stderr, Prefix + why);
}

void TerminalReporter::closing(const RunOutcome& run, const QList<UnreadPath>& unread,
                               bool interrupted)
{
    m_progress.cancel();
    clearLine();
    // With --quiet the progress line is still cleared, but no summary is written.
    if (m_choices.quiet)
        return;
    // Counts come from the outcome: with 2 of 3 converted and 1 failure it reads "2 of 3 files
    // converted in T, 1 failed." where T is the elapsed time.
    QString text = QStringLiteral("%1 of %2 files converted in %3")
                       .arg(run.converted)
                       .arg(run.total)
                       .arg(minutesAndSeconds(m_clock.elapsed()));
    if (run.upToDate > 0)
        text += QStringLiteral(", %1 up to date").arg(run.upToDate);
    if (!run.failures.isEmpty())
        text += QStringLiteral(", %1 failed").arg(run.failures.size());
    if (!run.skipped.isEmpty())
        text += QStringLiteral(", %1 %2 files already there were kept")
                    .arg(run.skipped.size())
                    .arg(formatName(run.format));
    // Singular for one: "1 file shared a name…", otherwise "N files shared a name…".
    if (const qsizetype shared = run.collisions.size(); shared > 0)
        text += QStringLiteral(", %1 shared a name with another file and got a numbered %2")
                    .arg(shared == 1 ? QStringLiteral("1 file")
                                     : QStringLiteral("%1 files").arg(shared),
                         formatName(run.format));
    // Each kind of unread path adds its own count to the line.
    for (const QString& count : unreadCounts(unread))
        text += QStringLiteral(", ") + count;
    if (interrupted)
        text += QStringLiteral("; interrupted");
    say(stderr, text + u'.');
}

} // namespace rw::cli
