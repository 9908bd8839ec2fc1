/*
 * Turns cell values into display text and typed text back into values, choosing the route by cell
 * type. Formatting converts the Variant to the type's own variant type and then to text; parsing
 * checks the text first and wraps the result once it has passed. Formatting swallows conversion
 * errors and gives an empty text, whereas the equality test and the direct conversions to bool and
 * text let ComError reach the caller. Nothing here keeps state between calls, so the functions can
 * be called in any order.
 */
#include "controls/GridValue.h"

#include "common/Locale.h"
#include "platform/text/CodePage.h"

#include <QLocale>

#include <cmath>
#include <algorithm>
#include <limits>

namespace {

// An empty text counts as blank too, since the loop then finds nothing against it.
bool isBlankOnly(const QString &text)
{
    for (QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

} // namespace

bool ParseStrictInt32(const QString &text, std::int32_t *out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    int i = 0;
    if (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-'))
        i = 1;
    if (i >= t.size())
        return false;
    // Each character after the sign must be an ASCII digit: "12-3" stops at the '-', and digits of
    // other scripts fall outside '0' to '9'.
    for (int k = i; k < t.size(); ++k) {
        if (t[k] < QLatin1Char('0') || t[k] > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, 10);
    // The 64-bit parse leaves room to see an overflow: 2147483648 parses but lies above the 32-bit
    // maximum and is refused, while -2147483648 just fits.
    if (!ok || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return false;
    if (out)
        *out = std::int32_t(v);
    return true;
}

bool ParseStrictDouble(const QString &text, double *out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Only digits, one sign, a point and an exponent: no group separators, no "inf"/"nan", no comma.
    for (QChar c : t) {
        // toLatin1 gives 0 for a character outside Latin-1, which is not in the list, so such a
        // text is refused.
        const char a = c.toLatin1();
        if (!((a >= '0' && a <= '9') || a == '.' || a == '+' || a == '-' || a == 'e' || a == 'E'))
            return false;
    }
    bool ok = false;
    // The filter above does not look at the order of the characters: "1-2" passes it and is
    // refused here. The C locale keeps the point as decimal sign whatever the user's settings are.
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    if (out)
        *out = v;
    return true;
}

QString GridFormatLocalDate(DATE date)
{
    const COleDateTime dt(date);
    if (dt.GetStatus() != COleDateTime::valid)
        return QString();
    return FormatLocalDate(dt);
}

bool GridParseLocalDate(const QString &text, DATE *out)
{
    const COleDateTime dt = ParseLocalDate(text.trimmed());
    if (dt.GetStatus() != COleDateTime::valid)
        return false;
    if (out)
        *out = dt.m_dt;
    return true;
}

QString GridFormatLocalCurrency(std::int64_t tenThousandths)
{
    return FormatLocalCurrency(COleCurrency::FromRaw(tenThousandths));
}

bool GridParseLocalCurrency(const QString &text, std::int64_t *out)
{
    const COleCurrency c = ParseLocalCurrency(text.trimmed());
    if (c.GetStatus() != COleCurrency::valid)
        return false;
    if (out)
        *out = c.m_cur;
    return true;
}

QString FormatCellValue(const Variant &value, int cellType, int places)
{
    // A failed ChangedType raises ComError; the catch at the end turns that into an empty cell
    // text.
    try {
        switch (cellType) {
        case GRID_TYPE_STRING:
            if (value.Type() == VT_BSTR)
                return value.Text();
            return value.ChangedType(VT_BSTR).Text();
        case GRID_TYPE_INTEGER:
            if (value.IsEmpty())
                return QString();
            return QString::number(value.ChangedType(VT_I4).lVal());
        case GRID_TYPE_DECIMAL: {
            if (value.IsEmpty())
                return QString();
            const double v = value.ChangedType(VT_R8).dblVal();
            if (!std::isfinite(v))
                return QString();
            const int p = places < 0 ? 0 : places;
            QString s = QString::number(v, 'f', p);
            // Without fraction digits the point is still shown, so 5 becomes "5."; a negative
            // places counts as 0 and ends up here as well.
            if (p == 0)
                s += QLatin1Char('.');
            return s;
        }
        case GRID_TYPE_DATE: {
            if (value.IsEmpty())
                return QString();
            const DATE d = value.ChangedType(VT_DATE).date();
            return GridFormatLocalDate(d);
        }
        case GRID_TYPE_CURRENCY: {
            if (value.IsEmpty())
                return QString();
            return GridFormatLocalCurrency(value.ChangedType(VT_CY).cyVal());
        }
        default:
            return QString();
        }
    } catch (const ComError &) {
        return QString();
    }
}

Variant ParseCellText(const QString &text, int cellType, bool *ok)
{
    if (ok)
        *ok = true;
    if (text.isEmpty())
        return Variant();
    // Blank texts return an empty Variant with *ok left true, so a caller can tell a cleared cell
    // from a bad entry, which goes through here.
    auto refuse = [ok]() {
        if (ok)
            *ok = false;
        return Variant();
    };
    switch (cellType) {
    // Blanks are content for a string cell, while the number, date and currency cases below read
    // them as an empty cell.
    case GRID_TYPE_STRING: return Variant(text);
    case GRID_TYPE_INTEGER: {
        if (isBlankOnly(text))
            return Variant();
        std::int32_t v = 0;
        if (!ParseStrictInt32(text, &v))
            return refuse();
        return Variant(v);
    }
    case GRID_TYPE_DECIMAL: {
        if (isBlankOnly(text))
            return Variant();
        double v = 0;
        if (!ParseStrictDouble(text, &v))
            return refuse();
        return Variant(v);
    }
    case GRID_TYPE_DATE: {
        if (isBlankOnly(text))
            return Variant();
        DATE d = 0;
        if (!GridParseLocalDate(text, &d))
            return refuse();
        Variant v;
        v.SetDate(d);
        return v;
    }
    case GRID_TYPE_CURRENCY: {
        if (isBlankOnly(text))
            return Variant();
        std::int64_t c = 0;
        if (!GridParseLocalCurrency(text, &c))
            return refuse();
        Variant v;
        v.SetCy(c);
        return v;
    }
    default: return Variant();
    }
}

bool VariantEqual(const Variant &a, const Variant &b)
{
    // An object equals itself before its type is looked at, so this holds even for a NaN or a type
    // the switch would throw on.
    if (&a == &b)
        return true;
    const VARTYPE ta = a.Type();
    const VARTYPE tb = b.Type();
    if (ta != tb) {
        // Nothing is converted to compare: VT_I4 5 and VT_R8 5.0 are unequal. The throw below is
        // therefore reached only when both sides have the same unsupported type.
        return (ta == VT_EMPTY || ta == VT_NULL) && (tb == VT_EMPTY || tb == VT_NULL);
    }
    switch (ta) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_I2:
    case VT_BOOL: return a.iVal() == b.iVal();
    case VT_I4:
    case VT_ERROR: return a.lVal() == b.lVal();
    case VT_UNKNOWN:
    case VT_DISPATCH: return a.ObjectPtr() == b.ObjectPtr();
    case VT_R4: return a.fltVal() == b.fltVal();
    case VT_R8:
    // Exact comparison without a tolerance; two separate NaN values are unequal.
    case VT_DATE: return a.dblVal() == b.dblVal();
    case VT_CY: return a.cyVal() == b.cyVal();
    case VT_BSTR: return a.Text() == b.Text();
    case 14: // VT_DECIMAL: all payload bytes
        return a.RawBits() == b.RawBits();
    case VT_UI1: return a.bVal() == b.bVal();
    default: ThrowComError(E_INVALIDARG);
    }
}

bool VariantToBool(const Variant &value)
{
    if (value.IsEmpty())
        return false;
    // VT_BOOL stores true as -1, hence the test against 0 and not against 1.
    if (value.Type() == VT_BOOL)
        return value.boolVal() != 0;
    return value.ChangedType(VT_BOOL).boolVal() != 0;
}

QString GridVariantToText(const Variant &value)
{
    if (value.Type() == VT_BSTR)
        return value.Text();
    return value.ChangedType(VT_BSTR).Text();
}

int GridCompareAnsi(const QString &a, const QString &b)
{
    // The code page's byte order; characters it lacks come after, by code, and never
    // compare equal to one another.
    return text::CompareWindows1252(a, b);
}
