/*
 * Keeps the process's list of component classes, looks them up by class id, program id or
 * category, and makes components through their factories. Every access to the list takes the one
 * mutex, and lookups hand out copies, so a result stays usable after its class is replaced or
 * unregistered. Components made are not kept here.
 */
#include "common/ComponentRegistry.h"

#include <algorithm>

ComponentRegistry &ComponentRegistry::Instance()
{
    // Made at the first call; the language makes this initialisation happen once even when threads
    // race for it.
    static ComponentRegistry registry;
    return registry;
}

void ComponentRegistry::Register(ComponentClass componentClass)
{
    std::lock_guard lock(m_mutex);
    for (ComponentClass &c : m_classes) {
        // A second registration of a class id replaces the first in its place, so ids stay unique
        // and the list's order holds.
        if (c.clsid == componentClass.clsid) {
            c = std::move(componentClass);
            return;
        }
    }
    m_classes.push_back(std::move(componentClass));
}

bool ComponentRegistry::Unregister(const CLSID &clsid)
{
    std::lock_guard lock(m_mutex);
    const auto it = std::find_if(m_classes.begin(), m_classes.end(), [&](const ComponentClass &c) { return c.clsid == clsid; });
    if (it == m_classes.end())
        return false;
    m_classes.erase(it);
    return true;
}

void ComponentRegistry::UnregisterAll()
{
    std::lock_guard lock(m_mutex);
    m_classes.clear();
}

std::optional<ComponentClass> ComponentRegistry::FindByClsid(const CLSID &clsid) const
{
    std::lock_guard lock(m_mutex);
    for (const ComponentClass &c : m_classes)
        if (c.clsid == clsid)
            return c;
    return std::nullopt;
}

std::optional<ComponentClass> ComponentRegistry::FindByProgId(const QString &progId) const
{
    // Without this test an empty text would match a class registered with no program id.
    if (progId.isEmpty())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    // Program ids are not kept unique: when two classes share one, the earlier in the list wins.
    for (const ComponentClass &c : m_classes)
        if (c.progId.compare(progId, Qt::CaseInsensitive) == 0)
            return c;
    return std::nullopt;
}

std::vector<ComponentClass> ComponentRegistry::All() const
{
    std::lock_guard lock(m_mutex);
    return m_classes;
}

std::vector<ComponentClass> ComponentRegistry::InCategory(const GUID &category) const
{
    std::lock_guard lock(m_mutex);
    std::vector<ComponentClass> out;
    for (const ComponentClass &c : m_classes)
        if (std::find(c.categories.begin(), c.categories.end(), category) != c.categories.end())
            out.push_back(c);
    return out;
}

std::shared_ptr<IUnknown> ComponentRegistry::Create(const CLSID &clsid) const
{
    // A copy of the factory outlives the lock, so the class may be unregistered while it runs. An
    // unknown class leaves it empty, which gives null.
    std::function<std::shared_ptr<IUnknown>()> factory;
    {
        std::lock_guard lock(m_mutex);
        for (const ComponentClass &c : m_classes)
            if (c.clsid == clsid)
                factory = c.factory;
    }
    // Outside the lock: a factory may itself look classes up.
    return factory ? factory() : nullptr;
}

QString ComponentRegistry::DisplayNameForSource(const QString &sourceText) const
{
    // A class found by program id but without a name falls through to the class id reading. Each
    // lookup takes the lock itself, so it must not be held here.
    if (const auto byProgId = FindByProgId(sourceText); byProgId && !byProgId->name.isEmpty())
        return byProgId->name;
    if (const auto clsid = GuidFromString(sourceText))
        if (const auto byClsid = FindByClsid(*clsid))
            return byClsid->name;
    return QString();
}
