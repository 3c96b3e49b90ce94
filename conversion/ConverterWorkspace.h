#pragma once

#include "conversion/FileConverter.h"
#include "conversion/ImageMagick.h"
#include "conversion/MagickArguments.h"
#include "platform/ChildProcess.h"
#include "platform/FilePath.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace rw {

// The bounds of every convert run in a workspace, as the render workers have them.
struct MagickLimits
{
    int seconds = 0;        // ImageMagick's own time limit follows it; 0: an hour
    qint64 memoryBytes = 0; // address space of convert and its delegates; 0: no limit
};

// One file staged for the converter: what to run, and where its result goes.
struct StagedFile
{
    ProcessRequest request;
    FilePath source;    // the file to convert
    FilePath output;    // where the image goes
    QString workFolder; // private to this file: in.<ext>, out.<format's extension>, ImageMagick's
                        // temporary files
    QString input;      // <work>/in.<ext>
    ImageFormat format = ImageFormat::Png; // what convert writes
};

// A private folder for the runs of the converter, removed when the object is destroyed. It
// holds the ImageMagick configuration (SVG drawn by librsvg, tighter limits, coders banned)
// and one work folder per file being converted, where each file is converted under neutral
// names: ImageMagick expands *, ?, [..], {a,b} and %d in an output name, copies an input name
// into the command lines of its delegates, and writes through a link at the output. Several
// files may be staged at once.
class ConverterWorkspace
{
public:
    // Makes the folder under the temporary folder (under /tmp when that path holds anything
    // but [A-Za-z0-9/._-], which ImageMagick would mangle in a delegate command) and writes the
    // configuration into it.
    // Without rsvg-convert the workspace is made all the same: drawings then fail with the
    // reason, other images convert.
    static Result<std::unique_ptr<ConverterWorkspace>> create(const MagickLimits& limits = {});

    QString folder() const { return m_dir.path(); }
    // ImageMagick's configuration folder, for running it the same way elsewhere.
    QString configFolder() const { return m_configFolder; }
    // Drawings are drawn with the fonts of `folder` too: rsvg-convert is given a fontconfig
    // configuration of the workspace's that adds it to the machine's (FONTCONFIG_FILE). A
    // folder whose name is not UTF-8 cannot be written into it and is a failure.
    Status useFontFolder(const FilePath& folder);

    // Checks and stages one file. On success the process to run: tool.program with
    // {"<work>/in.<ext>", "-define", "png:exclude-chunks=date,time", "<work>/out.png"} (a
    // drawing, told by its first bytes, as "RWSVG:<work>/in.svg"), in the source's folder, with
    // the system environment plus MAGICK_CONFIGURE_PATH and MAGICK_TEMPORARY_PATH, under
    // cpuSeconds and the workspace's memory limit. Reads the first bytes of a regular file
    // only; an image whose header declares more pixels than the render workers draw is refused.
    Result<StagedFile> prepare(const ConverterTool& tool, const FilePath& source,
                               const FilePath& output, int cpuSeconds);
    // The same with options for the size, the background and the format. A drawing (staged as
    // .svg or .svgz) gets the size as the SVG delegate's variables, then afterDrawing; any other
    // image as convert's {before..., "<work>/in.<ext>", after...}; both then get
    // {beforeOutput..., "-define", ..., "<work>/out.<format's extension>"}. Those variables are
    // never taken from the system environment. `kind` is what the source holds when
    // the caller has read it already; otherwise it is read here.
    Result<StagedFile> prepare(const ConverterTool& tool, const FilePath& source,
                               const FilePath& output, int cpuSeconds, const MagickOptions& options,
                               const std::optional<SourceKind>& kind = std::nullopt);

    // Judges the process that ended (exitCode and crashed as ChildProcess reports them, so the
    // signal's number when crashed): success is exit code 0, no crash and an image of the format
    // (told by its signature) at <work>/out.<ext>, which is then renamed into place over the output
    // (a link there is replaced, not written through; on failure a file already there is left as it
    // was). The reason comes from the converter's error output when it gave one. Removes the file's
    // work folder in every case.
    Status finish(const StagedFile& staged, int exitCode, bool crashed,
                  const QByteArray& errorOutput);
    // The same, placing the PNG as the plan says: named for its size when the name needs it,
    // and skipped or kept beside one already there.
    Result<PlacedPng> finish(const StagedFile& staged, int exitCode, bool crashed,
                             const QByteArray& errorOutput, const OutputPlan& plan);
    // Removes the work folder of a file whose converter was not run or was ended.
    void discard(const StagedFile& staged);

private:
    ConverterWorkspace(const QString& base, const MagickLimits& limits);
    Status writeConfiguration(const QString& rsvgConvert);
    QString describeFailure(const StagedFile& staged, const QByteArray& errorOutput) const;

    QTemporaryDir m_dir;
    MagickLimits m_limits;
    Status m_drawings; // whether drawings can be converted here, and why not
    QString m_configFolder;
    QString m_fontsConfig; // FONTCONFIG_FILE for the drawings; empty for the machine's own
    QString m_workRoot;
    quint64 m_staged = 0;
};

} // namespace rw
