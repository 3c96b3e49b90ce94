#include "RenderWorkerConverter.h"

#include "OutputFiles.h"
#include "WorkerRequest.h"
#include "base/BuildSettings.h"
#include "base/PathText.h"
#include "platform/FileSystem.h"
#include "render/RenderProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rw {

namespace protocol = rasterwell::render;

namespace {

QString signalName(int number)
{
    // strsignal may return null, so the bare number stands in for the name.
    const char* name = ::strsignal(number);
    return name ? QString::fromLocal8Bit(name) : QString::number(number);
}

// How every render worker runs: in a process group of its own, talked to over pipes, within
// the memory limit.
ProcessRequest workerRequest(const QString& program, qint64 memoryBytes)
{
    ProcessRequest request;
    request.program = program;
    request.environment = QProcessEnvironment::systemEnvironment();
    request.interactive = true;
    request.memoryBytes = memoryBytes;
    // The worker removes the file it is writing when told to end; SIGKILL would leave it.
    request.deathSignal = SIGTERM;
    return request;
}

} // namespace

QString findRenderWorker(const QString& programFolder)
{
    // The build-configured location is tried first, then a worker directly beside the program. The
    // first regular executable file wins and is returned as an absolute path.
    for (const QString& candidate :
         {programFolder + u'/' + QString::fromUtf8(build::RenderWorkerFromProgram),
          programFolder + QStringLiteral("/rasterwell-render")}) {
        const QFileInfo worker(QDir::cleanPath(candidate));
        if (worker.isFile() && worker.isExecutable())
            return worker.absoluteFilePath();
    }
    return {};
}

RenderWorkerConverter::RenderWorkerConverter(QString workerProgram, int limitSeconds,
                                             qint64 memoryBytes, QObject* parent)
    : FileConverter(parent), m_program(std::move(workerProgram)), m_limitSeconds(limitSeconds),
      m_memoryBytes(memoryBytes)
{
    // There is one deadline per file, restarted by convertTo. The timeout only marks the file and
    // ends the worker's group. The failure itself is reported from workerEnded, which reads
    // m_timedOut.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (!m_worker || !m_pending)
            return;
        m_timedOut = true;
        m_worker->endGroup(); // workerEnded() follows
    });
}

RenderWorkerConverter::~RenderWorkerConverter()
{
    // cancel removes the partial output of a file in flight and drops its worker. dropWorker then
    // ends a worker that was idle.
    cancel();
    dropWorker();
}

Result<std::unique_ptr<StartedChild>>
RenderWorkerConverter::startWorkerAhead(const QString& workerProgram, qint64 memoryBytes)
{
    return StartedChild::start(workerRequest(workerProgram, memoryBytes));
}

Status RenderWorkerConverter::startWorker()
{
    // A running worker is reused from file to file, and one that has exited is replaced by a fresh
    // one.
    if (m_worker && m_worker->isRunning())
        return {};
    m_worker = std::make_unique<ChildProcess>();
    // Bytes left over from an earlier worker can belong to no answer of this one.
    m_received.clear();
    connect(m_worker.get(), &ChildProcess::outputReady, this, &RenderWorkerConverter::readAnswers);
    connect(m_worker.get(), &ChildProcess::finished, this, &RenderWorkerConverter::workerEnded);
    // m_ahead is taken only once. If it is not adopted, it is destroyed at the end of this block
    // and a fresh worker is started below.
    if (std::unique_ptr<StartedChild> ahead = std::move(m_ahead)) {
        // One that cannot be given this converter's limit, or whose program did not run, is
        // ended; a worker started now tells why, if it fails too.
        const bool limited =
            ahead->memoryBytes() == m_memoryBytes || ahead->setMemoryLimit(m_memoryBytes).ok();
        if (limited && m_worker->adopt(std::move(ahead)))
            return {};
    }
    if (const Status started = m_worker->start(workerRequest(m_program, m_memoryBytes)); !started) {
        const QString why = started.reason();
        // Clearing m_worker makes the next file try a fresh start.
        m_worker.reset();
        return failed(QObject::tr("The renderer %1 could not be started: %2").arg(m_program, why));
    }
    return {};
}

