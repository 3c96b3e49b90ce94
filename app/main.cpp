#include "app/MainWindow.h"
#include "base/BuildSettings.h"
#include "base/Settings.h"
#include "platform/Clock.h"
#include "platform/IniSettingsStore.h"
#include "platform/qt/DesktopShell.h"
#include "platform/qt/WidgetDialogs.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(rw::ProductName);
    QApplication::setOrganizationName(rw::SettingsApplication);

    rw::IniSettingsStore settings(rw::IniSettingsStore::defaultFilePath(rw::SettingsApplication),
                                  rw::SettingsSection);
    rw::WidgetDialogs dialogs;
    rw::DesktopShell shell;
    rw::SystemClock clock;
    rw::Form1 window({settings, dialogs, shell, clock, rw::Locations::ofThisProgram(),
                      QString::fromUtf8(rw::build::HomePage),
                      QString::fromUtf8(rw::build::SupportEmail),
                      QByteArray(rw::build::ScrambleKey)});
    dialogs.setOwner(&window);
    window.load();
    window.show();
    return app.exec();
}
