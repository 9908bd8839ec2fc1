#include "orders/Order.h"

#include "common/Archive.h"
#include "document/RecordChecks.h"

#include <algorithm>
#include <limits>
#include "orders/OrderStrings.h"
#include "orders/Packages.h"

namespace {

constexpr const char *kOrderSource = "Order";
constexpr int kLineOrderVersion = 403;
constexpr int kLineOrdersVersion = 484;

// Smallest stored entry: an empty package code and an item count.
constexpr std::uint64_t kMinEntryBytes = 1 + 4;
// Smallest stored item: kind, an empty code, copies.
constexpr std::uint64_t kMinItemBytes = 4 + 1 + 4;
// Smallest stored subject: its id and an order without entries.
constexpr std::uint64_t kMinSubjectBytes = records::MinIdBytes + 2 + 4;

ORDER::RULES &RuleTable()
{
    static ORDER::RULES rules;
    return rules;
}

std::int32_t KindOfLetter(QChar c)
{
    switch (c.toUpper().unicode()) {
    case 'P':
        return OrderPortraitPack;
    case 'C':
        return OrderCompositeGroup;
    case 'G':
        return OrderTraditionalGroup;
    default:
        return 0;
    }
}

// s up to (not including) the first of the stop characters, removed from s.
QString TakeUntil(QString &s, const QString &stops)
{
    qsizetype end = 0;
    while (end < s.size() && !stops.contains(s[end]))
        ++end;
    QString taken = s.left(end);
    s.remove(0, end);
    return taken;
}

QString ShowPercent(QString text)
{
    text.replace(QLatin1Char('%'), kOrderPercentShown);
    return text;
}

std::int64_t MultiplyOrInvalid(std::int64_t price, std::int32_t copies, bool &ok)
{
    std::int64_t result = 0;
    if (__builtin_mul_overflow(price, std::int64_t(copies), &result))
        ok = false;
    return result;
}

} // namespace

std::int32_t AddOrderCopies(std::int32_t sum, std::int32_t copies)
{
    std::int32_t result = 0;
    if (!__builtin_add_overflow(sum, copies, &result))
        return result;
    return copies > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
}

QString ITEM::GetCode(std::int32_t index) const
{
    if (index < 0)
        return code;
    const QStringList parts = code.split(QLatin1Char('%'));
    return index < parts.size() ? parts[index] : QString();
}

const ORDER::RULES &ORDER::Rules()
{
    return RuleTable();
}

void ORDER::ResetRules()
{
    RuleTable().clear();
}

bool ORDER::Parse(const QString &text)
{
    if (text.startsWith(QLatin1Char('%')))
        return ParsePercentForm(text.mid(1));
    if (text.startsWith(QLatin1String("$/"))) {
        // The rule table belongs to the whole program run: every later parse of every job
        // applies it. This form never changes an order.
        const RULE rule = ParseRuleKey(text.mid(2));
        if (rule.IsValid()) {
            const auto key = std::make_pair(rule.kind, rule.part);
            if (!rule.text.isEmpty())
                RuleTable()[key] = rule.text;
            else
                RuleTable().erase(key);
        }
        return false;
    }
    if (text.startsWith(QLatin1String("+/"))) {
        const RULE rule = ParseRuleKey(text.mid(2));
        return rule.IsValid() && ApplyRuleToLast(rule);
    }

    QString s = text;
    while (!s.isEmpty()) {
        ENTRY entry;
        entry.package = TakeUntil(s, QStringLiteral("/"));
        while (!s.isEmpty()) {
            s.remove(0, 1); // the '/'
            if (s.isEmpty())
                return false;
            const QChar c = s[0];
            if (c == QLatin1Char('/')) {
                s.remove(0, 1);
                break; // "//" ends the entry
            }
            const std::int32_t kind = KindOfLetter(c);
            if (kind == 0)
                return false;
            s.remove(0, 1);
            ITEM item;
            item.kind = kind;
            item.code = TakeUntil(s, QStringLiteral("./"));
            if (s.startsWith(QLatin1Char('.'))) {
                s.remove(0, 1);
                item.copies = LeadingNumber(TakeUntil(s, QStringLiteral("/")));
                if (item.copies <= 0)
                    return false;
            }
            entry.items.push_back(item);
        }
        for (const auto &[key, ruleText] : RuleTable())
            ApplyRule(entry, RULE{key.first, key.second, ruleText});
        m_entries.push_back(entry);
    }
    return true;
}

