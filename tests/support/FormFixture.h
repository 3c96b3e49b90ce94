#pragma once

#include "Doubles.h"
#include "RecordingDialogs.h"
#include "Walks.h"
#include "app/MainWindow.h"
#include "platform/IniSettingsStore.h"

#include <QTemporaryDir>

#include <memory>

namespace rw::test {

// A main window over a settings file and a data folder of its own in a temporary folder,
// with doubles for the person at the screen, the desktop and the clock.
class FormFixture
{
public:
    FormFixture();

    QString path(const QString& relative) const { return dir.filePath(relative); }
    QString settingsFile() const { return path(QStringLiteral("config/Quenvail.ini")); }
    AppServices services();
    // Builds the window and runs its start-up sequence.
    MainWindow& load();

    QTemporaryDir dir;
    std::unique_ptr<IniSettingsStore> store;
    RecordingDialogs dialogs;
    RecordingShell shell;
    FixedClock clock;
    Locations locations;
    QString homePage;
    std::unique_ptr<MainWindow> form;
};

// Presses "Start Converting" and returns once the run has told its outcome (or at once when it
// refused to start); false when it had not ended within the time given.
bool convertToTheEnd(MainWindow& form, int timeoutMs = 120000);

} // namespace rw::test
