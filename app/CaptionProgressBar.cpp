/*
 * Stores and signals every caption and value at once, but puts them on screen only through the
 * Pacer's call to showLatest().
 */
#include "CaptionProgressBar.h"

namespace rw {

CaptionProgressBar::CaptionProgressBar(QWidget* parent)
    : QProgressBar(parent), m_pacer(33, [this] { showLatest(); })
{
    setRange(0, 100);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    QProgressBar::setValue(0);
}

void CaptionProgressBar::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    Q_EMIT captionChanged(caption);
    m_pacer.request();
}

void CaptionProgressBar::setBarValue(int value)
{
    m_value = value;
    Q_EMIT barValueChanged(value);
    m_pacer.request();
}

void CaptionProgressBar::showLatest()
{
    // A screen reader reads the caption, not only the number.
    if (accessibleName() != m_caption)
        setAccessibleName(m_caption);
    // Clamped for drawing only, e.g. 130 shows a full bar at 100 while barValue() keeps 130.
    QProgressBar::setValue(qBound(minimum(), m_value, maximum()));
    update();
}

} // namespace rw
