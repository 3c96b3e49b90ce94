#pragma once

#include <QString>

namespace rw {

class ProgressDisplay;

// Steps of the progress estimate; each is rounded half to even.
int roundHalfEven(double value);
// The bar value the estimate shows after `polls` polls of one file (from the 50th on).
int progressEstimate(int polls, int startValue, int fileCount);

// What the bar shows while one file takes long. Every poll counts; from the 50th the caption
// counts ("<caption>, Please wait.. <n>") and every 150 polls the bar creeps on within the
// file's share. restore() brings the file's caption back once the file has ended.
class WaitDisplay
{
public:
    WaitDisplay(ProgressDisplay* bar, QString caption, int startValue, int fileCount);
    // `shown` false: the poll counts, but another file has the bar.
    void poll(bool shown = true);
    void restore();
    // The caption as this file's polls have it now, for when the file gets the bar back.
    void showCaption();
    int polls() const { return m_polls; }

private:
    ProgressDisplay* m_bar;
    QString m_caption;
    int m_startValue;
    int m_fileCount;
    int m_polls = 0;
};

} // namespace rw
