/*
 * Sets up a private temporary folder for ImageMagick's convert and turns each source file into a
 * ready-to-run converter request, then turns the converter's result into a placed image. create
 * makes the folder, writes the configuration (delegates, policy and an SVG decode script) and a
 * work root; useFontFolder, when used, must follow create and come before the prepare calls it
 * should affect. prepare checks the source and output, gives each file a numbered work folder
 * holding a link to the source under a safe extension, and builds the program, arguments,
 * environment and limits. finish reads the exit status, checks the written file's signature, can
 * rename it by size, hands it to placePng and always removes the work folder.
 */
#include "ConverterWorkspace.h"

#include "OutputFiles.h"
#include "SourceKind.h"
#include "base/PathText.h"
#include "platform/FilePath.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Q_INIT_RESOURCE cannot be used inside a namespace, so the magick resource that writeResource
// reads is registered from this global function; create calls it before any template is opened.
static void initMagickResources()
{
    Q_INIT_RESOURCE(magick);
}

namespace rw {

namespace {

// The first bytes of a file of the format, which convert's result must start with.
bool hasSignature(const QByteArray& head, ImageFormat format)
{
    // PNG breaks out to the PNG check after the switch. WebP needs 12 bytes ("RIFF", a 4-byte
    // size, then "WEBP" at 8–11), which is why finish reads 12 bytes. AVIF looks for its ftyp
    // brand at bytes 4–11.
    switch (format) {
    case ImageFormat::Png:
        break;
    case ImageFormat::WebP:
        return head.startsWith("RIFF") && head.mid(8, 4) == "WEBP";
    case ImageFormat::Jpeg:
        return head.startsWith("\xff\xd8\xff");
    case ImageFormat::Ico:
        return head.startsWith(QByteArray("\0\0\1\0", 4));
    case ImageFormat::Avif:
        return head.mid(4, 8) == "ftypavif" || head.mid(4, 8) == "ftypavis";
    }
    return head.startsWith("\x89PNG\r\n\x1a\n");
}

// The written image's size (an ICO's largest entry).
std::optional<QSize> writtenSize(const FilePath& path, ImageFormat format)
{
    // Either branch can come back empty; finish then refuses the file as having no image.
    if (format == ImageFormat::Png)
        return pngSize(path);
    return sourceKind(path).declaredSize;
}

// Allows only an absolute path made of letters, digits, '/', '.', '_' and '-'. Empty and relative
// paths fail. "/tmp/rasterwell-Ab12cd" passes, and "/home/a b/tmp" fails on its space, so no
// quote, '%', '$' or blank can reach the delegate command.
bool isPlainPath(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral("^/[A-Za-z0-9/._-]*$"));
    return plain.match(path).hasMatch();
}

// Gives the system's message for an errno value. Callers that call anything else first copy errno
// beforehand.
QString errorText(int error)
{
    return qt_error_string(error);
}

// Empty for any other type, including a regular file; the caller then uses the plain "not a
// regular file" wording.
QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QObject::tr("a folder");
    if (S_ISFIFO(mode))
        return QObject::tr("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QObject::tr("a device");
    if (S_ISSOCK(mode))
        return QObject::tr("a socket");
    return {};
}

// Each placeholder is replaced wherever it occurs, pairs applied in list order. A placeholder the
// template lacks is ignored. Any open, read or write failure comes back as the reason and stops
// the caller.
Status writeResource(const QString& resource, const QString& target,
                     const QList<std::pair<QString, QString>>& fills)
{
    QFile in(resource);
    if (!in.open(QIODevice::ReadOnly))
        return failed(QObject::tr("The converter's configuration %1 is missing from the program.")
                          .arg(resource));
    QString text = QString::fromUtf8(in.readAll());
    for (const auto& [placeholder, value] : fills)
        text.replace(placeholder, value);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.flush())
        return failed(QObject::tr("Cannot write %1: %2").arg(target, out.errorString()));
    return {};
}

} // namespace

