#pragma once

#include "conversion/ImageMagick.h"
#include "platform/ChildProcess.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <variant>

namespace rw {

// A private folder for one run of the converter, removed when the object is destroyed. It
// holds the ImageMagick configuration (SVG drawn by librsvg, tighter limits, coders banned),
// ImageMagick's own temporary folder and the work folder where each file is converted under
// neutral names: ImageMagick expands *, ?, [..], {a,b} and %d in an output name, copies an
// input name into the command lines of its delegates, and writes through a link at the output.
// One file at a time.
class ConverterWorkspace
{
public:
    // Makes the folder under the temporary folder (under /tmp when that path holds anything
    // but [A-Za-z0-9/._-], which ImageMagick would mangle in a delegate command) and writes the
    // configuration into it. Nothing when that fails, and whyNot (when given) says why.
    static std::unique_ptr<ConverterWorkspace> create(QString* whyNot);

    QString folder() const { return m_dir.path(); }
    // ImageMagick's configuration and temporary folders, for running it the same way elsewhere.
    QString configFolder() const { return m_configFolder; }
    QString temporaryFolder() const { return m_temporaryFolder; }

    // Checks and stages one file. On success the process to run: tool.program with exactly
    // {"<work>/in.<ext>", "<work>/out.png"}, in the source's folder, with the system
    // environment plus MAGICK_CONFIGURE_PATH and MAGICK_TEMPORARY_PATH, under cpuSeconds.
    // On failure the reason in plain words, and nothing to run. Never opens the source.
    std::variant<ProcessSpec, QString> prepare(const ConverterTool& tool, const QString& source,
                                               const QString& output, int cpuSeconds);

    // Judges the process that ended (exitCode and crashed as ChildProcess reports them, so the
    // signal's number when crashed): success is exit code 0, no crash and a PNG at
    // <work>/out.png, which is then renamed into place over output (a link there is replaced,
    // not written through; on failure a file already there is left as it was). Returns the
    // empty text on success, else the reason (from the converter's error output when it
    // gave one). Leaves the work folder empty for the next file.
    QString finish(const QString& output, int exitCode, bool crashed,
                   const QByteArray& errorOutput);

private:
    explicit ConverterWorkspace(const QString& base);
    QString writeConfiguration(const QString& rsvgConvert);
    void clearWork();
    QString describeFailure(const QByteArray& errorOutput, const QString& output) const;

    QTemporaryDir m_dir;
    QString m_configFolder;
    QString m_temporaryFolder;
    QString m_workFolder;
    QString m_stagedInput;
    QString m_stagedSource;
};

} // namespace rw
