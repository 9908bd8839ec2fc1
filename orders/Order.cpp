/*
 * Turns order code text into entries, each a package name with a list of items, and turns the
 * entries back into code text, display text, a price total and archive bytes. Parse consumes the
 * text from the left with the small Take helpers and appends each finished entry, after the stored
 * rules have rewritten its item codes. That rule table is shared by the orders of the whole
 * process, while the entries belong to one ORDER. CodeText is the counterpart of Parse, and the
 * plain and exact item forms must stay in step between the two. The Write and Read functions store
 * the same fields directly, without grammar or rules, so their field order must match.
 */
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

// The table is a local static, so it exists from its first use on, whatever order the program's
// other statics are built in. Parse writes it and reads it; ResetRules empties it.
ORDER::RULES &RuleTable()
{
    static ORDER::RULES rules;
    return rules;
}

// Small letters count as their capitals. The result 0 means "no kind", and callers test for it
// before they use the value.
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
    // The stop character stays at the front of s, so the caller has to remove it. With "/" as
    // stop, "A/P1.2" gives "A" and leaves "/P1.2"; without a stop in it the whole text is taken
    // and s ends empty.
    qsizetype end = 0;
    while (end < s.size() && !stops.contains(s[end]))
        ++end;
    QString taken = s.left(end);
    s.remove(0, end);
    return taken;
}

// The exact forms of the order code text, for what the plain grammar cannot say (codes with
// '/' or '.', and what only a file holds: other kinds, copies below 1, packages with '/'):
// an item is written as a slash, a backslash, its kind, a backslash and its code, then as in
// the plain form '.' and its copies when they are not 1; an entry's package as a slash, a
// backslash, '=' and the package, right after the entry's own empty package text. So
// "/\=a\/b/\7\x\.y.-2" is package a/b with an item of kind 7, code x.y and -2 copies. In
// these texts a backslash takes the next character as it is. The plain grammar rejects a
// backslash where an item letter belongs, so no text it accepts reads differently; and the
// forms use no character a delimited export is likely to separate its columns with.
constexpr QChar kExactMark = QLatin1Char('\\');

// Escapes the three characters that TakeExactText treats specially, so a/b.c becomes a\/b\.c and
// is read back as one text.
QString EscapeExact(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == kExactMark || c == QLatin1Char('/') || c == QLatin1Char('.'))
            out += kExactMark;
        out += c;
    }
    return out;
}

// The escaped text at the start of s up to its first unescaped '/' or '.', removed from s;
// false when s ends in a lone backslash.
bool TakeExactText(QString &s, QString &text)
{
    text.clear();
    qsizetype at = 0;
    for (; at < s.size() && s[at] != QLatin1Char('/') && s[at] != QLatin1Char('.'); ++at) {
        // The increment steps over the backslash, so the character after it is taken without
        // meeting the loop's test for '/' and '.'. On the false return s is not yet shortened and
        // text may be half filled, so callers give up the whole parse.
        if (s[at] == kExactMark && ++at == s.size())
            return false;
        text += s[at];
    }
    s.remove(0, at);
    return true;
}

// The text is a decimal number of 32 bits: an optional '-', then digits only.
bool ReadExactNumber(QStringView text, std::int32_t &value)
{
    // The flag also serves as an offset of 0 or 1: a text of just that length is "" or "-", and
    // neither is a number. The digits are checked by hand because toInt alone would also accept
    // blanks around the number or a leading '+'.
    const bool negative = text.startsWith(QLatin1Char('-'));
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    if (text.size() == qsizetype(negative) || !std::all_of(text.begin() + negative, text.end(), isDigit))
        return false;
    bool ok = false;
    // Only the range can still fail here: 2147483647 is read, 2147483648 is refused.
    value = text.toInt(&ok);
    return ok;
}

