#pragma once

#include "platform/Result.h"

#include <QString>

#include <exception>
#include <stdexcept>
#include <utility>

namespace rw {

class Dialogs;

// A failure of an operation, carrying the description the error report shows.
class Failure : public std::runtime_error
{
public:
    explicit Failure(const QString& description);
    QString description() const { return QString::fromUtf8(what()); }
};

// Inside a step of Steps: the value of a result, or its failure thrown for the step to report
// with the reason as its description. Only the steps catch what it throws.
template <typename T> T orFail(Result<T> result)
{
    if (!result)
        throw Failure(result.reason());
    return std::move(*result);
}

// Where a failure happened: fixed texts, one per reporting procedure.
namespace location {
inline const QString FormLoad = QStringLiteral("in Pixmill2021/08/31.Form1.Form_Load ");
inline const QString AddFiles = QStringLiteral("in Pixmill2021/08/31.Form1.PushButton1_Click ");
inline const QString StartConverting =
    QStringLiteral("in Pixmill2021/08/31.Form1.PushButton2_Click ");
inline const QString AddFolder = QStringLiteral("in Pixmill2021/08/31.Form1.PushButton4_Click ");
inline const QString ClearList = QStringLiteral("in Pixmill2021/08/31.Form1.PushButton6_Click ");
inline const QString LoadSamples = QStringLiteral("in Pixmill2021/08/31.Form1.PushButton7_Click ");
inline const QString BrowseOutput = QStringLiteral("in Pixmill2021/08/31.Form1.PushButton9_Click ");
inline const QString FolderWalk =
    QStringLiteral("in Corvath2021/08/31.AddFolder.GetSubDirectories2016 ");
} // namespace location

inline const QString ApplicationErrorTitle = QStringLiteral("Application Error");

// The report's text: description, CR LF, location, "at line ", step, CR CR, support line.
QString composeErrorReport(const QString& description, const QString& location, qint32 step,
                           const QString& supportEmail);

// The description a caught exception carries.
QString describe(const std::exception_ptr& error);

// Shows one failure to the user and returns when it has been acknowledged.
class ErrorReporter
{
public:
    virtual ~ErrorReporter() = default;
    virtual void reportApplicationError(const QString& location, qint32 step,
                                        const QString& description) = 0;
};

// The "Application Error" box: exclamation icon, one OK button.
class MessageBoxErrorReporter final : public ErrorReporter
{
public:
    MessageBoxErrorReporter(Dialogs& dialogs, QString supportEmail);
    void reportApplicationError(const QString& location, qint32 step,
                                const QString& description) override;

private:
    Dialogs& m_dialogs;
    QString m_supportEmail;
};

// The numbered steps of one reporting procedure. A step that fails is reported with the
// procedure's location and the step's number, and the procedure goes on with its next step.
class Steps
{
public:
    Steps(ErrorReporter& reporter, QString location)
        : m_reporter(reporter), m_location(std::move(location))
    {
    }

    // Runs one step; false when it failed (and was reported).
    template <typename Body> bool run(qint32 step, Body&& body)
    {
        try {
            body();
            return true;
        } catch (...) {
            report(step, std::current_exception());
            return false;
        }
    }

    // Evaluates a step that tests a condition. When the test itself fails it is reported and
    // the procedure goes on as if the test had given `whenFailed`.
    template <typename Condition> bool test(qint32 step, Condition&& condition, bool whenFailed)
    {
        try {
            return condition();
        } catch (...) {
            report(step, std::current_exception());
            return whenFailed;
        }
    }

    void report(qint32 step, const std::exception_ptr& error);
    const QString& location() const { return m_location; }

private:
    ErrorReporter& m_reporter;
    QString m_location;
};

} // namespace rw