// Only names the folder; whether it was really made is checked by create through m_dir.isValid().
ConverterWorkspace::ConverterWorkspace(const QString& base, const MagickLimits& limits)
    : m_dir(base + QStringLiteral("/rasterwell-XXXXXX")), m_limits(limits)
{
}

// A missing rsvg-convert does not fail creation: writeConfiguration records it in m_drawings, and
// prepare refuses drawings only.
Result<std::unique_ptr<ConverterWorkspace>> ConverterWorkspace::create(const MagickLimits& limits)
{
    initMagickResources();
    // Without it drawings cannot be converted here; every other image still can.
    const QString rsvgConvert = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));

    // For example "/home/a b/tmp" is replaced by "/tmp".
    QString base = QDir::tempPath();
    // The folder's path reaches a delegate command that ImageMagick fills in as a format
    // string, splits at its own quotes and may hand to /bin/sh.
    if (!isPlainPath(base))
        base = QStringLiteral("/tmp");
    // Made before any check so that its folder exists to be tested; every failure below drops it.
    std::unique_ptr<ConverterWorkspace> workspace(new ConverterWorkspace(base, limits));
    if (!workspace->m_dir.isValid())
        return failed(QObject::tr("Cannot make a work folder in %1: %2")
                          .arg(base, workspace->m_dir.errorString()));
    // The generated part of the name is checked too, since the whole path reaches the delegate
    // command.
    if (!isPlainPath(workspace->folder()))
        return failed(QObject::tr("The work folder %1 has a name the converter cannot be given.")
                          .arg(workspace->folder()));
    // Configuration needs folder() to exist, so it can only be written after the checks above.
    if (Status written = workspace->writeConfiguration(rsvgConvert); !written)
        return failed(written.reason());
    return workspace;
}

