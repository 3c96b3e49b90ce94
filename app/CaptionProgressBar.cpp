#include "CaptionProgressBar.h"

namespace rw {

namespace {
// About 30 frames a second.
constexpr int ShowIntervalMs = 33;
} // namespace

CaptionProgressBar::CaptionProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    QProgressBar::setValue(0);
    m_pending.setSingleShot(true);
    connect(&m_pending, &QTimer::timeout, this, &CaptionProgressBar::showLatest);
}

void CaptionProgressBar::setCaption(const QString& caption)
{
    m_caption = caption;
    scheduleShow();
}

void CaptionProgressBar::setBarValue(int value)
{
    m_value = value;
    Q_EMIT barValueChanged(value);
    scheduleShow();
}

void CaptionProgressBar::scheduleShow()
{
    if (m_pending.isActive())
        return;
    const qint64 since = m_lastShown.isValid() ? m_lastShown.elapsed() : ShowIntervalMs;
    if (since >= ShowIntervalMs)
        showLatest();
    else
        m_pending.start(int(ShowIntervalMs - since));
}

void CaptionProgressBar::showLatest()
{
    m_lastShown.start();
    // A screen reader reads the caption, not only the number.
    if (accessibleName() != m_caption)
        setAccessibleName(m_caption);
    QProgressBar::setValue(qBound(minimum(), m_value, maximum()));
    update();
}

} // namespace rw
