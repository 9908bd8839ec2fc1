// The details records fuzzer's seeds (tests/support/FuzzSeeds.h): field definitions of every
// type and role, the values of one subject in each type a field stores, and the tag texts,
// as their writers store them. The first byte chooses: 0 fields, 1 values, 2 tags.
#include "common/Archive.h"
#include "document/details/DetailsFields.h"
#include "document/details/DetailsTags.h"
#include "document/details/DetailsValues.h"
#include "support/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

// The three blocks do not depend on each other: each fills one record, runs it through its own
// writer and stores the result as a seed. The last argument of Seed must agree with the choice the
// fuzzer makes from the first byte.
TEST(FuzzSeeds, DetailsFieldsValuesAndTagsAsTheirWritersStoreThem)
{
    CDetailsFields fields;
    // The braces are filled by position: id, label, type, two further texts and the role. Empty
    // braces leave those two texts empty.
    fields.Add({QStringLiteral("F-LAST"), QStringLiteral("Last"), DetailFieldText, {}, {}, DetailRoleLastName});
    fields.Add({QStringLiteral("F-FIRST"), QStringLiteral("First"), DetailFieldText, {}, {}, DetailRoleFirstName});
    fields.Add({QStringLiteral("F-ID"), QStringLiteral("Student No"), DetailFieldText, {}, {}, DetailRoleUniqueId});
    fields.Add({QStringLiteral("F-AGE"), QStringLiteral("Age"), DetailFieldInteger, {}, {}, DetailRoleNone});
    fields.Add({QStringLiteral("F-HEIGHT"), QStringLiteral("Height"), DetailFieldReal, {}, {}, DetailRoleNone});
    fields.Add({QStringLiteral("F-BORN"), QStringLiteral("Born"), DetailFieldDate, {}, {}, DetailRoleBirthDate});
    fields.Add({QStringLiteral("F-PAID"), QStringLiteral("Paid"), DetailFieldCurrency, {}, {}, DetailRoleNone});
    fields.Add({QStringLiteral("F-RETAKE"), QStringLiteral("Retake"), DetailFieldYesNo, {}, {}, DetailRoleNone});
    // The only field with both further texts filled, so the seed holds them in their empty and
    // non-empty forms.
    fields.Add({QStringLiteral("F-LOGO"), QStringLiteral("Logo"), DetailFieldGraphic, QStringLiteral("x1"),
                QStringLiteral("x2"), DetailRoleNone});
    fields.Add(
        {QStringLiteral("F-ORDER"), QStringLiteral("\u00c9cole order"), DetailFieldText, {}, {}, DetailRoleOrder});
    fuzzseeds::Seed("fuzz_details_records", QStringLiteral("fields"), fuzzseeds::Written(fields, WriteDetailsFields),
                    0);

    CDetailsValues values;
    values.SetValue(QStringLiteral("F-LAST"), Variant(QStringLiteral("D\u00fcnn")));
    values.SetValue(QStringLiteral("F-FIRST"), Variant(QStringLiteral("Dora \"Di\"")));
    // The quotation marks put characters into the seed that a plain name would not.
    values.SetValue(QStringLiteral("F-ID"), Variant(QStringLiteral("0042")));
    // The cast fixes the stored type as a 32-bit integer, to go with the integer field F-AGE.
    values.SetValue(QStringLiteral("F-AGE"), Variant(std::int32_t(11)));
    values.SetValue(QStringLiteral("F-HEIGHT"), Variant(1.42));
    values.SetValue(QStringLiteral("F-BORN"), Variant(COleDateTime(2015, 3, 9, 0, 0, 0)));
    // COleCurrency takes whole units and ten-thousandths, so 24 and 5000 make 24.50.
    values.SetValue(QStringLiteral("F-PAID"), Variant(COleCurrency(24, 5000)));
    values.SetValue(QStringLiteral("F-RETAKE"), Variant(true));
    values.SetValue(QStringLiteral("F-LOGO"), Variant(QStringLiteral("logo.png")));
    // No field above has this id. Values are written without the field list, so an entry holding
    // nothing can be stored as well.
    values.SetValue(QStringLiteral("F-EMPTY"), Variant());
    fuzzseeds::Seed("fuzz_details_records", QStringLiteral("values"), fuzzseeds::Written(values, WriteDetailsValues),
                    1);

    CDetailsTags tags;
    // The names in braces are field ids from the first block. Three pairs carry 0 with a text and
    // one carries 1 with an empty text, so both forms are in the seed.
    tags.pairs[0] = {0, QStringLiteral("{F-LAST}, {F-FIRST}")};
    tags.pairs[1] = {0, QStringLiteral("{F-LAST}, {F-FIRST}")};
    tags.pairs[2] = {1, QString()};
    tags.pairs[3] = {0, QStringLiteral("{F-ID}")};
    fuzzseeds::Seed("fuzz_details_records", QStringLiteral("tags"), fuzzseeds::Written(tags, WriteDetailsTags), 2);
}

} // namespace
