#pragma once

#include "ConversionOptions.h"
#include "NameTemplate.h"
#include "OutputFiles.h"
#include "OutputPath.h"
#include "RunOutcome.h"
#include "SizeList.h"
#include "platform/FilePath.h"
#include "platform/Result.h"

#include <QList>
#include <QSize>
#include <QString>

namespace rw {

// One image of a source as planned.
struct PlannedImage
{
    // Where it goes. When its name needs the size it is drawn at, the folder is right and the
    // name is a stand-in with the size fields as written: ask drawnImage() once it is drawn.
    FilePath path;
    bool waitsForSize = false;
    // With waitsForSize: the folder it is drawn in before it takes its name, one that is there
    // (the template's sub-folders as far as they are known before drawing).
    FilePath drawFolder;
};

// Decides what a run makes of each source: the folder of its images (the one chosen, beside
// the source, or a sub-folder of it that mirrors the sources' folder tree), their names (the
// template filled for each size, sub-folders included; a name another file of the run has
// already gets a number), and what it refuses (an image that would land on a file of the run,
// or a name whose fields would lead outside the folder). The run follows it and
// a dry run prints it, so the two never disagree.
class RunPlanner
{
public:
    // Whether a sub-folder of a kept folder tree is made on disk when an image is planned into
    // it: a run makes it, a dry run does not.
    enum class Folders
    {
        Leave,
        Make,
    };

    // The plan for a run of these files; a failure when the options give no image to make.
    static Result<RunPlanner> make(const QList<FilePath>& files, const OutputRule& rule,
                                   const ConversionOptions& options);

    // The images each source gives, in order; an image of a source is asked for by its place
    // in this list.
    const QList<SizeEntry>& entries() const { return m_entries; }
    // The image of one entry of a source, its name claimed for the source. Asking again for
    // the same gives the same image.
    Result<PlannedImage> image(const FilePath& source, int entry, Folders folders);
    // The name of an image that waited for its size, now drawn at `size`, claimed as image()
    // claims a name, with its sub-folders made.
    Result<FilePath> drawnImage(const FilePath& source, int entry, QSize size);
    // Whether the run copies each drawing as it is (an icon theme's scalable/ folder).
    bool copiesDrawings() const { return !m_copyTemplate.isEmpty(); }
    // Where the copy of a drawing goes (`extension` without its dot), claimed for the source.
    Result<FilePath> drawingCopy(const FilePath& source, const QByteArray& extension,
                                 Folders folders);
    // Whether an image may go to `png` for `source`, and why not.
    Status refusal(const FilePath& source, const FilePath& png) const;
    // A dry run's plan of a source: each entry's image, where a name that waits for its size
    // is claimed in its stand-in form.
    QList<FilePath> preview(const FilePath& source);

    // The files whose image got a numbered name, in the order it happened.
    const QList<NameCollision>& collisions() const { return m_collisions; }
    // A file that failed got no numbered image to tell of.
    void dropCollisionsOf(const FilePath& source);

private:
    RunPlanner() = default;
    // The folder of a source's images; a kept tree's sub-folder made when asked.
    Result<FilePath> folderOf(const FilePath& source, Folders folders);
    NameFields fieldsOf(const FilePath& source, int entry) const;
    FilePath named(const FilePath& folder, const NameFields& fields) const;
    // The template filled below `folder` with its sub-folders made (or, when the name waits for
    // its size, those known before drawing) when asked; a name that would leave it is refused.
    Result<PlannedImage> placed(const FilePath& folder, const QString& nameTemplate,
                                const NameFields& fields, const QByteArray& extension,
                                Folders folders) const;
    // The name `source` gets for `png`: its own, or a numbered one when another file of the
    // run has it (noted as a collision).
    FilePath claim(const FilePath& png, const FilePath& source);

    OutputRule m_rule;
    ConversionOptions m_options;
    QList<SizeEntry> m_entries;
    QString m_nameTemplate;
    QString m_copyTemplate; // the drawings' copies, when made
    bool m_square = false;
    QByteArray m_extension; // with its dot
    ImageFormat m_format = ImageFormat::Png;
    FilePath m_treeTop;   // keep the folder tree: the deepest folder of all the run's files
    RunSources m_sources; // the run's files, which no image may land on
    PngNames m_names;     // the names claimed in this run
    QHash<FileIdentity, FilePath> m_ownerSources; // a source's identity -> the source as listed
    QList<NameCollision> m_collisions;
    QHash<FilePath, Status> m_writable; // each folder a run has reached: whether it takes files
    // A kept tree's sub-folders made so far: a source's folder -> the folder of its images.
    QHash<FilePath, FilePath> m_madeFolders;
};

} // namespace rw
