/*
 * Keeps what became of each row of a conversion run and shows it beside the row through the job
 * list's annotation hook, as an icon, a tooltip and a screen reader's description. startRun
 * records persistent indexes for the run's rows, set changes one of them by its place in the run,
 * and data answers the list's queries from a hash keyed by those indexes. Inserted or removed rows
 * and resets clear every state unless a run is under way, so endRun must come first for that
 * clearing to apply again.
 */
#include "RowStates.h"

#include "joblist/JobList.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

namespace rw {

namespace {

// Indexed by State, so its order must follow the enum from Waiting to UpToDate, like the colours
// below and m_icons.
const char* const StateWords[] = {"waiting", "converting", "converted",
                                  "skipped", "failed",     "up to date"};

// A small round mark in the state's colour with its sign, drawn rather than taken from an
// icon theme, so it looks the same on every desktop and in a high-contrast palette's row.
QIcon stateIcon(RowStates::State state)
{
    QIcon icon;
    // Each icon is drawn at 16 and 32 pixels; the painter is scaled so every coordinate below is
    // on a 16-unit grid, doubled at 32.
    for (const int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(side / 16.0, side / 16.0);
        // One colour per State, in the enum's order; built once and shared by every call.
        static const QColor colours[] = {QColor(0x75, 0x75, 0x75), QColor(0x1a, 0x5f, 0xb4),
                                         QColor(0x26, 0xa2, 0x69), QColor(0x86, 0x5e, 0x3c),
                                         QColor(0xc0, 0x1c, 0x28), QColor(0x2a, 0x7b, 0x8c)};
        const QColor colour = colours[state];
        QPen pen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        // Waiting has no filled disc: an outlined circle with two hands, drawn in its own colour.
        if (state == RowStates::Waiting) {
            painter.setPen(QPen(colour, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
            painter.drawLine(QPointF(8, 5), QPointF(8, 8));
            painter.drawLine(QPointF(8, 8), QPointF(10.5, 9.5));
            continue;
        }
        // Every other state gets a filled disc in its colour and a white sign drawn with the round
        // pen over it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        switch (state) {
        case RowStates::Converting: // a play mark: under way
            painter.setBrush(Qt::white);
            painter.setPen(Qt::NoPen);
            painter.drawPolygon(QPolygonF{QPointF(6.5, 5), QPointF(11, 8), QPointF(6.5, 11)});
            break;
        case RowStates::Converted: // a tick
            painter.drawPolyline(QPolygonF{QPointF(5, 8.3), QPointF(7.2, 10.5), QPointF(11, 5.8)});
            break;
        case RowStates::Skipped: // a bar: left as it was
            painter.drawLine(QPointF(5, 8), QPointF(11, 8));
            break;
        case RowStates::UpToDate: // an equals sign: the same as it was
            painter.drawLine(QPointF(5, 6.6), QPointF(11, 6.6));
            painter.drawLine(QPointF(5, 9.4), QPointF(11, 9.4));
            break;
        case RowStates::Failed: // a cross
            painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
            painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
            break;
        // Handled before the switch; listed so that every enumerator has a case.
        case RowStates::Waiting:
            break;
        }
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

RowStates::RowStates(JobList& jobs, QObject* parent) : QObject(parent), m_jobs(jobs)
{
    // The six icons are made once here; data hands them out by state.
    for (int state = Waiting; state <= UpToDate; ++state)
        m_icons[std::size_t(state)] = stateIcon(State(state));
    // The list asks this object for each row's annotation; only three roles get an answer.
    m_jobs.setAnnotation([this](const QModelIndex& index, int role) { return data(index, role); });
    // Moves keep the states (persistent indexes follow their rows); other changes end them.
    connect(&m_jobs, &QAbstractItemModel::rowsInserted, this, &RowStates::listChanged);
    connect(&m_jobs, &QAbstractItemModel::rowsRemoved, this, &RowStates::listChanged);
    connect(&m_jobs, &QAbstractItemModel::modelReset, this, &RowStates::listChanged);
}

void RowStates::startRun(int files)
{
    // The previous run's states go first, and their rows are told; only then does the new run
    // count as running.
    clear();
    m_running = true;
    // At most the list's count is taken: asking for 10 files with 7 rows marks rows 0 to 6 as
    // waiting.
    for (int row = 0; row < files && row < m_jobs.count(); ++row) {
        const QPersistentModelIndex index(m_jobs.index(row));
        m_runRows.append(index);
        m_states.insert(index, {Waiting, {}});
    }
    m_jobs.annotationChanged(0, int(m_runRows.size()) - 1);
}

void RowStates::set(int index, State state, const QString& detail)
{
    // Counts from 1, so index 1 is m_runRows[0]; anything outside 1 to the run's size is ignored.
    if (index < 1 || index > m_runRows.size())
        return;
    const QPersistentModelIndex& row = m_runRows.at(index - 1);
    // A row removed since the run began has an invalid persistent index, and its new state is
    // dropped.
    if (!row.isValid())
        return;
    m_states.insert(row, {state, detail});
    m_jobs.annotationChanged(row.row(), row.row());
}

void RowStates::clear()
{
    // The list is told of a change only when there were states to remove.
    const bool had = !m_states.isEmpty();
    m_runRows.clear();
    m_states.clear();
    if (had)
        m_jobs.annotationChanged(0, m_jobs.count() - 1);
}

void RowStates::listChanged()
{
    // Rows added while a run goes on are not the run's; its rows keep their states.
    if (!m_running)
        clear();
}

QList<int> RowStates::rowsIn(State state) const
{
    QList<int> rows;
    // Rows removed since they got a state are left out; the hash is unordered, hence the sort.
    for (auto entry = m_states.cbegin(); entry != m_states.cend(); ++entry)
        if (entry->state == state && entry.key().isValid())
            rows.append(entry.key().row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool RowStates::any(State state) const
{
    return std::any_of(m_states.cbegin(), m_states.cend(),
                       [state](const Entry& entry) { return entry.state == state; });
}

QVariant RowStates::data(const QModelIndex& index, int role) const
{
    // Any other role gets an empty QVariant.
    if (role != Qt::DecorationRole && role != Qt::ToolTipRole &&
        role != Qt::AccessibleDescriptionRole)
        return {};
    const auto entry = m_states.constFind(QPersistentModelIndex(index));
    if (entry == m_states.cend())
        return {};
    if (role == Qt::DecorationRole)
        return m_icons[std::size_t(entry->state)];
    // With a detail the words become, for example, "failed: " followed by the reason.
    const QString words = QLatin1String(StateWords[entry->state]);
    if (role == Qt::AccessibleDescriptionRole)
        return entry->detail.isEmpty() ? words : words + QStringLiteral(": ") + entry->detail;
    // The path, whole, then what became of it.
    QString tip = index.model()->data(index, Qt::DisplayRole).toString() + u'\n';
    tip += entry->detail.isEmpty() ? words : words + QStringLiteral(": ") + entry->detail;
    return tip;
}

} // namespace rw
