/*
 * Runs the ICC reader over a profile source with a filtering description reader and copies the
 * four texts out only on success; the file variant opens the path and hands its reader to the same
 * function.
 */
#include "color/ProfileTexts.h"

namespace {

// Tells a profile refused by the filters from one whose walk the reader ended.
class FilteringReader : public IccDescriptionReader
{
public:
    int Header(const std::uint8_t *header) override
    {
        const int result = IccDescriptionReader::Header(header);
        rejected = result != 0;
        return result;
    }
    bool rejected = false;
};

} // namespace

int ReadProfileTexts(jvq::iccReader &source, const std::vector<IccSignature> &classFilter,
                     const std::vector<IccSignature> &colorSpaceFilter, ProfileTexts &out)
{
    out = ProfileTexts();
    FilteringReader reader;
    reader.classFilter = classFilter;
    reader.colorSpaceFilter = colorSpaceFilter;
    const int result = ReadIccProfile(source, reader);
    // Tested before result, so a refused header gives kProfileRejected whatever ReadIccProfile
    // returned.
    if (reader.rejected)
        return kProfileRejected;
    // Only negatives are failures: a positive result still fills the texts and becomes 0.
    if (result < 0)
        return result;
    out.description = reader.description;
    out.manufacturer = reader.manufacturer;
    out.model = reader.model;
    out.copyright = reader.copyright;
    return 0;
}

int ReadProfileFileTexts(const QString &absolutePath, const std::vector<IccSignature> &classFilter,
                         const std::vector<IccSignature> &colorSpaceFilter, ProfileTexts &out)
{
    // Cleared here too, since a failed open returns before ReadProfileTexts could drop old texts.
    out = ProfileTexts();
    IccFileReader file;
    if (!file.Open(absolutePath))
        return -1;
    return ReadProfileTexts(file, classFilter, colorSpaceFilter, out);
}
