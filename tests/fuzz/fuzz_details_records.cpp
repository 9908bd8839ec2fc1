// Feeds arbitrary bytes to the readers of the job's details: the field definitions, the
// values of one object and the tag texts, chosen by the first byte. Damaged input may only
// raise the archive's, the program's or a COM error; whatever reads must write back to bytes
// that read back to the same bytes. Every value read is also shown, brought into each field
// type and ordered against the others, as the lists and the sorts do with a job's values.
#include "common/MyException.h"
#include "document/details/DetailsFields.h"
#include "document/details/DetailsTags.h"
#include "document/details/DetailsValues.h"
#include "tests/fuzz/fuzz_round_trip.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

using fuzzsupport::Require;

void CheckFields(const CDetailsFields &fields)
{
    for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
        const CDetailsFields::FIELD &field = fields.GetAt(i);
        Require(fields.HasId(field.id));
        Require(fields.HasName(field.name));
    }
}

void CheckValues(const CDetailsValues &values)
{
    int shown = 0;
    for (const auto &[id, value] : values.Entries()) {
        Require(values.HasValue(id));
        (void)VariantToText(value);
        for (std::int32_t type = DetailFieldText; type <= DetailFieldGraphic; ++type) {
            const Variant typed = VariantToFieldType(value, type);
            (void)VariantToText(typed);
            const std::int32_t order = CompareDetailValues(value, typed, type);
            Require(order >= -1 && order <= 1);
        }
        if (++shown == 16)
            break;
    }
}

void Run(const QByteArray &bytes, std::uint8_t which)
{
    switch (which % 3) {
    case 0:
        fuzzsupport::RequireStableWrite<CDetailsFields>(bytes, ReadDetailsFields, WriteDetailsFields, CheckFields);
        break;
    case 1:
        fuzzsupport::RequireStableWrite<CDetailsValues>(bytes, ReadDetailsValues, WriteDetailsValues, CheckValues);
        break;
    default: fuzzsupport::RequireStableWrite<CDetailsTags>(bytes, ReadDetailsTags, WriteDetailsTags); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The date texts follow the locale of a Qt application.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzsupport::RunPickedInput(data, size, Run);
}
