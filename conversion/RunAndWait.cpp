/*
 * Tracks how long one file has held the progress bar. Each poll() adds to a counter. From the 50th
 * poll the caption shows that counter minus 50, and every 150 polls the bar value creeps forward
 * through progressEstimate, staying within the file's share. showCaption() puts the current
 * caption back when the file regains the bar, and restore() brings back the plain caption
 * afterwards. A null bar turns every method into a no-op.
 */
#include "RunAndWait.h"

#include "ProgressDisplay.h"

#include <cmath>

namespace rw {

namespace {

constexpr int CountingThreshold = 50;
constexpr int EstimateInterval = 150;
constexpr int EstimateDivisor = 10;

} // namespace

int roundHalfEven(double value)
{
    // nearbyint rounds in the floating-point rounding mode, which is ties-to-even unless
    // someone changed it; the program never does.
    return static_cast<int>(std::nearbyint(value));
}

int progressEstimate(int polls, int startValue, int fileCount)
{
    // With fileCount 4 and startValue 25, step is round(2.5) = 2 (half to even) and limit is
    // round(25 + 25 - 2) = 48. The estimate is 25 at poll 50, 27 at poll 200 and 47 at poll 1700,
    // then 49 at poll 1850, which is capped to 48.
    const int step = roundHalfEven(100.0 / fileCount / EstimateDivisor);
    const int limit = roundHalfEven(100.0 / fileCount + startValue - step);
    const double estimate =
        double(polls - CountingThreshold) / EstimateInterval * step + startValue;
    return estimate < limit ? roundHalfEven(estimate) : limit;
}

// fileCount is clamped to at least 1 so progressEstimate never divides by zero.
WaitDisplay::WaitDisplay(ProgressDisplay* bar, QString caption, int startValue, int fileCount)
    : m_bar(bar), m_caption(std::move(caption)), m_startValue(startValue),
      m_fileCount(qMax(1, fileCount))
{
}

void WaitDisplay::poll(bool shown)
{
    if (!m_bar)
        return;
    ++m_polls;
    // An unshown poll still advances m_polls, so the count stays right when showCaption() runs
    // later.
    if (m_polls < CountingThreshold || !shown)
        return;
    showCaption();
    // This holds at polls 50, 200, 350 and so on.
    if ((m_polls - CountingThreshold) % EstimateInterval == 0)
        m_bar->setValue(progressEstimate(m_polls, m_startValue, m_fileCount));
}

void WaitDisplay::showCaption()
{
    if (!m_bar)
        return;
    if (m_polls < CountingThreshold) {
        restore();
        return;
    }
    m_bar->setCaption(m_caption + (m_caption.isEmpty() ? QString() : QStringLiteral(", ")) +
                      QStringLiteral("Please wait.. ") +
                      QString::number(m_polls - CountingThreshold));
}

void WaitDisplay::restore()
{
    if (m_bar)
        m_bar->setCaption(m_caption.isEmpty() ? IdleCaption : m_caption);
}

} // namespace rw
