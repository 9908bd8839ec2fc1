/*
 * Checks how the poses settings travel between the shared CPoses object and the profile, how sets
 * are coded as bytes, which poses are offered and which events the setters raise. Loading tests
 * put raw values into the "Poses" section and call LoadSettings(); saving tests go the other way
 * and inspect what was stored. Coding tests use a memory archive alone. Because GetPoses() keeps
 * its state between calls, the fixture resets it around each test, and tests that load again reset
 * it in between.
 */
#include "screens/poses/Poses.h"

#include "common/Archive.h"
#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"
#include "tests/support/EventLines.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

const QString kPosesSection = QStringLiteral("Poses");

// The pack expands in the order of the template arguments, so the result can be compared directly
// with a log of events in the order they were raised.
template <class... E>
QStringList EventNames()
{
    return {EventClassName<E>()...};
}

// Takes int because values such as 0xFF would be a narrowing error in a braced list of char where
// char is signed.
QByteArray PoseBytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v));
    return bytes;
}

CPoses::POSE_SET PoseSet(const QString &name, const QString &description, std::vector<QString> poses)
{
    return CPoses::POSE_SET{name, description, std::move(poses)};
}

// Codes sets without touching the profile, which gives tests a well-formed block to cut or alter
// before it is stored or read.
QByteArray PoseSetsRecord(const std::vector<CPoses::POSE_SET> &sets)
{
    jvq::TArchiveMemory ar;
    WritePoseSets(ar, sets);
    return ar.ToByteArray();
}

class PosesSettings : public ::testing::Test
{
protected:
    void SetUp() override { ResetPosesForTest(); }
    void TearDown() override { ResetPosesForTest(); }
    // As a member it is built before SetUp() and destroyed after TearDown(), so both resets run
    // while it exists.
    ScopedAppSettings settings;
};

TEST_F(PosesSettings, NoSectionLoadsTheStartingValuesAndOffersNothing)
{
    CPoses &poses = GetPoses();
    // A missing section counts as a successful load; false is kept for a block that could not be
    // read whole.
    EXPECT_TRUE(poses.LoadSettings());
    EXPECT_TRUE(poses.Sets().empty());
    EXPECT_EQ(poses.GetAssignMode(), CPoses::AssignFromSet);
    EXPECT_TRUE(poses.GetCurrentSetName().isEmpty());
    EXPECT_EQ(poses.GetCurrentSet(), nullptr);
    // The mode is AssignFromSet, but no set is current, so there is nothing to offer.
    EXPECT_TRUE(poses.GetOfferedPoses().empty());
    EXPECT_EQ(poses.GetAssignToNumber(), 1);
    EXPECT_TRUE(poses.GetFindRequiresPrimary());
    EXPECT_TRUE(poses.GetFindRequiresPose());
    EXPECT_TRUE(poses.GetFindRequiresRetouching());
    EXPECT_TRUE(poses.GetAutoFindNext());
}

TEST_F(PosesSettings, OneSetIsWrittenByteForByteAndReadBackEqual)
{
    // Spelled out instead of made with PoseSetsRecord(), so a change made alike in writer and
    // reader, which a round trip would not notice, still fails here.
    const QByteArray expected = PoseBytes({0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x01, 0x4E,
                                       0x03, 0x53, 0x74, 0x64, 0x02, 0x00, 0x00, 0x00, 0x01, 0x31, 0x05, 0x46,
                                       0x72, 0x6F, 0x6E, 0x74});
    const auto set = PoseSet("N", "Std", {"1", "Front"});
    GetPoses().AddSet(set);
    ASSERT_TRUE(GetPoses().SaveSettings());
    EXPECT_EQ(GetProfileBinary(kPosesSection, QStringLiteral("Sets")).value_or(QByteArray()).toHex(' '),
              expected.toHex(' '));

    // Empties the object first; otherwise the set added above could pass for one that was loaded.
    ResetPosesForTest();
    EXPECT_TRUE(GetPoses().LoadSettings());
    ASSERT_EQ(GetPoses().Sets().size(), 1u);
    EXPECT_EQ(GetPoses().Sets()[0], set);
}

TEST_F(PosesSettings, LongDescriptionUsesTheSixteenBitLengthAndSurvives)
{
    // 300 characters are more than a single length byte can express, which forces the longer form.
    const auto set = PoseSet("N", QString(300, QLatin1Char('d')), {});
    // "N" takes a length byte and a letter, so the description's length starts at 2 + 4 + 2 + 2 +
    // 2 = 12. There 0xFF announces a 16-bit length, low byte first: 0x012C is 300.
    const QByteArray bytes = PoseSetsRecord({set});
    // list version, count, set version, id version, "N", then the description's length
    EXPECT_EQ(bytes.mid(12, 3), PoseBytes({0xFF, 0x2C, 0x01}));
    jvq::TArchiveMemory ar(bytes);
    std::vector<CPoses::POSE_SET> read;
    ReadPoseSets(ar, read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0], set);
}

