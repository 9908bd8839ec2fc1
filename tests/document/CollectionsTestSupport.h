/*
 * Builds byte arrays from spaced hex text, collects what a writer puts into a memory archive, and
 * boils an exception down to a short string a test can compare. Thrown catches only CMyException
 * and ArchiveFailure only jvq::TArchiveException, so an unrelated exception passes on to the
 * caller. Both give "none" when the callable returns normally.
 */
#pragma once
// Helpers of the collection tests: hex fixtures, writing a record, and the kind and place
// an exception names.
#include "common/Archive.h"
#include "common/MyException.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>

namespace collections_test {

inline QByteArray Hex(const char *hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', "").replace(',', ""));
}

template <class Write>
QByteArray Written(Write &&write)
{
    jvq::TArchiveMemory ar;
    write(ar);
    return ar.ToByteArray();
}

// "E_INVALIDARG 151", "E_HANDLE 74", … or "none".
template <class F>
std::string Thrown(F &&f)
{
    try {
        f();
    } catch (const CMyException &e) {
        const QString m = e.message();
        // Takes the last pair of brackets, so brackets earlier in the message do not disturb the
        // number.
        const auto open = m.lastIndexOf(QLatin1Char('('));
        const std::string line = m.mid(open + 1, m.lastIndexOf(QLatin1Char(')')) - open - 1).toStdString();
        switch (std::uint32_t(e.hr())) {
        case 0x80070057u:
            return "E_INVALIDARG " + line;
        case 0x80070006u:
            return "E_HANDLE " + line;
        case 0x8000FFFFu:
            return "E_UNEXPECTED " + line;
        default:
            return "other " + line;
        }
    }
    return "none";
}

// "BadSchema FoldersList(280)", "EndOfFile", … or "none".
inline std::string ArchiveFailure(const std::function<void()> &f)
{
    try {
        f();
    } catch (const jvq::TArchiveException &e) {
        std::string text = e.what();
        const auto open = text.find('[');
        if (open == std::string::npos)
            return text.substr(std::string("Archive Exception ").size());
        const auto close = text.find(']');
        // "Archive Exception [BadSchema]\nFoldersList(280)" becomes "BadSchema FoldersList(280)":
        // the kind from the brackets, the place from after the line break.
        return text.substr(open + 1, close - open - 1) + " " + text.substr(text.find('\n') + 1);
    }
    return "none";
}

} // namespace collections_test
