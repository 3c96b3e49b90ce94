#include "app/MainWindow.h"
#include "app/StartArguments.h"
#include "base/BuildSettings.h"
#include "base/Settings.h"
#include "platform/Clock.h"
#include "platform/IniSettingsStore.h"
#include "platform/SignalWatcher.h"
#include "platform/qt/DesktopShell.h"
#include "platform/qt/WidgetDialogs.h"

#include <QApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(rw::ProductName);
    QApplication::setOrganizationName(rw::SettingsApplication);
    QApplication::setApplicationVersion(QString::fromUtf8(rw::build::Version));
    // Qt has taken its own options out of argv; the rest are read as bytes, so that a name
    // that is not UTF-8 is kept.
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);
    const rw::StartArguments start = rw::readStartArguments(arguments);
    if (start.exitNow) {
        std::fputs(start.output.toLocal8Bit().constData(), *start.exitNow == 0 ? stdout : stderr);
        return *start.exitNow;
    }

    const QString settingsFile = rw::IniSettingsStore::defaultFilePath(rw::SettingsApplication);
    rw::IniSettingsStore settings(settingsFile, rw::SettingsSection);
    rw::WidgetDialogs dialogs;
    rw::DesktopShell shell;
    rw::SystemClock clock;
    rw::MainWindow window(
        {settings, dialogs, shell, clock, rw::Locations::ofThisProgram(),
         QString::fromUtf8(rw::build::HomePage), QString::fromUtf8(rw::build::SupportEmail),
         QByteArray(rw::build::ScrambleKey), settingsFile, settings.fileUsable().reason()});
    dialogs.setOwner(&window);
    window.load();
    window.show();
    // Files and folders to open (a file manager's "Open With"), added as a drop adds them.
    const QStringList paths = start.paths;
    if (!paths.isEmpty())
        QMetaObject::invokeMethod(
            &window, [&window, paths] { window.openPaths(paths); }, Qt::QueuedConnection);
    // A desktop program told to end by the session, by `kill` or by the terminal it was started
    // from ends its run cleanly and quits.
    rw::SignalWatcher endSignals({SIGTERM, SIGHUP, SIGINT});
    QObject::connect(&endSignals, &rw::SignalWatcher::received, &window,
                     &rw::MainWindow::quitWithoutAsking);
    return app.exec();
}
