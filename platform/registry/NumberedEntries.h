#pragma once
// Lists kept in the settings as numbered entries: a "Count" value and entries named by a
// prefix, the number from 1 as "%d" writes it and a suffix ("Path3", "Field3_From", a
// section "Workspace3"). "Count" alone is not trusted: a damaged or hand-edited value of
// millions would make a list of millions of empty entries. A list's length is bounded by
// the entries the section holds: it reads as many entries as "Count" says, but none past
// the highest-numbered one present, and an entry missing below that reads as empty while
// such gaps are no more than the entries present; past that the gaps close up and the
// list is the entries present, in the order of their numbers. Saving deletes the entries
// numbered past the new count that the section holds, whatever the old count said.

#include <QList>
#include <QString>

#include <vector>

/// The form of a numbered entry's name; names compare ignoring case, as the store's do.
struct NumberedName {
    QString prefix;
    QString suffix;
};

/// The number of a name of that form (1 or more, no sign and no leading zero, at most
/// INT_MAX), or 0 when the name has another form.
int NumberOfName(const QString &name, const NumberedName &form);
/// The numbers of the section's values named in one of the forms, ascending, each once.
std::vector<int> NumberedValues(const QString &section, const QList<NumberedName> &forms);
/// The numbers of the section's subsections named in one of the forms, ascending, each once.
std::vector<int> NumberedSubSections(const QString &section, const QList<NumberedName> &forms);
/// The numbers of the entries the stored list of the section reads, in order, from its
/// "Count" (none when missing or negative) and the numbers present (ascending): a number
/// with no entry reads as an empty one. Never more than twice the entries present.
std::vector<int> StoredListNumbers(const QString &section, const std::vector<int> &present);
/// Deletes the section's values named in one of the forms with a number above count, found
/// by listing the section; every other value stays.
void DeleteNumberedValuesAbove(const QString &section, const QList<NumberedName> &forms, int count);
