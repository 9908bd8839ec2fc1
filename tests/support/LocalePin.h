#pragma once
// The user's locale pinned to English (United States) for a test's life, so dates, numbers
// and amounts are written and read in one known form ("$40.00"); the locale before it comes
// back at the end. Header-only.
#include "common/Locale.h"

#include <QLocale>

struct PinUsLocale {
    QLocale saved;
    PinUsLocale()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ResetLocaleCache();
    }
    ~PinUsLocale()
    {
        QLocale::setDefault(saved);
        ResetLocaleCache();
    }
    PinUsLocale(const PinUsLocale &) = delete;
    PinUsLocale &operator=(const PinUsLocale &) = delete;
};
