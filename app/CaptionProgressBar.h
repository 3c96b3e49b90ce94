#pragma once

#include "base/Pacer.h"

#include <QProgressBar>

namespace rw {

// A progress bar that shows a caption of its own and keeps any value it is given: an
// estimate past the end is remembered and drawn as a full bar, never refused. A run of many
// small files changes it hundreds of times a second; it shows the changes at most about 30
// times a second, always ending on the latest, so painting never slows the run down.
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

Q_SIGNALS:
    // Every value given, whether or not it was shown.
    void barValueChanged(int value);
    // Every new caption, whether or not it was shown.
    void captionChanged(const QString& caption);

private:
    void showLatest();

    QString m_caption;
    int m_value = 0;
    Pacer m_pacer; // about 30 frames a second
};

} // namespace rw
