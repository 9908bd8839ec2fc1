#pragma once
// The in-memory tree behind both settings backends. Names are matched ignoring case and
// kept in the spelling first stored; values and subsections keep their creation order.
// Every public call takes the store's lock; Persist runs under it after each change.

#include "platform/registry/SettingsStore.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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
    struct Node
    {
        QString name;
        std::vector<std::pair<QString, SettingValue>> values;
        std::vector<std::unique_ptr<Node>> children;
    };

    /// Called with the lock held after every change; false when the change could not be kept.
    virtual bool Persist() { return true; }

    const Node *Find(const QString &section) const;
    Node *FindOrCreate(const QString &section);

    mutable std::recursive_mutex m_mutex;
    Node m_root;
};
