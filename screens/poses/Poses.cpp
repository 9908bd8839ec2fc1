/*
 * Keeps the pose settings in one shared object, tells listeners when they change, and works out
 * which poses to offer. The setters store their value first and then raise a specific event
 * followed by the general one. Settings live in the user's profile: the sets as one versioned
 * binary block, the rest as single values. Loading raises no events, and a damaged block does not
 * stop the other values from loading.
 */
#include "screens/poses/Poses.h"

#include "common/Archive.h"
#include "common/ObjectID.h"
#include "platform/registry/Profile.h"

#include <memory>

namespace {

const QString kPosesSection = QStringLiteral("Poses");

// The fewest bytes one set record can take: two version words, two empty texts and a count.
constexpr std::uint64_t kSmallestSetRecord = 2 + 2 + 1 + 1 + 4;
// The fewest bytes one pose name can take: an empty text's length byte.
constexpr std::uint64_t kSmallestPoseName = 1;

// The counts come from a file the user can edit: a count the remaining bytes cannot hold is a
// damaged record, refused before anything is allocated for it.
void RefuseCountBeyondData(const jvq::Archive &ar, std::uint32_t count, std::uint64_t smallestEach)
{
    // When the archive cannot tell how much is left, the count passes unchecked. The product is
    // taken in 64 bits, where a 32-bit count cannot overflow it. Five set records need at least 5
    // * 10 = 50 bytes, so with 40 left the count is refused.
    const auto left = ar.BytesLeft();
    if (left && std::uint64_t(count) * smallestEach > *left)
        throw jvq::TArchiveException(jvq::TArchiveException::EndOfFile, __FILE__, __LINE__);
}

std::unique_ptr<CPoses> &PosesInstance()
{
    static std::unique_ptr<CPoses> poses;
    return poses;
}

// Listeners that care about one setting take E; those that refresh on any change take
// PosesChangeEvent, which comes second.
template <class E>
void RaiseWithChange(CPoses &poses)
{
    poses.Raise<E>();
    poses.Raise<PosesChangeEvent>();
}

} // namespace

// Creates the object on the first call, and later calls return the same one until
// ResetPosesForTest replaces it.
CPoses &GetPoses()
{
    auto &poses = PosesInstance();
    if (!poses)
        poses = std::make_unique<CPoses>();
    return *poses;
}

// Destroys the previous object, so references taken from GetPoses earlier must not be used
// afterwards.
void ResetPosesForTest()
{
    PosesInstance() = std::make_unique<CPoses>();
}

void CPoses::SetAssignOff()
{
    assignMode = AssignOff;
    RaiseWithChange<PosesAssignChange>(*this);
}

void CPoses::SetAssignFromSet()
{
    assignMode = AssignFromSet;
    RaiseWithChange<PosesAssignChange>(*this);
}

void CPoses::SetAssignNumbered()
{
    assignMode = AssignNumbered;
    RaiseWithChange<PosesAssignChange>(*this);
}

// Remembers the name alone and does not check that the set is in the list; GetCurrentSet looks it
// up when needed.
void CPoses::SetCurrentSet(const POSE_SET &set)
{
    currentSetName = set.name;
    RaiseWithChange<PosesCurrentSetChange>(*this);
}

void CPoses::SetAssignToNumber(int n)
{
    assignToNumber = n;
    RaiseWithChange<PosesToNumberChange>(*this);
}

void CPoses::SetFindRequirements(bool primary, bool pose, bool retouching)
{
    findRequiresPrimary = primary;
    findRequiresPose = pose;
    findRequiresRetouching = retouching;
    RaiseWithChange<PosesFindReqChange>(*this);
}

void CPoses::SetAutoFindNext(bool on)
{
    autoFindNext = on;
    RaiseWithChange<PosesAutoFindNextChange>(*this);
}

// The stored mode is a plain number read from the profile and may hold any value; an unknown one
// counts as off.
CPoses::AssignMode CPoses::GetEffectiveAssignMode() const
{
    return assignMode == AssignFromSet || assignMode == AssignNumbered ? AssignMode(assignMode) : AssignOff;
}

// Returns a pointer into sets, valid until that list changes. Null means no name is set or no set
// bears it; among equal names the first wins.
const CPoses::POSE_SET *CPoses::GetCurrentSet() const
{
    if (currentSetName.isEmpty())
        return nullptr;
    for (const auto &set : sets)
        if (set.name == currentSetName)
            return &set;
    return nullptr;
}

std::vector<QString> CPoses::GetOfferedPoses() const
{
    std::vector<QString> offered;
    switch (GetEffectiveAssignMode()) {
    case AssignFromSet:
        // Without a current set this mode offers an empty list.
        if (const POSE_SET *set = GetCurrentSet())
            offered = set->poses;
        break;
    case AssignNumbered:
        // With assignToNumber 3 this offers "1", "2" and "3"; with zero or less, nothing.
        for (std::int32_t i = 1; i <= assignToNumber; ++i)
            offered.push_back(QString::number(i));
        break;
    case AssignOff:
        break;
    }
    return offered;
}

