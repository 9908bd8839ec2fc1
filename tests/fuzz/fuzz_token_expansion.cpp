// Feeds arbitrary text to token expansion and field references. The source answers every
// name with the name itself, so an expanded text can never be longer than its pattern (a
// token always spends its at sign), and every call must end.
#include "document/InfoSource.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class EchoSource : public CInfoSource
{
public:
    bool answerAll = true;
    bool Resolve(const std::optional<QString> &qualifier, const QString &name, bool, Variant &value, std::int32_t,
                 std::int32_t) override
    {
        if (!answerAll)
            return false;
        // A qualifier is only ever given with a name.
        if (qualifier && name.isEmpty())
            std::abort();
        value = Variant(name);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    EchoSource source;
    const QString echoed = source.ExpandText(text);
    if (echoed.size() > text.size())
        std::abort();
    source.answerAll = false;
    const QString dropped = source.ExpandText(text);
    if (dropped.size() > echoed.size())
        std::abort();
    // Text without at signs is copied as it is.
    if (!text.contains(QLatin1Char('@')) && (echoed != text || dropped != text))
        std::abort();
    source.answerAll = true;
    const Variant field = source.EvaluateField(text, 0);
    if (!field.IsEmpty() && field.Type() != VT_BSTR)
        std::abort();
    return 0;
}
