/*
 * Keeps a channel mode, four byte tables and their optional control points behind one mutex, and
 * turns them into an array for imaging or a byte string for storage. Values are copied in and out
 * under the lock, so one call sees a consistent state but two calls in a row are not one step.
 * Storing a table clears that channel's points, so a caller that keeps both must set the table
 * first and the points after it. Load checks into locals before it locks, so refused data leaves
 * the object unchanged.
 */
#include "engine/components/LutObject.h"

#include <cstring>

namespace components {

namespace {

constexpr char kLutPointsTag[4] = {'L', 'P', 'T', 'S'};

// The points block after the tables; false when there is none or it does not parse exactly
// (then no points are taken from it).
bool ReadLutPoints(const QByteArray &rest, std::array<LutPoints, 4> &points)
{
    // Six bytes are the tag and the u16 length; the size test runs first so that memcmp never
    // reads past a short tail.
    if (rest.size() < 6 || std::memcmp(rest.constData(), kLutPointsTag, 4) != 0)
        return false;
    const auto *b = reinterpret_cast<const std::uint8_t *>(rest.constData());
    // Low byte first: the bytes 0x0A, 0x02 give 10 + 2 * 256 = 522.
    const qsizetype length = qsizetype(b[4]) | (qsizetype(b[5]) << 8);
    if (rest.size() - 6 < length)
        return false;
    qsizetype at = 6;
    const qsizetype end = 6 + length;
    for (LutPoints &channel : points) {
        // Each channel needs its count byte even without points, so the shortest valid block is
        // four zero bytes.
        if (at >= end)
            return false;
        const int count = b[at++];
        // Checked before the loop, so the pair reads below stay inside the declared length.
        if (end - at < qsizetype(count) * 2)
            return false;
        channel.clear();
        for (int i = 0; i < count; ++i, at += 2)
            channel.push_back({b[at], b[at + 1]});
        // A count of 1 gets this far and is refused here.
        if (!IsValidLutPoints(channel))
            return false;
    }
    return at == end;
}

} // namespace

LutTable LutObject::Identity()
{
    LutTable t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return t;
}

LutObject::LutObject()
{
    // The array has no initialiser of its own; without this the table bytes would be
    // indeterminate.
    m_tables.fill(Identity());
}

HRESULT LutObject::SetChannelMode(std::int32_t mode)
{
    if (mode != LUT_CHANNEL_MASTER && mode != LUT_CHANNEL_COLOUR)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mode = mode;
    return S_OK;
}

std::int32_t LutObject::GetChannelMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mode;
}

HRESULT LutObject::GetTable(Variant *table) const
{
    if (!table)
        return E_POINTER;
    SafeArray array(VT_UI1, {SAFEARRAYBOUND{256, 0}, SAFEARRAYBOUND{4, 0}});
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const LutTable identity = Identity();
        for (std::int32_t k = 0; k < 4; ++k) {
            const std::int32_t index[2] = {0, k};
            // The master table goes out in both modes; only the colour tables depend on the mode.
            const LutTable &t = (k == 0 || m_mode == LUT_CHANNEL_COLOUR) ? m_tables[static_cast<std::size_t>(k)] : identity;
            std::memcpy(array.ElementPtr(index), t.data(), t.size());
        }
    }
    *table = Variant(std::move(array));
    return S_OK;
}

HRESULT LutObject::SetChannelTable(int channel, const LutTable &table)
{
    if (channel < 0 || channel > 3)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tables[static_cast<std::size_t>(channel)] = table;
    // The old points no longer describe the new table.
    m_points[static_cast<std::size_t>(channel)].clear();
    return S_OK;
}

bool IsValidLutPoints(const LutPoints &points)
{
    if (points.empty())
        return true;
    // The upper limit is what lets Save write the count as a single byte.
    if (points.size() < 2 || points.size() > 255)
        return false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const LutPoint &p = points[i];
        if (p.x < 0 || p.x > 255 || p.y < 0 || p.y > 255)
            return false;
        if (i > 0 && p.x <= points[i - 1].x)
            return false;
    }
    return true;
}

HRESULT LutObject::SetChannelPoints(int channel, const LutPoints &points)
{
    if (channel < 0 || channel > 3 || !IsValidLutPoints(points))
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The table is not recomputed; keeping it in step with the points is the caller's job.
    m_points[static_cast<std::size_t>(channel)] = points;
    return S_OK;
}

HRESULT LutObject::GetChannelPoints(int channel, LutPoints *points) const
{
    if (!points)
        return E_POINTER;
    if (channel < 0 || channel > 3)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_mutex);
    *points = m_points[static_cast<std::size_t>(channel)];
    return S_OK;
}

HRESULT LutObject::GetChannelTable(int channel, LutTable *table) const
{
    if (!table)
        return E_POINTER;
    if (channel < 0 || channel > 3)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_mutex);
    *table = m_tables[static_cast<std::size_t>(channel)];
    return S_OK;
}

HRESULT LutObject::Save(QByteArray &out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    out.append(char(0x00)).append(char(0x01)); // u16 0x0100, little-endian
    out.append(static_cast<char>(m_mode));
    for (const LutTable &t : m_tables)
        out.append(reinterpret_cast<const char *>(t.data()), static_cast<qsizetype>(t.size()));
    // Objects without points store exactly what older versions stored.
    bool anyPoints = false;
    for (const LutPoints &p : m_points)
        anyPoints = anyPoints || !p.empty();
    if (anyPoints) {
        QByteArray block;
        for (const LutPoints &channel : m_points) {
            block.append(static_cast<char>(channel.size()));
            for (const LutPoint &p : channel)
                block.append(static_cast<char>(p.x)).append(static_cast<char>(p.y));
        }
        out.append(kLutPointsTag, 4);
        // The largest block is 4 * (1 + 255 * 2) = 2044 bytes, stored as 0xFC, 0x07, so two length
        // bytes are enough.
        out.append(static_cast<char>(block.size() & 0xFF)).append(static_cast<char>((block.size() >> 8) & 0xFF));
        out.append(block);
    }
    return S_OK;
}

HRESULT LutObject::Load(const QByteArray &data)
{
    constexpr qsizetype kNeeded = 2 + 1 + 4 * 256;
    if (data.size() < kNeeded)
        return E_FAIL;
    const auto *b = reinterpret_cast<const std::uint8_t *>(data.constData());
    // The minor byte b[0] is not looked at, so 0x0105 loads like 0x0100.
    if (b[1] != 0x01) // major version
        return E_FAIL;
    const std::int32_t mode = b[2];
    if (mode != LUT_CHANNEL_MASTER && mode != LUT_CHANNEL_COLOUR)
        return E_FAIL;
    std::array<LutPoints, 4> points;
    // A failed parse may already have filled the first channels, so all four are emptied.
    if (!ReadLutPoints(data.mid(kNeeded), points))
        points = {};
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mode = mode;
    // Table k starts at 3 + k * 256: blue starts at 771 and ends at 1027, which is kNeeded.
    for (std::size_t k = 0; k < 4; ++k)
        std::memcpy(m_tables[k].data(), b + 3 + k * 256, 256);
    m_points = std::move(points);
    return S_OK;
}

std::shared_ptr<IUnknown> CreateLutObject(const CLSID &clsid)
{
    if (!(clsid == CLSID_LutObject))
        return nullptr;
    return std::make_shared<LutObject>();
}

} // namespace components
