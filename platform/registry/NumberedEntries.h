#pragma once
// Lists kept in the settings as numbered entries: a "Count" value and entries named by a
// prefix, the number from 1 as "%d" writes it and a suffix ("Path3", "Field3_From", a
// section "Workspace3"). "Count" alone is not trusted: a damaged or hand-edited value of
// millions would make a list of millions of empty entries. A list holds as many entries as
// "Count" says, but no more than its highest-numbered entry present; an entry missing below
// that reads as empty. Saving deletes the entries numbered past the new count that the
// section holds, whatever the old count said.

#include <QList>
#include <QString>

/// The form of a numbered entry's name; names compare ignoring case, as the store's do.
struct NumberedName {
    QString prefix;
    QString suffix;
};

/// The number of a name of that form (1 or more, no sign and no leading zero, at most
/// INT_MAX), or 0 when the name has another form.
int NumberOfName(const QString &name, const NumberedName &form);
/// The highest number among the section's values named in one of the forms; 0 when none.
int HighestNumberedValue(const QString &section, const QList<NumberedName> &forms);
/// The highest number among the section's subsections named in one of the forms; 0 when none.
int HighestNumberedSubSection(const QString &section, const QList<NumberedName> &forms);
/// How many entries the stored list of the section holds: its "Count" (0 when missing or
/// negative), but no more than the highest number present.
int StoredListLength(const QString &section, int highestPresent);
/// Deletes the section's values named in one of the forms with a number above count, found
/// by listing the section; every other value stays.
void DeleteNumberedValuesAbove(const QString &section, const QList<NumberedName> &forms, int count);