// The exact item at the start of s (after its slash and backslash), removed from s; false
// when it is not whole.
bool TakeExactItem(QString &s, ITEM &item)
{
    // For "7\x\.y.-2/Pz" the kind is 7, the code x.y and the copies -2, and "/Pz" stays in s for
    // the caller. The kind is read through a view of s, so it has to be read before the remove
    // that follows.
    const qsizetype kindEnd = s.indexOf(kExactMark);
    if (kindEnd < 0 || !ReadExactNumber(QStringView(s).left(kindEnd), item.kind))
        return false;
    s.remove(0, kindEnd + 1);
    if (!TakeExactText(s, item.code))
        return false;
    item.copies = 1;
    if (s.startsWith(QLatin1Char('.'))) {
        s.remove(0, 1);
        // A dot without a number after it is refused, but 0 and negative copies pass, unlike in
        // the plain form.
        if (!ReadExactNumber(TakeUntil(s, QStringLiteral("/")), item.copies))
            return false;
    }
    return true;
}

// The plain item letter of a kind the parser makes; none for another kind.
QChar ItemLetter(std::int32_t kind)
{
    switch (kind) {
    case OrderPortraitPack: return QLatin1Char('P');
    case OrderCompositeGroup: return QLatin1Char('C');
    case OrderTraditionalGroup: return QLatin1Char('G');
    default: return QChar();
    }
}

// One item as the order code text writes it: plainly where the plain grammar reads it back
// the same, else in the exact form.
QString ItemCodeText(const ITEM &item)
{
    // A portrait item with code 12%x and 3 copies becomes "/P12%x.3". The code is appended after
    // arg has run, so a "%1" inside a code is not mistaken for the place of the kind.
    const QChar letter = ItemLetter(item.kind);
    QString text = letter.isNull() || item.copies < 1 || item.code.contains(QLatin1Char('/'))
                           || item.code.contains(QLatin1Char('.'))
                       ? QStringLiteral("/\\%1\\").arg(item.kind) + EscapeExact(item.code)
                       : QLatin1Char('/') + letter + item.code;
    if (item.copies != 1)
        text += QLatin1Char('.') + QString::number(item.copies);
    return text;
}

QString ShowPercent(QString text)
{
    text.replace(QLatin1Char('%'), kOrderPercentShown);
    return text;
}

// Clears ok on overflow but does not set it otherwise, so the caller starts it as true. After an
// overflow the returned value is the wrapped product and is no amount.
std::int64_t MultiplyOrInvalid(std::int64_t price, std::int32_t copies, bool &ok)
{
    std::int64_t result = 0;
    if (__builtin_mul_overflow(price, std::int64_t(copies), &result))
        ok = false;
    return result;
}

} // namespace

// Adds with a stop at the 32-bit limits instead of wrapping round: 2147483647 plus 1 stays
// 2147483647. A sum can overflow only when both numbers have the same sign, so the sign of copies
// tells which limit was passed.
std::int32_t AddOrderCopies(std::int32_t sum, std::int32_t copies)
{
    std::int32_t result = 0;
    if (!__builtin_add_overflow(sum, copies, &result))
        return result;
    return copies > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
}

// A negative index asks for the whole code, others for one part between '%' signs, counted from 0.
// For "A%b%c" index 1 gives "b" and index 3 gives an empty text.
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

// Affects later parses only: the rules' texts are already written into the codes of orders parsed
// before.
void ORDER::ResetRules()
{
    RuleTable().clear();
}

