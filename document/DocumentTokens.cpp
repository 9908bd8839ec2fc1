// The job as a source of text tokens: date and time, the job file's name, job graphics.
#include "document/DocumentTokenServices.h"

#include "common/Locale.h"
#include "common/ObjectID.h"
#include "common/PathUtils.h"
#include "common/TextLines.h"
#include "engine/imaging/PageObject.h"
#include "platform/text/CodePage.h"

namespace {

bool Is(const QString &text, const char *keyword)
{
    return text::EqualsNoCaseAscii(text, QString::fromLatin1(keyword));
}

// A picture value holding the graphic's picture item, set to take its fit from whatever
// holds it.
bool SetGraphicValue(const GRAPHIC_IMAGES &graphic, Variant &value)
{
    // The frame pointer can be null even on a loaded graphic, so both are tested before value is
    // touched; a false return leaves value as the caller had it.
    const auto image = graphic.frame;
    if (!graphic.IsLoaded() || !image)
        return false;
    // This changes the item itself, not a copy, so whoever else holds the same item sees the new
    // fit mode too.
    image->SetFitMode(jvqImage::FIT_HOLDER);
    value = Variant::Object(VT_UNKNOWN, QueryInterface<IUnknown>(image));
    return true;
}

} // namespace

// Makes the record on first use, so the setters and the resolving methods can use the reference
// without a null test.
CTheDocument::TokenServices &CTheDocument::Services()
{
    if (!m_tokenServices)
        m_tokenServices = std::make_shared<TokenServices>();
    return *m_tokenServices;
}

// An empty function brings back the system clock, because Resolve tests the stored one before
// calling it.
void CTheDocument::SetTokenClock(std::function<QDateTime()> clock)
{
    Services().clock = std::move(clock);
}

void CTheDocument::SetGraphicsService(std::shared_ptr<IJobGraphics> graphics)
{
    Services().graphics = std::move(graphics);
}

namespace {

// Not loaded when no graphics service is installed.
GRAPHIC_CACHE_ENTRY LoadTokenGraphic(const std::shared_ptr<IJobGraphics> &graphics, const QString &name,
                                     std::int32_t flag)
{
    if (!graphics)
        return {};
    return graphics->LoadGraphic(name, flag);
}

} // namespace

void CTheDocument::SetOrdersService(std::shared_ptr<IJobOrders> orders)
{
    Services().orders = std::move(orders);
}

// Const, so it reads the record without making it: null means either no record yet or no orders
// service set. The pointer is borrowed from the record's shared_ptr, so don't keep it across a
// later SetOrdersService.
IJobOrders *CTheDocument::GetOrdersService() const
{
    return m_tokenServices ? m_tokenServices->orders.get() : nullptr;
}

void CTheDocument::SetHasOrderedOptions(std::function<HAS_ORDERED_OPTIONS()> options)
{
    Services().hasOrderedOptions = std::move(options);
}

// Null when the image lookup is absent or doesn't implement IJobImageTokens, so callers must test
// the result.
IJobImageTokens *CTheDocument::GetImageTokens() const
{
    return dynamic_cast<IJobImageTokens *>(GetImageLookup());
}

// The scope picks the sources: empty or "*" allows date and time alone, "file" allows file names
// alone, and another scope fails. Without a scope, date and time come first, then file names,
// then, for a non-zero kind, a graphic of that name. The quoted flag is ignored.
bool CTheDocument::Resolve(const std::optional<QString> &scope, const QString &name, bool, Variant &value,
                           std::int32_t kind, std::int32_t graphicFlag)
{
    auto dateAndTime = [&]() -> bool {
        if (kind != 0)
            return false;
        // The number after the bracket shifts the result, in days for a date and in seconds for a
        // time: "date(7)" gives the day a week from now, "time(90)" the time a minute and a half
        // from now.
        QString rest = name;
        const QString keyword = ExtractDelimitedField(rest, QLatin1Char('('));
        const std::int32_t n = LeadingNumber(rest);
        const bool isDate = Is(keyword, "date");
        if (!isDate && !Is(keyword, "time"))
            return false;
        const auto &clock = Services().clock;
        const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
        if (isDate)
            value = Variant(FormatLocalDate(COleDateTime::FromQDateTime(now.addDays(n))));
        else
            value = Variant(FormatLocalTime(COleDateTime::FromQDateTime(now.addSecs(n))));
        return true;
    };
    auto fileNames = [&]() -> bool {
        if (kind != 0)
            return false;
        const QString path = GetDisplayPath();
        if (Is(name, "filename") || Is(name, "jobfilename"))
            value = Variant(::GetPathName(path));
        else if (Is(name, "jobname"))
            value = Variant(::GetPathTitle(path));
        else if (Is(name, "pathfilename") || Is(name, "jobpathfilename"))
            value = Variant(path);
        else
            return false;
        return true;
    };

    if (scope) {
        if (scope->isEmpty() || *scope == QLatin1String("*"))
            return dateAndTime();
        if (Is(*scope, "file"))
            return fileNames();
        return false;
    }
    // Both decline a non-zero kind, so a graphic named "date" or "jobname" can still be reached by
    // the line below.
    if (dateAndTime() || fileNames())
        return true;
    if (kind != 0 && !name.isEmpty())
        return SetGraphicValue(LoadTokenGraphic(Services().graphics, name, graphicFlag), value);
    return false;
}

// Kind 0 evaluates the token as text and kind 1 takes the field's value as the name of a graphic.
// Other kinds are refused, whereas Resolve looks up a graphic for any non-zero kind.
bool CTheDocument::GetFieldValueOrGraphic(const DETAILS &details, const QString &name, bool exact, Variant &value,
                                          std::int32_t kind, std::int32_t graphicFlag)
{
    if (kind == 0)
        return details.TryEvaluateToken(name, exact, value);
    if (kind != 1)
        return false;
    Variant field;
    if (!details.TryGetValueForToken(name, exact, field))
        return false;
    // A value that isn't text is converted first, so a field holding the number 12 looks for the
    // graphic "12".
    const QString graphicName = field.Type() == VT_BSTR ? field.Text() : field.ChangedType(VT_BSTR).Text();
    if (graphicName.isEmpty())
        return false;
    // A value that names no graphic of the job is no answer: the caller's next source may
    // still have one, and the value stays as it was.
    return SetGraphicValue(LoadTokenGraphic(Services().graphics, graphicName, graphicFlag), value);
}
