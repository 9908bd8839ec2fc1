#pragma once
// The two text orders of the job's collections: folder names by the unsigned bytes of
// their code-page form, and labels and per-subject texts by the single-byte comparison
// that folds the letters A to Z only.
#include "platform/text/CodePage.h"

#include <QString>

struct NameByteLess
{
    bool operator()(const QString &a, const QString &b) const
    {
        const qsizetype n = std::min(a.size(), b.size());
        for (qsizetype i = 0; i < n; ++i) {
            if (a[i] == b[i])
                continue;
            // Characters outside the code page sort after every byte, by code.
            const auto x = text::UnicodeToWindows1252(a[i]);
            const auto y = text::UnicodeToWindows1252(b[i]);
            const unsigned kx = x ? *x : 0x100u + a[i].unicode();
            const unsigned ky = y ? *y : 0x100u + b[i].unicode();
            if (kx != ky)
                return kx < ky;
        }
        return a.size() < b.size();
    }
};

struct NoCaseAsciiLess
{
    bool operator()(const QString &a, const QString &b) const { return text::CompareNoCaseAscii(a, b) < 0; }
};
