#pragma once
// A subject's order, parsed from an order code such as "A/P12%X.2/C//G.3": entries that
// name a package and/or hold loose items (portrait packs P, composite groups C, traditional
// groups G), the process-wide rule table the "$/" form edits, the three texts made from an
// order, its total against a price list, and the archive records of one order and of the
// job's table of orders. Plain values; UI thread only (the rule table is not locked).

#include "common/ObjectID.h"
#include "common/SharedContainers.h"
#include "document/JobServices.h"
#include "platform/com/OleDate.h"

#include <QString>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace jvq {
class Archive;
}
class PACKAGES;

/// One order item. Kinds 1 portrait pack, 2 composite group, 3 traditional group; a
/// file may hold another kind, which every text shows without a name and prices at 0.
struct ITEM
{
    std::int32_t kind = 0;
    /// '%'-separated parts: the portrait pack layout (the priced code), its item, free parts.
    QString code;
    std::int32_t copies = 1;

    /// -1: the whole code; n >= 0: the n-th '%' part, empty when there are fewer parts.
    QString GetCode(std::int32_t index) const;

    friend bool operator==(const ITEM &a, const ITEM &b)
    {
        return a.kind == b.kind && a.code == b.code && a.copies == b.copies;
    }
};

/// sum + copies, stopping at the ends of the 32-bit range: copy counts come from typing,
/// imports and job files, so a sum of them may leave it.
std::int32_t AddOrderCopies(std::int32_t sum, std::int32_t copies);

class ORDER
{
public:
    struct ENTRY
    {
        /// Shared between copies of the entry; written only through a private copy.
        TSharedVector<ITEM> items;
        /// Empty when the entry names no package.
        QString package;

        friend bool operator==(const ENTRY &a, const ENTRY &b)
        {
            return a.package == b.package && a.items == b.items;
        }
    };

    /// A rule key with its text; kind and part -1 when the key is invalid.
    struct RULE
    {
        std::int32_t kind = -1;
        std::int32_t part = -1;
        QString text;
        bool IsValid() const { return kind >= 1 && part >= 0; }
    };

    /// (kind, part index) -> non-empty text; one table for the whole program run.
    using RULES = std::map<std::pair<std::int32_t, std::int32_t>, QString>;
    static const RULES &Rules();
    /// Empties the rule table (a program starts with it empty; tests start each case so).
    static void ResetRules();

    ORDER() = default;

    /// Applies an order code to this order: appends entries, or edits items ("%" and "+/"
    /// forms), or changes the rule table ("$/", always false). An entry list may hold the
    /// exact forms CodeText writes. Entries parsed before a rejection stay; callers that
    /// store orders parse into a scratch copy.
    bool Parse(const QString &text);
    /// The text after the leading '%': letters, then '%' and the new item text.
    bool ParsePercentForm(const QString &text);
    /// Sets the second '%' part of every item of the kind whose second part is empty (or
    /// clears it when text is empty); true when an item was rewritten.
    bool ApplyToItemsOfKind(std::int32_t kind, const QString &text);
    static RULE ParseRuleKey(const QString &text);
    /// Rewrites part rule.part of every item of rule.kind; true when the entry has one.
    static bool ApplyRule(ENTRY &entry, const RULE &rule);
    /// ApplyRule on the last entry; false when the order is empty.
    bool ApplyRuleToLast(const RULE &rule);

    void Add(const ENTRY &entry) { m_entries.push_back(entry); }
    void Clear() { m_entries.clear(); }
    std::int32_t GetCount() const { return std::int32_t(m_entries.size()); }
    const ENTRY &GetAt(std::int32_t index) const { return m_entries.at(std::size_t(index)); }
    const std::vector<ENTRY> &Entries() const { return m_entries; }

    /// Copies of every item of the kind, package entries included. These sums stop at the
    /// ends of the 32-bit range rather than wrap.
    std::int32_t CountCopies(std::int32_t kind) const;
    /// Copies per whole code of the kind's items (codes compared exactly).
    std::map<QString, std::int32_t> GetCopiesByCode(std::int32_t kind) const;
    /// The same sums in the order the codes first occur.
    std::vector<std::pair<QString, std::int32_t>> GetCopiesByCodeInOrder(std::int32_t kind) const;

    /// "[A] pp(12·X).2 cmp / grp.3": the display text ('%' of portrait packs shown as U+00B7).
    QString Format() const;
    /// "A/P12%X.2/C//G.3": the order code text, which Parse reads back to the same entries
    /// (while no rule is in force), group codes included. What the plain grammar cannot say
    /// (a code holding '/' or '.', a kind or copies only a file holds, a package holding '/',
    /// a first package that would begin a special form) is written in the exact forms, a
    /// backslash after the '/' (Order.cpp).
    QString CodeText() const;
    /// The long description against the price list.
    QString Describe(const PACKAGES &prices) const;
    /// Packages by their price, loose items by the list's prices times copies; null
    /// prices and unlisted codes count 0.
    COleCurrency Total(const PACKAGES &prices) const;

    friend bool operator==(const ORDER &a, const ORDER &b) { return a.m_entries == b.m_entries; }
    friend bool operator!=(const ORDER &a, const ORDER &b) { return !(a == b); }

private:
    std::vector<ENTRY> m_entries;
};

/// The job's orders: subject id -> order, in id order. A subject with an empty order
/// differs from a subject without one.
class ORDERS
{
public:
    using MAP = std::map<QString, ORDER, ObjectIDLess>;

    void SetOrder(const QString &id, const ORDER &order) { m_orders[id] = order; }
    /// The subject's order, or one shared empty order.
    const ORDER &GetOrder(const QString &id) const;
    bool Contains(const QString &id) const { return m_orders.count(id) != 0; }
    void Remove(const QString &id) { m_orders.erase(id); }
    void RemoveAll() { m_orders.clear(); }
    std::size_t GetCount() const { return m_orders.size(); }
    const MAP &Map() const { return m_orders; }

    friend bool operator==(const ORDERS &a, const ORDERS &b) { return a.m_orders == b.m_orders; }

private:
    MAP m_orders;
};

void WriteOrder(jvq::Archive &ar, const ORDER &order);
/// Clears the order first. BadSchema ("Order", 403) for an unknown version, EndOfFile on
/// a short read or a count the bytes left cannot hold.
void ReadOrder(jvq::Archive &ar, ORDER &order);
void WriteOrders(jvq::Archive &ar, const ORDERS &orders);
/// Empties the table first. BadSchema ("Order", 484); a subject read twice keeps the later order.
void ReadOrders(jvq::Archive &ar, ORDERS &orders);

/// The middle dot that stands for '%' in the display texts.
constexpr QChar kOrderPercentShown = QChar(0x00B7);
