/*
 * Plans every output path of a run from its sources, the output rule and the options. make() fixes
 * the entries, name templates and tree top once. image(), drawnImage() and drawingCopy() then
 * resolve a source's folder through folderOf(), fill the template through placed(), and register
 * the name through claim(), which numbers clashes and records them in m_collisions. Claims
 * accumulate in m_names across calls, so the order in which sources are asked decides who keeps a
 * clashing name. preview() walks the same path without making folders.
 */
#include "RunPlanner.h"

#include "SourceKind.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace rw {

Result<RunPlanner> RunPlanner::make(const QList<FilePath>& files, const OutputRule& rule,
                                    const ConversionOptions& options)
{
    // A failure here, such as an unreadable list of several sizes, stops the plan before any state
    // is built.
    const Result<QList<SizeEntry>> entries = outputEntries(options);
    if (!entries)
        return failed(entries.reason());
    RunPlanner planner;
    planner.m_rule = rule;
    planner.m_options = options;
    planner.m_entries = *entries;
    planner.m_nameTemplate = effectiveTemplate(options);
    if (options.scalableCopy)
        planner.m_copyTemplate = copyTemplate(planner.m_nameTemplate);
    planner.m_square = options.square;
    // The dot is stored with the extension so that named() and placed() can append it directly.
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
    // Only Make consults the cache, so a dry run never touches disk and recomputes the path each
    // time.
    if (folders == Folders::Make)
        if (const auto made = m_madeFolders.constFind(sourceFolder); made != m_madeFolders.cend())
            return *made;
    const QByteArray below = sourceFolder.relativeTo(m_treeTop);
    // A source sitting directly in the tree top gets the rule's folder itself.
    if (below.isEmpty())
        return folder;
    if (folders == Folders::Make) {
        if (Status made = makeFolders(folder, below, m_format); !made)
            return failed(made.reason());
        // The made folder is cached under the source's folder, so later files from the same folder
        // skip makeFolders.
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
    // The first path seen for an identity is kept, so a collision names the file as first listed.
    if (!m_ownerSources.contains(owner))
        m_ownerSources.insert(owner, source);
    const FilePath claimed = m_names.claim(png, owner);
    // A collision is recorded only once per source and name, which keeps repeated image() calls
    // for the same entry from duplicating it.
    if (claimed != png &&
        std::none_of(m_collisions.cbegin(), m_collisions.cend(),
                     [&](const NameCollision& c) { return c.source == source && c.png == png; }))
        m_collisions.append({png, m_ownerSources.value(m_names.ownerOf(png)), source, claimed});
    return claimed;
}

Result<PlannedImage> RunPlanner::placed(const FilePath& folder, const QString& nameTemplate,
                                        const NameFields& fields, const QByteArray& extension,
                                        Folders folders) const
{
    const QString filled = fillTemplate(nameTemplate, fields);
    if (Status inside = checkFilledName(filled); !inside)
        return failed(inside.reason());
    const bool waits = needsDrawnSize(nameTemplate, fields);
    // The fields never hold a /, so the template's parts and the name's are the same parts.
    const QStringList templateParts = nameTemplate.split(u'/');
    const QStringList parts = filled.split(u'/');
    // known counts the leading sub-folder parts that can be made now. For a waiting name it stops
    // at the first template part that needs the drawn size: with parts "apps/{width}/x", where the
    // second part waits, known drops from 2 to 1 and only "apps" is made.
    qsizetype known = parts.size() - 1;
    for (qsizetype i = 0; waits && i < known; ++i)
        if (needsDrawnSize(templateParts[i], fields))
            known = i;
    const QByteArray below = FilePath::bytesFromText(parts.first(known).join(u'/'));
    if (folders == Folders::Make && !below.isEmpty())
        if (Status made = makeFolders(folder, below, m_format); !made)
            return failed(made.reason());
    const FilePath path = folder.joined(FilePath::bytesFromText(filled) + extension);
    // drawFolder is filled only for a waiting name; otherwise it is empty.
    return PlannedImage{path, waits, waits ? folder.joined(below) : FilePath()};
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
        // Each folder is checked once. A folder not yet there is recorded with a default Status
        // instead of being probed.
        if (known == m_writable.end())
            known = m_writable.insert(*folder, fs::folderExists(*folder)
                                                   ? fs::folderWritable(folder->toText())
                                                   : Status());
        if (!*known)
            return failed(QStringLiteral("The folder %1 cannot be written to: %2.")
                              .arg(folder->display(), known->reason()));
    }
    const Result<PlannedImage> image =
        placed(*folder, m_nameTemplate, fieldsOf(source, entry), m_extension, folders);
    // The name is known once the file is drawn; it is claimed and checked then.
    if (!image || image->waitsForSize)
        return image;
    const FilePath claimed = claim(image->path, source);
    if (Status free = refusal(source, claimed); !free)
        return failed(free.reason());
    return PlannedImage{claimed, false, {}};
}

Result<FilePath> RunPlanner::drawnImage(const FilePath& source, int entry, QSize size)
{
    NameFields drawn = fieldsOf(source, entry);
    drawn.width = size.width();
    drawn.height = size.height();
    // Leave is used because image() already made this folder. Sub-folders that depend on the size
    // are made by placed() with Make.
    const Result<FilePath> folder = folderOf(source, Folders::Leave);
    if (!folder)
        return failed(folder.reason());
    const Result<PlannedImage> image =
        placed(*folder, m_nameTemplate, drawn, m_extension, Folders::Make);
    if (!image)
        return failed(image.reason());
    return claim(image->path, source);
}

Result<FilePath> RunPlanner::drawingCopy(const FilePath& source, const QByteArray& extension,
                                         Folders folders)
{
    const Result<FilePath> folder = folderOf(source, folders);
    if (!folder)
        return failed(folder.reason());
    const Result<PlannedImage> copy =
        placed(*folder, m_copyTemplate, fieldsOf(source, 0), '.' + extension, folders);
    if (!copy)
        return failed(copy.reason());
    const FilePath claimed = claim(copy->path, source);
    if (Status free = refusal(source, claimed); !free)
        return failed(free.reason());
    return claimed;
}

Status RunPlanner::refusal(const FilePath& source, const FilePath& png) const
{
    return checkOverwrite(m_sources, source, png, m_format);
}

QList<FilePath> RunPlanner::preview(const FilePath& source)
{
    QList<FilePath> images;
    for (int entry = 0; entry < m_entries.size(); ++entry) {
        // With Leave, folderOf never reaches makeFolders and has no failing return.
        const FilePath folder = *folderOf(source, Folders::Leave);
        // Names are claimed here without refusal(), and the size fields of a waiting name stay
        // unfilled.
        images << claim(named(folder, fieldsOf(source, entry)), source);
    }
    if (copiesDrawings()) {
        const SourceKind kind = sourceKind(source);
        if (kind.drawing)
            if (const Result<FilePath> copy =
                    drawingCopy(source, kind.compressed ? "svgz" : "svg", Folders::Leave))
                images << *copy;
    }
    return images;
}

void RunPlanner::dropCollisionsOf(const FilePath& source)
{
    // Only collisions in which the source is the later file are removed; entries naming it as
    // first remain.
    m_collisions.removeIf([&](const NameCollision& c) { return c.source == source; });
}

} // namespace rw
