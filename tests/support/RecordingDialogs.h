#pragma once

#include "platform/Dialogs.h"

#include <QList>
#include <QQueue>
#include <QStringList>

#include <functional>

namespace rw::test {

// Stands in for the person at the screen: records every box and prompt, and answers
// from queues the test fills (a Yes/No box is answered No, a prompt cancelled, when
// nothing is queued).
class RecordingDialogs final : public Dialogs
{
public:
    struct Box
    {
        QString title;
        QString text;
        MessageButtons buttons;
        MessageIcon icon;
        QString details;
        QStringList choices; // a question's buttons, the one that accepts first
    };
    struct Prompt
    {
        QString title;
        QString prompt;
        QString defaultText;
    };

    MessageAnswer messageBox(const QString& title, const QString& text, MessageButtons buttons,
                             MessageIcon icon) override;
    void messageWithDetails(const QString& title, const QString& text, const QString& details,
                            MessageIcon icon = MessageIcon::None) override;
    QString inputBox(const QString& title, const QString& prompt,
                     const QString& defaultText) override;
    QStringList openFileNames(const QString& title, const QString& filter) override;
    QString pickFolder(const QString& prompt, const QString& startFolder) override;
    // Recorded as a box with buttons YesNo; answered from `answers` (Yes accepts), No when
    // nothing is queued.
    bool confirm(const QString& title, const QString& text, const QString& acceptText,
                 const QString& rejectText) override;

    QStringList boxTexts(const QString& title = {}) const;

    QList<Box> boxes;
    QList<Prompt> prompts;
    QList<Prompt> fileDialogs;   // title, filter
    QList<Prompt> folderDialogs; // prompt, start folder

    QQueue<MessageAnswer> answers;
    QQueue<QString> inputAnswers;
    QQueue<QStringList> fileAnswers;
    QQueue<QString> folderAnswers;

    // Runs while the file dialog is "open", as a modal dialog runs its own event loop.
    std::function<void()> whileFileDialogOpen;
    // Runs while a box (a message, or a question to confirm) is "open", once it is recorded.
    std::function<void(const Box&)> whileBoxOpen;
};

} // namespace rw::test
