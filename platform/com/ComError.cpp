/*
 * Composes the exception's whole message once, in the constructor, so that what() can hand out a
 * pointer into a stored string without doing any work that might throw.
 */
#include "platform/com/ComError.h"

namespace {

std::string BuildWhat(HRESULT hr, const QString &detail)
{
    QString s = QStringLiteral("COM error ") + HResultHex(hr);
    if (!detail.isEmpty())
        s += QStringLiteral(": ") + detail;
    return s.toStdString();
}

} // namespace

ComError::ComError(HRESULT hr) : m_hr(hr), m_guid(GUID_NULL)
{
    // ErrorMessage() reads m_hr, which the initialiser list has already set.
    m_what = BuildWhat(hr, ErrorMessage());
}

ComError::ComError(HRESULT hr, const QString &source, const QString &description, const GUID &guid)
    : m_hr(hr), m_hasErrorInfo(true), m_source(source), m_description(description), m_guid(guid)
{
    // An empty description falls back to the code's own text, while HasErrorInfo() still reports
    // true.
    m_what = BuildWhat(hr, description.isEmpty() ? ErrorMessage() : description);
}

QString ComError::ErrorMessage() const
{
    QString text = SystemMessageText(m_hr);
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    // The unsigned cast prints the 32-bit pattern; it is not padded, so an unlisted code 1 gives
    // 0x1.
    if (text.isEmpty())
        text = QStringLiteral("Unknown error 0x") + QString::number(std::uint32_t(m_hr), 16).toUpper();
    return text;
}

void ThrowComError(HRESULT hr) { throw ComError(hr); }

void ThrowComError(HRESULT hr, const QString &source, const QString &description, const GUID &guid)
{
    throw ComError(hr, source, description, guid);
}