// Appends to the entries already present and does not clear them first. On false, entries finished
// before the rejected one remain, so a caller who needs all or nothing parses into a copy. An
// empty text is accepted and adds nothing.
bool ORDER::Parse(const QString &text)
{
    if (text.startsWith(QLatin1Char('%')))
        return ParsePercentForm(text.mid(1));
    if (text.startsWith(QLatin1String("$/"))) {
        // The rule table belongs to the whole program run: every later parse of every job
        // applies it. This form never changes an order.
        const RULE rule = ParseRuleKey(text.mid(2));
        if (rule.IsValid()) {
            // One rule is kept for each kind and part. "$/P2abc" sets the text abc for the second
            // part of portrait codes, replacing an earlier one, and "$/P2" without text removes
            // it.
            const auto key = std::make_pair(rule.kind, rule.part);
            if (!rule.text.isEmpty())
                RuleTable()[key] = rule.text;
            else
                RuleTable().erase(key);
        }
        return false;
    }
    // Rewrites the last entry of this order once and leaves the rule table alone. The result is
    // false when there is no entry or the last one has no item of that kind.
    if (text.startsWith(QLatin1String("+/"))) {
        const RULE rule = ParseRuleKey(text.mid(2));
        return rule.IsValid() && ApplyRuleToLast(rule);
    }

    QString s = text;
    // Each pass makes one entry. "A/P1.2//B" gives package A with a portrait item of code 1 and 2
    // copies; the double slash closes it, and the next pass makes package B without items.
    while (!s.isEmpty()) {
        ENTRY entry;
        entry.package = TakeUntil(s, QStringLiteral("/"));
        while (!s.isEmpty()) {
            // What stands at the front is always a slash, because each step below stops at one or
            // at the end of the text. Any new form must leave s the same way, or this line drops a
            // character of its own.
            s.remove(0, 1); // the '/'
            // A single slash at the very end promises an item that is not there, so "A/" is
            // rejected while "A//" is accepted.
            if (s.isEmpty())
                return false;
            const QChar c = s[0];
            if (c == QLatin1Char('/')) {
                s.remove(0, 1);
                break; // "//" ends the entry
            }
            if (c == kExactMark) {
                s.remove(0, 1);
                if (s.startsWith(QLatin1Char('='))) {
                    // The entry's package, only where the entry has none and no item yet.
                    s.remove(0, 1);
                    // The test for '.' is needed because TakeExactText also stops at an unescaped
                    // dot, which would leave s without the leading slash that the next pass
                    // removes.
                    if (!entry.package.isEmpty() || !entry.items.GetForRead().empty()
                        || !TakeExactText(s, entry.package) || entry.package.isEmpty()
                        || s.startsWith(QLatin1Char('.')))
                        return false;
                    continue;
                }
                ITEM item;
                if (!TakeExactItem(s, item))
                    return false;
                entry.items.push_back(item);
                continue;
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
                // The number runs to the next slash. The plain form takes only copies of 1 or
                // more; smaller ones need the exact form.
                item.copies = LeadingNumber(TakeUntil(s, QStringLiteral("/")));
                if (item.copies <= 0)
                    return false;
            }
            entry.items.push_back(item);
        }
        // Rules run when the entry is complete, so they reach its items in either form. A rule
        // that matches no item is no error here. Since this also happens when text made by
        // CodeText is parsed again, the rules then in force can change its codes.
        for (const auto &[key, ruleText] : RuleTable())
            ApplyRule(entry, RULE{key.first, key.second, ruleText});
        m_entries.push_back(entry);
    }
    return true;
}

// The text comes without its leading '%'. "PC%new" sets "new" in portrait and composite items of
// all entries; "PC" alone has an empty new text and so clears that part. Letters other than the
// three known ones are ignored.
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
    // The call stands before "|| any" on purpose: the other way round, a hit on one kind would
    // skip the kinds after it.
    for (const auto &[letter, kind] : kinds)
        if (letters.contains(letter, Qt::CaseInsensitive))
            any = ApplyToItemsOfKind(kind, newText) || any;
    return any;
}

// Replaces the part between the first and second '%'. With "new", "A" becomes "A%new" and "A%%r"
// becomes "A%new%r". With an empty text, "A%x%r" becomes "A%%r", keeping both signs so that r
// stays the third part, while "A%x" becomes just "A".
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
            // A part that is already filled is not overwritten, and such an item does not count as
            // a hit. It has to be cleared with an empty text first.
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

