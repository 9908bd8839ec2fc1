#pragma once
// The program's own exception, and the reporters that show any failure in the error box.
// Entry points (commands, dialog set-up) wrap their work in ReportExceptions, which catches
// every kind in a fixed order and shows it; there is no log file, the box is the report.

#include "platform/com/ComError.h"
#include "platform/com/HResult.h"

#include <QString>

#include <exception>
#include <string>

class CMyException : public std::exception {
public:
    // The message: the system text for hr (its final line feed removed, the carriage return
    // kept), else the words for one of the program's own codes, else errorName; then " ",
    // the base name of sourceFile, "(", line, ")".
    CMyException(HRESULT hr, const char *errorName, const char *sourceFile, int line);
    // The message is text as given.
    CMyException(HRESULT hr, const QString &text);
    // The message is text (which names what failed and why), then " ", the base name of
    // sourceFile, "(", line, ")".
    CMyException(HRESULT hr, const QString &text, const char *sourceFile, int line);

    HRESULT hr() const noexcept { return m_hr; }
    QString message() const { return QString::fromStdString(m_message); }
    // The message in UTF-8.
    const char *what() const noexcept override { return m_message.c_str(); }

private:
    HRESULT m_hr;
    std::string m_message;
};

// Throws CMyException for hr named by its own expression text, at this source line.
#define THROW_MY_EXCEPTION(hr) throw CMyException((hr), #hr, __FILE__, __LINE__)
// Throws when the expression's HRESULT fails; the error's name is "hr".
#define THROW_IF_FAILED(expr)                                                                      \
    do {                                                                                           \
        const HRESULT qvHr_ = (expr);                                                               \
        if (FAILED(qvHr_))                                                                         \
            throw CMyException(qvHr_, "hr", __FILE__, __LINE__);                                   \
    } while (0)

// The text of an exception of unknown kind: the system text for STG_E_UNKNOWN when there
// is one, else "An unexpected error occurred".
QString UnexpectedErrorText();
// The text ReportComError shows for err (see there); exposed for callers that log it.
QString ComErrorText(const ComError &err);
// The caption ReportComError uses: the registered name of the error's source, else the
// source text itself, else the application's name.
QString ComErrorCaption(const ComError &err);

// Each shows one error box (critical icon, modal, on top) captioned with the application's
// name, unless noted. They never throw. Any thread may call them: the box is shown on the
// UI thread and the caller waits for it.
void ReportMyException(const CMyException &e);
// what() when not empty, else the unexpected-error text. A ComError (which is also a
// standard exception) is reported as ReportComError does, whichever handler caught it.
void ReportException(const std::exception &e);
// The description of the error information, else for an interface-defined code
// "#{GUID}#CODE#", else the code's system text without its CR LF, else "Unknown error 0x…".
void ReportComError(const ComError &err);
void ReportUnexpectedError();

// Runs work and reports whatever it throws: CMyException, then COM errors, then every other
// std::exception (archive errors and the standard library's among them), then anything else.
// Returns true when work finished without an exception.
template <class Work>
bool ReportExceptions(Work &&work) noexcept
{
    try {
        work();
        return true;
    } catch (const CMyException &e) {
        ReportMyException(e);
    } catch (const ComError &e) {
        ReportComError(e);
    } catch (const std::exception &e) {
        ReportException(e);
    } catch (...) {
        ReportUnexpectedError();
    }
    return false;
}
