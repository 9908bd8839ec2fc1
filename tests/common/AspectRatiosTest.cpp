/*
 * Checks how a CAspectRatios record is written to bytes, read back, copied, queried for its limits
 * and kept in the settings. Write and Read turn a record into bytes and back through an in-memory
 * archive, so most cases compare either exact bytes or a record after a round trip. Numbers lie
 * low byte first: the bytes 00 01 are version 0x0100. The settings case goes through
 * LoadFromProfile and SaveToProfile instead and needs its scoped settings in place first.
 */
#include "common/AspectRatios.h"

#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

namespace {

QByteArray Write(const CAspectRatios &r)
{
    jvq::TArchiveMemory ar;
    WriteAspectRatios(ar, r);
    return ar.ToByteArray();
}

// Starts from a fresh record, so it cannot show whether old contents are cleared. An archive
// exception passes through to the caller.
CAspectRatios Read(const QByteArray &bytes)
{
    CAspectRatios r;
    jvq::TArchiveMemory ar(bytes);
    ReadAspectRatios(ar, r);
    return r;
}

using Ratio = CAspectRatios::Ratio;

} // namespace

TEST(AspectRatios, FreshRecordAndOneGuideBytes)
{
    const CAspectRatios fresh;
    EXPECT_EQ(Write(fresh), QByteArray::fromHex("000100000000"));
    EXPECT_EQ(Read(Write(fresh)), fresh);

    CAspectRatios one;
    one.guides.push_back(CAspectRatios::GUIDE(QStringLiteral("4:5"), 4, 5, 0xFF));
    // In order: record version, guide count 1, guide version, a three-byte ObjectID part with its
    // own version, the text with its length in front, 4, 5, the colour and the on byte.
    EXPECT_EQ(Write(one), QByteArray::fromHex("0001" "01000000" "0001" "000100" "03343a35" "04000000" "05000000"
                                              "ff000000" "01"));
    EXPECT_EQ(Read(Write(one)), one);
}

TEST(AspectRatios, VersionFollowsWhatDiffersFromTheDefaults)
{
    CAspectRatios r;
    r.AddDefaultGuides();
    r.guides.push_back(CAspectRatios::GUIDE(QStringLiteral("x"), 1, 1, 0));
    // Guides alone leave the version at 0x0100, so this change is what raises it to 0x0200 and
    // adds the trim part at the end.
    r.trim.on = 1; // at 1:1
    QByteArray bytes = Write(r);
    EXPECT_EQ(bytes.left(2), QByteArray::fromHex("0002"));
    // The trim part is 11 bytes: its own version, the on byte, then width 1 and height 1.
    EXPECT_EQ(bytes.right(11), QByteArray::fromHex("0001" "01" "01000000" "01000000"));
    EXPECT_EQ(Read(bytes), r);

    CAspectRatios h;
    h.headGuide.top = 0.09f;
    bytes = Write(h);
    EXPECT_EQ(bytes.left(2), QByteArray::fromHex("0003"));
    // No guides, so 6 bytes of version and count, 11 of trim at its defaults and 23 of head guide
    // make 40.
    EXPECT_EQ(bytes.size(), 2 + 4 + 11 + 2 + 1 + 12 + 8); // the trim part is written too
    const CAspectRatios back = Read(bytes);
    EXPECT_EQ(back.headGuide.top, 0.09f);
    EXPECT_EQ(back, h);
}

TEST(AspectRatios, ReadingResetsAndChecksVersions)
{
    // A target with trim and head-guide changes reads a 0x0100 record back to the defaults.
    CAspectRatios target;
    target.trim.on = 1;
    target.headGuide.on = 1;
    target.first = 9;
    target.AddDefaultGuides();
    jvq::TArchiveMemory ar(QByteArray::fromHex("000100000000"));
    ReadAspectRatios(ar, target);
    EXPECT_EQ(target, CAspectRatios());

    // Each row breaks one version or the length: the record's, a guide's, the trim part's, the
    // ObjectID's, and last a count of 2 with no guides after it.
    struct Row { const char *hex; const char *message; } rows[] = {
        {"000400000000", "Archive Exception [BadSchema]\nAspectRatios(196)"},
        {"0001" "01000000" "0002", "Archive Exception [BadSchema]\nAspectRatios(55)"},
        {"0002" "00000000" "0002", "Archive Exception [BadSchema]\nAspectRatios(179)"},
        {"0001" "01000000" "0001" "0002", "Archive Exception [BadSchema]\nObjectID(74)"},
        {"0001" "02000000", "Archive Exception EndOfFile"},
    };
    for (const Row &row : rows) {
        try {
            Read(QByteArray::fromHex(row.hex));
            // Reached only if the damaged record was read without an exception.
            ADD_FAILURE() << row.hex;
        } catch (const jvq::TArchiveException &e) {
            EXPECT_STREQ(e.what(), row.message) << row.hex;
        }
    }
}

