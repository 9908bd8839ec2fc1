#pragma once
// The in-memory tree behind both settings backends. Names are matched ignoring case and
// kept in the spelling first stored; values and subsections keep their creation order.
// Every public call takes the store's lock; Persist runs under it after each change.
//
// A settings file may be damaged or written by hand: hundreds of thousands of sections side
// by side, or one section name thousands of levels deep. Finding a name therefore costs the
// same however many names sit beside it (a section of more than a few names keeps an index),
// and nothing walks the tree by recursion.

#include "platform/registry/SettingsStore.h"

#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace settings_detail {

/// Hash and equality of names ignoring case (by full case folding of each code point, as
/// QString::compare with Qt::CaseInsensitive compares).
struct FoldedHash {
    std::size_t operator()(QStringView name) const noexcept;
};
struct FoldedEqual {
    bool operator()(QStringView a, QStringView b) const noexcept;
};

/// How many times names were compared on the calling thread since it began: the work of a
/// look-up, for tests that check it stays the same however many names there are.
std::uint64_t NameComparisons();

/// Entries named by a text, in the order they were added, found by name ignoring case.
template <class T>
class NamedList
{
public:
    using Entry = std::pair<QString, T>;
    using Entries = std::list<Entry>;

    NamedList() = default;
    NamedList(const NamedList &) = delete;
    NamedList &operator=(const NamedList &) = delete;

    T *Find(QStringView name)
    {
        const auto it = Locate(name);
        return it == m_entries.end() ? nullptr : &it->second;
    }
    const T *Find(QStringView name) const { return const_cast<NamedList *>(this)->Find(name); }

    /// The entry of that name, added with the value made by make() when there is none.
    template <class Make>
    T &FindOrAdd(const QString &name, Make &&make)
    {
        if (T *found = Find(name))
            return *found;
        m_entries.emplace_back(name, make());
        const auto added = std::prev(m_entries.end());
        if (m_index || m_entries.size() > kIndexFrom)
            Index(added);
        return added->second;
    }

    bool Erase(QStringView name)
    {
        const auto it = Locate(name);
        if (it == m_entries.end())
            return false;
        if (m_index)
            m_index->erase(QStringView(it->first));
        m_entries.erase(it);
        return true;
    }

    void Clear()
    {
        m_index.reset();
        m_entries.clear();
    }

    bool Empty() const { return m_entries.empty(); }
    std::size_t Size() const { return m_entries.size(); }
    typename Entries::iterator begin() { return m_entries.begin(); }
    typename Entries::iterator end() { return m_entries.end(); }
    typename Entries::const_iterator begin() const { return m_entries.begin(); }
    typename Entries::const_iterator end() const { return m_entries.end(); }

private:
    // Below this many entries a search through them is as quick as the index.
    static constexpr std::size_t kIndexFrom = 8;

    typename Entries::iterator Locate(QStringView name)
    {
        if (m_index) {
            const auto found = m_index->find(name);
            return found == m_index->end() ? m_entries.end() : found->second;
        }
        const FoldedEqual same;
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (same(it->first, name))
                return it;
        return m_entries.end();
    }

    void Index(typename Entries::iterator added)
    {
        if (!m_index) {
            m_index = std::make_unique<Index_>();
            m_index->reserve(m_entries.size() * 2);
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
                m_index->emplace(QStringView(it->first), it);
        } else {
            m_index->emplace(QStringView(added->first), added);
        }
    }

    using Index_ = std::unordered_map<QStringView, typename Entries::iterator, FoldedHash, FoldedEqual>;

    Entries m_entries;
    // Keys view the entries' own names, which never change while the entry lives. Made only
    // for a list of more than a few entries: most sections have a handful of values and no
    // subsections, and an empty map is larger than the list itself.
    std::unique_ptr<Index_> m_index;
};

} // namespace settings_detail

class TreeSettingsStore : public SettingsStore
{
public:
    std::optional<SettingValue> Value(const QString &section, const QString &name) const override;
    bool SetValue(const QString &section, const QString &name, const SettingValue &value) override;
    bool DeleteValue(const QString &section, const QString &name) override;
    QStringList ValueNames(const QString &section) const override;
    QStringList SubSections(const QString &section) const override;
    bool SectionExists(const QString &section) const override;
    bool CreateSection(const QString &section) override;
    bool DeleteSection(const QString &section) override;

protected:
    /// A section: its values, and its subsections by name.
    struct Node
    {
        Node() = default;
        /// Takes the subtree apart level by level, so that a deep one needs no deep stack.
        ~Node();
        Node(const Node &) = delete;
        Node &operator=(const Node &) = delete;
        /// Empties the section of values and subsections.
        void Clear();

        settings_detail::NamedList<SettingValue> values;
        settings_detail::NamedList<std::unique_ptr<Node>> children;
    };

    /// Called with the lock held after every change; false when the change could not be kept.
    virtual bool Persist() { return true; }

    /// The section at the path ('\' or '/' between levels, empty levels skipped), or null.
    const Node *Find(QStringView section) const;
    Node *FindOrCreate(QStringView section);

    mutable std::recursive_mutex m_mutex;
    Node m_root;
};
