/*
 * Tests how LUT entries and lists are stored, shared and applied, and when import adjustments
 * count as set. Entries are written to an in-memory archive with Write and read back with ReadLut,
 * and damaged bytes are mostly made by patching a good entry at offsets worked out from its
 * layout. An entry without an object is the identity; GetObject creates the object, and copies of
 * an entry point to the same one. Two small doubles stand in for a settings target and a curve
 * control to record what an entry hands over.
 */
#include "engine/components/ImportAdjust.h"
#include "engine/components/Lut.h"

#include "engine/imaging/ImagingInterfaces.h"
#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>

namespace {

QByteArray LutHex(const char *hex) { return QByteArray::fromHex(hex); }

QByteArray Write(const LUT &lut)
{
    jvq::TArchiveMemory ar;
    WriteLUT(ar, lut);
    return ar.ToByteArray();
}

// The entry is taken by value, so a read that throws leaves the caller's own entry as it was. Pass
// a filled entry to see which fields a read replaces.
LUT ReadLut(const QByteArray &bytes, LUT into = LUT())
{
    jvq::TArchiveMemory ar(bytes);
    ReadLUT(ar, into);
    return into;
}

// Returns the text of the archive exception, or a fixed text that matches no expected message, so
// a missing throw fails the comparison. Other exception types pass through, and kind is written
// only when an archive exception is caught.
std::string ErrorOf(const std::function<void()> &f, int *kind = nullptr)
{
    try {
        f();
    } catch (const jvq::TArchiveException &e) {
        if (kind)
            *kind = e.kind();
        return e.what();
    }
    return "no exception";
}

// Each offset gives a table that can be told from the others by entry 0, with the top end held at
// 255.
components::LutTable Ramp(int offset)
{
    components::LutTable t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::min(255, i + offset));
    return t;
}

LUT ColourLut(const QString &name)
{
    LUT lut;
    lut.name = name;
    lut.description = QStringLiteral("d");
    // Set before GetObject, so the object is created in colour mode.
    lut.SetChannelColour();
    auto obj = lut.GetObject();
    obj->SetChannelTable(0, Ramp(1));
    obj->SetChannelTable(1, Ramp(2));
    obj->SetChannelTable(2, Ramp(3));
    obj->SetChannelTable(3, Ramp(4));
    return lut;
}

class LutRecordingTarget : public jvqImage::ISettings
{
public:
    int calls = 0;
    Variant last;
    HRESULT result = S_OK;
    HRESULT ApplySettings(const Variant &settings) override
    {
        ++calls;
        last = settings;
        return result;
    }
};

class CurveControlDouble : public ILutCurveControl
{
public:
    std::shared_ptr<components::ILut> shown;
    std::shared_ptr<components::ILut> edited;
    void ShowLut(const std::shared_ptr<components::ILut> &lut) override { shown = lut; }
    std::shared_ptr<components::ILut> GetEditedLut() override { return edited; }
};

} // namespace

TEST(Lut, IdentityEntryBytesAndRoundTrip)
{
    LUT warm;
    warm.name = QStringLiteral("Warm");
    warm.description.clear();
    // Two version bytes, a length byte and four letters, an empty description, the marker 42 and a
    // size of 0 make 13 bytes.
    EXPECT_EQ(Write(warm), LutHex("0001045761726d002a00000000"));
    // Starts from an entry that has an object, so the read must also remove it when the stored
    // size is 0.
    LUT into = ColourLut(QStringLiteral("old"));
    into.colour = 1;
    const LUT back = ReadLut(Write(warm), into);
    EXPECT_EQ(back.name, QStringLiteral("Warm"));
    EXPECT_TRUE(back.IsIdentity());
    EXPECT_EQ(back.colour, 1); // the flag is not stored: what the entry had stays
    Variant table;
    back.GetTable(table);
    EXPECT_TRUE(table.IsEmpty());
}

