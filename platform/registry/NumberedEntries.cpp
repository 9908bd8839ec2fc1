/*
 * Turns the names a settings section holds into the sorted numbers of a list's entries, and
 * settles which numbers a stored list reads. NumberOfName parses a single name; the listing
 * functions and the deletion build on it. The ascending numbers from a listing are what
 * StoredListNumbers needs to weigh "Count" against.
 */
#include "platform/registry/NumberedEntries.h"

#include "platform/registry/Profile.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>

int NumberOfName(const QString &name, const NumberedName &form)
{
    // Below 1 also when prefix and suffix would overlap in a short name, so mid() gets a valid
    // range. "Field3_From" with "Field" and "_From" leaves 1.
    const qsizetype digits = name.size() - form.prefix.size() - form.suffix.size();
    // INT_MAX has 10 digits.
    if (digits < 1 || digits > 10 || !name.startsWith(form.prefix, Qt::CaseInsensitive) ||
        !name.endsWith(form.suffix, Qt::CaseInsensitive))
        return 0;
    const QStringView number = QStringView(name).mid(form.prefix.size(), digits);
    if (number.front() == QLatin1Char('0'))
        return 0;
    std::int64_t value = 0;
    for (const QChar c : number) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        value = value * 10 + (c.unicode() - '0');
    }
    // Ten digits may pass INT_MAX but fit 64 bits: 2147483648 gets here intact and gives 0.
    return value <= std::numeric_limits<int>::max() ? int(value) : 0;
}

namespace {

std::vector<int> NumbersIn(const QStringList &names, const QList<NumberedName> &forms)
{
    std::vector<int> numbers;
    for (const QString &name : names) {
        for (const NumberedName &form : forms) {
            if (const int n = NumberOfName(name, form)) {
                numbers.push_back(n);
                break;
            }
        }
    }
    std::sort(numbers.begin(), numbers.end());
    // Two forms can yield the same number, as "Field3_From" and "Field3_To" would.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

} // namespace

std::vector<int> NumberedValues(const QString &section, const QList<NumberedName> &forms)
{
    return NumbersIn(AppSettings().ValueNames(section), forms);
}

std::vector<int> NumberedSubSections(const QString &section, const QList<NumberedName> &forms)
{
    return NumbersIn(AppSettings().SubSections(section), forms);
}

std::vector<int> StoredListNumbers(const QString &section, const std::vector<int> &present)
{
    if (present.empty())
        return {};
    // "Count", but no more than the highest entry present.
    const int length = std::clamp(GetProfileInt(section, QStringLiteral("Count"), 0), 0, present.back());
    const auto within = std::upper_bound(present.begin(), present.end(), length);
    const std::size_t entries = std::size_t(within - present.begin());
    std::vector<int> numbers;
    // The numbers are distinct and start at 1, so the difference is the count of gaps and never
    // wraps. With "Count" 1000, the numbers 1, 2, 5 give length 5 and 2 gaps against 3 entries, so
    // 1 to 5 are read; 1 and 900 give 898 gaps against 2, so just those two are.
    if (std::size_t(length) - entries <= entries) {
        // No more gaps than entries: each reads as an empty entry, as it always has.
        numbers.resize(std::size_t(length));
        std::iota(numbers.begin(), numbers.end(), 1);
    } else {
        numbers.assign(present.begin(), within);
    }
    return numbers;
}

void DeleteNumberedValuesAbove(const QString &section, const QList<NumberedName> &forms, int count)
{
    SettingsStore &store = AppSettings();
    // The names are a list of their own, so deleting inside the loop does not disturb it.
    for (const QString &name : store.ValueNames(section)) {
        for (const NumberedName &form : forms) {
            if (NumberOfName(name, form) > count) {
                store.DeleteValue(section, name);
                break;
            }
        }
    }
}
