#pragma once

#include <QTreeView>

namespace rw {

class JobList;

// The job list on screen: a one-column report with a header whose divider the user can
// drag to read long paths.
class JobListView : public QTreeView
{
    Q_OBJECT

public:
    explicit JobListView(JobList& jobs, QWidget* parent = nullptr);

    JobList& jobs() { return m_jobs; }

private:
    JobList& m_jobs;
};

} // namespace rw