TEST(Lut, ColourEntryRoundTripsTablesAndMode)
{
    const LUT lut = ColourLut(QStringLiteral("Cool"));
    const QByteArray bytes = Write(lut);
    // version, "Cool", "d", marker, size, then class id, 00 01, mode 2 and 1024 table bytes.
    const int size = 16 + 2 + 1 + 1024;
    ASSERT_EQ(bytes.size(), 2 + 5 + 2 + 1 + 4 + size);
    // The size 1043 is 0x413, stored low byte first at offset 2 + 5 + 2 + 1 = 10.
    EXPECT_EQ(bytes.mid(10, 4), LutHex("13040000"));
    EXPECT_EQ(bytes.mid(14, 16), GuidToBytes(components::CLSID_LutObject));
    EXPECT_EQ(bytes.mid(30, 3), LutHex("000102"));

    const LUT back = ReadLut(bytes);
    ASSERT_FALSE(back.IsIdentity());
    EXPECT_NE(back.object, lut.object);
    EXPECT_EQ(back.object->GetChannelMode(), components::LUT_CHANNEL_COLOUR);
    for (int k = 0; k < 4; ++k) {
        components::LutTable t;
        ASSERT_EQ(back.object->GetChannelTable(k, &t), S_OK);
        EXPECT_EQ(t, Ramp(k + 1)) << k;
    }
    // Bytes after the tables belong to the object and are skipped.
    QByteArray longer = bytes;
    // 0x417 is 1047, four more than before, to cover the appended bytes.
    longer.replace(10, 4, LutHex("17040000"));
    longer.append("\x01\x02\x03\x04", 4);
    EXPECT_EQ(ReadLut(longer).object->GetChannelMode(), components::LUT_CHANNEL_COLOUR);
}

TEST(Lut, DamagedEntries)
{
    const QByteArray good = Write(ColourLut(QStringLiteral("x")));
    int kind = -1;
    QByteArray badMarker = LutHex("0001045761726d00410000000000");
    EXPECT_EQ(ErrorOf([&] { ReadLut(badMarker); }, &kind), "Archive Exception [BadSchema]\nLUT(141)");
    EXPECT_EQ(kind, jvq::TArchiveException::BadSchema);
    EXPECT_EQ(ErrorOf([&] { ReadLut(LutHex("0002015800002a00000000")); }), "Archive Exception [BadSchema]\nObjectID(74)");

    const int objectAt = 2 + 2 + 2 + 1 + 4; // version, "x", "d", marker, size
    QByteArray foreign = good;
    // Changing one byte of the class id makes it name another class.
    foreign[objectAt] = char(foreign[objectAt] ^ 0x55);
    LUT keep;
    EXPECT_EQ(ErrorOf([&] { keep = ReadLut(foreign); }, &kind), "Archive Exception [Unknown]\nLUT(164)");
    EXPECT_EQ(kind, jvq::TArchiveException::Unknown);

    QByteArray major2 = good;
    major2[objectAt + 17] = 0x02;
    EXPECT_EQ(ErrorOf([&] { ReadLut(major2); }), "Archive Exception [Unknown]\nLUT(164)");

    // A block shorter than the tables, with a size that matches it.
    QByteArray shortBlock = good.left(objectAt + 16 + 3 + 100);
    // 16 + 3 + 100 is 119, or 0x77, so the size field agrees with the cut block and only the
    // object's own load can fail.
    shortBlock.replace(objectAt - 4, 4, LutHex("77000000"));
    LUT identity;
    EXPECT_EQ(ErrorOf([&] { ReadLut(shortBlock, identity); }), "Archive Exception [Unknown]\nLUT(164)");
    // A failed load leaves an identity entry the identity.
    jvq::TArchiveMemory ar(shortBlock);
    // ReadLut worked on a copy, so the archive is read straight into the entry here to see what a
    // failure leaves in it.
    EXPECT_THROW(ReadLUT(ar, identity), jvq::TArchiveException);
    EXPECT_TRUE(identity.IsIdentity());

    // A size beyond the data is a short read.
    EXPECT_EQ(ErrorOf([&] { ReadLut(good.left(good.size() - 1)); }, &kind).rfind("Archive Exception EndOfFile", 0), 0u);
}

