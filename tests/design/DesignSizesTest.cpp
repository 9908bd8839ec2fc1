// Default sizes, page-size texts, captions and extra sizes.
#include "DesignFixtures.h"

#include "common/Archive.h"
#include "platform/registry/Profile.h"
#include "support/UserUnits.h"

using namespace design_fixtures;

TEST(DesignDefaultSizes, ProfileValuesBuiltInsAndUnitConversion)
{
    // Profile text is units, width and height. "4 254 203.2" is in millimetres, so a user of
    // inches gets 254 / 25.4 = 10 by 203.2 / 25.4 = 8. Text that is ignored leaves the built-in
    // size, which for kind 5 is also 10 x 8 inches.
    const struct {
        const char *name;
        int kind;
        const char *profile; // null: no value
        bool metric;
        int units;
        double width, height;
    } rows[] = {
        {"metric value used", 5, "4 254 203.2", false, 3, 10, 8},
        {"metric value shown metric", 5, "4 254 203.2", true, 4, 254, 203.2},
        {"units 0 ignored", 5, "0 1 1", false, 3, 10, 8},
        {"two fields ignored", 5, "3 10", false, 3, 10, 8},
        {"block stays abstract", 6, "4 3 5", true, 1, 3, 5},
        {"built-in page in mm", 5, nullptr, true, 4, 254, 203.2},
        {"built-in page in inch", 5, nullptr, false, 3, 10, 8},
        {"board built-in", 7, nullptr, true, 1, 9, 4},
        {"a kind never given a size", 9, nullptr, false, 3, 1, 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        // The sizes are shared by the whole process, so each row starts from a reset and from
        // profile entries without leftovers. The entries must be in place before the load that
        // reads them.
        ResetDesignDefaultSizes();
        for (int k : {5, 6, 7})
            WriteProfileString(QStringLiteral("Design"), QStringLiteral("Size%1").arg(k), std::nullopt);
        if (r.profile)
            WriteProfileString(QStringLiteral("Design"), QStringLiteral("Size%1").arg(r.kind), QString::fromLatin1(r.profile));
        LoadDesignDefaultSizes();
        // Set after loading: the conversion follows the user's units at the time of the lookup,
        // not those in force when the profile was read.
        ScopedUserUnits units(r.metric);
        const jvqImage::TJvqSize s = GetDesignDefaultSize(r.kind);
        // Kind 6 shows the exception to conversion: "4 3 5" comes back in units 1 with 3 and 5
        // unchanged.
        EXPECT_EQ(s.units, r.units);
        EXPECT_NEAR(s.width, r.width, 1e-9);
        EXPECT_NEAR(s.height, r.height, 1e-9);
    }
    // The 254 x 203.2 mm value of kind 5 is what a new page template measures.
    auto page = CreateDesignOfKind(5);
    {
        ScopedUserUnits units(true);
        ASSERT_TRUE(page->New());
    }
    // Read after the metric scope has ended, so this also shows that an image keeps the units it
    // was made with.
    const jvqImage::TJvqSize made = page->GetDefaultImage(true)->GetSize();
    EXPECT_EQ(made.units, 4);
    EXPECT_NEAR(made.width, 254, 1e-9);
    EXPECT_NEAR(made.height, 203.2, 1e-9);

    // Kind 9 was looked up: its unit entry is written at exit.
    SaveDesignDefaultSizes();
    EXPECT_EQ(GetProfileString(QStringLiteral("Design"), QStringLiteral("Size9")), QStringLiteral("2 1 1"));
    // The stored size is written, not the converted one: the page above was made in millimetres,
    // yet the entry is in inches.
    EXPECT_EQ(GetProfileString(QStringLiteral("Design"), QStringLiteral("Size5")), QStringLiteral("3 10 8"));
    // Leaves no shared sizes behind for tests that run later in the same process.
    ResetDesignDefaultSizes();
}

TEST(DesignPageSizeText, FormatParseAndCaptions)
{
    PAGE_SIZE letter{jvqImage::TJvqSize(3, 8.5, 11), PageSizeFit};
    // The text holds whole hundredths of a millimetre, cut and not rounded: 8.5 inches is 215.9 mm
    // but comes out as 21589.
    EXPECT_EQ(FormatPageSizeText(letter), QStringLiteral("21589:27939:1"));
    const PAGE_SIZE parsed = ParsePageSizeText(QStringLiteral("21589:27939:1"));
    // Parsing answers in millimetres even though the text was made from inches, so a round trip
    // keeps neither the units nor the last hundredth.
    EXPECT_EQ(parsed.size.units, 4);
    EXPECT_DOUBLE_EQ(parsed.size.width, 215.89);
    EXPECT_DOUBLE_EQ(parsed.size.height, 279.39);
    EXPECT_EQ(parsed.mode, PageSizeFit);
    // 100.005 mm is 10000.5 hundredths, and the half is dropped.
    EXPECT_EQ(FormatPageSizeText(PAGE_SIZE{jvqImage::TJvqSize(4, 100.005, 50), PageSizeResize}),
              QStringLiteral("10000:5000:0"));
    // Units 2 have no physical length to write, so the text is empty. Parsing empty text gives
    // units 2 and 1 x 1 again.
    EXPECT_EQ(FormatPageSizeText(PAGE_SIZE{jvqImage::TJvqSize(2, 1, 1), PageSizeFill}), QString());
    const PAGE_SIZE unit = ParsePageSizeText(QString());
    EXPECT_EQ(unit.size.units, 2);
    EXPECT_EQ(unit.size.width, 1);
    EXPECT_EQ(unit.size.height, 1);

    EXPECT_EQ(FormatSizeCaption(PAGE_SIZE{jvqImage::TJvqSize(4, 254, 203.2), PageSizeFit}),
              QStringLiteral("254mm x 203.2mm \u00B7 fit"));
    EXPECT_EQ(FormatSizeCaption(PAGE_SIZE{jvqImage::TJvqSize(3, 10, 8), PageSizeResize}),
              QStringLiteral("10\" x 8\" \u00B7 resize"));
    // A mode outside the three known ones adds no word and no dot, while a size in units 1, below,
    // leaves out the measurements and keeps the mode.
    EXPECT_EQ(FormatSizeCaption(PAGE_SIZE{jvqImage::TJvqSize(3, 10, 8), 3}), QStringLiteral("10\" x 8\""));
    EXPECT_EQ(FormatSizeCaption(PAGE_SIZE{jvqImage::TJvqSize(1, 3, 5), PageSizeFill}), QStringLiteral(" \u00B7 fill"));
}

TEST(DesignExtraSizes, RecordBytesSchemaAndEquality)
{
    EXTRA_SIZES set;
    set.sizes.push_back(PAGE_SIZE{jvqImage::TJvqSize(3, 10, 8), PageSizeFit});
    jvq::TArchiveMemory ar;
    WriteExtraSizes(ar, set);
    // The raw bytes are compared because a write and read back alone would miss a layout change
    // made on both sides.
    EXPECT_EQ(ar.ToByteArray().toHex(' ').toStdString(),
              QByteArray::fromHex("0001010000000300000000000000000024400000000000002040" "01000000").toHex(' ').toStdString());
    // Writing left the position at the end, so reading has to start again from the beginning.
    ar.Seek(0, 0);
    EXTRA_SIZES back;
    ReadExtraSizes(ar, back);
    EXPECT_TRUE(back == set);

    jvq::TArchiveMemory major2(QByteArray::fromHex("000200000000"));
    try {
        ReadExtraSizes(major2, back);
        ADD_FAILURE() << "major 2 read";
    } catch (const jvq::TArchiveException &e) {
        EXPECT_EQ(e.kind(), jvq::TArchiveException::BadSchema);
        EXPECT_TRUE(QString::fromUtf8(e.what()).endsWith(QLatin1String("Design(263)"))) << e.what();
    }

    // One inch and 25.4 mm count as equal: sets are compared by real size, not by units and
    // numbers.
    EXTRA_SIZES inch, mm;
    inch.sizes.push_back(PAGE_SIZE{jvqImage::TJvqSize(3, 1, 1), PageSizeFit});
    mm.sizes.push_back(PAGE_SIZE{jvqImage::TJvqSize(4, 25.4, 25.4), PageSizeFit});
    EXPECT_TRUE(inch == mm);
    auto t = CreateDesignOfKind(5);
    ASSERT_TRUE(t->New());
    t->SetExtraSizes(inch);
    // Cleared after the first set is stored, so only the second call could raise the flag.
    t->SetModifiedFlag(false);
    EXTRA_SIZES stored = t->GetExtraSizes();
    stored.changed = false;
    t->SetExtraSizes(mm);
    EXPECT_FALSE(t->IsModified()) << "an equal set changes nothing";
    // Still inches, so the equal millimetre set was dropped and did not silently replace the
    // stored one.
    EXPECT_EQ(t->GetExtraSizes().sizes[0].size.units, 3);
}
