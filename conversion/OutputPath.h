#pragma once

#include "base/PathText.h"

#include <QString>

#include <optional>

namespace rw {

// The name without its last extension, when that extension's dot is not the first character:
// "plan.final.svg" gives "plan.final", while ".svg" and "logo" stay as they are.
QString StripExtension(const QString& name);
// True when the path is a folder; false for a file, a missing path or the empty text.
bool FolderExists(const QString& path);

// Where the results go, as the window's controls say at this moment.
struct OutputChoice
{
    bool toChosenFolder = false; // "Save results to this folder:"
    bool besideSource = false;   // "Save results in folder of original file"
    QString chosenFolder;        // the folder text box
};

// The PNG path for one source: into the chosen folder, or beside the source. Nothing when
// neither option is selected.
std::optional<QString> outputPathFor(const QString& source, const OutputChoice& choice,
                                     PathStyle style = NativeStyle);

} // namespace rw
