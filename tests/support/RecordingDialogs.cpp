/*
 * Plays the user for the Dialogs interface. Every call is appended to the public lists, and
 * answers are dequeued from the queues a test fills. Message boxes, boxes with details and
 * confirmations all land in `boxes` and then run whileBoxOpen with the new entry. The file chooser
 * runs whileFileDialogOpen instead. Input and folder prompts run no hook.
 */
#include "RecordingDialogs.h"

namespace rw::test {

MessageAnswer RecordingDialogs::messageBox(const QString& title, const QString& text,
                                           MessageButtons buttons, MessageIcon icon)
{
    boxes.append({title, text, buttons, icon, {}, {}});
    if (whileBoxOpen)
        whileBoxOpen(boxes.last());
    // A box that offers only Ok is answered Ok without using the queue, so queued answers are kept
    // for boxes that ask a question.
    if (buttons == MessageButtons::Ok)
        return MessageAnswer::Ok;
    return answers.isEmpty() ? MessageAnswer::No : answers.dequeue();
}

void RecordingDialogs::messageWithDetails(const QString& title, const QString& text,
                                          const QString& details, MessageIcon icon)
{
    boxes.append({title, text, MessageButtons::Ok, icon, details, {}});
    if (whileBoxOpen)
        whileBoxOpen(boxes.last());
}

QString RecordingDialogs::inputBox(const QString& title, const QString& prompt,
                                   const QString& defaultText)
{
    prompts.append({title, prompt, defaultText});
    return inputAnswers.isEmpty() ? QString() : inputAnswers.dequeue();
}

QStringList RecordingDialogs::openFileNames(const QString& title, const QString& filter)
{
    fileDialogs.append({title, filter, {}});
    if (whileFileDialogOpen)
        whileFileDialogOpen();
    return fileAnswers.isEmpty() ? QStringList() : fileAnswers.dequeue();
}

bool RecordingDialogs::confirm(const QString& title, const QString& text, const QString& acceptText,
                               const QString& rejectText)
{
    boxes.append(
        {title, text, MessageButtons::YesNo, MessageIcon::None, {}, {acceptText, rejectText}});
    if (whileBoxOpen)
        whileBoxOpen(boxes.last());
    // Each confirmation uses up one queued answer. Any answer other than Yes rejects.
    return !answers.isEmpty() && answers.dequeue() == MessageAnswer::Yes;
}

QString RecordingDialogs::pickFolder(const QString& prompt, const QString& startFolder)
{
    // A folder prompt is stored with an empty title, the prompt in `prompt` and the start folder
    // in `defaultText`.
    folderDialogs.append({{}, prompt, startFolder});
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

QStringList RecordingDialogs::boxTexts(const QString& title) const
{
    QStringList texts;
    for (const Box& box : boxes)
        if (title.isNull() || box.title == title)
            texts << box.text;
    return texts;
}

} // namespace rw::test
