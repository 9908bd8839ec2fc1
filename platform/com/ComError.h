#pragma once
// The exception by which failing component calls and VARIANT operations are raised:
// an HRESULT and, when the failing component supplied it, error information (the
// source's programmatic name, a description and the interface's GUID).

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <QString>

#include <exception>
#include <string>

class ComError : public std::exception {
public:
    explicit ComError(HRESULT hr);
    ComError(HRESULT hr, const QString &source, const QString &description, const GUID &guid = GUID_NULL);

    HRESULT Error() const noexcept { return m_hr; }
    bool HasErrorInfo() const noexcept { return m_hasErrorInfo; }
    // Empty / GUID_NULL when there is no error information.
    QString Source() const { return m_source; }
    QString Description() const { return m_description; }
    GUID Guid() const noexcept { return m_guid; }

    // The system text for the code without its final CR LF, else "Unknown error 0x…".
    QString ErrorMessage() const;

    // "COM error 0x80004005" followed by the description or message; never empty.
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    HRESULT m_hr;
    bool m_hasErrorInfo = false;
    QString m_source;
    QString m_description;
    GUID m_guid;
    std::string m_what;
};

[[noreturn]] void ThrowComError(HRESULT hr);
[[noreturn]] void ThrowComError(HRESULT hr, const QString &source, const QString &description,
                                const GUID &guid = GUID_NULL);

// Raises a failing code as ComError; success codes pass.
inline void CheckHResult(HRESULT hr)
{
    if (FAILED(hr))
        ThrowComError(hr);
}
