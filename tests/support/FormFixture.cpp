/*
 * Gives each test a main window wired to a settings file, data folder and desktop folder inside
 * its own temporary folder, with recording doubles for dialogs, the desktop shell and the clock.
 * convertToTheEnd drives one conversion run and waits in a local event loop until the run reports
 * it has finished.
 */
#include "FormFixture.h"

#include "base/BuildSettings.h"
#include "conversion/ConversionRun.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

namespace rw::test {

FormFixture::FormFixture()
{
    QDir(dir.path()).mkpath(QStringLiteral("data"));
    QDir(dir.path()).mkpath(QStringLiteral("Desktop"));
    locations.dataFolder = path(QStringLiteral("data"));
    locations.desktopFolder = path(QStringLiteral("Desktop"));
    // The render worker is built beside the program.
    locations.programFolder = QStringLiteral(RASTERWELL_BINARY_DIR);
    // The store is made last, after the folders and locations, and reads the settings file inside
    // the temporary folder.
    store = std::make_unique<IniSettingsStore>(settingsFile(), QStringLiteral("Rasterwell"));
}

AppServices FormFixture::services()
{
    return {*store,
            dialogs,
            shell,
            clock,
            locations,
            homePage,
            QStringLiteral("support@example.org"),
            QByteArray(build::ScrambleKey),
            settingsFile(),
            store->fileUsable().reason()};
}

MainWindow& FormFixture::load()
{
    // A second call builds the new window before the previous one is destroyed.
    form = std::make_unique<MainWindow>(services());
    form->load();
    return *form;
}

bool convertToTheEnd(MainWindow& form, int timeoutMs)
{
    RunPresenter& run = form.runPresenter();
    QEventLoop loop;
    const auto connection = QObject::connect(&run, &RunPresenter::finished, &loop,
                                             &QEventLoop::quit, Qt::QueuedConnection);
    form.startOrStop();
    // The loop runs only when a run actually started; otherwise the result is read at once.
    if (run.isConverting()) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QObject::disconnect(connection);
    return !run.isConverting();
}

} // namespace rw::test
