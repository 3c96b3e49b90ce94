#include "app/MainWindow.h"
#include "app/Settings.h"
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
                      QStringLiteral(RASTERWELL_HOME_PAGE),
                      QStringLiteral(RASTERWELL_SUPPORT_EMAIL),
                      QByteArrayLiteral(RASTERWELL_SCRAMBLE_KEY)});
    dialogs.setOwner(&window);
    window.load();
    window.show();
    return app.exec();
}