// "P2abc" gives the portrait kind, part 1 and the text abc: the digits 1 to 9 become the indexes 0
// to 8. For a short text, an unknown letter or another digit the RULE comes back untouched, and
// callers check IsValid.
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

// Sets one part of the code of each item of the rule's kind and keeps the other parts. With part 1
// and text X, "A%b%c" becomes "A%X%c". The result tells whether an item of the kind was found,
// even if its code was already right.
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
        // Missing parts before the target are filled with empty ones so the text lands at its
        // index: part 2 with text X turns "A" into "A%%X".
        for (qsizetype p = 0; p < n; ++p)
            parts << (p < pieces.size() ? pieces[p] : QString());
        const QString remainder = pieces.size() > n + 1 ? pieces.mid(n + 1).join(QLatin1Char('%')) : QString();
        QString code = parts.join(QLatin1Char('%'));
        // The separator is left out when nothing would follow it, so clearing part 1 of "A%b"
        // gives "A" and not "A%". Part 0 has nothing before it and needs none.
        if (n > 0 && (!rule.text.isEmpty() || !remainder.isEmpty()))
            code += QLatin1Char('%');
        code += rule.text;
        if (!remainder.isEmpty())
            code += QLatin1Char('%') + remainder;
        // Asks for write access only when the code really changes. The reference item is not used
        // after that call, so it does not matter whether GetForWrite moves the items.
        if (code != item.code)
            entry.items.GetForWrite()[i].code = code;
    }
    return any;
}

bool ORDER::ApplyRuleToLast(const RULE &rule)
{
    // Calling back() on an empty vector is undefined, so this check has to come first.
    if (m_entries.empty())
        return false;
    return ApplyRule(m_entries.back(), rule);
}

// Copies below 1, which the exact form and the archive can bring in, are added as they are and
// lower the sum.
std::int32_t ORDER::CountCopies(std::int32_t kind) const
{
    std::int32_t copies = 0;
    for (const ENTRY &entry : m_entries)
        for (const ITEM &item : entry.items.GetForRead())
            if (item.kind == kind)
                copies = AddOrderCopies(copies, item.copies);
    return copies;
}

// Codes are compared whole, including their '%' parts, so "A%x" and "A%y" are separate rows. A
// code seen for the first time starts from the 0 that the map creates.
std::map<QString, std::int32_t> ORDER::GetCopiesByCode(std::int32_t kind) const
{
    std::map<QString, std::int32_t> byCode;
    for (const ENTRY &entry : m_entries)
        for (const ITEM &item : entry.items.GetForRead())
            if (item.kind == kind)
                byCode[item.code] = AddOrderCopies(byCode[item.code], item.copies);
    return byCode;
}

// Gives the same sums as GetCopiesByCode, but in the order in which the codes first appear. Items
// b, a, b with one copy each give b 2, a 1 here, and a 1, b 2 there. The search is linear, as a
// vector keeps that order.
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

// Text for display that Parse is not meant to read. The order "A/P1.2//B" shows as "[A] pp(1).2 /
// [B] ". An item of another kind shows no name, only its copies when they are not 1.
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
    // exactFirst: the first entry's package in the exact form, so that the text does not
    // begin like one of the special forms.
    const auto textOf = [this](bool exactFirst) {
        QString text;
        for (std::size_t e = 0; e < m_entries.size(); ++e) {
            const ENTRY &entry = m_entries[e];
            if (e > 0)
                text += QLatin1String("//");
            if (entry.package.contains(QLatin1Char('/')) || (e == 0 && exactFirst))
                text += QLatin1String("/\\=") + EscapeExact(entry.package);
            else
                text += entry.package;
            for (const ITEM &item : entry.items.GetForRead())
                text += ItemCodeText(item);
        }
        // "//" only separates entries, so a last entry without package and items would vanish
        // ("A//" reads as one entry, "" as none): it is closed by one more "//".
        if (!m_entries.empty() && m_entries.back().package.isEmpty() && m_entries.back().items.GetForRead().empty())
            text += QLatin1String("//");
        return text;
    };
    const QString text = textOf(false);
    // These are the beginnings that Parse takes as commands. A first package named $ with a
    // portrait item 1 would read as "$/P1", a rule, so it is written as "/\=$/P1" instead.
    const bool special = text.startsWith(QLatin1Char('%')) || text.startsWith(QLatin1String("$/"))
                         || text.startsWith(QLatin1String("+/"));
    // front() is reached only when the text is special, which means it is not empty and there is
    // at least one entry.
    return special && !m_entries.front().package.isEmpty() ? textOf(true) : text;
}

