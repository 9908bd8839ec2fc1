#pragma once
// The program's look-up-table object: a channel mode and four 256-entry tables (master,
// red, green, blue), the identity when new. Its table is handed to imaging objects as the
// same byte array as the colour-correction tone curves (VT_ARRAY | VT_UI1, 256 by 4), and
// means out_c = table_c[master[v]] for each colour channel c, so LUTs and tone curves are
// applied by one path. In master mode the colour tables are kept but not applied: the
// handed-out array has identity colour tables.
//
// Persisted bytes (after the class id that SaveObjectToBytes puts in front):
//   u16 version 0x0100 (only major 1 is read), u8 channel mode (1 or 2),
//   256 bytes master, 256 red, 256 green, 256 blue,
//   then, optionally, the curve editor's control points:
//     "LPTS", u16 n = the number of bytes that follow, then for each of the four tables
//     u8 count (0: none, else 2 to 255) and count pairs of u8 input, u8 output, the inputs
//     strictly rising.
//   Data without the points block reads as before (no points); a points block that does
//   not parse exactly is ignored whole, the tables kept; anything after it is ignored.
// The whole block as stored: CLSID_LutObject (16 bytes), then the above.
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"
#include "engine/components/Persist.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace components {

/// The class id of our LUT object, fixed: it is stored in every saved LUT.
inline constexpr CLSID CLSID_LutObject{0x6A3F1C52, 0x0E8D, 0x4B7A, {0x9C, 0x21, 0x5E, 0x47, 0xB0, 0x3D, 0x18, 0xA6}};

enum LutChannelMode : std::int32_t { LUT_CHANNEL_MASTER = 1, LUT_CHANNEL_COLOUR = 2 };

using LutTable = std::array<std::uint8_t, 256>;

/// A control point of a curve: input and output, each 0..255.
struct LutPoint
{
    int x = 0;
    int y = 0;
    friend bool operator==(const LutPoint &, const LutPoint &) = default;
};
using LutPoints = std::vector<LutPoint>;

class ILut : public virtual IUnknown
{
public:
    /// 1 master, 2 colour; anything else E_INVALIDARG.
    virtual HRESULT SetChannelMode(std::int32_t mode) = 0;
    virtual std::int32_t GetChannelMode() const = 0;
    /// The table array (see above).
    virtual HRESULT GetTable(Variant *table) const = 0;
    /// Table 0 master, 1 red, 2 green, 3 blue.
    virtual HRESULT SetChannelTable(int channel, const LutTable &table) = 0;
    virtual HRESULT GetChannelTable(int channel, LutTable *table) const = 0;
    /// The control points the table was drawn through, kept for the curve editor: empty, or
    /// 2 to 255 points with inputs strictly rising, each value 0..255 (else E_INVALIDARG).
    /// Setting a table drops its channel's points.
    virtual HRESULT SetChannelPoints(int channel, const LutPoints &points) = 0;
    virtual HRESULT GetChannelPoints(int channel, LutPoints *points) const = 0;
};

class LutObject : public ILut, public IPersistBytes
{
public:
    LutObject();

    HRESULT SetChannelMode(std::int32_t mode) override;
    std::int32_t GetChannelMode() const override;
    HRESULT GetTable(Variant *table) const override;
    HRESULT SetChannelTable(int channel, const LutTable &table) override;
    HRESULT GetChannelTable(int channel, LutTable *table) const override;
    HRESULT SetChannelPoints(int channel, const LutPoints &points) override;
    HRESULT GetChannelPoints(int channel, LutPoints *points) const override;

    CLSID GetClassID() const override { return CLSID_LutObject; }
    HRESULT Save(QByteArray &out) const override;
    HRESULT Load(const QByteArray &data) override;

    static LutTable Identity();

private:
    // Entries are shared between the UI thread and import workers (a copied LUT entry
    // shares its object), so every access takes the lock.
    mutable std::mutex m_mutex;
    std::int32_t m_mode = LUT_CHANNEL_MASTER;
    std::array<LutTable, 4> m_tables;
    std::array<LutPoints, 4> m_points;
};

/// Whether points are a valid set for SetChannelPoints.
bool IsValidLutPoints(const LutPoints &points);

/// A new LUT object when `clsid` is ours, else null (for LoadObjectFromBytes).
std::shared_ptr<IUnknown> CreateLutObject(const CLSID &clsid);

} // namespace components
