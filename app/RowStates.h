#pragma once

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>

#include <array>

namespace rw {

class JobList;

// What became of each row of the list in the last run, shown beside it: an icon, the PNG
// paths or the reason on hover, and the same words for a screen reader. A state follows its
// row when the rows are reordered; it goes when the list changes between runs and when the
// next run starts.
class RowStates final : public QObject
{
    Q_OBJECT

public:
    enum State
    {
        Waiting,
        Converting,
        Converted,
        Skipped,
        Failed,
        UpToDate, // its images were no older than it and were left as they were
    };

    explicit RowStates(JobList& jobs, QObject* parent = nullptr);

    // A run takes the first `files` rows: each waits. `index` below counts them from 1.
    void startRun(int files);
    void set(int index, State state, const QString& detail = {});
    // The run has ended: a change of the list from here on clears the states.
    void endRun() { m_running = false; }
    void clear();
    // The model rows (from 0) in a state, in list order.
    QList<int> rowsIn(State state) const;
    bool any(State state) const;

private:
    struct Entry
    {
        State state = Waiting;
        QString detail;
    };
    QVariant data(const QModelIndex& index, int role) const;
    void listChanged();

    JobList& m_jobs;
    QList<QPersistentModelIndex> m_runRows; // the run's rows, by their place in the run
    QHash<QPersistentModelIndex, Entry> m_states;
    std::array<QIcon, 6> m_icons;
    bool m_running = false;
};

} // namespace rw
