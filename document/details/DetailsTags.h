#pragma once
// The tag-text setting of one object kind: four (use-default flag, pattern) pairs. Pair 1
// is the text that identifies an object, pair 2 its text in the match table; pairs 0 and 3
// are copies the editor keeps of them. An empty pattern selects the default text.
#include <QString>

#include <array>
#include <cstdint>

namespace jvq {
class Archive;
}

class CDetailsTags
{
public:
    struct PAIR
    {
        std::uint8_t useDefault = 0;
        QString text;
    };

    std::array<PAIR, 4> pairs;

    // Flags equal, and texts equal wherever the flag is 0.
    bool operator==(const CDetailsTags &other) const;
    bool operator!=(const CDetailsTags &other) const { return !(*this == other); }
};

void WriteDetailsTags(jvq::Archive &ar, const CDetailsTags &tags);
// Pairs read before a failure keep their new contents.
void ReadDetailsTags(jvq::Archive &ar, CDetailsTags &tags);
