#include "ConverterWorkspace.h"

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

static void initMagickResources()
{
    Q_INIT_RESOURCE(magick);
}

namespace rw {

namespace {

const QByteArray PngSignature("\x89PNG\r\n\x1a\n", 8);

bool isPlainPath(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral("^/[A-Za-z0-9/._-]*$"));
    return plain.match(path).hasMatch();
}

QString absolute(const QString& path)
{
    // Not QFileInfo::absoluteFilePath: cleaning "link/.." as text would change its meaning.
    return path.startsWith(u'/') ? path : QDir::currentPath() + u'/' + path;
}

QString folderOf(const QString& absolutePath)
{
    const qsizetype slash = absolutePath.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : absolutePath.left(slash);
}

QString errorText(int error)
{
    return qt_error_string(error);
}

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

bool writeResource(const QString& resource, const QString& target,
                   const QList<std::pair<QString, QString>>& fills, QString* whyNot)
{
    QFile in(resource);
    if (!in.open(QIODevice::ReadOnly)) {
        *whyNot = QObject::tr("The converter's configuration %1 is missing from the program.")
                      .arg(resource);
        return false;
    }
    QString text = QString::fromUtf8(in.readAll());
    for (const auto& [placeholder, value] : fills)
        text.replace(placeholder, value);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0 || !out.flush()) {
        *whyNot = QObject::tr("Cannot write %1: %2").arg(target, out.errorString());
        return false;
    }
    return true;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += written;
        left -= written;
    }
    return true;
}

// Puts the PNG at made into place at destination: first under a fresh name beside it, then
// renamed over it, so the destination is either the old file or the whole new one.
QString placeOver(const QString& made, const QString& destination)
{
    const QString folder = folderOf(destination);
    const QByteArray prefix = fs::encodeName(folder == QLatin1String("/") ? QString() : folder);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        temporary = prefix + "/.rasterwell-" +
                    QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".png";
        // 0666 so that the umask decides, as for any file the user makes.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return QObject::tr("Cannot write into the folder %1: %2").arg(folder, errorText(errno));
    auto dropTemporary = qScopeGuard([&] { ::unlink(temporary.constData()); });

    const QByteArray madeName = fs::encodeName(made);
    if (::rename(madeName.constData(), temporary.constData()) != 0) {
        const int renameError = errno;
        if (renameError != EXDEV) {
            ::close(fd);
            return QObject::tr("Cannot write into the folder %1: %2")
                .arg(folder, errorText(renameError));
        }
        // Another file system: copy into the name already reserved.
        QFile in(made);
        bool copied = in.open(QIODevice::ReadOnly) && writeAll(fd, in.readAll());
        int copyError = copied ? 0 : errno;
        if (::close(fd) != 0 && copied) {
            copied = false;
            copyError = errno;
        }
        if (!copied)
            return QObject::tr("Cannot write into the folder %1: %2")
                .arg(folder, errorText(copyError));
    } else {
        ::close(fd);
    }

    const QByteArray destinationName = fs::encodeName(destination);
    if (::rename(temporary.constData(), destinationName.constData()) != 0)
        return QObject::tr("Cannot write %1: %2").arg(destination, errorText(errno));
    dropTemporary.dismiss();
    return {};
}

} // namespace

ConverterWorkspace::ConverterWorkspace(const QString& base)
    : m_dir(base + QStringLiteral("/rasterwell-XXXXXX"))
{
}

std::unique_ptr<ConverterWorkspace> ConverterWorkspace::create(QString* whyNot)
{
    initMagickResources();
    QString reason;
    auto refuse = [&](const QString& text) {
        if (whyNot)
            *whyNot = text;
        return std::unique_ptr<ConverterWorkspace>();
    };

    const QString rsvgConvert = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (rsvgConvert.isEmpty())
        return refuse(QObject::tr("librsvg's rsvg-convert was not found. Install the "
                                  "librsvg2-bin package."));

    QString base = QDir::tempPath();
    // The folder's path reaches a delegate command that ImageMagick fills in as a format
    // string, splits at its own quotes and may hand to /bin/sh.
    if (!isPlainPath(base))
        base = QStringLiteral("/tmp");
    std::unique_ptr<ConverterWorkspace> workspace(new ConverterWorkspace(base));
    if (!workspace->m_dir.isValid())
        return refuse(QObject::tr("Cannot make a work folder in %1: %2")
                          .arg(base, workspace->m_dir.errorString()));
    if (!isPlainPath(workspace->folder()))
        return refuse(QObject::tr("The work folder %1 has a name the converter cannot be given.")
                          .arg(workspace->folder()));
    reason = workspace->writeConfiguration(rsvgConvert);
    if (!reason.isEmpty())
        return refuse(reason);
    return workspace;
}

