/*
 * Runs one conversion at a time through the shared ConverterWorkspace. convertTo stages the source
 * and starts a TimedProcess; judge takes the ended process, lets the workspace place the PNG and
 * emits converted. cancel stops the process and discards its work folder. m_staged holds a value
 * only while a started process has been neither judged nor cancelled. Answers given before any
 * process runs go through answerLater.
 */
#include "ImageMagickConverter.h"

#include "platform/FileSystem.h"

namespace rw {

ImageMagickConverter::ImageMagickConverter(ConverterTool tool, ConverterWorkspace& workspace,
                                           int limitSeconds, QObject* parent)
    : FileConverter(parent), m_tool(std::move(tool)), m_workspace(workspace),
      m_limitSeconds(limitSeconds)
{
    connect(&m_process, &TimedProcess::finished, this, &ImageMagickConverter::judge);
}

ImageMagickConverter::~ImageMagickConverter()
{
    // Stops a running process and removes its work folder.
    cancel();
}

void ImageMagickConverter::convertTo(const FilePath& source, const OutputPlan& plan)
{
    // Kept for judge, which hands it to the workspace's finish.
    m_plan = plan;
    m_placed = {};
    m_warnings.clear();
    // A PNG to be skipped is not worth converting.
    if (plan.existing == ExistingPng::Skip && !plan.nameForSize &&
        fs::attributes(plan.path.toText()).has_value()) {
        m_placed = {plan.path, true};
        return answerLater({});
    }
    // A name that waits for the drawn size may name folders not made yet: the folder checked
    // before converting is the one it is drawn in.
    const FilePath output = plan.nameForSize && !plan.drawFolder.isEmpty()
                                ? plan.drawFolder.joined(plan.path.fileName())
                                : plan.path;
    Result<StagedFile> staged =
        m_workspace.prepare(m_tool, source, output, m_limitSeconds, plan.magick, plan.kind);
    if (!staged)
        return answerLater(failed(staged.reason()));
    m_staged = std::move(*staged);
    // On a failed start the staged folder is removed at once, since no finished will come for it.
    if (const Status started = m_process.start(m_staged->request, m_limitSeconds); !started) {
        m_workspace.discard(*std::exchange(m_staged, std::nullopt));
        return answerLater(
            failed(QStringLiteral("The converter could not be started: ") + started.reason()));
    }
}

void ImageMagickConverter::cancel()
{
    dropQueuedAnswers();
    if (!m_staged)
        return;
    // Cut off while stopping so that this process's finished cannot reach judge; reconnected for
    // the next file.
    m_process.disconnect(this);
    m_process.stop();
    m_workspace.discard(*std::exchange(m_staged, std::nullopt));
    connect(&m_process, &TimedProcess::finished, this, &ImageMagickConverter::judge);
}

void ImageMagickConverter::judge(const ProcessOutcome& outcome)
{
    // A finished that comes with nothing staged is ignored.
    if (!m_staged)
        return;
    const StagedFile staged = *std::exchange(m_staged, std::nullopt);
    const Result<PlacedPng> placed = m_workspace.finish(
        staged, outcome.result, outcome.crashed || outcome.timedOut, outcome.errorOutput, m_plan);
    if (placed)
        m_placed = *placed;
    const Status judged = placed ? Status() : failed(placed.reason());
    // The timeout message replaces whatever finish reported.
    if (outcome.timedOut) {
        Q_EMIT converted(failed(
            QStringLiteral("Stopped after %1 seconds without finishing.").arg(m_limitSeconds)));
        return;
    }
    // The start failure is reported only when finish failed as well.
    if (!outcome.started && !judged) {
        Q_EMIT converted(failed(QStringLiteral("The converter could not be started: ") +
                                outcome.started.reason()));
        return;
    }
    Q_EMIT converted(judged);
}

} // namespace rw
