#pragma once

#include "../Dialogs.h"

#include <QPointer>
#include <QWidget>

namespace rw {

// The real dialogs: Qt's message box, input box and file dialogs over one owner window.
class WidgetDialogs final : public Dialogs
{
public:
    void setOwner(QWidget* owner) { m_owner = owner; }

    MessageAnswer messageBox(const QString& title, const QString& text, MessageButtons buttons,
                             MessageIcon icon) override;
    void messageWithDetails(const QString& title, const QString& text, const QString& details,
                            MessageIcon icon = MessageIcon::None) override;
    QString inputBox(const QString& title, const QString& prompt,
                     const QString& defaultText) override;
    QStringList openFileNames(const QString& title, const QString& filter) override;
    QString pickFolder(const QString& prompt, const QString& startFolder) override;
    bool confirm(const QString& title, const QString& text, const QString& acceptText,
                 const QString& rejectText) override;

private:
    QPointer<QWidget> m_owner;
};

// The message texts use CR and CR LF for their line breaks; a label wants LF.
QString displayLineBreaks(const QString& text);

} // namespace rw
