// Reads arbitrary bytes as the job's images list ("@Images-Individual/@List"): every record
// with its crop, colour correction, chroma key, details, and the kept import correction (a
// LUT object and sharpening in their archive forms). Damaged input may only raise the
// archive's, the program's or a COM error; a list that reads must write back to bytes that
// read back to the same bytes, and each record's kept correction must read or be refused.
#include "common/MyException.h"
#include "engine/components/Lut.h"
#include "images/ImagesList.h"
#include "tests/fuzz/fuzz_round_trip.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

using fuzzsupport::Require;

void ReadList(jvq::Archive &ar, CImagesList &list)
{
    list.Read(ar);
}
void WriteList(jvq::Archive &ar, const CImagesList &list)
{
    // A list the read took holds no repeat the open would refuse.
    const CImagesList::Repeats repeats = list.Write(ar);
    Require(repeats.number == list.GetCount() && repeats.id == list.GetCount());
}

void CheckList(const CImagesList &list)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        const CImagesList::IMAGE &image = *list.GetAt(i);
        Require(list.Get(image.id) == &image && list.GetByNumber(image.number) == &image);
        Require(!list.FindByFileName(CImagesList::FileNameKey(image)).empty());
        const COLORCORRECT &cc = image.colorCorrect;
        Require(cc.intensity >= COLORCORRECT::kBalanceMin && cc.intensity <= COLORCORRECT::kBalanceMax);
        Require(cc.saturation >= COLORCORRECT::kSaturationMin && cc.saturation <= COLORCORRECT::kSaturationMax);
        Variant curves;
        cc.MakeCurves(curves);
        try {
            const IMPORT_ADJUST adjust = image.GetCorrection();
            Variant table;
            adjust.lut.GetTable(table);
        } catch (const jvq::TArchiveException &) {
        } catch (const ComError &) {
        }
    }
}

void Run(const QByteArray &bytes)
{
    fuzzsupport::RequireStableWrite<CImagesList>(bytes, ReadList, WriteList, CheckList);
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
    return fuzzsupport::RunInput(data, size, Run);
}
