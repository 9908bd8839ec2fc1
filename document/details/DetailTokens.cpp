/*
 * Turns a token such as @surname into a field's value or a computed name part.
 * FindDetailFieldIdForToken picks the field by alias role or by name; GetDetailValueForToken then
 * returns the stored value, while EvaluateDetailToken converts it to text or, when no field
 * answers, works a name part out of other fields. ExpandNamePattern runs EvaluateDetailToken for
 * the tokens it cuts from a pattern. An unknown token is VT_ERROR and a known one without a value
 * is an empty Variant, and the callers here depend on that difference.
 */
#include "document/details/DetailTokens.h"

#include "platform/com/HResult.h"
#include "platform/text/CodePage.h"
#include "platform/text/UnicodeText.h"

#include <initializer_list>

namespace {

// The role is both what to look for among the fields and the hint handed back when no field holds
// it.
struct Alias
{
    const char *name;
    std::int32_t role;
};

constexpr Alias kAliases[] = {
    {"name", DetailRoleWholeName},     {"firstname", DetailRoleFirstName},   {"first-name", DetailRoleFirstName},
    {"surname", DetailRoleLastName},   {"lastname", DetailRoleLastName},     {"last-name", DetailRoleLastName},
    {"middlename", DetailRoleMiddleName}, {"middle-name", DetailRoleMiddleName}, {"birthdate", DetailRoleBirthDate},
    {"birthday", DetailRoleBirthDate}, {"unique", DetailRoleUniqueId},       {"order", DetailRoleOrder},
};

// Characters that end an unquoted token name. Hyphen and underscore are not among them:
// @first-name reads as one name, as its alias needs, and @lastname_x asks for lastname_x.
const char kSeparators[] = " !~@#$%^&()[]{}\\|:;,.<>?/+\r\n";

bool IsSeparator(QChar c)
{
    for (const char *p = kSeparators; *p; ++p)
        if (c == QLatin1Char(*p))
            return true;
    return false;
}

bool SameNoCase(const QString &a, const char *b)
{
    return text::EqualsNoCaseAscii(a, QString::fromLatin1(b));
}

Variant ErrorInvalidArg()
{
    return Variant::Error(E_INVALIDARG);
}

// The value of the first field that holds role, else of the first listed name, else the
// wanted part of the field "name" split into parts.
enum class Part { First, Middle, Last };

QString NamePart(const CDetailsFields &fields, const CDetailsValues &values, std::int32_t role,
                 std::initializer_list<const char *> names, Part part)
{
    try {
        auto splitPart = [&](const QString &full, QString &out) {
            QString first, middle, last;
            if (!SplitFullName(full, first, middle, last))
                return false;
            out = part == Part::First ? first : (part == Part::Middle ? middle : last);
            return true;
        };
        // A field with the role settles it even when its value is empty; nothing further is tried.
        if (fields.HasSpecial(role))
            return VariantToText(values.GetValue(fields.GetBySpecial(role).id));
        QString result;
        // A whole-name field is split before the listed names are looked at. A single word does
        // not split and falls through to them, while "Anna Rossi" does split, so its middle part
        // is returned as empty text.
        if (fields.HasSpecial(DetailRoleWholeName)
            && splitPart(VariantToText(values.GetValue(fields.GetBySpecial(DetailRoleWholeName).id)), result))
            return result;
        for (const char *name : names)
            if (fields.HasName(QString::fromLatin1(name)))
                return VariantToText(values.GetValue(fields.GetByName(QString::fromLatin1(name)).id));
        if (fields.HasName(QStringLiteral("name"))
            && splitPart(VariantToText(values.GetValue(fields.GetByName(QStringLiteral("name")).id)), result))
            return result;
    } catch (...) {
    }
    return QString();
}

} // namespace

std::pair<QString, std::int32_t> FindDetailFieldIdForToken(const QString &token, bool exact, const CDetailsFields &fields)
{
    std::int32_t role = DetailRoleNone;
    if (!exact) {
        for (const Alias &alias : kAliases) {
            if (!SameNoCase(token, alias.name))
                continue;
            if (fields.HasSpecial(alias.role))
                return {fields.GetBySpecial(alias.role).id, alias.role};
            // No field holds the role, so it is kept for the caller: with no field named surname
            // either, the token surname returns an empty id and DetailRoleLastName, and
            // EvaluateDetailToken then calls GetSurname.
            role = alias.role;
            break;
        }
    }
    if (fields.HasName(token))
        return {fields.GetByName(token).id, role};
    return {QString(), role};
}

// The value comes back unconverted, and computed tokens such as firstinitial are errors here
// unless a field bears that name.
Variant GetDetailValueForToken(const QString &token, bool exact, const CDetailsFields &fields, const CDetailsValues &values)
{
    const auto [id, role] = FindDetailFieldIdForToken(token, exact, fields);
    if (id.isEmpty())
        return ErrorInvalidArg();
    return values.GetValue(id);
}

