/*
 * Looks names up by their UTF-8 bytes and stamps a node with the next m_uses value when it is put
 * or got, so the smallest stamp marks the node to evict, while Contains and GetFileTime leave the
 * stamps alone.
 */
#include "design/GraphicCache.h"

bool CGraphicCache::Contains(const QString &name) const
{
    return m_nodes.count(name.toUtf8()) != 0;
}

GRAPHIC_CACHE_ENTRY CGraphicCache::Get(const QString &name)
{
    const auto it = m_nodes.find(name.toUtf8());
    if (it == m_nodes.end())
        return {};
    it->second.lastUsed = ++m_uses;
    return it->second.entry;
}

std::int64_t CGraphicCache::GetFileTime(const QString &name) const
{
    const auto it = m_nodes.find(name.toUtf8());
    return it == m_nodes.end() ? 0 : it->second.fileTime;
}

void CGraphicCache::Put(const QString &name, const GRAPHIC_CACHE_ENTRY &entry, std::int64_t fileTime)
{
    const QByteArray key = name.toUtf8();
    const auto it = m_nodes.find(key);
    if (it != m_nodes.end()) {
        it->second.entry = entry;
        it->second.fileTime = fileTime;
        it->second.lastUsed = ++m_uses;
        return;
    }
    if (m_capacity == 0)
        return;
    // With capacity 2, Put A, Put B and Get A leave A at stamp 3 and B at 2, so Put C drops B. The
    // capacity 0 return above keeps this scan off an empty map.
    if (m_nodes.size() >= m_capacity) {
        auto victim = m_nodes.begin();
        for (auto node = m_nodes.begin(); node != m_nodes.end(); ++node)
            if (node->second.lastUsed < victim->second.lastUsed)
                victim = node;
        m_nodes.erase(victim);
    }
    m_nodes.emplace(key, NODE{entry, fileTime, ++m_uses});
}

void CGraphicCache::Remove(const QString &name)
{
    m_nodes.erase(name.toUtf8());
}