QString ORDER::Describe(const PACKAGES &prices) const
{
    QString text;
    bool firstEntry = true;
    for (const ENTRY &entry : m_entries) {
        if (!firstEntry)
            text += QLatin1String(" / ");
        firstEntry = false;
        // A package stands for its whole entry: its items are not listed, just as Total does not
        // price them. A package missing from the price list is shown by its code.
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
        // An entry with a package costs the package price alone, whatever items it holds. A
        // package missing from the price list adds nothing.
        if (!entry.package.isEmpty()) {
            if (prices.HasPackage(entry.package))
                total = total + COleCurrency::FromRaw(PriceOrZero(prices.GetPackagePrice(entry.package)));
            continue;
        }
        for (const ITEM &item : entry.items.GetForRead()) {
            std::int64_t price = 0;
            switch (item.kind) {
            case OrderPortraitPack: {
                // Only the part before the first '%' picks the price, so "A%x" costs the same as
                // "A". A layout missing from the price list keeps the price 0.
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
            // After an overflow the amount holds a wrapped number, so it is marked invalid before
            // it goes into the sum.
            if (!ok)
                add.SetStatus(COleCurrency::invalid);
            total = total + add;
        }
    }
    return total;
}

// An unknown id gets one shared empty order, so callers need no null check. Otherwise the
// reference points into the map and must not be kept beyond a removal of that order.
const ORDER &ORDERS::GetOrder(const QString &id) const
{
    static const ORDER empty;
    const auto found = m_orders.find(id);
    return found == m_orders.end() ? empty : found->second;
}

// The sequence is version, entry count, then for each entry its package, item count and items as
// kind, code, copies. ReadOrder takes them in exactly this sequence, so a change here needs one
// there and a version that tells the two apart.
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

// Takes kinds, codes and copies as stored, without the checks of Parse and without applying rules.
// The old entries are dropped before anything is read, so a read that fails does not bring them
// back.
void ReadOrder(jvq::Archive &ar, ORDER &order)
{
    order.Clear();
    jvq::ReadVersion(ar, {1}, kOrderSource, kLineOrderVersion);
    const std::int32_t entries = ar.ReadInt32();
    // The count is checked before the loop relies on it: an entry takes at least 5 bytes, so 100
    // entries need at least 500. The item count below gets the same check with 9 bytes each.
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

// Empties the orders first, then reads a count and that many pairs of id and order. Each order
// carries its own version besides the one of the whole list.
void ReadOrders(jvq::Archive &ar, ORDERS &orders)
{
    orders.RemoveAll();
    jvq::ReadVersion(ar, {1}, kOrderSource, kLineOrdersVersion);
    const std::int32_t count = ar.ReadInt32();
    records::CheckCountFits(ar, count, kMinSubjectBytes);
    for (std::int32_t i = 0; i < count; ++i) {
        const QString id = ReadObjectID(ar);
        // A fresh order for each subject, stored only once it is read whole. If the read throws,
        // orders holds the subjects before it but no half-read one.
        ORDER order;
        ReadOrder(ar, order);
        orders.SetOrder(id, order);
    }
}
