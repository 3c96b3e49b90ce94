/*
 * Implements Dialogs with Qt widget dialogs, each run modally over the owner set by setOwner. The
 * owner is held in a QPointer, so a deleted owner leaves later dialogs without a parent. Message
 * texts go through displayLineBreaks and are shown as plain text, so CR breaks show as breaks and
 * markup stays literal. Filters written as "|" pairs are turned into Qt's form by qtFilter before
 * they reach the file dialog.
 */
#include "WidgetDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace rw {

namespace {

// "Description (*.x)|*.x|" pairs, as the filters are written, into Qt's ";;" list.
QString qtFilter(const QString& pairs)
{
    // Parts are taken two at a time, and the i + 1 bound drops the empty part after a trailing
    // "|". For example "Images|*.png;*.jpg|" splits into three parts and gives only "Images (*.png
    // *.jpg)".
    const QStringList parts = pairs.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // Qt separates the patterns of one filter with blanks, not ";".
        const QString patterns = QString(parts[i + 1]).replace(u';', u' ');
        // A description that already shows its patterns in parentheses is kept as it is, so they
        // are not shown twice.
        filters << (parts[i].contains(u'(') ? parts[i]
                                            : parts[i] + QStringLiteral(" (") + patterns + u')');
    }
    return filters.join(QStringLiteral(";;"));
}

} // namespace

QString displayLineBreaks(const QString& text)
{
    QString shown = text;
    // CR LF goes first so it becomes one LF rather than two; any lone CR left is then turned into
    // LF.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}

MessageAnswer WidgetDialogs::messageBox(const QString& title, const QString& text,
                                        MessageButtons buttons, MessageIcon icon)
{
    QMessageBox box(m_owner);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(displayLineBreaks(text));
    // Only Exclamation gets an icon; every other value shows none.
    box.setIcon(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon);
    if (buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Enter picks Yes, the default; any other result of exec counts as No.
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    // An OK box answers Ok however it was closed.
    return MessageAnswer::Ok;
}

bool WidgetDialogs::confirm(const QString& title, const QString& text, const QString& acceptText,
                            const QString& rejectText)
{
    QMessageBox box(m_owner);
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    box.setText(displayLineBreaks(text));
    box.setIcon(QMessageBox::Question);
    QPushButton* accept = box.addButton(acceptText, QMessageBox::AcceptRole);
    QPushButton* reject = box.addButton(rejectText, QMessageBox::RejectRole);
    box.setDefaultButton(accept);
    // Escape or closing the window counts as the reject button, so confirm returns false.
    box.setEscapeButton(reject);
    box.exec();
    // The clicked button is compared because exec returns no usable value for buttons added with
    // addButton.
    return box.clickedButton() == accept;
}

void WidgetDialogs::messageWithDetails(const QString& title, const QString& text,
                                       const QString& details, MessageIcon icon)
{
    // A box of its own rather than QMessageBox's folded details: the list is what the user
    // came for, so it shows at once, at least 15 lines high, and the box can be made larger.
    QDialog box(m_owner);
    box.setObjectName(QStringLiteral("DetailsDialog"));
    box.setWindowTitle(title);
    box.setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(&box);
    auto* top = new QHBoxLayout;
    if (icon == MessageIcon::Exclamation) {
        auto* picture = new QLabel(&box);
        // Sized by the style's message box metric, so the icon matches QMessageBox's.
        const int side = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
        picture->setPixmap(box.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side));
        picture->setAlignment(Qt::AlignTop);
        top->addWidget(picture);
    }
    auto* message = new QLabel(displayLineBreaks(text), &box);
    message->setObjectName(QStringLiteral("MessageLabel"));
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    // Selectable so the user can copy the message.
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(message, 1);
    layout->addLayout(top);
    auto* list = new QPlainTextEdit(details, &box);
    list->setObjectName(QStringLiteral("DetailsPlainTextEdit"));
    list->setReadOnly(true);
    // Each line of the details stays on one line, scrolling sideways, since wrapping would blur
    // where items start.
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setAccessibleName(QStringLiteral("Details"));
    const QFontMetrics metrics(list->font());
    // Fifteen lines of the edit's font plus its frame on both sides and a small margin. With a
    // line spacing of 17 and a frame of 1 this is 17 * 15 + 2 + 8 = 265 pixels.
    list->setMinimumHeight(metrics.lineSpacing() * 15 + 2 * list->frameWidth() + 8);
    list->setMinimumWidth(metrics.averageCharWidth() * 60);
    // Stretch 1: when the box is resized, the list takes the extra height.
    layout->addWidget(list, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    // Enter means OK, wherever the focus is.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    box.exec();
}

QString WidgetDialogs::inputBox(const QString& title, const QString& prompt,
                                const QString& defaultText)
{
    QInputDialog dialog(m_owner);
    dialog.setWindowTitle(title);
    dialog.setLabelText(displayLineBreaks(prompt));
    dialog.setTextValue(defaultText);
    // Cancel returns an empty string, the same as an accepted empty entry.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.textValue();
}

QStringList WidgetDialogs::openFileNames(const QString& title, const QString& filter)
{
    // An empty folder leaves the starting folder to the dialog; a cancelled dialog gives an empty
    // list.
    return QFileDialog::getOpenFileNames(m_owner, title, QString(), qtFilter(filter));
}

QString WidgetDialogs::pickFolder(const QString& prompt, const QString& startFolder)
{
    // A start folder that does not exist as a folder is dropped, leaving the choice to the dialog.
    const QString start = QFileInfo(startFolder).isDir() ? startFolder : QString();
    // Qt's own dialog, so the prompt can stand inside it and read right without a title bar.
    QFileDialog dialog(m_owner, prompt, start);
    dialog.setFileMode(QFileDialog::Directory);
    // Links are returned as their own paths rather than their targets.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks |
                      QFileDialog::DontUseNativeDialog);
    // This label only exists in Qt's own dialog, hence DontUseNativeDialog above.
    dialog.setLabelText(QFileDialog::LookIn, prompt);
    // The emptiness check keeps first() from running on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace rw
