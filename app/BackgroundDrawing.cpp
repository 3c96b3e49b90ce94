/*
 * Runs window drawings one at a time through a render worker that is made only when a provider
 * hands out a job, asking the providers in the order added. wake() posts one queued takeNext(), so
 * many wakes before it runs become one call. drawn() passes the worker's outcome to the job's
 * done() and wakes again. pause() and dropCurrent() end the worker and tell done() nothing. After
 * a second with no job, the idle timer ends the worker.
 */
#include "BackgroundDrawing.h"

#include "conversion/RenderWorkerConverter.h"
#include "platform/FilePath.h"

#include <sys/stat.h>

namespace rw {

namespace {

// A thumbnail or a preview that takes longer than this is not worth waiting for.
constexpr int TimeLimitSeconds = 20;
constexpr qint64 MemoryBytes = qint64(1024) << 20;
// Long enough to keep the worker through a scroll, short enough not to linger.
constexpr int IdleMs = 1000;

} // namespace

std::optional<FileStamp> fileStamp(const QString& path)
{
    struct stat status = {};
    if (::stat(FilePath::fromText(path).bytes().constData(), &status) != 0 ||
        !S_ISREG(status.st_mode))
        return std::nullopt;
    // Seconds and nanoseconds are joined into one nanosecond count, e.g. 5 s and 200 ns give
    // 5000000200.
    return FileStamp{qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
                     qint64(status.st_size)};
}

BackgroundDrawer::BackgroundDrawer(const QString& workerProgram, QObject* parent)
    : QObject(parent), m_program(workerProgram), m_limitSeconds(TimeLimitSeconds)
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(IdleMs);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        // A job taken since the timer started keeps the worker.
        if (!m_current)
            m_worker.reset();
    });
}

BackgroundDrawer::~BackgroundDrawer()
{
    // Keeps a converted signal sent while the worker member is destroyed from reaching drawn().
    if (m_worker)
        m_worker->disconnect(this);
}

void BackgroundDrawer::wake()
{
    // While one queued takeNext() is pending, later wakes add nothing.
    if (m_woken || m_program.isEmpty())
        return;
    m_woken = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_woken = false;
            takeNext();
        },
        Qt::QueuedConnection);
}

void BackgroundDrawer::pause()
{
    m_paused = true;
    drop();
}

void BackgroundDrawer::dropCurrent()
{
    if (!m_current)
        return;
    drop();
    wake();
}

void BackgroundDrawer::setTimeLimit(int seconds)
{
    m_limitSeconds = seconds;
    // The worker holds the limit it was made with, so an idle one is ended and the next drawing
    // makes one with the new limit.
    if (!m_current)
        m_worker.reset();
}

void BackgroundDrawer::drop()
{
    // Cleared before done() runs, so done() sees no drawing under way.
    const std::optional<Job> dropped = std::exchange(m_current, std::nullopt);
    m_worker.reset(); // ends whatever it was drawing
    if (dropped && dropped->done)
        dropped->done(std::nullopt);
}

void BackgroundDrawer::resume()
{
    m_paused = false;
    wake();
}

void BackgroundDrawer::takeNext()
{
    if (m_paused || m_current || m_program.isEmpty())
        return;
    for (const Provider& provider : m_providers) {
        if (std::optional<Job> job = provider()) {
            m_idle.stop();
            if (!m_worker) {
                m_worker =
                    std::make_unique<RenderWorkerConverter>(m_program, m_limitSeconds, MemoryBytes);
                connect(m_worker.get(), &FileConverter::converted, this, &BackgroundDrawer::drawn);
            }
            m_current = std::move(job);
            Q_EMIT requested(m_current->source, m_current->output);
            OutputPlan plan;
            plan.path = FilePath::fromText(m_current->output);
            plan.workerOptions = m_current->options;
            m_worker->convertTo(FilePath::fromText(m_current->source), plan);
            return;
        }
    }
    // No provider had work: the worker lingers for one idle interval.
    m_idle.start();
}

void BackgroundDrawer::drawn(const Status& outcome)
{
    if (!m_current)
        return;
    // Cleared first, so a wake() from done() or here can take the next job.
    const Job job = *std::exchange(m_current, std::nullopt);
    if (job.done)
        job.done(outcome);
    wake(); // not from within the worker's own signal
}

} // namespace rw
