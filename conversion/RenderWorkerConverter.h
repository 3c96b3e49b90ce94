#pragma once

#include "FileConverter.h"
#include "platform/ChildProcess.h"
#include "render/RenderProtocol.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimer>

#include <memory>
#include <optional>

namespace rw {

// Where the render worker is: beside the program in a build tree, under
// <prefix>/libexec/rasterwell once installed. Empty when it is in neither place.
QString findRenderWorker(const QString& programFolder);

// SVG files drawn by one render worker (rasterwell-render, librsvg and cairo), kept running
// from file to file and fed over a pipe. The worker runs in its own process group with a
// memory limit; a file that takes longer than the time limit, or makes the worker crash,
// fails with the reason, the worker's group is ended and the next file gets a fresh worker.
class RenderWorkerConverter final : public FileConverter
{
    Q_OBJECT

public:
    RenderWorkerConverter(QString workerProgram, int limitSeconds, qint64 memoryBytes,
                          QObject* parent = nullptr);
    ~RenderWorkerConverter() override;

    // Starts a render worker at once, as a converter with this memory limit would start one:
    // ahead of a run, for a converter to adopt().
    static Result<std::unique_ptr<StartedChild>> startWorkerAhead(const QString& workerProgram,
                                                                  qint64 memoryBytes);
    // The first file goes to this worker instead of one started then. It is taken with this
    // converter's memory limit, or not at all (and ended) when its limit cannot be set.
    void adopt(std::unique_ptr<StartedChild> worker) { m_ahead = std::move(worker); }
    // Starts its worker now, before the first file comes; one that cannot be started is tried
    // again, and told, with the first file.
    void startAhead() { (void)startWorker(); }

    // Each image reaches the disk before it takes its name: safe against a power cut, at a
    // few milliseconds a file.
    void setSyncImages(bool sync) { m_syncImages = sync; }
    // A folder of fonts to draw with besides the machine's; set before the first file.
    void setFontFolder(const FilePath& folder) { m_fontFolder = folder; }

    void convertTo(const FilePath& source, const OutputPlan& plan) override;
    void cancel() override;

private:
    struct Pending
    {
        FilePath source;
        FilePath output; // what the worker was asked to write
        QDateTime started;
        OutputPlan plan;
        bool namedAfter = false; // output is a stand-in, renamed once the size is known
    };

    Status startWorker();
    void readAnswers();
    void workerEnded();
    void concludeAnswer(const Pending& pending, const rasterwell::render::Answer& answer);
    void conclude(const Status& outcome);
    void dropWorker();
    void removeLeftovers(const Pending& pending);

    QString m_program;
    int m_limitSeconds;
    qint64 m_memoryBytes;
    bool m_syncImages = false;
    FilePath m_fontFolder;
    std::unique_ptr<StartedChild> m_ahead;
    std::unique_ptr<ChildProcess> m_worker;
    QByteArray m_received;
    QTimer m_deadline;
    bool m_timedOut = false;
    std::optional<Pending> m_pending;
};

} // namespace rw
