#pragma once

#include "base/PathText.h"
#include "platform/FilePath.h"

#include <QString>

#include <optional>
#include <variant>

namespace rw {

// The name without its last extension, when that extension's dot is not the first character:
// "plan.final.svg" gives "plan.final", while ".svg" and "logo" stay as they are.
QString StripExtension(const QString& name);
// True when the path is a folder; false for a file, a missing path or the empty text.
bool FolderExists(const QString& path);

// Where a run's images go: all into one folder, or each into the folder of its source.
class OutputRule
{
public:
    // Beside each source.
    OutputRule() = default;
    static OutputRule intoFolder(FilePath folder) { return OutputRule(std::move(folder)); }
    static OutputRule besideSource() { return {}; }

    bool isBesideSource() const { return std::holds_alternative<Beside>(m_rule); }
    // The folder chosen; empty beside the source.
    FilePath chosenFolder() const
    {
        const FilePath* folder = std::get_if<FilePath>(&m_rule);
        return folder ? *folder : FilePath();
    }
    // The folder a source's images go to (before any sub-folder of a kept folder tree).
    FilePath folderFor(const FilePath& source) const
    {
        const FilePath* folder = std::get_if<FilePath>(&m_rule);
        return folder ? *folder : source.folder();
    }

private:
    struct Beside
    {
    };
    explicit OutputRule(FilePath folder) : m_rule(std::move(folder)) {}

    std::variant<Beside, FilePath> m_rule;
};

// The window's two output options and its folder box as they are at one moment.
struct OutputChoice
{
    bool toChosenFolder = false; // "Save results to this folder:"
    bool besideSource = false;   // "Save results in folder of original file"
    QString chosenFolder;        // the folder text box
};

// The PNG path for one source as the original rule writes it over path texts, in either
// separator style: into the chosen folder, or beside the source. Nothing when neither option
// is selected. A run asks its OutputRule instead, by bytes.
std::optional<QString> outputPathFor(const QString& source, const OutputChoice& choice,
                                     PathStyle style = NativeStyle);

} // namespace rw
