#pragma once

#include "base/UnreadPath.h"
#include "conversion/RunOutcome.h"
#include "platform/Dialogs.h"

#include <QList>
#include <QString>

namespace rw {

// What a run has to tell when it ends.
struct RunTally
{
    bool stopped = false;
    int converted = 0;          // files whose PNGs were all written or kept
    int rows = 0;               // files in the run
    int attempted = 0;          // files that were started
    QList<FailedFile> failures; // in list order
    QList<SkippedFile> skipped;
    QList<NameCollision> collisions;
    QList<UnreadPath> unread; // what the folder walks that filled the list could not read
    ImageFormat format = ImageFormat::Png; // what the run wrote
    int upToDate = 0; // files whose images were up to date and were left as they were
};

// The box that closes a run; without details it is a plain message box.
struct ClosingMessage
{
    QString text;
    QString details;
    MessageIcon icon = MessageIcon::None;
};

// "Done." when every file converted and nothing was left out; otherwise what was stopped,
// up to date, skipped, lost to a clash of names, failed or left out by the folder walks, with the
// files and folders in the details, failures grouped by their reason.
ClosingMessage closingMessage(const RunTally& run);

} // namespace rw