Variant EvaluateDetailToken(const QString &token, bool exact, const CDetailsFields &fields, const CDetailsValues &values)
{
    const auto [id, role] = FindDetailFieldIdForToken(token, exact, fields);
    if (!id.isEmpty()) {
        const std::int32_t type = fields.GetById(id).type;
        // Not an error: the token is known but has nothing to show as text, so a pattern gets
        // nothing for it.
        if (type == DetailFieldGraphic || !values.HasValue(id) || values.GetValue(id).IsEmpty())
            return Variant();
        return Variant(VariantToText(VariantToFieldType(values.GetValue(id), type)));
    }
    switch (role) {
    case DetailRoleFirstName:
        return Variant(DETAILS::GetFirstName(fields, values));
    case DetailRoleLastName:
        return Variant(DETAILS::GetSurname(fields, values));
    case DetailRoleMiddleName:
        return Variant(DETAILS::GetMiddleName(fields, values));
    // No alias matched, or the token was exact, so @<firstinitial> is computed as well when no
    // field has that name.
    case DetailRoleNone: {
        QString name;
        if (SameNoCase(token, "firstinitial"))
            name = DETAILS::GetFirstName(fields, values);
        else if (SameNoCase(token, "lastinitial"))
            name = DETAILS::GetSurname(fields, values);
        else if (SameNoCase(token, "middleinitial"))
            name = DETAILS::GetMiddleName(fields, values);
        else
            return ErrorInvalidArg();
        return Variant(name.left(1));
    }
    // Whole name, birth date, unique id and order have no substitute when no field answers.
    default:
        return ErrorInvalidArg();
    }
}

bool DETAILS::TryGetValueForToken(const QString &token, bool exact, Variant &value) const
{
    const Variant result = GetDetailValueForToken(token, exact, fields, values);
    if (result.Type() == VT_ERROR)
        return false;
    // An empty result leaves value with its earlier content, so a caller that reuses one variable
    // must clear it between tokens.
    if (!result.IsEmpty())
        value = result;
    return true;
}

bool DETAILS::TryEvaluateToken(const QString &token, bool exact, Variant &value) const
{
    const Variant result = EvaluateDetailToken(token, exact, fields, values);
    if (result.Type() == VT_ERROR)
        return false;
    if (!result.IsEmpty())
        value = result;
    return true;
}

QString ExpandNamePattern(const QString &pattern, const CDetailsFields &fields, const CDetailsValues &values)
{
    QString out;
    // Tested before parsing, which would read @<> as an empty name and leave [, ] as plain text.
    // The separator follows each field but the last even if a value is empty, so three fields give
    // two separators.
    if (pattern == QLatin1String(AllFieldsPattern)) {
        for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
            const auto &field = fields.GetAt(i);
            out += VariantToText(VariantToFieldType(values.GetValue(field.id), field.type));
            if (i + 1 < fields.GetCount())
                out += QStringLiteral(", ");
        }
        return out;
    }
    const qsizetype n = pattern.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = pattern[i];
        if (c != QLatin1Char('@')) {
            out += c;
            ++i;
            continue;
        }
        ++i;
        // A lone at sign at the end of the pattern is dropped; a doubled one gives a single at
        // sign.
        if (i >= n)
            break;
        QString name;
        bool exact = false;
        if (pattern[i] == QLatin1Char('@')) {
            out += QLatin1Char('@');
            ++i;
            continue;
        }
        // Quotes or angle brackets allow separators in a name, as in @<last name>, and switch the
        // aliases off. Without the closing mark the name runs to the end of the pattern.
        if (pattern[i] == QLatin1Char('"') || pattern[i] == QLatin1Char('<')) {
            const QChar close = pattern[i] == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char('>');
            const qsizetype start = i + 1;
            qsizetype end = pattern.indexOf(close, start);
            if (end < 0)
                end = n;
            name = pattern.mid(start, end - start);
            exact = true;
            i = end < n ? end + 1 : n;
        } else {
            const qsizetype start = i;
            ++i; // the first character belongs to the name whatever it is
            // The separator is left for the outer loop, which copies it or, for an at sign, starts
            // the next token. With Rossi and Anna stored, "@lastname, @firstname" gives "Rossi,
            // Anna".
            while (i < n && !IsSeparator(pattern[i]))
                ++i;
            name = pattern.mid(start, i - start);
        }
        if (name.isEmpty())
            continue;
        const Variant value = EvaluateDetailToken(name, exact, fields, values);
        // An unknown or empty token adds nothing, and its own text is not kept in the result.
        if (!value.IsEmpty() && value.Type() != VT_ERROR)
            out += VariantToText(value);
    }
    return out;
}

