#include "platform/registry/TreeSettingsStore.h"

#include <algorithm>

namespace {

bool SameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

template <class Vector, class Key>
auto FindNamed(Vector &v, const QString &name, Key key)
{
    return std::find_if(v.begin(), v.end(), [&](const auto &e) { return SameName(key(e), name); });
}

} // namespace

const TreeSettingsStore::Node *TreeSettingsStore::Find(const QString &section) const
{
    const Node *node = &m_root;
    for (const QString &part : SplitSectionPath(section)) {
        auto it = FindNamed(node->children, part, [](const auto &c) { return c->name; });
        if (it == node->children.end())
            return nullptr;
        node = it->get();
    }
    return node;
}

TreeSettingsStore::Node *TreeSettingsStore::FindOrCreate(const QString &section)
{
    Node *node = &m_root;
    for (const QString &part : SplitSectionPath(section)) {
        auto it = FindNamed(node->children, part, [](const auto &c) { return c->name; });
        if (it == node->children.end()) {
            auto child = std::make_unique<Node>();
            child->name = part;
            node->children.push_back(std::move(child));
            node = node->children.back().get();
        } else {
            node = it->get();
        }
    }
    return node;
}

std::optional<SettingValue> TreeSettingsStore::Value(const QString &section, const QString &name) const
{
    std::lock_guard lock(m_mutex);
    const Node *node = Find(section);
    if (!node)
        return std::nullopt;
    auto it = FindNamed(node->values, name, [](const auto &v) { return v.first; });
    if (it == node->values.end())
        return std::nullopt;
    return it->second;
}

bool TreeSettingsStore::SetValue(const QString &section, const QString &name, const SettingValue &value)
{
    std::lock_guard lock(m_mutex);
    Node *node = FindOrCreate(section);
    auto it = FindNamed(node->values, name, [](const auto &v) { return v.first; });
    if (it == node->values.end())
        node->values.emplace_back(name, value);
    else
        it->second = value;
    return Persist();
}

bool TreeSettingsStore::DeleteValue(const QString &section, const QString &name)
{
    std::lock_guard lock(m_mutex);
    Node *node = const_cast<Node *>(Find(section));
    if (!node)
        return false;
    auto it = FindNamed(node->values, name, [](const auto &v) { return v.first; });
    if (it == node->values.end())
        return false;
    node->values.erase(it);
    Persist();
    return true;
}

QStringList TreeSettingsStore::ValueNames(const QString &section) const
{
    std::lock_guard lock(m_mutex);
    QStringList names;
    if (const Node *node = Find(section))
        for (const auto &v : node->values)
            names.append(v.first);
    return names;
}

QStringList TreeSettingsStore::SubSections(const QString &section) const
{
    std::lock_guard lock(m_mutex);
    QStringList names;
    if (const Node *node = Find(section))
        for (const auto &c : node->children)
            names.append(c->name);
    return names;
}

bool TreeSettingsStore::SectionExists(const QString &section) const
{
    std::lock_guard lock(m_mutex);
    return Find(section) != nullptr;
}

bool TreeSettingsStore::CreateSection(const QString &section)
{
    std::lock_guard lock(m_mutex);
    FindOrCreate(section);
    return true;
}

bool TreeSettingsStore::DeleteSection(const QString &section)
{
    std::lock_guard lock(m_mutex);
    const QStringList parts = SplitSectionPath(section);
    if (parts.isEmpty()) {
        // The root cannot go, but everything in it can.
        const bool had = !m_root.values.empty() || !m_root.children.empty();
        m_root.values.clear();
        m_root.children.clear();
        Persist();
        return had;
    }
    QStringList parentParts = parts;
    const QString last = parentParts.takeLast();
    Node *parent = const_cast<Node *>(Find(parentParts.join(QLatin1Char('\\'))));
    if (!parent)
        return false;
    auto it = FindNamed(parent->children, last, [](const auto &c) { return c->name; });
    if (it == parent->children.end())
        return false;
    parent->children.erase(it);
    Persist();
    return true;
}

std::shared_ptr<SettingsStore> MakeMemorySettingsStore()
{
    return std::make_shared<TreeSettingsStore>();
}
