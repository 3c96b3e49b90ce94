/*
 * Formats a run's progress for people: m:ss times, a remaining-time estimate from the pace so far,
 * and the one-line summary built from RunProgress.
 */
#include "RunProgressText.h"

namespace rw {

QString minutesAndSeconds(qint64 milliseconds)
{
    // Adding 500 rounds to the nearest second: 59 500 ms becomes 60 s, which reads "1:00".
    const qint64 seconds = (milliseconds + 500) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> timeLeft(int done, int total, qint64 elapsedMs, qint64 longestRunningMs)
{
    if (done <= 0 || done >= total)
        return std::nullopt;
    // With 12 of 324 files done in 8000 ms, the estimate is 8000 × 312 / 12 = 208 000 ms, which
    // reads "3:28".
    const qint64 left = elapsedMs * (total - done) / done;
    // A file already running longer than the estimate shows the pace is unreliable.
    if (longestRunningMs > left)
        return std::nullopt;
    return left;
}

QString progressText(const RunProgress& progress, qint64 elapsedMs, bool withElapsed)
{
    QString text = QStringLiteral("%1 of %2 done").arg(progress.done).arg(progress.total);
    if (progress.upToDate > 0)
        text += QStringLiteral(", %1 up to date").arg(progress.upToDate);
    if (progress.failed > 0)
        text += QStringLiteral(", %1 failed").arg(progress.failed);
    if (withElapsed)
        text += QStringLiteral(", %1 elapsed").arg(minutesAndSeconds(elapsedMs));
    if (progress.stopping)
        return text;
    if (const std::optional<qint64> left =
            timeLeft(progress.done, progress.total, elapsedMs, progress.longestRunningMs()))
        text += QStringLiteral(", about %1 left").arg(minutesAndSeconds(*left));
    return text;
}

} // namespace rw