bool SplitFullName(const QString &fullName, QString &first, QString &middle, QString &last)
{
    QStringList words = fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return false;
    // Two words are not checked for prefixes: "Van Berg" gives first Van and last Berg.
    if (words.size() == 2) {
        first = words[0];
        last = words[1];
        return true;
    }
    static const char *const prefixes[] = {"Mc", "Mac", "Le", "La", "Van", "Der"};
    auto isPrefix = [](const QString &word) {
        for (const char *p : prefixes)
            if (SameNoCase(word, p))
                return true;
        return false;
    };
    // Works from the end so that several prefixes pile up: Jan, van, der, Berg becomes Jan, van,
    // "der Berg" and then Jan, "van der Berg". Stopping at two entries keeps one for the first
    // name.
    while (words.size() > 2 && isPrefix(words[words.size() - 2])) {
        const QString joined = words[words.size() - 2] + QLatin1Char(' ') + words.last();
        words.removeLast();
        words.last() = joined;
    }
    first = words.first();
    for (qsizetype k = 1; k + 1 < words.size(); ++k) {
        if (!middle.isEmpty())
            middle += QLatin1Char(' ');
        middle += words[k];
    }
    last = words.last();
    return true;
}

QString DETAILS::GetSurname(const CDetailsFields &fields, const CDetailsValues &values)
{
    return NamePart(fields, values, DetailRoleLastName, {"lastname", "last name", "surname"}, Part::Last);
}

QString DETAILS::GetFirstName(const CDetailsFields &fields, const CDetailsValues &values)
{
    return NamePart(fields, values, DetailRoleFirstName, {"firstname", "first name"}, Part::First);
}

QString DETAILS::GetMiddleName(const CDetailsFields &fields, const CDetailsValues &values)
{
    return NamePart(fields, values, DetailRoleMiddleName, {"middlename", "middle name"}, Part::Middle);
}

QString FindUniqueIdField(const CDetailsFields &fields)
{
    // The role wins over the names, and a field named id over one named unique. An exception
    // counts as no field.
    try {
        if (fields.HasSpecial(DetailRoleUniqueId))
            return fields.GetBySpecial(DetailRoleUniqueId).id;
        for (const char *name : {"id", "unique"})
            if (fields.HasName(QString::fromLatin1(name)))
                return fields.GetByName(QString::fromLatin1(name)).id;
    } catch (...) {
    }
    return QString();
}

QString DETAILS::GetUniqueIdText(const CDetailsFields &fields, const CDetailsValues &values)
{
    const QString id = FindUniqueIdField(fields);
    return id.isEmpty() ? QString() : VariantToText(values.GetValue(id));
}

// Copies non-letters as they stand and recases each run of letters on its own, so O'BRIEN becomes
// O'Brien.
QString MakeNameCase(const QString &input)
{
    // The code point at i and the UTF-16 units it takes.
    auto at = [&input](qsizetype i, qsizetype &units) -> char32_t {
        const QChar c = input[i];
        if (c.isHighSurrogate() && i + 1 < input.size() && input[i + 1].isLowSurrogate()) {
            units = 2;
            return QChar::surrogateToUcs4(c, input[i + 1]);
        }
        units = 1;
        return c.unicode();
    };
    QString out;
    out.reserve(input.size());
    qsizetype i = 0;
    while (i < input.size()) {
        qsizetype units = 0;
        const char32_t first = at(i, units);
        if (!text::IsLetterCodePoint(first)) {
            out += QStringView(input).mid(i, units);
            i += units;
            continue;
        }
        // A run of letters of any script, with the accents written after its letters.
        const qsizetype firstUnits = units;
        qsizetype end = i + units;
        while (end < input.size()) {
            const char32_t c = at(end, units);
            if (!text::IsLetterCodePoint(c) && !text::IsCombiningMark(c))
                break;
            end += units;
        }
        // The cut is measured on the lower-cased first letter, since changing case can change a
        // letter's length.
        const QStringView run = QStringView(input).mid(i, end - i);
        // Small letters (a closing sigma takes its final form), the first in title case.
        QString rest = text::ToLowerText(run).mid(text::ToLowerText(run.left(firstUnits)).size());
        const QString head = text::TitleCaseCodePoint(first);
        // For mcdonald the head is M and the rest is cdonald; the d at index 1 becomes D, giving
        // McDonald. MC alone becomes Mc, having no third letter.
        if (head.size() == 1 && (head[0] == u'M' || head[0] == u'm') && rest.size() > 1 && rest[0] == u'c') {
            // "Mc" and a third letter: that letter is a capital too.
            qsizetype thirdUnits = 1;
            if (rest[1].isHighSurrogate() && rest.size() > 2 && rest[2].isLowSurrogate())
                thirdUnits = 2;
            const QString third = rest.mid(1, thirdUnits);
            const char32_t code = third.size() == 2 ? QChar::surrogateToUcs4(third[0], third[1]) : third[0].unicode();
            // The run may hold accents, so the third character need not be a letter.
            if (text::IsLetterCodePoint(code))
                rest.replace(1, thirdUnits, text::ToUpperText(third));
        }
        out += head;
        out += rest;
        i = end;
    }
    return out;
}

QString GetStringAt1Based(const QStringList &list, std::int32_t position)
{
    if (position < 1 || position > list.size())
        return QString();
    return list[position - 1];
}