bool ORDER::ParsePercentForm(const QString &text)
{
    const qsizetype split = text.indexOf(QLatin1Char('%'));
    const QString letters = split < 0 ? text : text.left(split);
    const QString newText = split < 0 ? QString() : text.mid(split + 1);
    bool any = false;
    const std::pair<QChar, std::int32_t> kinds[] = {
        {QLatin1Char('P'), OrderPortraitPack},
        {QLatin1Char('C'), OrderCompositeGroup},
        {QLatin1Char('G'), OrderTraditionalGroup}};
    for (const auto &[letter, kind] : kinds)
        if (letters.contains(letter, Qt::CaseInsensitive))
            any = ApplyToItemsOfKind(kind, newText) || any;
    return any;
}

bool ORDER::ApplyToItemsOfKind(std::int32_t kind, const QString &text)
{
    bool any = false;
    for (ENTRY &entry : m_entries) {
        for (std::size_t i = 0; i < entry.items.GetForRead().size(); ++i) {
            const ITEM &item = entry.items[i];
            if (item.kind != kind)
                continue;
            const qsizetype first = item.code.indexOf(QLatin1Char('%'));
            const qsizetype second = first < 0 ? -1 : item.code.indexOf(QLatin1Char('%'), first + 1);
            const QString head = first < 0 ? item.code : item.code.left(first);
            const QString middle =
                first < 0 ? QString() : item.code.mid(first + 1, second < 0 ? -1 : second - first - 1);
            const QString rest = second < 0 ? QString() : item.code.mid(second);
            if (!middle.isEmpty() && !text.isEmpty())
                continue;
            QString code = head;
            if (!text.isEmpty() || !rest.isEmpty())
                code += QLatin1Char('%') + text + rest;
            entry.items.GetForWrite()[i].code = code;
            any = true;
        }
    }
    return any;
}

ORDER::RULE ORDER::ParseRuleKey(const QString &text)
{
    RULE rule;
    if (text.size() < 2)
        return rule;
    const std::int32_t kind = KindOfLetter(text[0]);
    const QChar digit = text[1];
    if (kind == 0 || digit < QLatin1Char('1') || digit > QLatin1Char('9'))
        return rule;
    rule.kind = kind;
    rule.part = digit.unicode() - '1';
    rule.text = text.mid(2);
    return rule;
}

bool ORDER::ApplyRule(ENTRY &entry, const RULE &rule)
{
    bool any = false;
    const std::size_t count = entry.items.GetForRead().size();
    for (std::size_t i = 0; i < count; ++i) {
        const ITEM &item = entry.items[i];
        if (item.kind != rule.kind)
            continue;
        any = true;
        const QStringList pieces = item.code.split(QLatin1Char('%'));
        const qsizetype n = rule.part;
        QStringList parts;
        for (qsizetype p = 0; p < n; ++p)
            parts << (p < pieces.size() ? pieces[p] : QString());
        const QString remainder = pieces.size() > n + 1 ? pieces.mid(n + 1).join(QLatin1Char('%')) : QString();
        QString code = parts.join(QLatin1Char('%'));
        if (n > 0 && (!rule.text.isEmpty() || !remainder.isEmpty()))
            code += QLatin1Char('%');
        code += rule.text;
        if (!remainder.isEmpty())
            code += QLatin1Char('%') + remainder;
        if (code != item.code)
            entry.items.GetForWrite()[i].code = code;
    }
    return any;
}

bool ORDER::ApplyRuleToLast(const RULE &rule)
{
    if (m_entries.empty())
        return false;
    return ApplyRule(m_entries.back(), rule);
}

std::int32_t ORDER::CountCopies(std::int32_t kind) const
{
    std::int32_t copies = 0;
    for (const ENTRY &entry : m_entries)
        for (const ITEM &item : entry.items.GetForRead())
            if (item.kind == kind)
                copies = AddOrderCopies(copies, item.copies);
    return copies;
}

