/*
 * Compares, writes and reads the four tag pairs. No count is stored, so writer and reader both
 * rely on the fixed array size and order.
 */
#include "document/details/DetailsTags.h"

#include "common/Archive.h"

bool CDetailsTags::operator==(const CDetailsTags &other) const
{
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].useDefault != other.pairs[i].useDefault)
            return false;
        // A text is ignored while its flag is set: (1, "a") equals (1, "b"), but (0, "a") differs
        // from (0, "b").
        if (pairs[i].useDefault == 0 && pairs[i].text != other.pairs[i].text)
            return false;
    }
    return true;
}

void WriteDetailsTags(jvq::Archive &ar, const CDetailsTags &tags)
{
    jvq::WriteVersion(ar, 0x0100);
    for (const auto &pair : tags.pairs) {
        jvq::WriteVersion(ar, 0x0100);
        ar.WriteByte(pair.useDefault);
        jvq::WriteArchiveString(ar, pair.text);
    }
}

void ReadDetailsTags(jvq::Archive &ar, CDetailsTags &tags)
{
    jvq::ReadVersion(ar, {1}, "DetailsTags", 60);
    for (auto &pair : tags.pairs) {
        jvq::ReadVersion(ar, {1}, "DetailsTags", 43);
        pair.useDefault = ar.ReadByte();
        pair.text = jvq::ReadCString(ar);
    }
}
