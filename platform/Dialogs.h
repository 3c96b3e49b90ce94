#pragma once

#include <QString>
#include <QStringList>

namespace rw {

enum class MessageIcon
{
    None,
    Exclamation
};
enum class MessageButtons
{
    Ok,
    YesNo
};
enum class MessageAnswer
{
    Ok,
    Yes,
    No
};

// Everything that needs a person: message boxes, the text prompt and the choosers.
// All are modal over the main window.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    virtual MessageAnswer messageBox(const QString& title, const QString& text,
                                     MessageButtons buttons, MessageIcon icon) = 0;
    // An information message with a long list the user can scroll through; OK only.
    virtual void messageWithDetails(const QString& title, const QString& text,
                                    const QString& details,
                                    MessageIcon icon = MessageIcon::None) = 0;
    // The typed text, or the empty text on Cancel.
    virtual QString inputBox(const QString& title, const QString& prompt,
                             const QString& defaultText) = 0;
    // Full paths of the chosen files in the user's order; empty on Cancel.
    virtual QStringList openFileNames(const QString& title, const QString& filter) = 0;
    // A chosen folder ("/" for the root, otherwise without a trailing separator),
    // or the empty text on Cancel.
    virtual QString pickFolder(const QString& prompt, const QString& startFolder) = 0;
    // A question with two buttons of their own words; true for the first (the default).
    virtual bool confirm(const QString& title, const QString& text, const QString& acceptText,
                         const QString& rejectText) = 0;
};

} // namespace rw
