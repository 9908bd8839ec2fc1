#pragma once
// Named look-up-table entries and lists of them. An entry holds a name, a description, a
// colour flag and a shared LUT object (components::ILut); an entry without an object is the
// identity table. Copying an entry shares the object. Every LUTList is registered in one
// program-wide set so that ReleaseAll can drop every LUT object at exit.
//
// Archive form of an entry: u16 0x0100, name, description, u8 42, u32 size, then `size`
// bytes of the object saved with its class id (0 and nothing for the identity).
// The colour flag is not stored; the object keeps its own channel mode.
#include "common/Archive.h"
#include "platform/com/Variant.h"
#include "engine/components/LutObject.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

/// The LUT editor's curve control, as the entries use it: it shows an object and hands out
/// the edited one.
class ILutCurveControl
{
public:
    virtual ~ILutCurveControl() = default;
    virtual void ShowLut(const std::shared_ptr<components::ILut> &lut) = 0;
    virtual std::shared_ptr<components::ILut> GetEditedLut() = 0;
};

struct LUT
{
    QString name;
    QString description;
    std::uint8_t colour = 0; // 0: one master curve; 1: a curve per colour channel
    std::shared_ptr<components::ILut> object;

    bool IsIdentity() const { return object == nullptr; }

    /// The object, made on first use with the channel mode of the colour flag. A failure is
    /// raised as ComError.
    std::shared_ptr<components::ILut> GetObject();
    void SetChannelMaster();
    void SetChannelColour();

    /// Hands the object to the control; an identity entry hands a fresh identity object
    /// and stays the identity.
    void SaveToObject(ILutCurveControl &control);
    /// Takes the control's edited object as the entry's object.
    void LoadFromObject(ILutCurveControl &control);

    /// The table; an empty value for the identity.
    void GetTable(Variant &table) const;
    /// Hands the table to an imaging object's settings interface; nothing for the identity
    /// or for an object without that interface. A failure is raised as ComError.
    void ApplyTo(const std::shared_ptr<IUnknown> &processing) const;
};

void WriteLUT(jvq::Archive &ar, const LUT &lut);
/// A stored object that cannot be loaded (another class, a major version other than 1, a
/// short block) throws TArchiveException Unknown ("LUT", 164). The colour flag is kept.
void ReadLUT(jvq::Archive &ar, LUT &lut);

class LUTList
{
public:
    LUTList();
    LUTList(const LUTList &other);
    LUTList &operator=(const LUTList &other);
    ~LUTList();

    void Add(const LUT &entry);
    void RemoveAll();
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    /// A copy of the entry; index must be below the count.
    LUT GetAt(int index) const { return m_entries.at(static_cast<std::size_t>(index)); }
    /// A copy of the first entry with exactly this name (case-sensitive), else an empty entry.
    LUT FindByName(const QString &name) const;

    /// The list as one binary value of the program's settings. Never throw: a damaged value
    /// keeps the entries read before the damage.
    void LoadFromProfile(const QString &section, const QString &valueName);
    void SaveToProfile(const QString &section, const QString &valueName) const;

    /// Empties every list that exists, releasing every LUT object (at program exit).
    static void ReleaseAll();

    friend void WriteLUTList(jvq::Archive &ar, const LUTList &list);
    friend void ReadLUTList(jvq::Archive &ar, LUTList &list);

private:
    std::vector<LUT> m_entries;
};

void WriteLUTList(jvq::Archive &ar, const LUTList &list);
/// Reads the whole list, replacing the entries. Reading stops at the first entry that
/// cannot be read: the entries before it are kept and the error is rethrown, since the
/// position inside a damaged entry says nothing about where the next one starts.
void ReadLUTList(jvq::Archive &ar, LUTList &list);

/// Registers the LUT object's class with the component registry (done on first use too).
void RegisterLutComponent();
