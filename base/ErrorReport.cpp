/*
 * Turns a failed step into the error report shown to the user. describe reads the caught
 * exception's text, composeErrorReport lays the report out, and Steps::report hands it to the
 * ErrorReporter.
 */
#include "ErrorReport.h"

#include "platform/Dialogs.h"

#include <QDebug>

namespace rw {

Failure::Failure(const QString& description) : std::runtime_error(description.toStdString()) {}

QString composeErrorReport(const QString& description, const QString& location, qint32 step,
                           const QString& supportEmail)
{
    // The step prints as plain decimal; steps are never negative.
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") +
           QString::number(static_cast<quint32>(step)) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") + supportEmail;
}

QString describe(const std::exception_ptr& error)
{
    try {
        // Rethrowing is how the stored exception's type is read back. Any std::exception, Failure
        // included, gives its what() text read as UTF-8, and anything else gives "Unknown error".
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

MessageBoxErrorReporter::MessageBoxErrorReporter(Dialogs& dialogs, QString supportEmail)
    : m_dialogs(dialogs), m_supportEmail(std::move(supportEmail))
{
}

void MessageBoxErrorReporter::reportApplicationError(const QString& location, qint32 step,
                                                     const QString& description)
{
    m_dialogs.messageBox(ApplicationErrorTitle,
                         composeErrorReport(description, location, step, m_supportEmail),
                         MessageButtons::Ok, MessageIcon::Exclamation);
}

void Steps::report(qint32 step, const std::exception_ptr& error)
{
    const QString description = describe(error);
    // A box cannot be shown while the report itself fails; the process must go on anyway.
    try {
        m_reporter.reportApplicationError(m_location, step, description);
    } catch (...) {
        // The step's failure is logged instead, so it is not lost when no box could be shown.
        qWarning().noquote() << "unreported failure" << m_location << step << description;
    }
}

} // namespace rw