struct DamagedCase
{
    const char *what;
    QByteArray block;
    // How many sets, counted from the front, must survive the load.
    size_t setsKept;
};

TEST_F(PosesSettings, DamagedSetsBlockKeepsWholeSetsAndStillLoadsTheScalars)
{
    const std::vector<CPoses::POSE_SET> three = {PoseSet("A", "a", {"1"}), PoseSet("B", "b", {"2", "3"}),
                                                 PoseSet("C", "c", {"4", "5"})};
    const QByteArray whole = PoseSetsRecord(three);
    QByteArray version2 = whole;
    // The version is stored low byte first, so changing the second byte turns 0x0100 into 0x0200.
    version2[1] = 0x02;
    // Cutting 3 bytes removes all of the last pose name "5" and the letter of "4", so the third
    // set cannot be completed while the first two are untouched. An unknown list version or an
    // impossible count stops the reading before any set.
    const std::vector<DamagedCase> cases = {
        {"list version 0x0200", version2, 0},
        {"third set cut short", whole.left(whole.size() - 3), 2},
        {"count beyond the data", PoseBytes({0x00, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x01, 0x00, 0x01}), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, sets kept from the previous case would still be there.
        ResetPosesForTest();
        WriteProfileBinary(kPosesSection, QStringLiteral("Sets"), c.block);
        // 6, "B" and 0 all differ from the starting values, so finding them afterwards proves that
        // they were loaded despite the bad block.
        WriteProfileInt(kPosesSection, QStringLiteral("AssignToNumber"), 6);
        WriteProfileString(kPosesSection, QStringLiteral("CurrentSet"), QStringLiteral("B"));
        WriteProfileInt(kPosesSection, QStringLiteral("AutoFindNext"), 0);
        EXPECT_FALSE(GetPoses().LoadSettings());
        ASSERT_EQ(GetPoses().Sets().size(), c.setsKept);
        for (size_t i = 0; i < c.setsKept; ++i)
            EXPECT_EQ(GetPoses().Sets()[i], three[i]);
        EXPECT_EQ(GetPoses().GetAssignToNumber(), 6);
        // The name is kept even in the cases where no set survives to match it.
        EXPECT_EQ(GetPoses().GetCurrentSetName(), QStringLiteral("B"));
        EXPECT_FALSE(GetPoses().GetAutoFindNext());
    }
}

TEST_F(PosesSettings, CountTheBytesCannotHoldIsEndOfFileBeforeAnythingIsReserved)
{
    // Checks the kind of the exception as well as its type. An exception of another type is not
    // caught here and fails the test.
    const auto expectEndOfFile = [](const std::function<void()> &read) {
        try {
            read();
            ADD_FAILURE() << "no exception";
        } catch (const jvq::TArchiveException &e) {
            EXPECT_EQ(e.kind(), jvq::TArchiveException::EndOfFile);
        }
    };
    {
        SCOPED_TRACE("sets");
        jvq::TArchiveMemory ar(PoseBytes({0x00, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x01, 0x00, 0x01}));
        std::vector<CPoses::POSE_SET> sets;
        expectEndOfFile([&] { ReadPoseSets(ar, sets); });
        EXPECT_TRUE(sets.empty());
        // Capacity, unlike size, would reveal a reserve() made from the claimed count before the
        // check against the remaining bytes.
        EXPECT_EQ(sets.capacity(), 0u);
    }
    {
        SCOPED_TRACE("pose names");
        // one set whose pose count claims far more names than bytes remain
        jvq::TArchiveMemory ar(
            PoseBytes({0x00, 0x01, 0x00, 0x01, 0x01, 0x4E, 0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x31}));
        CPoses::POSE_SET set;
        // ReadPoseSet() reads a single set, so these bytes start at the set's own version, without
        // a list version or count.
        expectEndOfFile([&] { ReadPoseSet(ar, set); });
        EXPECT_TRUE(set.poses.empty());
        EXPECT_EQ(set.poses.capacity(), 0u);
    }
}

TEST_F(PosesSettings, StoredValuesAreKeptAsReadAndFlagsWrittenAsOneOrZero)
{
    // 5 is not a known mode. It is reported and saved back unchanged, while the effective mode
    // treats it as off and offers nothing.
    WriteProfileInt(kPosesSection, QStringLiteral("Assign"), 5);
    // Any nonzero value loads as true, and saving writes the flag and not the original number, so
    // 7 comes back as 1.
    WriteProfileInt(kPosesSection, QStringLiteral("FindRequiresPose"), 7);
    WriteProfileInt(kPosesSection, QStringLiteral("FindRequiresPrimary"), 0);
    WriteProfileInt(kPosesSection, QStringLiteral("AssignToNumber"), -3);
    CPoses &poses = GetPoses();
    poses.LoadSettings();
    EXPECT_EQ(poses.GetAssignMode(), 5);
    EXPECT_EQ(poses.GetEffectiveAssignMode(), CPoses::AssignOff);
    EXPECT_TRUE(poses.GetOfferedPoses().empty());
    EXPECT_TRUE(poses.GetFindRequiresPose());
    EXPECT_FALSE(poses.GetFindRequiresPrimary());
    poses.SaveSettings();
    // The defaults passed in these reads differ from the expected values, so a value that was
    // never written fails the check.
    EXPECT_EQ(GetProfileInt(kPosesSection, QStringLiteral("Assign"), -1), 5);
    EXPECT_EQ(GetProfileInt(kPosesSection, QStringLiteral("FindRequiresPose"), -1), 1);
    EXPECT_EQ(GetProfileInt(kPosesSection, QStringLiteral("FindRequiresPrimary"), -1), 0);
    EXPECT_EQ(GetProfileInt(kPosesSection, QStringLiteral("AssignToNumber"), 0), -3);
    // "Sets" is written even when there are none, so a later load finds an empty list.
    EXPECT_EQ(GetProfileBinary(kPosesSection, QStringLiteral("Sets")).value_or(QByteArray()),
              PoseBytes({0x00, 0x01, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(PosesSettings, OfferedPosesFollowTheModeTheSetAndTheNumber)
{
    CPoses &poses = GetPoses();
    poses.AddSet(PoseSet("S1", "first", {"A", "B"}));
    poses.AddSet(PoseSet("S2", "second", {"front", "side", ""}));
    poses.SetCurrentSet(poses.Sets()[1]);
    // The set's poses are offered as they stand, in order and including the empty name.
    EXPECT_EQ(poses.GetOfferedPoses(), (std::vector<QString>{"front", "side", ""}));
    poses.SetAssignToNumber(3);
    poses.SetAssignNumbered();
    EXPECT_EQ(poses.GetOfferedPoses(), (std::vector<QString>{"1", "2", "3"}));
    poses.SetAssignToNumber(0);
    EXPECT_TRUE(poses.GetOfferedPoses().empty());
    poses.SetAssignOff();
    // In numbered mode this would offer "1" and "2"; the empty result shows that the mode decides
    // before the number does.
    poses.SetAssignToNumber(2);
    EXPECT_TRUE(poses.GetOfferedPoses().empty());
    poses.SetAssignFromSet();
    // A current name that no set has (here: different case) offers nothing.
    poses.SetCurrentSet(PoseSet("s1", "", {}));
    EXPECT_TRUE(poses.GetOfferedPoses().empty());
}

TEST_F(PosesSettings, EverySetterRaisesItsEventThenTheChangeEventEvenOnEqualValues)
{
    CPoses &poses = GetPoses();
    EventLines log;
    log.RecordOtherClassNames();
    poses.Attach(&log);
    struct Step
    {
        const char *what;
        std::function<void()> call;
        QStringList expected;
    };
    // The steps run in order on one object with no reset between them. Several set a value that is
    // already in force, such as number 1 or all find requirements on, and must still raise both
    // events. Adding and removing sets raises none.
    const std::vector<Step> steps = {
        {"numbered", [&] { poses.SetAssignNumbered(); }, EventNames<PosesAssignChange, PosesChangeEvent>()},
        {"numbered again", [&] { poses.SetAssignNumbered(); }, EventNames<PosesAssignChange, PosesChangeEvent>()},
        {"off", [&] { poses.SetAssignOff(); }, EventNames<PosesAssignChange, PosesChangeEvent>()},
        {"from set", [&] { poses.SetAssignFromSet(); }, EventNames<PosesAssignChange, PosesChangeEvent>()},
        {"current set", [&] { poses.SetCurrentSet(PoseSet("X", "", {})); },
         EventNames<PosesCurrentSetChange, PosesChangeEvent>()},
        {"to number", [&] { poses.SetAssignToNumber(1); }, EventNames<PosesToNumberChange, PosesChangeEvent>()},
        {"find", [&] { poses.SetFindRequirements(true, true, true); },
         EventNames<PosesFindReqChange, PosesChangeEvent>()},
        {"auto", [&] { poses.SetAutoFindNext(true); }, EventNames<PosesAutoFindNextChange, PosesChangeEvent>()},
        {"add and remove sets", [&] {
             poses.AddSet(PoseSet("X", "", {}));
             poses.RemoveAllSets();
         },
         {}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        log.lines.clear();
        step.call();
        EXPECT_EQ(log.lines, step.expected);
    }
    EXPECT_EQ(poses.GetAssignMode(), CPoses::AssignFromSet);
    // The current set is remembered by name, so "X" remains although RemoveAllSets() has run.
    EXPECT_EQ(poses.GetCurrentSetName(), QStringLiteral("X"));
}

} // namespace