std::map<QString, std::int32_t> ORDER::GetCopiesByCode(std::int32_t kind) const
{
    std::map<QString, std::int32_t> byCode;
    for (const ENTRY &entry : m_entries)
        for (const ITEM &item : entry.items.GetForRead())
            if (item.kind == kind)
                byCode[item.code] = AddOrderCopies(byCode[item.code], item.copies);
    return byCode;
}

std::vector<std::pair<QString, std::int32_t>> ORDER::GetCopiesByCodeInOrder(std::int32_t kind) const
{
    std::vector<std::pair<QString, std::int32_t>> byCode;
    for (const ENTRY &entry : m_entries)
        for (const ITEM &item : entry.items.GetForRead()) {
            if (item.kind != kind)
                continue;
            auto found = std::find_if(byCode.begin(), byCode.end(),
                                      [&](const auto &row) { return row.first == item.code; });
            if (found == byCode.end())
                byCode.emplace_back(item.code, item.copies);
            else
                found->second = AddOrderCopies(found->second, item.copies);
        }
    return byCode;
}

QString ORDER::Format() const
{
    QString text;
    bool firstEntry = true;
    for (const ENTRY &entry : m_entries) {
        if (!firstEntry)
            text += QLatin1String(" / ");
        firstEntry = false;
        if (!entry.package.isEmpty())
            text += QLatin1Char('[') + entry.package + QLatin1String("] ");
        bool firstItem = true;
        for (const ITEM &item : entry.items.GetForRead()) {
            if (!firstItem)
                text += QLatin1Char(' ');
            firstItem = false;
            switch (item.kind) {
            case OrderPortraitPack:
                text += QLatin1String("pp(") + item.code + QLatin1Char(')');
                text = ShowPercent(text);
                break;
            case OrderCompositeGroup:
                text += QLatin1String("cmp");
                break;
            case OrderTraditionalGroup:
                text += QLatin1String("grp");
                break;
            default:
                break;
            }
            if (item.copies != 1)
                text += QLatin1Char('.') + QString::number(item.copies);
        }
    }
    return text;
}

QString ORDER::CodeText() const
{
    QString text;
    bool firstEntry = true;
    for (const ENTRY &entry : m_entries) {
        if (!firstEntry)
            text += QLatin1String("//");
        firstEntry = false;
        text += entry.package;
        for (const ITEM &item : entry.items.GetForRead()) {
            text += QLatin1Char('/');
            switch (item.kind) {
            case OrderPortraitPack:
                text += QLatin1Char('P') + item.code;
                break;
            case OrderCompositeGroup:
                text += QLatin1Char('C');
                break;
            case OrderTraditionalGroup:
                text += QLatin1Char('G');
                break;
            default:
                break;
            }
            if (item.copies != 1)
                text += QLatin1Char('.') + QString::number(item.copies);
        }
    }
    // "//" only separates entries, so a last entry without package and items would vanish
    // ("A//" reads as one entry, "" as none): it is closed by one more "//".
    if (!m_entries.empty() && m_entries.back().package.isEmpty() && m_entries.back().items.GetForRead().empty())
        text += QLatin1String("//");
    return text;
}

QString ORDER::Describe(const PACKAGES &prices) const
{
    QString text;
    bool firstEntry = true;
    for (const ENTRY &entry : m_entries) {
        if (!firstEntry)
            text += QLatin1String(" / ");
        firstEntry = false;
        if (!entry.package.isEmpty()) {
            if (prices.HasPackage(entry.package))
                text += prices.GetPackageDescription(entry.package);
            else
                text += OrderString(OrderStr::Package) + QLatin1Char(' ') + entry.package;
            continue;
        }
        bool firstItem = true;
        for (const ITEM &item : entry.items.GetForRead()) {
            if (!firstItem)
                text += QLatin1String(" / ");
            firstItem = false;
            switch (item.kind) {
            case OrderPortraitPack:
                text += OrderString(OrderStr::PortraitPack) + QLatin1Char(' ') + item.code;
                text = ShowPercent(text);
                break;
            case OrderCompositeGroup:
                text += OrderString(OrderStr::CompositeGroup);
                break;
            case OrderTraditionalGroup:
                text += OrderString(OrderStr::TraditionalGroup);
                break;
            default:
                break;
            }
            if (item.copies != 1)
                text += QLatin1String(" x ") + QString::number(item.copies);
        }
    }
    return text;
}

