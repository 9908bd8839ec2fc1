#include "common/MyException.h"

#include "common/ArchiveStreamError.h"
#include "platform/com/ProgramErrors.h"
#include "common/ComponentRegistry.h"
#include "platform/ui/MessageBox.h"

namespace {

// The box shows at most 511 characters of a text or a caption; the rest is cut off.
constexpr qsizetype kMaxBoxText = 511;

QString BaseName(const char *path)
{
    const QString p = QString::fromUtf8(path ? path : "");
    const qsizetype cut = std::max(p.lastIndexOf(QLatin1Char('\\')), p.lastIndexOf(QLatin1Char('/')));
    return cut < 0 ? p : p.mid(cut + 1);
}

// "text File(line)": the form of every message that says where it was raised.
QString WithSourceLine(const QString &text, const char *sourceFile, int line)
{
    return text + QLatin1Char(' ') + BaseName(sourceFile) + QLatin1Char('(') + QString::number(line) + QLatin1Char(')');
}

QString WithoutFinalCrLf(QString text)
{
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    return text;
}

void ShowBox(const QString &text, const QString &caption) noexcept
{
    try {
        ShowErrorBox(text, caption.isEmpty() ? ApplicationCaption() : caption);
    } catch (...) {
        // A report must never turn into a second failure of the command that is reporting.
    }
}


// The name an error box shows for an error source of the program's own components; empty
// for any other source.
QString ProgramSourceName(const QString &source)
{
    // The error sources of the program's own components, by the text they raise errors with.
    static const struct {
        const char *source;
        const char *name;
    } kNames[] = {
        {"jvqImage", "Imaging Engine"},
        {"jvqImage.Bitmap", "Imaging Engine Bitmap"},
        {"Render", "Page Renderer"},
        {"Designer", "Template Designer"},
        {"Harrowind.Lut.1", "Look-up Table"},
        {"Harrowind.ChromaKey.1", "Chroma Key"},
    };
    for (const auto &entry : kNames)
        if (source.compare(QLatin1String(entry.source), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(entry.name);
    return QString();
}

} // namespace

CMyException::CMyException(HRESULT hr, const char *errorName, const char *sourceFile, int line) : m_hr(hr)
{
    QString text = SystemMessageText(hr);
    if (!text.isEmpty()) {
        // Only the line feed goes; the carriage return stays, as it always has in these texts.
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
    } else {
        // The system has no words for the program's own codes; ours say what went wrong
        // where the bare name would not.
        text = ProgramErrorText(hr);
        if (text.isEmpty())
            text = QString::fromUtf8(errorName ? errorName : "");
    }
    m_message = WithSourceLine(text, sourceFile, line).toStdString();
}

CMyException::CMyException(HRESULT hr, const QString &text) : m_hr(hr), m_message(text.toStdString()) {}

CMyException::CMyException(HRESULT hr, const QString &text, const char *sourceFile, int line)
    : m_hr(hr), m_message(WithSourceLine(text, sourceFile, line).toStdString())
{
}

QString UnexpectedErrorText()
{
    const QString system = WithoutFinalCrLf(SystemMessageText(STG_E_UNKNOWN));
    return system.isEmpty() ? QStringLiteral("An unexpected error occurred") : system;
}

QString ComErrorText(const ComError &err)
{
    QString text;
    if (err.HasErrorInfo())
        text = err.Description().left(kMaxBoxText);
    if (!text.isEmpty())
        return text;
    const HRESULT hr = err.Error();
    if (HRESULT_FACILITY(hr) == FACILITY_ITF && std::uint32_t(hr) > 0x800401FFu) {
        // Interface-defined codes mean nothing without their interface: show both.
        const GUID guid = err.HasErrorInfo() ? err.Guid() : GUID_NULL;
        return QLatin1Char('#') + GuidToString(guid) + QLatin1Char('#')
            + QStringLiteral("%1").arg(std::uint32_t(hr), 8, 16, QLatin1Char('0')).toUpper() + QLatin1Char('#');
    }
    text = WithoutFinalCrLf(SystemMessageText(hr));
    if (text.isEmpty())
        text = ProgramErrorText(hr);
    if (text.isEmpty())
        text = QStringLiteral("Unknown error 0x") + QString::number(std::uint32_t(hr), 16).toUpper();
    return text.left(kMaxBoxText);
}


QString ComErrorCaption(const ComError &err)
{
    QString caption;
    if (err.HasErrorInfo() && !err.Source().isEmpty()) {
        caption = ComponentRegistry::Instance().DisplayNameForSource(err.Source());
        if (caption.isEmpty())
            caption = ProgramSourceName(err.Source());
        if (caption.isEmpty())
            caption = err.Source();
    }
    caption = caption.left(kMaxBoxText);
    return caption.isEmpty() ? ApplicationCaption() : caption;
}

void ReportMyException(const CMyException &e) { ReportException(e); }

void ReportException(const std::exception &e)
{
    // A COM error caught as a standard exception still gets its own text and caption.
    if (const auto *comError = dynamic_cast<const ComError *>(&e)) {
        ReportComError(*comError);
        return;
    }
    // A failed stream call (a full disk, a file gone) shows the system's text for its code.
    if (const auto *streamError = dynamic_cast<const jvq::TArchiveStreamError *>(&e)) {
        ReportComError(ComError(streamError->Error()));
        return;
    }
    const char *what = e.what();
    if (!what || !*what) {
        ReportUnexpectedError();
        return;
    }
    ShowBox(QString::fromUtf8(what), ApplicationCaption());
}

void ReportComError(const ComError &err)
{
    QString text, caption;
    try {
        text = ComErrorText(err);
        caption = ComErrorCaption(err);
    } catch (...) {
        text = UnexpectedErrorText();
    }
    ShowBox(text, caption);
}

void ReportUnexpectedError() { ShowBox(UnexpectedErrorText(), ApplicationCaption()); }