void RenderWorkerConverter::convertTo(const FilePath& source, const OutputPlan& plan)
{
    // Both are reset per file, so a failure never carries the previous file's placement or
    // warnings.
    m_placed = {};
    m_warnings.clear();
    if (Status started = startWorker(); !started)
        return answerLater(started);
    FilePath output = plan.path;
    QByteArray options = plan.workerOptions;
    const bool namedAfter = bool(plan.nameForSize);
    if (namedAfter) {
        // The name needs the drawn size: the worker writes a hidden name of its own beside
        // the PNG (keep both never replaces anything), renamed once its answer gives the size.
        output = (plan.drawFolder.isEmpty() ? plan.path.folder() : plan.drawFolder)
                     .joined(".rasterwell-" +
                             QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
                             '.' + plan.extension.toLatin1());
        options += existingOption(ExistingPng::KeepBoth);
    } else {
        options += existingOption(plan.existing);
    }
    if (m_syncImages)
        options += "sync=yes\n";
    const QByteArray& sourceName = source.bytes();
    const QByteArray& outputName = output.bytes();
    std::string message;
    // A std::length_error from encoding is reported as a too-long path. Nothing is pending then,
    // and no request is written.
    try {
        message = protocol::encodeRequest({sourceName.toStdString(), outputName.toStdString(),
                                           options.toStdString(), plan.elementId.toStdString(),
                                           plan.stylesheet.toStdString(),
                                           m_fontFolder.bytes().toStdString()});
    } catch (const std::length_error&) {
        return answerLater(
            failed(QObject::tr("The path of %1 is too long.").arg(source.display())));
    }
    // Pending is set before the write so the answer, a timeout or a crash can be matched to this
    // file. started bounds which leftovers removeLeftovers deletes.
    m_pending = Pending{source, output, QDateTime::currentDateTimeUtc(), plan, namedAfter};
    m_timedOut = false;
    // A failed write means the worker is gone. It is dropped so the next file starts a fresh one.
    if (!m_worker->write(QByteArray::fromStdString(message))) {
        m_pending.reset();
        dropWorker();
        return answerLater(failed(QObject::tr("The renderer stopped before it was asked.")));
    }
    // A limit of zero or less sets no deadline. Otherwise seconds become milliseconds, so 30 gives
    // 30000.
    if (m_limitSeconds > 0)
        m_deadline.start(m_limitSeconds * 1000);
}

void RenderWorkerConverter::readAnswers()
{
    if (!m_worker)
        return;
    // An answer may arrive split over several reads, so bytes accumulate until a whole message
    // decodes.
    m_received.append(m_worker->readOutput());
    while (m_pending) {
        protocol::Decoded decoded =
            protocol::decodeMessage({m_received.constData(), size_t(m_received.size())});
        // An incomplete message waits for more output and keeps the buffer as it is.
        if (decoded.status == protocol::DecodeStatus::NeedMore)
            return;
        std::optional<protocol::Answer> answer;
        if (decoded.status == protocol::DecodeStatus::Complete) {
            m_received.remove(0, qsizetype(decoded.consumed));
            answer = protocol::answerFromFields(std::move(decoded.fields));
        }
        // Any status other than NeedMore or Complete, or fields that form no answer, makes the
        // stream unusable. The worker is dropped and the partial output removed before the failure
        // is reported.
        if (!answer) {
            const Pending pending = *std::exchange(m_pending, std::nullopt);
            dropWorker();
            removeLeftovers(pending);
            conclude(failed(QObject::tr("The renderer gave an answer that makes no sense.")));
            return;
        }
        // The answer came in time, so the deadline must not fire for it.
        m_deadline.stop();
        const Pending pending = *std::exchange(m_pending, std::nullopt);
        concludeAnswer(pending, *answer);
    }
}

void RenderWorkerConverter::concludeAnswer(const Pending& pending, const protocol::Answer& answer)
{
    // simplified() collapses the reason's line breaks and runs of spaces into single spaces.
    if (answer.status == protocol::kStatusFailed)
        return conclude(failed(QString::fromStdString(answer.reason).simplified()));
    for (const QString& line : QString::fromStdString(answer.warnings).split(u'\n'))
        if (!line.trimmed().isEmpty())
            m_warnings << line.simplified();
    const FilePath written = FilePath::fromBytes(QByteArray::fromStdString(answer.writtenPath));
    if (!pending.namedAfter) {
        // An empty writtenPath falls back to the path the worker was asked to write. The skipped
        // status marks the placement as a skipped existing file.
        m_placed = {written.isEmpty() ? pending.output : written,
                    answer.status == protocol::kStatusSkipped};
        return conclude({});
    }
    // "WxH" of the PNG written under the stand-in name.
    const QList<QByteArray> sides = QByteArray::fromStdString(answer.size).split('x');
    bool wide = false, high = false;
    const QSize size =
        sides.size() == 2 ? QSize(sides[0].toInt(&wide), sides[1].toInt(&high)) : QSize();
    if (!wide || !high || written.isEmpty()) {
        if (!written.isEmpty())
            ::unlink(written.bytes().constData());
        return conclude(failed(QObject::tr("The renderer gave an answer that makes no sense.")));
    }
    const Result<FilePath> named = pending.plan.nameForSize(size);
    if (!named) {
        ::unlink(written.bytes().constData());
        return conclude(failed(named.reason()));
    }
    const FilePath destination = *named;
    if (const Status allowed = pending.plan.refusal ? pending.plan.refusal(destination) : Status();
        !allowed) {
        ::unlink(written.bytes().constData());
        return conclude(allowed);
    }
    const Result<PlacedPng> placed = placePng(written, destination, pending.plan.existing,
                                              pending.plan.format, pending.plan.drawingModified);
    if (!placed) {
        ::unlink(written.bytes().constData());
        return conclude(failed(placed.reason()));
    }
    m_placed = *placed;
    conclude({});
}