COleCurrency ORDER::Total(const PACKAGES &prices) const
{
    COleCurrency total = COleCurrency::FromRaw(0);
    for (const ENTRY &entry : m_entries) {
        if (!entry.package.isEmpty()) {
            if (prices.HasPackage(entry.package))
                total = total + COleCurrency::FromRaw(PriceOrZero(prices.GetPackagePrice(entry.package)));
            continue;
        }
        for (const ITEM &item : entry.items.GetForRead()) {
            std::int64_t price = 0;
            switch (item.kind) {
            case OrderPortraitPack: {
                const QString layout = item.GetCode(0);
                if (prices.HasPortraitPack(layout))
                    price = PriceOrZero(prices.GetPortraitPackPrice(layout));
                break;
            }
            case OrderCompositeGroup:
                price = PriceOrZero(prices.GetCompositeGroupPrice());
                break;
            case OrderTraditionalGroup:
                price = PriceOrZero(prices.GetTraditionalGroupPrice());
                break;
            default:
                break;
            }
            bool ok = true;
            const std::int64_t amount = MultiplyOrInvalid(price, item.copies, ok);
            COleCurrency add = COleCurrency::FromRaw(amount);
            if (!ok)
                add.SetStatus(COleCurrency::invalid);
            total = total + add;
        }
    }
    return total;
}

const ORDER &ORDERS::GetOrder(const QString &id) const
{
    static const ORDER empty;
    const auto found = m_orders.find(id);
    return found == m_orders.end() ? empty : found->second;
}

void WriteOrder(jvq::Archive &ar, const ORDER &order)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteInt32(order.GetCount());
    for (const ORDER::ENTRY &entry : order.Entries()) {
        jvq::WriteArchiveString(ar, entry.package);
        const std::vector<ITEM> &items = entry.items.GetForRead();
        ar.WriteInt32(std::int32_t(items.size()));
        for (const ITEM &item : items) {
            ar.WriteInt32(item.kind);
            jvq::WriteArchiveString(ar, item.code);
            ar.WriteInt32(item.copies);
        }
    }
}

void ReadOrder(jvq::Archive &ar, ORDER &order)
{
    order.Clear();
    jvq::ReadVersion(ar, {1}, kOrderSource, kLineOrderVersion);
    const std::int32_t entries = ar.ReadInt32();
    records::CheckCountFits(ar, entries, kMinEntryBytes);
    for (std::int32_t e = 0; e < entries; ++e) {
        ORDER::ENTRY entry;
        entry.package = jvq::ReadCString(ar);
        const std::int32_t items = ar.ReadInt32();
        records::CheckCountFits(ar, items, kMinItemBytes);
        for (std::int32_t i = 0; i < items; ++i) {
            ITEM item;
            item.kind = ar.ReadInt32();
            item.code = jvq::ReadCString(ar);
            item.copies = ar.ReadInt32();
            entry.items.push_back(item);
        }
        order.Add(entry);
    }
}

void WriteOrders(jvq::Archive &ar, const ORDERS &orders)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteInt32(std::int32_t(orders.GetCount()));
    for (const auto &[id, order] : orders.Map()) {
        WriteObjectID(ar, id);
        WriteOrder(ar, order);
    }
}

void ReadOrders(jvq::Archive &ar, ORDERS &orders)
{
    orders.RemoveAll();
    jvq::ReadVersion(ar, {1}, kOrderSource, kLineOrdersVersion);
    const std::int32_t count = ar.ReadInt32();
    records::CheckCountFits(ar, count, kMinSubjectBytes);
    for (std::int32_t i = 0; i < count; ++i) {
        const QString id = ReadObjectID(ar);
        ORDER order;
        ReadOrder(ar, order);
        orders.SetOrder(id, order);
    }
}
