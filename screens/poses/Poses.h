#pragma once
// The application's pose sets and the settings of pose assignment and of the "Get next"
// search. One object for the whole run, independent of any job; every setter announces
// itself so the Poses views and the tools bar can follow.

#include "common/Events.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace jvq {
class Archive;
}

class PosesAssignChange : public Event {};
class PosesCurrentSetChange : public Event {};
class PosesToNumberChange : public Event {};
class PosesFindReqChange : public Event {};
class PosesAutoFindNextChange : public Event {};
class PosesSetsChange : public Event {};
/// Raised right after each setter's own event.
class PosesChangeEvent : public Event {};

class CPoses : public EventSource
{
public:
    struct POSE_SET
    {
        QString name;        // a fresh object id; identifies the set, never shown
        QString description; // what the operator sees
        std::vector<QString> poses;

        friend bool operator==(const POSE_SET &, const POSE_SET &) = default;
    };

    enum AssignMode : std::int32_t { AssignOff = 0, AssignFromSet = 1, AssignNumbered = 2 };

    CPoses() = default;

    // Setters never compare with the old value: an equal value still raises both events, so a
    // listener can use them to rebuild.
    void SetAssignOff();
    void SetAssignFromSet();
    void SetAssignNumbered();
    void SetCurrentSet(const POSE_SET &set);
    void SetAssignToNumber(int n);
    void SetFindRequirements(bool primary, bool pose, bool retouching);
    void SetAutoFindNext(bool on);

    /// Neither raises an event: the pose sets dialog announces the rebuilt list once.
    void AddSet(const POSE_SET &set) { sets.push_back(set); }
    void RemoveAllSets() { sets.clear(); }
    /// Forgets the current set without an event; the caller raises what it needs.
    void ClearCurrentSetName() { currentSetName.clear(); }
    /// Raises the event of that class on this object alone (for the pose sets dialog).
    template <class E>
    void Raise()
    {
        E event;
        Fire(&event);
    }

    const std::vector<POSE_SET> &Sets() const { return sets; }
    /// The stored mode, unchanged (it is saved back as read).
    std::int32_t GetAssignMode() const { return assignMode; }
    /// The mode as it behaves: any value other than 1 or 2 acts as off.
    AssignMode GetEffectiveAssignMode() const;
    const QString &GetCurrentSetName() const { return currentSetName; }
    /// The set whose name equals the current set name exactly, or null.
    const POSE_SET *GetCurrentSet() const;
    std::int32_t GetAssignToNumber() const { return assignToNumber; }
    bool GetFindRequiresPrimary() const { return findRequiresPrimary; }
    bool GetFindRequiresPose() const { return findRequiresPose; }
    bool GetFindRequiresRetouching() const { return findRequiresRetouching; }
    bool GetAutoFindNext() const { return autoFindNext; }
    /// The pose names the assign mode offers: the current set's names, "1" to n, or none.
    std::vector<QString> GetOfferedPoses() const;

    /// Both answer whether the "Sets" block was handled without error; the scalar values are
    /// read and written regardless.
    bool LoadSettings();
    bool SaveSettings() const;

private:
    std::vector<POSE_SET> sets;
    std::int32_t assignMode = AssignFromSet;
    QString currentSetName;
    std::int32_t assignToNumber = 1;
    bool findRequiresPrimary = true;
    bool findRequiresPose = true;
    bool findRequiresRetouching = true;
    bool autoFindNext = true;
};

/// The one object of the run, made on first use.
CPoses &GetPoses();
/// Replaces the one object by a fresh one with the starting values (tests only).
void ResetPosesForTest();

void WritePoseSet(jvq::Archive &ar, const CPoses::POSE_SET &set);
/// Replaces the set's contents; a short or unknown record throws the archive's exception.
void ReadPoseSet(jvq::Archive &ar, CPoses::POSE_SET &set);
void WritePoseSets(jvq::Archive &ar, const std::vector<CPoses::POSE_SET> &sets);
/// Replaces the list; a set is appended only when it was read whole, so the sets before a
/// damaged one stay when the exception leaves.
void ReadPoseSets(jvq::Archive &ar, std::vector<CPoses::POSE_SET> &sets);
