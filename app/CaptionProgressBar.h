#pragma once

#include <QProgressBar>

namespace rw {

// A progress bar that shows a caption of its own and keeps any value it is given: an
// estimate past the end is remembered and drawn as a full bar, never refused.
class CaptionProgressBar final : public QProgressBar
{
    Q_OBJECT

public:
    explicit CaptionProgressBar(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);
    int barValue() const { return m_value; }
    void setBarValue(int value);

    QString text() const override { return m_caption; }

private:
    QString m_caption;
    int m_value = 0;
};

} // namespace rw
