#pragma once
// The process-wide registry of the program's built-in component classes: for each class
// id its display name, its programmatic id and, when it can be made, a factory. It starts
// empty; each component registers itself when the program (or a test) sets up. Error
// reports take their captions from it, and print targets and hosted controls find their
// components in it.
//
// Thread-safe: registration and lookups take a lock; factories run outside it.

#include "platform/com/Guid.h"
#include "platform/com/Unknown.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct ComponentClass {
    CLSID clsid;
    // The component's display name (what an error box shows as its caption).
    QString name;
    // The programmatic id, e.g. "Vendor.Component.1"; compared ignoring case.
    QString progId;
    // Component categories the class belongs to (a category is itself a GUID).
    std::vector<GUID> categories;
    // Makes a new object; empty when the class cannot be instantiated.
    std::function<std::shared_ptr<IUnknown>()> factory;
};

class ComponentRegistry {
public:
    static ComponentRegistry &Instance();

    // Adds the class, replacing one registered before under the same class id.
    void Register(ComponentClass componentClass);
    // False when the class id was not registered.
    bool Unregister(const CLSID &clsid);
    void UnregisterAll();

    std::optional<ComponentClass> FindByClsid(const CLSID &clsid) const;
    std::optional<ComponentClass> FindByProgId(const QString &progId) const;
    // Every registered class in registration order.
    std::vector<ComponentClass> All() const;
    std::vector<ComponentClass> InCategory(const GUID &category) const;

    // A new object of the class; null when the class is unknown or has no factory.
    std::shared_ptr<IUnknown> Create(const CLSID &clsid) const;

    // The display name for an error's source text: the class registered under that ProgID,
    // else the class whose id that text spells ("{…}" form); empty when neither is known
    // or the class has no name.
    QString DisplayNameForSource(const QString &sourceText) const;

private:
    ComponentRegistry() = default;

    mutable std::mutex m_mutex;
    std::vector<ComponentClass> m_classes;
};