TEST(AspectRatios, CopiesShareGuidesUntilChanged)
{
    CAspectRatios a;
    a.AddDefaultGuides();
    CAspectRatios b = a;
    EXPECT_TRUE(b.guides.SharesBodyWith(a.guides));
    b.guides.push_back(CAspectRatios::GUIDE(QStringLiteral("1:1"), 1, 1, 0));
    EXPECT_EQ(a.guides.size(), 3u);
    EXPECT_EQ(b.guides.size(), 4u);
}

TEST(AspectRatios, Limits)
{
    CAspectRatios r;
    r.AddDefaultGuides();
    // The 9:9 passed in is a fallback, not used while there are guides that count.
    EXPECT_EQ(r.GetPortraitLimit(Ratio{9, 9}, false), (Ratio{2, 3}));
    EXPECT_EQ(r.GetLandscapeLimit(Ratio{9, 9}, false), (Ratio{3, 2}));
    // The shape picks the side: 6:4 is wide and gets the landscape limit, 4:6 is tall and gets the
    // portrait one.
    EXPECT_EQ(r.GetLimitFor(Ratio{6, 4}, false), (Ratio{3, 2}));
    EXPECT_EQ(r.GetLimitFor(Ratio{4, 6}, false), (Ratio{2, 3}));

    CAspectRatios off = r;
    for (std::size_t i = 0; i < 3; ++i) {
        CAspectRatios::GUIDE g = off.guides[i];
        g.on = 0;
        // GetForWrite gives this record its own guides first, as the body is still shared with r.
        off.guides.GetForWrite()[i] = g;
    }
    // With true only guides that are on count. None is, so portrait gives back the fallback 7:8,
    // while landscape gives 1:1. With false the same guides count again.
    EXPECT_EQ(off.GetPortraitLimit(Ratio{7, 8}, true), (Ratio{7, 8}));
    EXPECT_EQ(off.GetLandscapeLimit(Ratio{7, 8}, true), (Ratio{1, 1}));
    EXPECT_EQ(off.GetPortraitLimit(Ratio{7, 8}, false), (Ratio{2, 3}));

    // A guide given landscape counts by its portrait form; ties keep the earlier guide.
    CAspectRatios mixed;
    mixed.guides.push_back(CAspectRatios::GUIDE(QStringLiteral("a"), 6, 4, 0));
    mixed.guides.push_back(CAspectRatios::GUIDE(QStringLiteral("b"), 2, 3, 0));
    // 6:4 turned upright is 4:6, equal to 2:3, so the first guide wins and its numbers stay
    // unreduced.
    EXPECT_EQ(mixed.GetPortraitLimit(Ratio{}, false), (Ratio{4, 6}));
    EXPECT_EQ(mixed.GetLandscapeLimit(Ratio{}, false), (Ratio{6, 4}));
    CAspectRatios square;
    square.guides.push_back(CAspectRatios::GUIDE(QStringLiteral("s"), 5, 5, 0));
    // The square guide yields 1:1, neither its own 5:5 nor the fallback 3:2.
    EXPECT_EQ(square.GetLandscapeLimit(Ratio{3, 2}, false), (Ratio{1, 1}));
}

TEST(AspectRatios, ProgramDefaultCopyInTheSettings)
{
    ScopedAppSettings settings;
    CAspectRatios r;
    EXPECT_TRUE(r.LoadFromProfile());
    ASSERT_EQ(r.guides.size(), 3u);
    EXPECT_EQ(r.guides[0].description, QStringLiteral("4:5"));
    EXPECT_EQ(r.guides[1].colour, 0x00FFFFu);
    EXPECT_EQ(r.guides[2].colour, 0x40FF00u);

    // An empty stored value loads like a missing one: success, with the three default guides.
    settings.store().SetBinary(QStringLiteral("General"), QStringLiteral("AspectRatios"), QByteArray());
    CAspectRatios empty;
    EXPECT_TRUE(empty.LoadFromProfile());
    EXPECT_EQ(empty.guides.size(), 3u);

    r.trim.on = 1;
    r.trim.width = 4;
    r.trim.height = 5;
    EXPECT_TRUE(r.SaveToProfile());
    CAspectRatios loaded;
    EXPECT_TRUE(loaded.LoadFromProfile());
    EXPECT_EQ(loaded, r);

    // Version 0x0900 is unknown. Loading reports this as false and lets no archive exception out.
    settings.store().SetBinary(QStringLiteral("General"), QStringLiteral("AspectRatios"), QByteArray::fromHex("0009"));
    CAspectRatios bad;
    EXPECT_FALSE(bad.LoadFromProfile());
}