TEST(Lut, ListsReadStopsAtTheFirstBadEntry)
{
    LUTList list;
    LUT a;
    a.name = QStringLiteral("Warm");
    list.Add(a);
    list.Add(ColourLut(QStringLiteral("Cool")));
    LUT c;
    c.name = QStringLiteral("Last");
    list.Add(c);
    jvq::TArchiveMemory ar;
    WriteLUTList(ar, list);
    QByteArray bytes = ar.ToByteArray();
    EXPECT_EQ(bytes.left(6), LutHex("000103000000"));

    LUTList back;
    {
        jvq::TArchiveMemory in(bytes);
        ReadLUTList(in, back);
    }
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.GetAt(1).name, QStringLiteral("Cool"));
    EXPECT_FALSE(back.GetAt(1).IsIdentity());

    // Entry 2's marker (after version, "Warm", "", 42, size 0, version, "Cool", "d").
    const int marker2 = 6 + 13 + 2 + 5 + 2;
    // The sum is 28: 6 bytes of list header, 13 of the first entry, then 9 up to the marker.
    ASSERT_EQ(bytes[marker2], char(42));
    bytes[marker2] = 0x41;
    LUTList damaged;
    jvq::TArchiveMemory in(bytes);
    EXPECT_EQ(ErrorOf([&] { ReadLUTList(in, damaged); }), "Archive Exception [BadSchema]\nLUT(141)");
    // Entries read before the damage stay in the list; the broken one and those after it are not
    // added.
    ASSERT_EQ(damaged.GetCount(), 1);
    EXPECT_EQ(damaged.GetAt(0).name, QStringLiteral("Warm"));

    QByteArray v2 = LutHex("000200000000");
    jvq::TArchiveMemory in2(v2);
    EXPECT_EQ(ErrorOf([&] { ReadLUTList(in2, damaged); }), "Archive Exception [BadSchema]\nLUT(266)");
}

TEST(Lut, FindByNameIsCaseSensitiveAndCopiesShareObjects)
{
    LUTList list;
    list.Add(ColourLut(QStringLiteral("Warm")));
    // A name that is not found gives an empty identity entry, not an error.
    EXPECT_TRUE(list.FindByName(QStringLiteral("warm")).name.isEmpty());
    EXPECT_TRUE(list.FindByName(QStringLiteral("warm")).IsIdentity());
    const LUT found = list.FindByName(QStringLiteral("Warm"));
    EXPECT_EQ(found.object, list.GetAt(0).object);
}

TEST(Lut, ProfileRoundTripAndReleaseAll)
{
    ScopedAppSettings settings;
    LUTList saved;
    saved.Add(ColourLut(QStringLiteral("Cool")));
    LUT warm;
    warm.name = QStringLiteral("Warm");
    saved.Add(warm);
    saved.SaveToProfile(QStringLiteral("LUTs"), QStringLiteral("Import"));
    ASSERT_TRUE(settings.store().Binary(QStringLiteral("LUTs"), QStringLiteral("Import")).has_value());

    LUTList loaded;
    loaded.LoadFromProfile(QStringLiteral("LUTs"), QStringLiteral("Import"));
    ASSERT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(loaded.GetAt(0).name, QStringLiteral("Cool"));
    Variant a, b;
    saved.GetAt(0).GetTable(a);
    loaded.GetAt(0).GetTable(b);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(loaded.GetAt(1).IsIdentity());

    // A missing value leaves the list alone; a damaged one never throws.
    loaded.LoadFromProfile(QStringLiteral("LUTs"), QStringLiteral("Missing"));
    EXPECT_EQ(loaded.GetCount(), 2);
    // The data ends after three of the four count bytes. Unlike a missing value, it empties the
    // list.
    settings.store().SetBinary(QStringLiteral("LUTs"), QStringLiteral("Bad"), LutHex("0001050000"));
    loaded.LoadFromProfile(QStringLiteral("LUTs"), QStringLiteral("Bad"));
    EXPECT_EQ(loaded.GetCount(), 0);

    LUTList copy(saved);
    // A weak pointer does not keep the object alive, so it expires only if both saved and copy let
    // go of it.
    std::weak_ptr<components::ILut> object = saved.GetAt(0).object;
    LUTList::ReleaseAll();
    EXPECT_EQ(saved.GetCount(), 0);
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_EQ(loaded.GetCount(), 0);
    EXPECT_TRUE(object.expired());
}

TEST(Lut, ListSurvivesARestartOfTheSettingsFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    LUTList saved;
    saved.Add(ColourLut(QStringLiteral("Cool")));
    {
        // The first store must be flushed and gone before the file is opened again, so the second
        // can only know what reached the disk.
        ScopedAppSettings settings(MakeIniSettingsStore(file));
        saved.SaveToProfile(QStringLiteral("LUTs"), QStringLiteral("Print"));
        ASSERT_TRUE(settings.store().Flush());
    }
    ScopedAppSettings reopened(MakeIniSettingsStore(file));
    LUTList loaded;
    loaded.LoadFromProfile(QStringLiteral("LUTs"), QStringLiteral("Print"));
    ASSERT_EQ(loaded.GetCount(), 1);
    EXPECT_EQ(loaded.GetAt(0).name, QStringLiteral("Cool"));
    Variant a, b;
    saved.GetAt(0).GetTable(a);
    loaded.GetAt(0).GetTable(b);
    EXPECT_EQ(a, b);
}

