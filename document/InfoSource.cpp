/*
 * Finds tokens marked by an at sign, splits them into an optional qualifier and a name, and asks
 * Resolve for their values. ExpandText replaces the tokens within running text, while
 * EvaluateField takes one whole reference and returns its value as a Variant. Both read parts with
 * ReadTokenPart and share one rule for choosing qualifier and name.
 */
#include "document/InfoSource.h"

namespace {

// Characters that end a bare token part.
const char kTokenEnds[] = " !~@#$%^&()[]{}\\|:;,.<>?/+\r\n";

bool EndsBarePart(QChar c)
{
    for (const char *p = kTokenEnds; *p; ++p)
        if (c == QLatin1Char(*p))
            return true;
    return false;
}

// Qualifier and name of a token from its two parts: a non-empty second part is the name
// and the first the qualifier; otherwise the first part is the name. False when both are
// empty (the token stands for nothing).
bool ChooseQualifierAndName(const TOKEN_PART &first, const TOKEN_PART *second, std::optional<QString> &qualifier,
                            QString &name, bool &quoted)
{
    if (second && !second->text.isEmpty()) {
        // An empty first part still gives a qualifier, so ":date" has an empty one rather than
        // none. CTheDocument::Resolve tells the two apart.
        qualifier = first.text;
        name = second->text;
        quoted = second->quoted;
        return true;
    }
    if (first.text.isEmpty())
        return false;
    qualifier.reset();
    name = first.text;
    quoted = first.quoted;
    return true;
}

} // namespace

// The end returned is where reading goes on, past any closing mark: "<Last Name>!" read from 0
// gives "Last Name" and end 11, leaving the exclamation mark. Without a closing mark the part runs
// to the end of the text. At the end of the text, the part is empty.
TOKEN_PART ReadTokenPart(const QString &text, qsizetype position)
{
    TOKEN_PART part;
    const qsizetype n = text.size();
    if (position < n && (text[position] == QLatin1Char('"') || text[position] == QLatin1Char('<'))) {
        const QChar close = text[position] == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char('>');
        const qsizetype start = position + 1;
        qsizetype stop = text.indexOf(close, start);
        part.quoted = true;
        if (stop < 0) {
            part.text = text.mid(start);
            part.end = n;
        } else {
            part.text = text.mid(start, stop - start);
            part.end = stop + 1;
        }
        return part;
    }
    qsizetype stop = position;
    while (stop < n && !EndsBarePart(text[stop]))
        ++stop;
    part.text = text.mid(position, stop - position);
    part.end = stop;
    return part;
}

// The context is not used here; EvaluateField passes it through on each call.
bool CInfoSource::GetValueEx(void *, const std::optional<QString> &qualifier, const QString &name, bool quoted,
                             Variant &value, std::int32_t mode, std::int32_t option)
{
    return Resolve(qualifier, name, quoted, value, mode, option);
}

// A doubled at sign gives a single one, and inserted values are not scanned again. A bare part
// stops at a bracket, so "@date(7)" resolves "date" and copies "(7)", while "@<date(7)>" passes
// the whole name.
QString CInfoSource::ExpandText(const QString &text)
{
    QString result;
    result.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c != QLatin1Char('@')) {
            result += c;
            ++i;
            continue;
        }
        ++i;
        if (i >= n)
            break; // a trailing at sign is dropped
        if (text[i] == QLatin1Char('@')) {
            result += QLatin1Char('@');
            ++i;
            continue;
        }
        const TOKEN_PART first = ReadTokenPart(text, i);
        i = first.end;
        std::optional<TOKEN_PART> second;
        if (i < n && text[i] == QLatin1Char(':')) {
            second = ReadTokenPart(text, i + 1);
            i = second->end;
        }
        std::optional<QString> qualifier;
        QString name;
        bool quoted = false;
        // Nothing nameable follows, so only the at sign is lost: "a@ b" becomes "a b".
        if (!ChooseQualifierAndName(first, second ? &*second : nullptr, qualifier, name, quoted))
            continue;
        Variant value;
        // An unresolved token, or one whose value isn't text, adds nothing to the result.
        if (Resolve(qualifier, name, quoted, value, ModeText, 0) && value.Type() == VT_BSTR)
            result += value.Text();
    }
    return result;
}

Variant CInfoSource::EvaluateField(const std::optional<QString> &reference, std::int32_t option, void *context)
{
    Variant value;
    // No reference at all asks the source with an empty name.
    if (!reference) {
        if (GetValueEx(context, std::nullopt, QString(), false, value, ModePicture, option))
            return value;
        return Variant();
    }
    QString rest = *reference;
    if (rest.startsWith(QLatin1Char('@'))) {
        if (rest.size() == 1)
            return Variant();
        rest.remove(0, 1);
    }
    // The whole reference is tried as a name first, so a name with spaces or colons is found
    // before it would be split.
    if (GetValueEx(context, std::nullopt, rest, false, value, ModePicture, option))
        return value;

    const TOKEN_PART first = ReadTokenPart(rest, 0);
    std::optional<TOKEN_PART> second;
    // A quoted first part is a complete name here, so a colon after it starts no second part,
    // unlike in ExpandText.
    if (!first.quoted && first.end < rest.size() && rest[first.end] == QLatin1Char(':'))
        second = ReadTokenPart(rest, first.end + 1);
    std::optional<QString> qualifier;
    QString name;
    bool quoted = false;
    if (!ChooseQualifierAndName(first, second ? &*second : nullptr, qualifier, name, quoted))
        return Variant();
    // The failed first try may have left something in value.
    value.Clear();
    if (GetValueEx(context, qualifier, name, quoted, value, ModePicture, option))
        return value;
    return Variant();
}
