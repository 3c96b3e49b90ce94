#include "RunPlanner.h"

#include "platform/FileSystem.h"

#include <algorithm>

namespace rw {

Result<RunPlanner> RunPlanner::make(const QList<FilePath>& files, const OutputRule& rule,
                                    const ConversionOptions& options)
{
    const Result<QList<SizeEntry>> entries = outputEntries(options);
    if (!entries)
        return failed(entries.reason());
    RunPlanner planner;
    planner.m_rule = rule;
    planner.m_options = options;
    planner.m_entries = *entries;
    planner.m_nameTemplate = effectiveTemplate(options);
    planner.m_extension = '.' + formatExtension(options.format).toUtf8();
    planner.m_format = options.format;
    // The sub-folders are mirrored below the deepest folder that holds every file.
    if (options.keepFolderTree && !rule.isBesideSource())
        planner.m_treeTop = FilePath::commonFolder(files);
    // No image of the run may land on any of its files.
    for (const FilePath& file : files)
        planner.m_sources.add(file);
    return planner;
}

Result<FilePath> RunPlanner::folderOf(const FilePath& source, Folders folders)
{
    const FilePath folder = m_rule.folderFor(source);
    if (m_treeTop.isEmpty())
        return folder;
    // Made once for all the files of a folder: a large tree is planned with a look-up a file.
    const FilePath sourceFolder = source.folder();
    if (folders == Folders::Make)
        if (const auto made = m_madeFolders.constFind(sourceFolder); made != m_madeFolders.cend())
            return *made;
    const QByteArray below = sourceFolder.relativeTo(m_treeTop);
    if (below.isEmpty())
        return folder;
    if (folders == Folders::Make) {
        if (Status made = makeFolders(folder, below, m_format); !made)
            return failed(made.reason());
        return *m_madeFolders.insert(sourceFolder, folder.joined(below));
    }
    return folder.joined(below);
}

NameFields RunPlanner::fieldsOf(const FilePath& source, int entry) const
{
    // The template is text; the source's name goes in as a text that keeps its bytes.
    return nameFieldsFor(source.toText(), m_entries[entry], m_options);
}

FilePath RunPlanner::named(const FilePath& folder, const NameFields& fields) const
{
    return folder.joined(FilePath::bytesFromText(fillTemplate(m_nameTemplate, fields)) +
                         m_extension);
}

FilePath RunPlanner::claim(const FilePath& png, const FilePath& source)
{
    const FileIdentity owner = m_sources.identity(source);
    if (!m_ownerSources.contains(owner))
        m_ownerSources.insert(owner, source);
    const FilePath claimed = m_names.claim(png, owner);
    if (claimed != png &&
        std::none_of(m_collisions.cbegin(), m_collisions.cend(),
                     [&](const NameCollision& c) { return c.source == source && c.png == png; }))
        m_collisions.append({png, m_ownerSources.value(m_names.ownerOf(png)), source, claimed});
    return claimed;
}

Result<PlannedImage> RunPlanner::image(const FilePath& source, int entry, Folders folders)
{
    const Result<FilePath> folder = folderOf(source, folders);
    if (!folder)
        return failed(folder.reason());
    // Asked once for each folder a run reaches: a folder that takes no files fails its files
    // with its name and the reason, rather than each file finding out alone.
    if (folders == Folders::Make) {
        auto known = m_writable.find(*folder);
        if (known == m_writable.end())
            known = m_writable.insert(*folder, fs::folderExists(*folder)
                                                   ? fs::folderWritable(folder->toText())
                                                   : Status());
        if (!*known)
            return failed(QStringLiteral("The folder %1 cannot be written to: %2.")
                              .arg(folder->display(), known->reason()));
    }
    const NameFields fields = fieldsOf(source, entry);
    const FilePath png = named(*folder, fields);
    // The name is known once the file is drawn; it is claimed and checked then.
    if (needsDrawnSize(m_nameTemplate, fields))
        return PlannedImage{png, true};
    const FilePath claimed = claim(png, source);
    if (Status free = refusal(source, claimed); !free)
        return failed(free.reason());
    return PlannedImage{claimed, false};
}

FilePath RunPlanner::drawnImage(const FilePath& source, int entry, QSize size)
{
    NameFields drawn = fieldsOf(source, entry);
    drawn.width = size.width();
    drawn.height = size.height();
    const Result<FilePath> folder = folderOf(source, Folders::Leave);
    return claim(named(folder ? *folder : FilePath(), drawn), source);
}

Status RunPlanner::refusal(const FilePath& source, const FilePath& png) const
{
    return checkOverwrite(m_sources, source, png, m_format);
}

QList<FilePath> RunPlanner::preview(const FilePath& source)
{
    QList<FilePath> images;
    for (int entry = 0; entry < m_entries.size(); ++entry) {
        const FilePath folder = *folderOf(source, Folders::Leave);
        images << claim(named(folder, fieldsOf(source, entry)), source);
    }
    return images;
}

void RunPlanner::dropCollisionsOf(const FilePath& source)
{
    m_collisions.removeIf([&](const NameCollision& c) { return c.source == source; });
}

} // namespace rw