QString ConverterWorkspace::writeConfiguration(const QString& rsvgConvert)
{
    const QDir root(folder());
    m_configFolder = root.filePath(QStringLiteral("magick"));
    m_temporaryFolder = root.filePath(QStringLiteral("tmp"));
    m_workFolder = root.filePath(QStringLiteral("work"));
    for (const QString& name :
         {QStringLiteral("magick"), QStringLiteral("tmp"), QStringLiteral("work")}) {
        if (!root.mkdir(name))
            return QObject::tr("Cannot make a work folder in %1.").arg(folder());
    }

    QString reason;
    const QString script = m_configFolder + QStringLiteral("/svg-decode.sh");
    QString quotedRsvg = rsvgConvert;
    quotedRsvg.replace(u'\'', QStringLiteral("'\\''"));
    if (!writeResource(QStringLiteral(":/magick/svg-decode.sh"), script,
                       {{QStringLiteral("@RSVG_CONVERT@"), u'\'' + quotedRsvg + u'\''}}, &reason) ||
        !writeResource(QStringLiteral(":/magick/delegates.xml"),
                       m_configFolder + QStringLiteral("/delegates.xml"),
                       {{QStringLiteral("@DECODE_SCRIPT@"), script}}, &reason) ||
        !writeResource(QStringLiteral(":/magick/policy.xml"),
                       m_configFolder + QStringLiteral("/policy.xml"), {}, &reason))
        return reason;
    if (!QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return QObject::tr("Cannot make %1 executable.").arg(script);
    return {};
}

std::variant<ProcessSpec, QString> ConverterWorkspace::prepare(const ConverterTool& tool,
                                                               const QString& source,
                                                               const QString& output,
                                                               int cpuSeconds)
{
    clearWork();
    if (source.isEmpty())
        return QObject::tr("No file to convert was given.");
    if (output.isEmpty())
        return QObject::tr("No output file was given for %1.").arg(source);

    const QString sourcePath = absolute(source);
    const QByteArray sourceName = fs::encodeName(sourcePath);
    if (sourceName.size() >= PATH_MAX)
        return QObject::tr("The path of %1 is too long.").arg(source);
    struct stat info = {};
    if (::stat(sourceName.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return QObject::tr("%1 does not exist.").arg(source);
        return QObject::tr("%1 cannot be read: %2").arg(source, errorText(errno));
    }
    // A named pipe would keep the converter waiting for ever, a device would feed it anything.
    if (!S_ISREG(info.st_mode)) {
        const QString kind = kindOf(info.st_mode);
        return kind.isEmpty()
                   ? QObject::tr("%1 is not a regular file.").arg(source)
                   : QObject::tr("%1 is not a regular file (it is %2).").arg(source, kind);
    }
    if (::faccessat(AT_FDCWD, sourceName.constData(), R_OK, AT_EACCESS) != 0)
        return QObject::tr("%1 cannot be read: %2").arg(source, errorText(errno));

    const QString outputPath = absolute(output);
    const QByteArray outputName = fs::encodeName(outputPath);
    if (outputName.size() >= PATH_MAX)
        return QObject::tr("The path of %1 is too long.").arg(output);
    const QString outputFolder = folderOf(outputPath);
    const QByteArray outputFolderName = fs::encodeName(outputFolder);
    if (::stat(outputFolderName.constData(), &info) != 0)
        return QObject::tr("The output folder %1 does not exist.").arg(outputFolder);
    if (!S_ISDIR(info.st_mode))
        return QObject::tr("The output folder %1 is not a folder.").arg(outputFolder);
    if (::lstat(outputName.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return QObject::tr("%1 is a folder.").arg(output);
    if (::faccessat(AT_FDCWD, outputFolderName.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return QObject::tr("The output folder %1 cannot be written: %2")
            .arg(outputFolder, errorText(errno));

    // Its own extension tells ImageMagick what the file is; anything unusual as an extension
    // could be read as one of its special names.
    static const QRegularExpression plainExtension(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    const qsizetype slash = sourcePath.lastIndexOf(u'/');
    const qsizetype dot = sourcePath.lastIndexOf(u'.');
    QString extension = dot > slash ? sourcePath.mid(dot + 1) : QString();
    if (!plainExtension.match(extension).hasMatch())
        extension = QStringLiteral("svg");

    const QString input = m_workFolder + QStringLiteral("/in.") + extension;
    if (::symlink(sourceName.constData(), fs::encodeName(input).constData()) != 0)
        return QObject::tr("Cannot prepare %1 for the converter: %2").arg(source, errorText(errno));
    m_stagedInput = input;
    m_stagedSource = source;

    ProcessSpec spec;
    spec.program = tool.program;
    spec.arguments = {input, m_workFolder + QStringLiteral("/out.png")};
    spec.workingDirectory = folderOf(sourcePath);
    spec.environment = QProcessEnvironment::systemEnvironment();
    spec.environment.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), m_configFolder);
    spec.environment.insert(QStringLiteral("MAGICK_TEMPORARY_PATH"), m_temporaryFolder);
    spec.cpuSeconds = cpuSeconds;
    return spec;
}

QString ConverterWorkspace::finish(const QString& output, int exitCode, bool crashed,
                                   const QByteArray& errorOutput)
{
    const auto cleanUp = qScopeGuard([this] { clearWork(); });
    const QString said = describeFailure(errorOutput, output);

    if (crashed) {
        if (exitCode == SIGXCPU)
            return QObject::tr("The converter ran out of CPU time.");
        if (exitCode == SIGKILL)
            return QObject::tr("The converter was killed.");
        const QString how = QObject::tr("The converter crashed (signal %1).").arg(exitCode);
        return said.isEmpty() ? how : how + u' ' + said;
    }
    if (exitCode != 0)
        return said.isEmpty() ? QObject::tr("The converter failed (exit status %1).").arg(exitCode)
                              : said;

    const QString made = m_workFolder + QStringLiteral("/out.png");
    QFile png(made);
    struct stat info = {};
    const bool isFile =
        ::lstat(fs::encodeName(made).constData(), &info) == 0 && S_ISREG(info.st_mode);
    if (!isFile || !png.open(QIODevice::ReadOnly) || png.read(8) != PngSignature) {
        // Several frames (an animation, a multi-page file) come out as out-0.png, out-1.png...
        if (QFileInfo::exists(m_workFolder + QStringLiteral("/out-0.png")))
            return QObject::tr("The file holds more than one image.");
        return said.isEmpty() ? QObject::tr("The converter wrote no PNG image.") : said;
    }
    png.close();
    return placeOver(made, absolute(output));
}

QString ConverterWorkspace::describeFailure(const QByteArray& errorOutput,
                                            const QString& output) const
{
    QString line = converterErrorLine(errorOutput);
    // The user knows the files by their own names.
    if (!m_stagedInput.isEmpty())
        line.replace(m_stagedInput, m_stagedSource);
    line.replace(m_workFolder + QStringLiteral("/out.png"), output);
    return line;
}

void ConverterWorkspace::clearWork()
{
    m_stagedInput.clear();
    m_stagedSource.clear();
    for (const QString& path : {m_workFolder, m_temporaryFolder}) {
        if (path.isEmpty())
            continue;
        QDir folder(path);
        const QStringList names =
            folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            const QString entry = folder.filePath(name);
            struct stat info = {};
            // A link is removed, never followed.
            if (::lstat(fs::encodeName(entry).constData(), &info) == 0 && S_ISDIR(info.st_mode))
                QDir(entry).removeRecursively();
            else
                ::unlink(fs::encodeName(entry).constData());
        }
    }
}

} // namespace rw
