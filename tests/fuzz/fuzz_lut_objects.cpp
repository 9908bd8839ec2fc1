// Feeds arbitrary bytes to the readers of the LUT objects a job keeps with an image's import
// correction: the LUT entry (name, description and the saved object with its class id), a
// list of entries, and the sharpening values kept beside them; the first byte chooses. Damaged
// input may only raise the archive's, the program's or a COM error; whatever reads must
// write back to bytes that read back to the same bytes, and a LUT object that loads must give
// its table and control points in their stated form.
#include "common/MyException.h"
#include "common/Sharpen.h"
#include "engine/components/Lut.h"
#include "tests/fuzz/fuzz_round_trip.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

using fuzzsupport::Require;

void CheckLut(const LUT &lut)
{
    Variant table;
    lut.GetTable(table);
    if (!lut.object) {
        Require(table.Type() == VT_EMPTY);
        return;
    }
    Require(table.Type() == (VT_ARRAY | VT_UI1));
    const std::int32_t mode = lut.object->GetChannelMode();
    Require(mode == components::LUT_CHANNEL_MASTER || mode == components::LUT_CHANNEL_COLOUR);
    for (int channel = 0; channel < 4; ++channel) {
        components::LutPoints points;
        Require(SUCCEEDED(lut.object->GetChannelPoints(channel, &points)));
        Require(points.empty() || components::IsValidLutPoints(points));
    }
}

void CheckList(const LUTList &list)
{
    for (int i = 0; i < list.GetCount(); ++i)
        CheckLut(list.GetAt(i));
}

void Run(const QByteArray &bytes, std::uint8_t which)
{
    switch (which % 3) {
    case 0: fuzzsupport::RequireStableWrite<LUT>(bytes, ReadLUT, WriteLUT, CheckLut); break;
    case 1: fuzzsupport::RequireStableWrite<LUTList>(bytes, ReadLUTList, WriteLUTList, CheckList); break;
    default: fuzzsupport::RequireStableWrite<SharpenValues>(bytes, ReadSharpenValues, WriteSharpenValues); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    RegisterLutComponent();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    return fuzzsupport::RunPickedInput(data, size, Run);
}