// Both subfolders are new, so mkdir fails if either already exists. The member paths are set
// first, so prepare and useFontFolder always build on them.
Status ConverterWorkspace::writeConfiguration(const QString& rsvgConvert)
{
    const QDir root(folder());
    m_configFolder = root.filePath(QStringLiteral("magick"));
    m_workRoot = root.filePath(QStringLiteral("work"));
    for (const QString& name : {QStringLiteral("magick"), QStringLiteral("work")}) {
        if (!root.mkdir(name))
            return failed(QObject::tr("Cannot make a work folder in %1.").arg(folder()));
    }

    // Both delegates.xml and policy.xml are filled with this path, so it must stay the same for
    // all three templates.
    const QString script = m_configFolder + QStringLiteral("/svg-decode.sh");
    // m_drawings is only ever set to a failure here; prepare passes its reason on for each
    // drawing.
    if (rsvgConvert.isEmpty())
        m_drawings = failed(QObject::tr("librsvg's rsvg-convert was not found. Install the "
                                        "librsvg2-bin package."));
    // ImageMagick's own clock ends a file a little after ours would, so that ours names it.
    const QString timeLimit =
        m_limits.seconds > 0 ? QString::number(m_limits.seconds + 5) : QStringLiteral("3600");
    // POSIX shell single quoting: each ' becomes '\'' inside quotes, so "it's" turns into
    // 'it'\''s'.
    auto quoted = [](QString text) {
        return u'\'' + text.replace(u'\'', QStringLiteral("'\\''")) + u'\'';
    };
    // util-linux's setpriv (2.33 and later) has --pdeathsig.
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    // With setpriv the script's commands get SIGKILL when their parent dies. Without it the
    // placeholder is filled with nothing.
    const QString withParent =
        setpriv.isEmpty() ? QString() : quoted(setpriv) + QStringLiteral(" --pdeathsig KILL --");
    // The time limit is the configured seconds plus five, e.g. 30 gives "35"; zero or less gives
    // "3600". Templates are written in order, and the first failure stops the rest.
    for (const auto& [resource, target, fills] :
         {std::tuple{QStringLiteral(":/magick/svg-decode.sh"), script,
                     QList<std::pair<QString, QString>>{
                         {QStringLiteral("@RSVG_CONVERT@"), quoted(rsvgConvert)},
                         {QStringLiteral("@WITH_PARENT@"), withParent}}},
          std::tuple{
              QStringLiteral(":/magick/delegates.xml"),
              m_configFolder + QStringLiteral("/delegates.xml"),
              QList<std::pair<QString, QString>>{{QStringLiteral("@DECODE_SCRIPT@"), script}}},
          std::tuple{
              QStringLiteral(":/magick/policy.xml"), m_configFolder + QStringLiteral("/policy.xml"),
              QList<std::pair<QString, QString>>{{QStringLiteral("@DECODE_SCRIPT@"), script},
                                                 {QStringLiteral("@TIME_LIMIT@"), timeLimit}}}}) {
        if (Status written = writeResource(resource, target, fills); !written)
            return written;
    }
    // Owner-only read, write and execute, so the script can be run as a program while other users
    // get no access.
    if (!QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return failed(QObject::tr("Cannot make %1 executable.").arg(script));
    return {};
}

// An empty folder changes nothing, and an earlier fonts configuration stays in force. A second
// call overwrites fonts.conf.
Status ConverterWorkspace::useFontFolder(const FilePath& folder)
{
    if (folder.isEmpty())
        return {};
    const QString name = QString::fromUtf8(folder.bytes());
    // Bytes that are not UTF-8 do not survive the round trip through QString, so fontconfig would
    // be pointed at another folder.
    if (name.toUtf8() != folder.bytes())
        return failed(QObject::tr("The fonts folder %1 has a name that is not UTF-8, which "
                                  "ImageMagick's route cannot be given.")
                          .arg(folder.display()));
    // The machine's configuration (or the one the user chose) first, then the folder.
    const QString machine =
        qEnvironmentVariable("FONTCONFIG_FILE", QStringLiteral("/etc/fonts/fonts.conf"));
    // Both values are escaped for XML, so a '&' or '<' in a path cannot break the file.
    const QString config = QStringLiteral("<?xml version=\"1.0\"?>\n"
                                          "<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                                          "<fontconfig>\n"
                                          "  <include ignore_missing=\"yes\">%1</include>\n"
                                          "  <dir>%2</dir>\n"
                                          "</fontconfig>\n")
                               .arg(machine.toHtmlEscaped(), name.toHtmlEscaped());
    const QString path = m_configFolder + QStringLiteral("/fonts.conf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(config.toUtf8()) != config.toUtf8().size() || !file.flush())
        return failed(QObject::tr("Cannot write %1: %2").arg(path, file.errorString()));
    m_fontsConfig = path;
    return {};
}

// Same as the full prepare with default MagickOptions.
Result<StagedFile> ConverterWorkspace::prepare(const ConverterTool& tool, const FilePath& source,
                                               const FilePath& output, int cpuSeconds)
{
    return prepare(tool, source, output, cpuSeconds, MagickOptions{});
}

// Failures before the work folder is made leave nothing behind. Once it exists, each failure calls
// discard first.
Result<StagedFile> ConverterWorkspace::prepare(const ConverterTool& tool, const FilePath& source,
                                               const FilePath& output, int cpuSeconds,
                                               const MagickOptions& options,
                                               const std::optional<SourceKind>& known)
{
    // Named for the user with a replacement mark for each byte that is not UTF-8.
    const QString shownSource = source.display();
    if (source.isEmpty())
        return failed(QObject::tr("No file to convert was given."));
    if (output.isEmpty())
        return failed(QObject::tr("No output file was given for %1.").arg(shownSource));

    const QString sourcePath = source.toText();
    const QByteArray& sourceName = source.bytes();
    // stat follows links, so a link to a regular file is accepted as the file it leads to.
    if (sourceName.size() >= PATH_MAX)
        return failed(QObject::tr("The path of %1 is too long.").arg(shownSource));
    struct stat info = {};
    if (::stat(sourceName.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return failed(QObject::tr("%1 does not exist.").arg(shownSource));
        return failed(QObject::tr("%1 cannot be read: %2").arg(shownSource, errorText(errno)));
    }
    // A named pipe would keep the converter waiting for ever, a device would feed it anything.
    if (!S_ISREG(info.st_mode)) {
        const QString kind = kindOf(info.st_mode);
        return failed(
            kind.isEmpty()
                ? QObject::tr("%1 is not a regular file.").arg(shownSource)
                : QObject::tr("%1 is not a regular file (it is %2).").arg(shownSource, kind));
    }
    // AT_EACCESS checks with the effective ids, the ones the converter will run under.
    if (::faccessat(AT_FDCWD, sourceName.constData(), R_OK, AT_EACCESS) != 0)
        return failed(QObject::tr("%1 cannot be read: %2").arg(shownSource, errorText(errno)));

    const QString shownOutput = output.display();
    const QByteArray& outputName = output.bytes();
    if (outputName.size() >= PATH_MAX)
        return failed(QObject::tr("The path of %1 is too long.").arg(shownOutput));
    const QString outputFolder = output.folderDisplay();
    const QByteArray outputFolderName = output.folder().bytes();
    // A missing output file is fine; its folder must exist, be a folder, and be writable and
    // searchable (W_OK | X_OK) to create it.
    if (::stat(outputFolderName.constData(), &info) != 0)
        return failed(QObject::tr("The output folder %1 does not exist.").arg(outputFolder));
    if (!S_ISDIR(info.st_mode))
        return failed(QObject::tr("The output folder %1 is not a folder.").arg(outputFolder));
    if (::lstat(outputName.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return failed(QObject::tr("%1 is a folder.").arg(shownOutput));
    if (::faccessat(AT_FDCWD, outputFolderName.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return failed(QObject::tr("The output folder %1 cannot be written: %2")
                          .arg(outputFolder, errorText(errno)));

    // What the file holds decides its way, not its name: a drawing goes to librsvg under the
    // program's own format name, which nothing but librsvg's step reads.
    const SourceKind kind = known ? *known : sourceKind(sourcePath);
    if (kind.drawing && !m_drawings)
        return failed(m_drawings.reason());
    if (!kind.drawing && !options.elementId.isEmpty())
        return failed(QObject::tr("%1 is not an SVG drawing, so it has no element with the id "
                                  "“%2”.")
                          .arg(shownSource, options.elementId));
    // An oversized declared size is refused here, before any work folder or converter exists.
    if (kind.declaredSize) {
        if (const Status size = checkImageSize(*kind.declaredSize); !size)
            return failed(size.reason());
    }
    // Otherwise its own extension tells ImageMagick what the file is; anything unusual as an
    // extension could be read as one of its special names, and a name that claims a drawing
    // for what is none is not believed.
    static const QRegularExpression plainExtension(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    // Only the last path component counts. "/a.b/file" has its dot before the slash and gets no
    // extension, so "dat". "photo.JPG" keeps "JPG", "a.tar.gz" keeps "gz", and a non-drawing
    // "x.svg" or an 11-character extension becomes "dat".
    const qsizetype slash = sourcePath.lastIndexOf(u'/');
    const qsizetype dot = sourcePath.lastIndexOf(u'.');
    QString extension = dot > slash ? sourcePath.mid(dot + 1) : QString();
    if (kind.drawing)
        extension = kind.compressed ? QStringLiteral("svgz") : QStringLiteral("svg");
    else if (!plainExtension.match(extension).hasMatch() ||
             extension.startsWith(QLatin1String("svg"), Qt::CaseInsensitive))
        extension = QStringLiteral("dat");

    StagedFile staged;
    staged.source = source;
    staged.output = output;
    // The counter rises on every call, including ones that fail later, so folder names never
    // repeat within one workspace.
    staged.workFolder = m_workRoot + u'/' + QString::number(++m_staged);
    const QString temporary = staged.workFolder + QStringLiteral("/tmp");
    // mkpath makes the numbered folder and its tmp in one step; tmp becomes ImageMagick's
    // temporary folder below.
    if (!QDir().mkpath(temporary))
        return failed(QObject::tr("Cannot make a work folder in %1.").arg(m_workRoot));
    const QString input = staged.workFolder + QStringLiteral("/in.") + extension;
    // ImageMagick reads the source through this link, so only the generated name and extension
    // reach it, never the user's path.
    if (::symlink(sourceName.constData(), fs::encodeName(input).constData()) != 0) {
        const int error = errno;
        discard(staged);
        return failed(QObject::tr("Cannot prepare %1 for the converter: %2")
                          .arg(shownSource, errorText(error)));
    }

    staged.request.program = tool.program;
    // A drawing is drawn at its size by the delegate; anything else is resized by convert
    // itself.
    const bool drawing = kind.drawing;
    // Options meant to come before the input apply only to images convert reads itself.
    if (!drawing)
        staged.request.arguments = options.beforeInput;
    // The RWSVG: prefix sends the file to the program's own format, which the written delegates
    // hand to the decode script.
    staged.request.arguments << (drawing ? QStringLiteral("RWSVG:") + input : input);
    staged.request.arguments << (drawing ? options.afterDrawing : options.afterInput);
    staged.request.arguments << options.beforeOutput;
    // The same file gives the same bytes: no dates in a PNG (nor an ICO's PNG entries).
    staged.format = options.format;
    // convert writes into the work folder under out.<extension>; finish looks for exactly that
    // name.
    staged.request.arguments << QStringLiteral("-define")
                             << QStringLiteral("png:exclude-chunks=date,time")
                             << staged.workFolder + QStringLiteral("/out.") +
                                    formatExtension(staged.format);
    staged.request.workingDirectory = source.folder();
    staged.request.environment = QProcessEnvironment::systemEnvironment();
    // Points ImageMagick at this workspace's configuration and gives each file its own temporary
    // folder.
    staged.request.environment.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), m_configFolder);
    staged.request.environment.insert(QStringLiteral("MAGICK_TEMPORARY_PATH"), temporary);
    // The delegate reads only what this run asks for, never what the user's shell had.
    for (const QString& variable : delegateVariables())
        staged.request.environment.remove(variable);
    // Delegate settings, the element id and the stylesheet go only to drawings, where the decode
    // script runs.
    if (drawing) {
        for (const auto& [variable, value] : options.delegateEnvironment)
            staged.request.environment.insert(variable, value);
        // The id goes to rsvg-convert as one argument of its own, never through a command
        // line that ImageMagick or a shell would read.
        if (!options.elementId.isEmpty())
            staged.request.environment.insert(QStringLiteral("RASTERWELL_SVG_ID"),
                                              options.elementId);
        // The stylesheet is passed as a file path, and a short write counts as a failure.
        if (!options.stylesheet.isEmpty()) {
            const QString css = staged.workFolder + QStringLiteral("/style.css");
            QFile file(css);
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(options.stylesheet) != options.stylesheet.size() || !file.flush()) {
                const QString why = file.errorString();
                discard(staged);
                return failed(
                    QObject::tr("Cannot prepare %1 for the converter: %2").arg(shownSource, why));
            }
            staged.request.environment.insert(QStringLiteral("RASTERWELL_SVG_STYLESHEET"), css);
        }
    }
    if (drawing && !m_fontsConfig.isEmpty())
        staged.request.environment.insert(QStringLiteral("FONTCONFIG_FILE"), m_fontsConfig);
    staged.input = input;
    staged.request.cpuSeconds = cpuSeconds;
    // The same bound as the render workers, for convert and every program it starts.
    staged.request.memoryBytes = m_limits.memoryBytes;
    return staged;
}

// Uses a plan holding only the output path, so there is no naming by size, and the placed result
// is reduced to a status.
Status ConverterWorkspace::finish(const StagedFile& staged, int exitCode, bool crashed,
                                  const QByteArray& errorOutput)
{
    OutputPlan plan;
    plan.path = staged.output;
    const Result<PlacedPng> placed = finish(staged, exitCode, crashed, errorOutput, plan);
    return placed ? Status() : failed(placed.reason());
}

Result<PlacedPng> ConverterWorkspace::finish(const StagedFile& staged, int exitCode, bool crashed,
                                             const QByteArray& errorOutput, const OutputPlan& plan)
{
    // Fires on every return. Because a return value is built before destructors run, placePng
    // finishes with the made file before its folder is removed.
    const auto cleanUp = qScopeGuard([&] { discard(staged); });
    const QString said = describeFailure(staged, errorOutput);

    // When crashed, exitCode holds the signal number. SIGXCPU is what a CPU-time limit sends.
    if (crashed) {
        if (exitCode == SIGXCPU)
            return failed(QObject::tr("The converter ran out of CPU time."));
        if (exitCode == SIGKILL)
            return failed(QObject::tr("The converter was killed."));
        const QString how = QObject::tr("The converter crashed (signal %1).").arg(exitCode);
        return failed(said.isEmpty() ? how : how + u' ' + said);
    }
    if (exitCode != 0)
        return failed(said.isEmpty()
                          ? QObject::tr("The converter failed (exit status %1).").arg(exitCode)
                          : said);

    const QString extension = formatExtension(staged.format);
    const FilePath made =
        FilePath::fromText(staged.workFolder + QStringLiteral("/out.") + extension);
    const QString noImage =
        QObject::tr("The converter wrote no %1 image.").arg(formatName(staged.format));
    QFile image(made.toText());
    struct stat info = {};
    // lstat with S_ISREG refuses a link or anything else named out.<extension>; the signature must
    // then match the requested format.
    const bool isFile = ::lstat(made.bytes().constData(), &info) == 0 && S_ISREG(info.st_mode);
    if (!isFile || !image.open(QIODevice::ReadOnly) ||
        !hasSignature(image.read(12), staged.format)) {
        // Several frames (an animation, a multi-page file) come out as out-0.png, out-1.png...
        if (QFileInfo::exists(staged.workFolder + QStringLiteral("/out-0.") + extension))
            return failed(QObject::tr("The file holds more than one image."));
        return failed(said.isEmpty() ? noImage : said);
    }
    image.close();
    FilePath destination = staged.output;
    // The name may depend on the written size: no readable size counts as no image, and the
    // optional refusal can still reject the chosen name.
    if (plan.nameForSize) {
        const std::optional<QSize> size = writtenSize(made, staged.format);
        if (!size)
            return failed(noImage);
        const Result<FilePath> named = plan.nameForSize(*size);
        if (!named)
            return failed(named.reason());
        destination = *named;
        if (const Status allowed = plan.refusal ? plan.refusal(destination) : Status(); !allowed)
            return failed(allowed.reason());
    }
    return placePng(made, destination, plan.existing, staged.format, plan.drawingModified);
}

QString ConverterWorkspace::describeFailure(const StagedFile& staged,
                                            const QByteArray& errorOutput) const
{
    // Work paths are swapped for the user's names. The link's path becomes the source's display,
    // and out.<extension> becomes the output's display.
    QString line = converterErrorLine(errorOutput);
    // The user knows the files by their own names.
    if (!staged.input.isEmpty())
        line.replace(staged.input, staged.source.display());
    line.replace(staged.workFolder + QStringLiteral("/out.") + formatExtension(staged.format),
                 staged.output.display());
    return line;
}

void ConverterWorkspace::discard(const StagedFile& staged)
{
    // A staged file that never got a folder has nothing to remove.
    if (staged.workFolder.isEmpty())
        return;
    // QDir::removeRecursively removes links, never what they lead to.
    QDir(staged.workFolder).removeRecursively();
}

} // namespace rw