void RenderWorkerConverter::workerEnded()
{
    if (!m_worker)
        return;
    // Whatever the worker said before it went is still worth reading.
    if (m_pending)
        readAnswers();
    const bool crashed = m_worker->crashed();
    const int code = m_worker->exitCode();
    const QByteArray said = m_worker->errorOutput().trimmed();
    // This slot runs from the worker's own finished signal, so it is deleted later rather than
    // destroyed while emitting.
    m_worker.release()->deleteLater();
    m_deadline.stop();
    if (!m_pending)
        return; // an idle worker that went away is simply started again next time
    const Pending pending = *std::exchange(m_pending, std::nullopt);
    removeLeftovers(pending);
    // A timeout explains the ending better than the signal that ended the group.
    if (m_timedOut) {
        conclude(
            failed(QObject::tr("Stopped after %1 seconds without finishing.").arg(m_limitSeconds)));
        return;
    }
    QString reason;
    // For a crash, code holds the signal number. SIGSEGV, SIGBUS or SIGABRT under a memory limit
    // point to the drawing needing more memory.
    if (crashed && (code == SIGSEGV || code == SIGBUS || code == SIGABRT) && m_memoryBytes > 0)
        reason = QObject::tr("The renderer crashed while drawing the file (%1); the drawing may "
                             "need more memory than the renderer may use.")
                     .arg(signalName(code));
    else if (crashed)
        reason =
            QObject::tr("The renderer crashed while drawing the file (%1).").arg(signalName(code));
    else
        reason =
            QObject::tr("The renderer stopped while drawing the file (exit status %1).").arg(code);
    // Only the last line of the trimmed error output is added, so "warn\nout of memory" appends
    // "out of memory".
    if (!said.isEmpty())
        reason += u' ' + QString::fromUtf8(said.split('\n').last());
    conclude(failed(reason));
}

void RenderWorkerConverter::conclude(const Status& outcome)
{
    // Every outcome, success or failure, leaves through this one signal.
    Q_EMIT converted(outcome);
}

void RenderWorkerConverter::cancel()
{
    dropQueuedAnswers();
    m_deadline.stop();
    // With nothing in flight, the worker is kept for the next file.
    if (!m_pending)
        return;
    const Pending pending = *std::exchange(m_pending, std::nullopt);
    // Ending the worker's group is the only way to stop a drawing already under way.
    dropWorker();
    removeLeftovers(pending);
}

void RenderWorkerConverter::dropWorker()
{
    if (!m_worker)
        return;
    // Disconnecting first keeps the dying worker's finished signal from reaching workerEnded.
    m_worker->disconnect(this);
    m_worker.reset(); // ends the whole group
    // A partial answer in the buffer belonged to the ended worker.
    m_received.clear();
}

void RenderWorkerConverter::removeLeftovers(const Pending& pending)
{
    // A worker ended while writing leaves its hidden temporary file (".NAME.XXXXXX", made
    // by mkstemp from the name's first 200 bytes) beside the destination; nothing else of that
    // shape that is this new. Listed by bytes: the names need not be UTF-8.
    // A stand-in name is the run's own: whatever is under it was never placed.
    if (pending.namedAfter)
        ::unlink(pending.output.bytes().constData());
    const FilePath folder = pending.output.folder();
    // For an output named "plan.png" the stem is ".plan.png.", and a leftover looks like
    // ".plan.png.Ab12Cd": the stem plus exactly six letters or digits.
    const QByteArray stem = '.' + pending.output.fileName().left(200) + '.';
    const auto isLeftover = [&stem](QByteArrayView name) {
        if (name.size() != stem.size() + 6 || !name.startsWith(stem))
            return false;
        for (const char c : name.last(6))
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
                return false;
        return true;
    };
    // One second of slack before the request catches files whose timestamps were rounded down.
    // Older files of the same shape are left alone.
    const qint64 notBefore = pending.started.toMSecsSinceEpoch() - 1000;
    DIR* listing = ::opendir(folder.bytes().constData());
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        if (!isLeftover(QByteArrayView(entry->d_name)))
            continue;
        const QByteArray path = folder.joined(entry->d_name).bytes();
        struct stat info = {};
        // lstat does not follow links, so only regular files are removed and a link is never
        // followed to another file.
        if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // The timestamp is converted to milliseconds: 5 s and 250000000 ns give 5250.
        const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        if (modified >= notBefore)
            ::unlink(path.constData());
    }
    ::closedir(listing);
}

} // namespace rw
