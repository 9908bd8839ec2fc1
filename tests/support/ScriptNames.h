#pragma once
// Pupils' names in many scripts, for the tests that follow a name from the job into what the
// program prints, shows and writes: each row with the forms it must take, spelt out.

#include <QString>

#include <vector>

namespace scriptnames {

struct NAME_ROW
{
    const char *script;
    QString last, first;
    // The last name in capitals, in small letters, and what a file that could only hold
    // Windows-1252 would hold for "last, first" ('?' for each UTF-16 unit the code page lacks).
    QString upper, lower, pspa;
};

inline QString U(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

inline const std::vector<NAME_ROW> &Rows()
{
    static const std::vector<NAME_ROW> rows = {
        {"Latin with accents", U("M\u00fcller-L\u00fcdenscheid"), U("Zo\u00eb"), U("M\u00dcLLER-L\u00dcDENSCHEID"),
         U("m\u00fcller-l\u00fcdenscheid"), U("M\u00fcller-L\u00fcdenscheid, Zo\u00eb")},
        {"Cyrillic", U("\u0418\u0432\u0430\u043d\u043e\u0432"), U("\u0418\u0432\u0430\u043d"),
         U("\u0418\u0412\u0410\u041d\u041e\u0412"), U("\u0438\u0432\u0430\u043d\u043e\u0432"), U("??????, ????")},
        {"Greek with a final sigma",
         U("\u03a0\u03b1\u03c0\u03b1\u03b4\u03cc\u03c0\u03bf\u03c5\u03bb\u03bf\u03c2"), U("\u039d\u03af\u03ba\u03bf\u03c2"),
         U("\u03a0\u0391\u03a0\u0391\u0394\u038c\u03a0\u039f\u03a5\u039b\u039f\u03a3"),
         U("\u03c0\u03b1\u03c0\u03b1\u03b4\u03cc\u03c0\u03bf\u03c5\u03bb\u03bf\u03c2"), U("????????????, ?????")},
        {"Vietnamese", U("Nguy\u1ec5n"), U("V\u0103n"), U("NGUY\u1ec4N"), U("nguy\u1ec5n"), U("Nguy?n, V?n")},
        {"Chinese", U("\u738b"), U("\u5c0f\u660e"), U("\u738b"), U("\u738b"), U("?, ??")},
        {"Japanese", U("\u5c71\u7530"), U("\u306f\u306a\u3053"), U("\u5c71\u7530"), U("\u5c71\u7530"), U("??, ???")},
        {"Arabic", U("\u0645\u062d\u0645\u062f"), U("\u0639\u0644\u064a"), U("\u0645\u062d\u0645\u062f"),
         U("\u0645\u062d\u0645\u062f"), U("????, ???")},
        {"combining accents", U("Zoe\u0308"), U("Jose\u0301"), U("ZOE\u0308"), U("zoe\u0308"), U("Zoe?, Jose?")},
        {"an emoji", U("Kid\U0001F600"), U("Ann"), U("KID\U0001F600"), U("kid\U0001F600"), U("Kid??, Ann")},
    };
    return rows;
}

} // namespace scriptnames
