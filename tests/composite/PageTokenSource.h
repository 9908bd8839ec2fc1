#pragma once
// A token source answering from tables, for the tests of rich-text tokens and object
// filling: values by "name" or "qualifier:name", optionally per item of a multiple source,
// and a record of every question asked.
#include "composite/PageFrames.h"

#include <QStringList>

#include <map>
#include <vector>

namespace pagetest {

class TableSource : public CInfoSource
{
public:
    std::map<QString, Variant> values;
    std::vector<std::map<QString, Variant>> items; // a multiple source's subjects
    bool multiple = false;
    QStringList asked; // "name" or "qualifier:name", with " quoted" when quoted
    /// The property maps handed in as contexts, by the order of the questions.
    std::vector<PROPERTY_MAP> contexts;
    int resets = 0, dones = 0;

    bool GetValueEx(void *context, const std::optional<QString> &qualifier, const QString &name, bool quoted,
                    Variant &value, std::int32_t mode, std::int32_t option) override
    {
        if (context)
            contexts.push_back(*static_cast<PROPERTY_MAP *>(context));
        return Resolve(qualifier, name, quoted, value, mode, option);
    }

    bool Resolve(const std::optional<QString> &qualifier, const QString &name, bool quoted, Variant &value,
                 std::int32_t, std::int32_t) override
    {
        const QString key = qualifier ? *qualifier + QLatin1Char(':') + name : name;
        asked << (quoted ? key + QStringLiteral(" quoted") : key);
        if (m_current >= 0 && m_current < int(items.size())) {
            const auto &item = items[std::size_t(m_current)];
            if (const auto it = item.find(key); it != item.end()) {
                value = it->second;
                return true;
            }
        }
        if (const auto it = values.find(key); it != values.end()) {
            value = it->second;
            return true;
        }
        return false;
    }

    bool IsMultiple() override { return multiple; }
    void Reset() override
    {
        ++resets;
        m_current = -1;
    }
    bool Next() override { return ++m_current < int(items.size()); }
    void Done() override
    {
        ++dones;
        m_current = -1;
    }

private:
    int m_current = -1;
};

} // namespace pagetest
