#include "ClosingMessage.h"

#include "platform/FilePath.h"

#include <QHash>

namespace rw {

namespace {

const QString Done = QStringLiteral("Done.");

QString filesText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

// A path as the user reads it: a byte of its name that is not UTF-8 shows as a replacement mark.
QString shown(const FilePath& path)
{
    return path.display();
}

// A reason's first sentence: what a person needs in the box. What follows (a parser's own
// words) is left to the details.
QString headline(const QString& reason)
{
    const qsizetype end = reason.indexOf(QStringLiteral(". "));
    return end < 0 ? reason : reason.left(end + 1);
}

} // namespace

ClosingMessage closingMessage(const RunTally& run)
{
    // PNGs kept as they were and names that clashed are told with the failures, in the same
    // details list; with none of them the messages are the plain ones.
    QStringList notes;
    QStringList noteLines;
    // Folders the walks could not read hold files the user expects converted: never "Done."
    // alone, and the box warns.
    for (const QString& count : unreadCounts(run.unread))
        notes << count + u'.';
    for (const UnreadPath& place : run.unread)
        noteLines << place.path + QStringLiteral("\n    ") + unreadReason(place);
    const MessageIcon noteIcon =
        run.unread.isEmpty() ? MessageIcon::None : MessageIcon::Exclamation;
    // Told by their number alone: a rerun over a large tree leaves most files as they were.
    if (run.upToDate > 0)
        notes << (run.upToDate == 1
                      ? QStringLiteral("1 file was up to date and was left as it was.")
                      : QStringLiteral("%1 were up to date and were left as they were.")
                            .arg(filesText(run.upToDate)));
    if (!run.skipped.isEmpty()) {
        const QString kind = formatName(run.format);
        notes
            << (run.skipped.size() == 1
                    ? QStringLiteral("1 file was skipped because its %1 already existed.").arg(kind)
                    : QStringLiteral("%1 were skipped because their %2 already existed.")
                          .arg(filesText(run.skipped.size()), kind));
        for (const SkippedFile& skipped : std::as_const(run.skipped))
            noteLines << shown(skipped.source) + QStringLiteral("\n    Skipped: ") +
                             shown(skipped.png) + QStringLiteral(" already existed.");
    }
    if (!run.collisions.isEmpty()) {
        notes << (run.collisions.size() == 1
                      ? QStringLiteral("1 file shared a name with another file; its %1 got a "
                                       "number.")
                            .arg(formatName(run.format))
                      : QStringLiteral("%1 shared a name with another file; their %2s got a "
                                       "number.")
                            .arg(filesText(run.collisions.size()), formatName(run.format)));
        for (const NameCollision& collision : std::as_const(run.collisions))
            noteLines << shown(collision.source) + QStringLiteral("\n    Same name as ") +
                             shown(collision.first) + QStringLiteral(": written as ") +
                             shown(collision.numbered) + QStringLiteral(".");
    }
    const QString noteText = notes.join(u' ');

    if (run.failures.isEmpty() && !run.stopped) {
        if (notes.isEmpty())
            return {Done, {}, MessageIcon::None};
        return {Done + u' ' + noteText, noteLines.join(u'\n'), noteIcon};
    }
    const QString stopLine = run.stopped ? QStringLiteral("Stopped. %1 of %2 files were converted.")
                                               .arg(run.converted)
                                               .arg(run.rows)
                                         : QString();
    if (run.failures.isEmpty()) {
        if (notes.isEmpty())
            return {stopLine, {}, MessageIcon::None};
        return {stopLine + u' ' + noteText, noteLines.join(u'\n'), noteIcon};
    }
    // Many files that failed for one reason (a folder that cannot be written) are told as
    // that reason once, then the files.
    QStringList lines;
    QStringList reasons;
    QHash<QString, QStringList> byReason;
    for (const FailedFile& failed : std::as_const(run.failures)) {
        if (!byReason.contains(failed.reason))
            reasons << failed.reason;
        byReason[failed.reason] << shown(failed.source);
    }
    for (const QString& reason : std::as_const(reasons)) {
        const QStringList& sources = byReason[reason];
        if (sources.size() == 1) {
            lines << sources.first() + QStringLiteral("\n    ") + reason;
            continue;
        }
        lines << QStringLiteral("%1 files: %2").arg(sources.size()).arg(reason);
        for (const QString& source : sources)
            lines << QStringLiteral("    ") + source;
    }
    const int failedCount = int(run.failures.size());
    const QString ofFiles =
        run.attempted == 1 ? QStringLiteral("1 of 1 file")
                           : QStringLiteral("%1 of %2 files").arg(failedCount).arg(run.attempted);
    // One failure is named in the box itself; the details add only what the box leaves out.
    const QString alone = headline(run.failures.first().reason);
    if (failedCount == 1 && noteLines.isEmpty() && alone == run.failures.first().reason)
        lines.clear();
    QString summary;
    if (!run.stopped && failedCount == run.attempted)
        summary = failedCount == 1
                      ? QStringLiteral("The file could not be converted:\r\r%1\r%2")
                            .arg(shown(run.failures.first().source), alone)
                      : QStringLiteral("None of the %1 files could be converted. The details list "
                                       "each of them with the reason.")
                            .arg(failedCount);
    else {
        const QString lead = run.stopped ? stopLine + QStringLiteral(" Of the files that ran, ")
                                         : QStringLiteral("Done, but ");
        summary = failedCount == 1
                      ? lead + QStringLiteral("%1 could not be converted:\r\r%2\r%3")
                                   .arg(run.attempted == 1
                                            ? ofFiles
                                            : QStringLiteral("1 of %1 files").arg(run.attempted))
                                   .arg(shown(run.failures.first().source), alone)
                      : lead + QStringLiteral("%1 could not be converted. The details list each "
                                              "of them with the reason.")
                                   .arg(ofFiles);
    }
    if (!notes.isEmpty())
        summary += QStringLiteral("\r\r") + noteText;
    return {summary, (lines + noteLines).join(u'\n'), MessageIcon::Exclamation};
}

} // namespace rw
