/*
 * Lets the person browse for an output folder, starting from the last one chosen. It remembers the
 * new choice for next time and hands it on ending in a slash. Each step is run or tested through
 * Steps with its own number.
 */
#include "OutputOptions.h"

#include "base/ErrorReport.h"
#include "base/Settings.h"
#include "joblist/FolderPrompt.h"

namespace rw {

void browseOutputFolder(Dialogs& dialogs, Settings& settings, ErrorReporter& reporter,
                        const std::function<void(const QString&)>& setFolderText)
{
    Steps steps(reporter, location::BrowseOutput);
    QString chosen;
    steps.run(100, [&] {
        chosen = PickFolder(dialogs, FolderPrompt, settings.text(Setting::LastFolderDot));
    });
    // An empty choice means the person cancelled, so nothing is saved or set.
    if (steps.test(
            102, [&] { return chosen.isEmpty(); }, false))
        return;
    const bool endsWithSeparator = steps.test(
        104,
        [&] {
            settings.save(Setting::LastFolderDot, chosen);
            return chosen.endsWith(u'/');
        },
        false);
    // The text handed on always ends in '/': "out" becomes "out/", and "out/" stays as it is.
    if (endsWithSeparator)
        steps.run(108, [&] { setFolderText(chosen); });
    else
        steps.run(106, [&] { setFolderText(chosen + u'/'); });
}

} // namespace rw
