#include "Intake.h"

#include "FolderWalk.h"
#include "JobList.h"
#include "base/Busy.h"
#include "base/ErrorReport.h"
#include "base/EventPump.h"
#include "base/FolderPrompt.h"
#include "base/PathText.h"
#include "base/Settings.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"

#include <QDebug>

namespace rw {

namespace {

// Appends the admitted files of each walked folder, one folder at a time. The event loop
// runs once per folder so that the window keeps up with a large tree. Adds to `leftOut` what
// the listings could not give.
void appendFolderFiles(IntakeContext& context, const QStringList& folders, const QString& pattern,
                       Steps* steps, LeftOut& leftOut)
{
    auto step = [&](qint32 number, auto&& body) {
        if (steps)
            steps->run(number, body);
        else
            body();
    };
    for (const QString& entry : folders) {
        if (context.pump.stopRequested())
            break;
        QString folder;
        FolderListing listing;
        QStringList admitted;
        step(120, [&] { folder = entry.chopped(1); });
        step(122, [&] { listing = listFolder(folder, pattern); });
        for (const QString& name : std::as_const(listing.names)) {
            step(132, [&] {
                const QString path = folder + u'/' + name;
                if (admitFolderFile(name, path))
                    admitted.append(CollapseBackslashes(path));
            });
        }
        step(132, [&] { context.jobs.append(admitted); });
        noteUnread(leftOut.unread, listing.unread);
        context.pump.yield();
    }
}

} // namespace

// The drawings' own filter first, under its designed caption; then every kind a run converts: drawings through librsvg, the common
// raster kinds through ImageMagick; then anything, for a file named without its kind.
const QString ImageFileFilter = QStringLiteral(
    "SVG Files (*.svg *.svgz)|*.svg;*.svgz|"
    "All supported images (*.svg *.svgz *.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp "
    "*.ico *.psd *.tga *.pbm *.pgm *.ppm *.pnm *.xpm)|"
    "*.svg;*.svgz;*.png;*.jpg;*.jpeg;*.gif;*.bmp;*.tif;*.tiff;*.webp;*.ico;*.psd;*.tga;*.pbm;"
    "*.pgm;*.ppm;*.pnm;*.xpm|"
    "All files (*)|*|");

void addFilesByDialog(IntakeContext& context)
{
    Steps steps(context.reporter, location::AddFiles);
    QStringList chosen;
    steps.run(112, [&] {
        chosen = context.dialogs.openFileNames(
            QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"), ImageFileFilter);
    });
    if (steps.test(
            114, [&] { return chosen.isEmpty(); }, false))
        return;
    if (steps.test(
            118, [&] { return chosen.size() == 1; }, true)) {
        steps.run(122, [&] { context.jobs.append(chosen.first()); });
        return;
    }
    for (const QString& path : chosen) {
        // Folder, separator, name: the separator doubles after the root and collapses again.
        steps.run(140, [&] {
            context.jobs.append(CollapseBackslashes(FolderOf(path) + u'/' + FileNameOf(path)));
        });
    }
}

ImportedFolder importFolder(IntakeContext& context)
{
    Steps steps(context.reporter, location::AddFolder);
    QString answer;
    steps.run(100, [&] {
        answer = context.dialogs.inputBox(
            context.applicationTitle,
            QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all txt "
                           "files, doc for all doc files, etc.)"),
            context.settings.text(Setting::Extension));
        if (!answer.isEmpty())
            context.settings.save(Setting::Extension, answer);
    });
    if (steps.test(
            102, [&] { return answer.isEmpty(); }, false))
        return {};

    QString chosen;
    steps.run(104, [&] {
        chosen =
            PickFolder(context.dialogs, FolderPrompt, context.settings.text(Setting::LastFolder));
    });
    if (steps.test(
            106, [&] { return chosen.isEmpty(); }, false))
        return {};
    steps.run(334, [&] { context.settings.save(Setting::LastFolder, chosen); });

    BusyScope busy;
    steps.run(112, [&] { busy.acquire(context.busy, Activity::Import); });
    QStringList folders;
    steps.run(114, [&] { folders = {chosen + u'/'}; });
    FolderWalk walk(context.reporter, context.pump);
    steps.run(116, [&] { walk.GetSubDirectories2016(folders, true); });
    // ".svg" means the same as "svg"; what was typed is what is remembered.
    const QString extension = answer.startsWith(u'.') ? answer.mid(1) : answer;
    LeftOut leftOut{walk.unread()};
    appendFolderFiles(context, folders, QStringLiteral("*.") + extension, &steps, leftOut);
    steps.run(136, [&] { busy.release(); });
    return {chosen, extension, leftOut};
}

LeftOut dropPaths(IntakeContext& context, const QStringList& paths)
{
    LeftOut leftOut;
    for (const QString& path : paths) {
        if (context.pump.stopRequested())
            break;
        // A drop reports nothing of its own; one item that fails does not stop the rest.
        try {
            const bool isFolder =
                fs::fileExists(path) && (fs::attributes(path).value_or(0) & fs::Directory);
            if (!isFolder) {
                context.jobs.append(path);
                continue;
            }
            QStringList folders{path + u'/'};
            FolderWalk walk(context.reporter, context.pump);
            walk.GetSubDirectories2016(folders, true);
            noteUnread(leftOut.unread, walk.unread());
            appendFolderFiles(context, folders, QStringLiteral("*.*"), nullptr, leftOut);
        } catch (const std::exception& error) {
            qWarning().noquote() << "dropped item skipped:" << path << error.what();
        }
    }
    return leftOut;
}

} // namespace rw