// Returns false when the sets block could not be read whole. A missing or empty block is no error
// and leaves the sets as they are.
bool CPoses::LoadSettings()
{
    bool ok = true;
    if (const auto bytes = GetProfileBinary(kPosesSection, QStringLiteral("Sets")); bytes && !bytes->isEmpty()) {
        try {
            jvq::TArchiveMemory ar(*bytes);
            ReadPoseSets(ar, sets);
        } catch (...) {
            // A damaged block keeps the sets read whole before the damage.
            ok = false;
        }
    }
    // The present value serves as the default in these reads, so an entry missing from the profile
    // changes nothing.
    currentSetName = GetProfileString(kPosesSection, QStringLiteral("CurrentSet"), currentSetName);
    assignMode = GetProfileInt(kPosesSection, QStringLiteral("Assign"), assignMode);
    assignToNumber = GetProfileInt(kPosesSection, QStringLiteral("AssignToNumber"), assignToNumber);
    findRequiresPrimary = GetProfileInt(kPosesSection, QStringLiteral("FindRequiresPrimary"), findRequiresPrimary) != 0;
    findRequiresPose = GetProfileInt(kPosesSection, QStringLiteral("FindRequiresPose"), findRequiresPose) != 0;
    findRequiresRetouching =
        GetProfileInt(kPosesSection, QStringLiteral("FindRequiresRetouching"), findRequiresRetouching) != 0;
    autoFindNext = GetProfileInt(kPosesSection, QStringLiteral("AutoFindNext"), autoFindNext) != 0;
    return ok;
}

// Returns false when the block could not be built; the single values are written even then.
bool CPoses::SaveSettings() const
{
    bool ok = true;
    QByteArray block;
    try {
        jvq::TArchiveMemory ar(jvq::TArchiveMemory::RegistryBlockSize);
        WritePoseSets(ar, sets);
        block = ar.ToByteArray();
    } catch (...) {
        ok = false;
    }
    // A block built only in part would lose the sets stored last time: the old value stays.
    if (ok)
        WriteProfileBinary(kPosesSection, QStringLiteral("Sets"), block);
    WriteProfileString(kPosesSection, QStringLiteral("CurrentSet"), currentSetName);
    WriteProfileInt(kPosesSection, QStringLiteral("Assign"), assignMode);
    WriteProfileInt(kPosesSection, QStringLiteral("AssignToNumber"), assignToNumber);
    WriteProfileInt(kPosesSection, QStringLiteral("FindRequiresPrimary"), findRequiresPrimary ? 1 : 0);
    WriteProfileInt(kPosesSection, QStringLiteral("FindRequiresPose"), findRequiresPose ? 1 : 0);
    WriteProfileInt(kPosesSection, QStringLiteral("FindRequiresRetouching"), findRequiresRetouching ? 1 : 0);
    WriteProfileInt(kPosesSection, QStringLiteral("AutoFindNext"), autoFindNext ? 1 : 0);
    return ok;
}

// ReadPoseSet reads these fields in the same order, so the two must change together, along with
// the version.
void WritePoseSet(jvq::Archive &ar, const CPoses::POSE_SET &set)
{
    jvq::WriteVersion(ar);
    WriteObjectID(ar, set.name);
    jvq::WriteArchiveString(ar, set.description);
    ar.WriteUInt32(std::uint32_t(set.poses.size()));
    for (const auto &pose : set.poses)
        jvq::WriteArchiveString(ar, pose);
}

// May throw with the set partly filled, so the caller reads into a temporary.
void ReadPoseSet(jvq::Archive &ar, CPoses::POSE_SET &set)
{
    jvq::ReadVersion(ar, {1}, __FILE__, __LINE__);
    set.poses.clear();
    set.name = ReadObjectID(ar);
    set.description = jvq::ReadCString(ar);
    const std::uint32_t count = ar.ReadUInt32();
    // Checked before reserve, so a damaged count of 1000 with 200 bytes left is refused without
    // asking for the memory.
    RefuseCountBeyondData(ar, count, kSmallestPoseName);
    set.poses.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        set.poses.push_back(jvq::ReadCString(ar));
}

void WritePoseSets(jvq::Archive &ar, const std::vector<CPoses::POSE_SET> &sets)
{
    jvq::WriteVersion(ar);
    ar.WriteUInt32(std::uint32_t(sets.size()));
    for (const auto &set : sets)
        WritePoseSet(ar, set);
}

void ReadPoseSets(jvq::Archive &ar, std::vector<CPoses::POSE_SET> &sets)
{
    jvq::ReadVersion(ar, {1}, __FILE__, __LINE__);
    // Cleared after the version check: an unknown version leaves the caller's list untouched,
    // while a refused count leaves it empty.
    sets.clear();
    const std::uint32_t count = ar.ReadUInt32();
    RefuseCountBeyondData(ar, count, kSmallestSetRecord);
    sets.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // A set joins the list once it has been read to its end, so a failure midway leaves the
        // earlier ones complete.
        CPoses::POSE_SET set;
        ReadPoseSet(ar, set);
        sets.push_back(std::move(set));
    }
}
