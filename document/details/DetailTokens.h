#pragma once
// Detail fields named in text tokens (an at sign and a field name or alias), name parts
// worked out from whatever fields a job has, name patterns, and name case.
//
// Expanded values are returned as they are stored: separators, "." and ".." and control
// characters stay. Whoever builds a file or folder name from them cleans each piece.
#include "document/details/Details.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

// The all-fields pattern: every field's value, joined by ", ".
inline constexpr const char *AllFieldsPattern = "@<>[, ]";

// (field id, role of the alias that matched). The id is empty when no field answers.
std::pair<QString, std::int32_t> FindDetailFieldIdForToken(const QString &token, bool exact, const CDetailsFields &fields);
// The stored value of the named field (empty when it has none), or VT_ERROR E_INVALIDARG.
Variant GetDetailValueForToken(const QString &token, bool exact, const CDetailsFields &fields, const CDetailsValues &values);
// The display value of a token (VT_BSTR), computed tokens included, or VT_ERROR E_INVALIDARG.
Variant EvaluateDetailToken(const QString &token, bool exact, const CDetailsFields &fields, const CDetailsValues &values);
QString ExpandNamePattern(const QString &pattern, const CDetailsFields &fields, const CDetailsValues &values);
// Splits at spaces; joins surname prefixes (van der Berg) to the last name. False for fewer
// than two words, outputs untouched; middle is appended to, not replaced.
bool SplitFullName(const QString &fullName, QString &first, QString &middle, QString &last);
// The id of the unique identifier field, or empty.
QString FindUniqueIdField(const CDetailsFields &fields);
// Runs of ASCII letters become Capitalised; runs beginning with "mc" also capitalise the third.
QString MakeNameCase(const QString &text);
// The element at a 1-based position, empty outside the list.
QString GetStringAt1Based(const QStringList &list, std::int32_t position);
