#include "platform/registry/NumberedEntries.h"

#include "platform/registry/Profile.h"

#include <algorithm>
#include <cstdint>
#include <limits>

int NumberOfName(const QString &name, const NumberedName &form)
{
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
    return value <= std::numeric_limits<int>::max() ? int(value) : 0;
}

namespace {

int HighestNumber(const QStringList &names, const QList<NumberedName> &forms)
{
    int highest = 0;
    for (const QString &name : names)
        for (const NumberedName &form : forms)
            highest = std::max(highest, NumberOfName(name, form));
    return highest;
}

} // namespace

int HighestNumberedValue(const QString &section, const QList<NumberedName> &forms)
{
    return HighestNumber(AppSettings().ValueNames(section), forms);
}

int HighestNumberedSubSection(const QString &section, const QList<NumberedName> &forms)
{
    return HighestNumber(AppSettings().SubSections(section), forms);
}

int StoredListLength(const QString &section, int highestPresent)
{
    const int count = GetProfileInt(section, QStringLiteral("Count"), 0);
    return std::clamp(count, 0, std::max(0, highestPresent));
}

void DeleteNumberedValuesAbove(const QString &section, const QList<NumberedName> &forms, int count)
{
    SettingsStore &store = AppSettings();
    for (const QString &name : store.ValueNames(section)) {
        for (const NumberedName &form : forms) {
            if (NumberOfName(name, form) > count) {
                store.DeleteValue(section, name);
                break;
            }
        }
    }
}
