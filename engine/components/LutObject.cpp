#include "engine/components/LutObject.h"

#include <cstring>

namespace components {

LutTable LutObject::Identity()
{
    LutTable t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return t;
}

LutObject::LutObject()
{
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
    return S_OK;
}

HRESULT LutObject::Load(const QByteArray &data)
{
    constexpr qsizetype kNeeded = 2 + 1 + 4 * 256;
    if (data.size() < kNeeded)
        return E_FAIL;
    const auto *b = reinterpret_cast<const std::uint8_t *>(data.constData());
    if (b[1] != 0x01) // major version
        return E_FAIL;
    const std::int32_t mode = b[2];
    if (mode != LUT_CHANNEL_MASTER && mode != LUT_CHANNEL_COLOUR)
        return E_FAIL;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mode = mode;
    for (std::size_t k = 0; k < 4; ++k)
        std::memcpy(m_tables[k].data(), b + 3 + k * 256, 256);
    return S_OK;
}

std::shared_ptr<IUnknown> CreateLutObject(const CLSID &clsid)
{
    if (!(clsid == CLSID_LutObject))
        return nullptr;
    return std::make_shared<LutObject>();
}

} // namespace components
