#pragma once
// Pictures kept by a key, the most recently used first: the shape of the views' small
// caches of composed and scaled pictures, which put out the least recent to keep to their
// limits. Not thread-safe: each cache lives on the thread that paints.
#include <QImage>

#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

template <typename Key, typename KeyHash>
class TRecentImages
{
public:
    std::size_t Size() const { return m_kept.size(); }
    bool Empty() const { return m_kept.empty(); }

    // The picture kept for the key, made the most recent; null when none is kept.
    const QImage *Use(const Key &key)
    {
        const auto found = m_index.find(key);
        if (found == m_index.end())
            return nullptr;
        if (found->second != m_kept.begin())
            m_kept.splice(m_kept.begin(), m_kept, found->second);
        return &found->second->image;
    }

    // Keeps the picture as the most recent; the key must not be kept already.
    const QImage &Add(const Key &key, QImage image)
    {
        m_kept.push_front(Kept{key, std::move(image)});
        m_index.emplace(key, m_kept.begin());
        return m_kept.front().image;
    }

    // The least recent picture; the cache must not be empty.
    const QImage &Oldest() const { return m_kept.back().image; }
    void DropOldest()
    {
        m_index.erase(m_kept.back().key);
        m_kept.pop_back();
    }

    void Clear()
    {
        m_index.clear();
        m_kept.clear();
    }

private:
    struct Kept
    {
        Key key;
        QImage image;
    };
    std::list<Kept> m_kept; // the most recent first
    std::unordered_map<Key, typename std::list<Kept>::iterator, KeyHash> m_index;
};
