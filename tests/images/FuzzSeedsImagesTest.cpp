// The images list and LUT objects fuzzers' seeds (tests/support/FuzzSeeds.h): an images list
// as the list's writer stores it, with crops, colour corrections, both kinds of chroma key
// (with key areas), details and a kept import correction whose LUT object has control
// points; and that LUT entry, a list of entries and the sharpening values as their writers
// store them. The LUT fuzzer's first byte chooses: 0 an entry, 1 a list, 2 sharpening.
#include "common/Archive.h"
#include "common/Sharpen.h"
#include "engine/components/Lut.h"
#include "images/ImagesList.h"
#include "support/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

LUT SeedLut()
{
    LUT lut;
    lut.name = QStringLiteral("Warm");
    lut.description = QStringLiteral("Red up, blue down");
    lut.SetChannelColour();
    components::LutTable red = components::LutObject::Identity();
    for (int i = 0; i < 256; ++i)
        red[std::size_t(i)] = std::uint8_t(std::min(255, i + i / 8));
    EXPECT_EQ(lut.GetObject()->SetChannelTable(1, red), S_OK);
    EXPECT_EQ(lut.GetObject()->SetChannelPoints(1, {{0, 0}, {128, 144}, {255, 255}}), S_OK);
    return lut;
}

IMPORT_ADJUST SeedCorrection()
{
    IMPORT_ADJUST adjust;
    adjust.quarterTurns = 1;
    adjust.flipHorizontal = 1;
    adjust.lut = SeedLut();
    adjust.sharpen.on = 1;
    adjust.sharpen.kernel = 5;
    adjust.sharpen.strength = 80;
    return adjust;
}

TEST(FuzzSeeds, ImagesListAndLutObjectsAsTheirWritersStoreThem)
{
    CImagesList list;
    CImagesList::IMAGE plain;
    plain.id = QStringLiteral("0J4K7Q2M9X1B5C8D3F6G0H2L4");
    plain.number = 1;
    plain.fileName = QStringLiteral("Card/IMG_0001.JPG");
    plain.flags = CImagesList::FlagReplaced;
    list.Add(plain);

    CImagesList::IMAGE corrected;
    corrected.id = QStringLiteral("1P3R5T7V9W0Y2Z4A6B8C1D3E5");
    corrected.number = 2;
    corrected.fileName = QStringLiteral("IMG_0002.JPG");
    corrected.cropScale = {0.125, -0.25, 1.5};
    corrected.colorCorrect = {40, -40, 10, -5, 20, -20};
    corrected.rotation = 450;
    corrected.EditChromaKey().enabled = 1;
    corrected.EditChromaKey().baseColor = 1;
    CDetailsValues values;
    values.SetValue(QStringLiteral("F-POSE"), Variant(QStringLiteral("Pose 2")));
    corrected.SetDetailValues(values);
    corrected.flags = CImagesList::FlagReplaced | CImagesList::FlagTagged | CImagesList::FlagPreviewOnly;
    corrected.SetCorrection(SeedCorrection());
    list.Add(corrected);

    CImagesList::IMAGE keyed;
    keyed.id = QStringLiteral("2S4U6W8Y0A1C3E5G7I9K2M4O6");
    keyed.number = 7;
    keyed.colorCorrect.saturation = 40;
    keyed.EditChromaKey().mode = ChromaKeyParameters;
    keyed.EditChromaKey().enabled = 1;
    keyed.EditChromaKey().parameters = QStringLiteral("hue=120;tol=0.2");
    keyed.EditChromaKey().areas1 = {{KeyAreaRectangle, 1, 2, 30, 40}};
    keyed.EditChromaKey().areas2 = {{KeyAreaEllipse, 5, 5, 10, 12}};
    keyed.flags = CImagesList::FlagBlank | CImagesList::FlagOff;
    list.Add(keyed);

    jvq::TArchiveMemory ar;
    const CImagesList::Repeats repeats = list.Write(ar);
    EXPECT_EQ(repeats.number, list.GetCount()) << "the seed would be a list the open refuses";
    EXPECT_EQ(repeats.id, list.GetCount()) << "the seed would be a list the open refuses";
    fuzzseeds::Seed("fuzz_images_list", QStringLiteral("list"), ar.ToByteArray());

    const LUT lut = SeedLut();
    fuzzseeds::Seed("fuzz_lut_objects", QStringLiteral("lut"), fuzzseeds::Written(lut, WriteLUT), 0);
    fuzzseeds::Seed("fuzz_lut_objects", QStringLiteral("image-correction-lut"), list.Get(corrected.id)->GetStoredCorrection().lut,
                    0);
    LUTList luts;
    luts.Add(lut);
    LUT identity;
    identity.name = QStringLiteral("None");
    luts.Add(identity);
    fuzzseeds::Seed("fuzz_lut_objects", QStringLiteral("lut-list"), fuzzseeds::Written(luts, WriteLUTList), 1);
    fuzzseeds::Seed("fuzz_lut_objects", QStringLiteral("sharpen"), list.Get(corrected.id)->GetStoredCorrection().sharpen, 2);
}

} // namespace
