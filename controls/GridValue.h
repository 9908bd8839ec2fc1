#pragma once
/// Conversions between a grid cell's text and its value, by cell type, and the value equality that
/// choice look-ups and the end of an edit use.
///
/// Integer and decimal texts must be exactly one number (blanks around it allowed): "12-3" is refused
/// rather than read as 12, so what the operator typed is never stored as something else.

#include "platform/com/Variant.h"

#include <QString>

/// Cell types.
enum GridCellType : int {
    GRID_TYPE_TEXT = 0,
    GRID_TYPE_CHOICE = 1,
    GRID_TYPE_STRING = 2,
    GRID_TYPE_INTEGER = 3,
    GRID_TYPE_DECIMAL = 4,
    GRID_TYPE_DATE = 5,
    GRID_TYPE_CURRENCY = 6,
    GRID_TYPE_CHECKBOX = 7,
    GRID_TYPE_BUTTON = 8,
    GRID_TYPE_PLUSMINUS = 9,
};

/// The text of a value for a cell of the type; decimals with places fraction digits. Empty for an empty
/// value, for a value that does not convert and for types without a text form.
QString FormatCellValue(const Variant &value, int cellType, int places);

/// The value of a text for a cell of the type. An empty text gives VT_EMPTY for every type. When the
/// text is not empty but is no value of the type, *ok is set false and VT_EMPTY returned.
Variant ParseCellText(const QString &text, int cellType, bool *ok = nullptr);

/// Whether two values are equal: different types never are (VT_EMPTY and VT_NULL excepted); texts by
/// content. Types without a comparison (VT_VARIANT, 15, VT_I1, VT_UI2 and above, flags included) throw
/// ComError E_INVALIDARG.
bool VariantEqual(const Variant &a, const Variant &b);

/// The boolean of a check-box or plus/minus value; false when empty. Throws ComError when the value
/// cannot be converted.
bool VariantToBool(const Variant &value);

/// A value as text (a VT_BSTR as it is, anything else converted); throws ComError on failure.
QString GridVariantToText(const Variant &value);

/// The integer forms the sort compares; false when the text gives no value.
bool ParseStrictInt32(const QString &text, std::int32_t *out);
bool ParseStrictDouble(const QString &text, double *out);

/// Local date and currency texts. Kept here so the grid has one place that knows the locale rules.
QString GridFormatLocalDate(DATE date);
QString GridFormatLocalCurrency(std::int64_t tenThousandths);
/// false for a text that is no date / amount.
bool GridParseLocalDate(const QString &text, DATE *out);
bool GridParseLocalCurrency(const QString &text, std::int64_t *out);

/// Compares two texts as unsigned Windows-1252 bytes (what the sort of text cells does); characters
/// outside the code page come after all of those, by code, so names of other scripts sort apart.
int GridCompareAnsi(const QString &a, const QString &b);