TEST(Lut, ApplyToHandsTheTableToSettingsTargets)
{
    auto target = std::make_shared<LutRecordingTarget>();
    LUT identity;
    identity.ApplyTo(target);
    EXPECT_EQ(target->calls, 0);

    LUT lut = ColourLut(QStringLiteral("c"));
    lut.ApplyTo(target);
    ASSERT_EQ(target->calls, 1);
    // 0x2011 is VT_ARRAY with VT_UI1, an array of bytes.
    EXPECT_EQ(target->last.Type(), 0x2011);
    Variant table;
    lut.GetTable(table);
    EXPECT_EQ(target->last, table);

    // An object that is no settings target is left alone; a failing one raises ComError.
    lut.ApplyTo(std::make_shared<components::LutObject>());
    target->result = E_INVALIDARG;
    EXPECT_THROW(lut.ApplyTo(target), ComError);
}

TEST(Lut, ChannelModeFollowsTheColourFlag)
{
    LUT lut;
    lut.SetChannelColour();
    EXPECT_EQ(lut.colour, 1);
    EXPECT_TRUE(lut.IsIdentity()); // no object is made for a flag change
    // The object made here takes its mode from the flag set earlier.
    EXPECT_EQ(lut.GetObject()->GetChannelMode(), components::LUT_CHANNEL_COLOUR);
    lut.SetChannelMaster();
    EXPECT_EQ(lut.colour, 0);
    EXPECT_EQ(lut.object->GetChannelMode(), components::LUT_CHANNEL_MASTER);
}

TEST(Lut, CurveControlExchange)
{
    CurveControlDouble control;
    LUT identity;
    // An identity entry still shows the control a table to edit, yet gets no object itself.
    identity.SaveToObject(control);
    ASSERT_NE(control.shown, nullptr);
    EXPECT_TRUE(identity.IsIdentity());
    Variant shownTable;
    control.shown->GetTable(&shownTable);
    const SafeArray &a = *shownTable.parray();
    // The four channel tables lie end to end, each an identity: byte 300 is entry 44 of the second
    // and holds 44.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(a.Data()[static_cast<std::size_t>(i)], i % 256);

    LUT lut = ColourLut(QStringLiteral("c"));
    lut.SaveToObject(control);
    EXPECT_EQ(control.shown, lut.object);

    control.edited = std::make_shared<components::LutObject>();
    identity.LoadFromObject(control);
    // The entry takes over the control's object itself, so it is no longer an identity.
    EXPECT_EQ(identity.object, control.edited);
}

TEST(ImportAdjust, DefaultsAndIsSet)
{
    IMPORT_ADJUST adjust;
    EXPECT_EQ(adjust.sharpen.strength, 100);
    EXPECT_EQ(adjust.sharpen.kernel, 3);
    EXPECT_EQ(adjust.sharpen.on, 0);
    EXPECT_TRUE(adjust.lut.IsIdentity());
    // Strength and kernel have values from the start, so only the on flag makes sharpening count.
    EXPECT_FALSE(adjust.IsSet());

    // Each row makes one change alone. For the lut, creating the object is enough, even though its
    // tables are still the identity.
    struct Row { const char *what; std::function<void(IMPORT_ADJUST &)> change; } rows[] = {
        {"sharpening", [](IMPORT_ADJUST &a) { a.sharpen.on = 1; }},
        {"turns", [](IMPORT_ADJUST &a) { a.quarterTurns = 3; }},
        {"vertical flip", [](IMPORT_ADJUST &a) { a.flipVertical = 1; }},
        {"horizontal flip", [](IMPORT_ADJUST &a) { a.flipHorizontal = 1; }},
        {"lut", [](IMPORT_ADJUST &a) { a.lut.GetObject(); }},
    };
    for (const Row &r : rows) {
        IMPORT_ADJUST changed;
        r.change(changed);
        EXPECT_TRUE(changed.IsSet()) << r.what;
    }
}
