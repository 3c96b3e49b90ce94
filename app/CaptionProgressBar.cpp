#include "CaptionProgressBar.h"

namespace rw {

CaptionProgressBar::CaptionProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    QProgressBar::setValue(0);
}

void CaptionProgressBar::setCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

void CaptionProgressBar::setBarValue(int value)
{
    m_value = value;
    QProgressBar::setValue(qBound(minimum(), value, maximum()));
}

} // namespace rw
