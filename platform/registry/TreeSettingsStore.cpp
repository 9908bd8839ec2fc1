/*
 * Keeps the settings as a tree in memory: a node holds one section's values and subsections, and a
 * path is walked level by level from m_root. The public calls hold m_mutex for their whole body;
 * Find and FindOrCreate take no lock themselves and rely on that. Setting a value and removing
 * anything end in Persist, still under the lock. FoldedHash and FoldedEqual share one way of
 * folding names and must go on agreeing.
 */
#include "platform/registry/TreeSettingsStore.h"

#include <vector>

namespace settings_detail {

namespace {

// One counter per thread, so counting needs no lock and NameComparisons reports the calling
// thread's comparisons alone.
thread_local std::uint64_t t_nameComparisons = 0;

// Calls f with each code point of the text folded to its case-free form; a lone surrogate
// is taken as it is.
template <class F>
void ForEachFolded(QStringView text, F &&f)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        // The pair is joined before folding, since its halves have no case of their own: D801 DC00
        // is U+10400, which folds to U+10428.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text[i + 1].unicode());
            ++i;
        }
        // ASCII, nearly every name, folds without the table.
        if (c < 0x80)
            f(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        else
            f(QChar::toCaseFolded(c));
    }
}

} // namespace

std::size_t FoldedHash::operator()(QStringView name) const noexcept
{
    // FNV-1a over the folded code points.
    std::size_t h = 14695981039346656037ULL;
    // Names that FoldedEqual calls equal must hash alike, so the folded form goes in: "Path" and
    // "PATH" give one hash.
    ForEachFolded(name, [&h](char32_t c) {
        h ^= c;
        h *= 1099511628211ULL;
    });
    return h;
}

std::uint64_t NameComparisons()
{
    return t_nameComparisons;
}

bool FoldedEqual::operator()(QStringView a, QStringView b) const noexcept
{
    ++t_nameComparisons;
    // Nearly every name is ASCII: equal units, or letters of another case, settle it.
    if (a.size() == b.size()) {
        qsizetype i = 0;
        for (; i < a.size(); ++i) {
            const char16_t x = a[i].unicode(), y = b[i].unicode();
            if (x == y)
                continue;
            // An ASCII letter can equal a character outside ASCII: the Kelvin sign U+212A folds to
            // k. A plain difference here proves nothing yet.
            if (x >= 0x80 || y >= 0x80)
                break; // settled by folding both below
            const auto lower = [](char16_t c) { return c >= 'A' && c <= 'Z' ? char16_t(c + ('a' - 'A')) : c; };
            if (lower(x) != lower(y))
                return false;
        }
        if (i == a.size())
            return true;
    }
    std::vector<char32_t> folded;
    // Enough for the whole text, as a surrogate pair folds to a single code point.
    folded.reserve(std::size_t(a.size()));
    ForEachFolded(a, [&folded](char32_t c) { folded.push_back(c); });
    std::size_t i = 0;
    bool same = true;
    ForEachFolded(b, [&](char32_t c) {
        same = same && i < folded.size() && folded[i] == c;
        ++i;
    });
    // The count catches a shorter b: "ab" and "a" agree as far as b goes, but i is 1 and folded
    // holds 2. A longer b already failed the bound in the loop.
    return same && i == folded.size();
}

} // namespace settings_detail

namespace {

// Calls f with each level of a section path: the parts between '\' and '/', empty ones
// skipped. f returns false to stop.
template <class F>
void ForEachLevel(QStringView section, F &&f)
{
    qsizetype start = 0;
    const qsizetype n = section.size();
    // i runs one past the last character so that a final level with no separator after it is
    // passed on too. "A\B/" gives A at 1, B at 3 and nothing at 4.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && section[i] != QLatin1Char('\\') && section[i] != QLatin1Char('/'))
            continue;
        if (i > start && !f(section.mid(start, i - start)))
            return;
        start = i + 1;
    }
}

// The path's last level and what comes before it.
std::pair<QStringView, QStringView> SplitLastLevel(QStringView section)
{
    qsizetype end = section.size();
    // Separators at the end are passed over first: "A\B/" splits into "A\" and "B". A path of
    // separators alone, or an empty one, yields an empty last level.
    while (end > 0 && (section[end - 1] == QLatin1Char('\\') || section[end - 1] == QLatin1Char('/')))
        --end;
    qsizetype start = end;
    while (start > 0 && section[start - 1] != QLatin1Char('\\') && section[start - 1] != QLatin1Char('/'))
        --start;
    return {section.left(start), section.mid(start, end - start)};
}

} // namespace

TreeSettingsStore::Node::~Node()
{
    Clear();
}

void TreeSettingsStore::Node::Clear()
{
    values.Clear();
    // Nodes are taken down in a loop from this list. Left to the destructors, each level would
    // recurse into the next, and a very deep path could exhaust the stack.
    std::vector<std::unique_ptr<Node>> pending;
    for (auto &child : children)
        pending.push_back(std::move(child.second));
    children.Clear();
    while (!pending.empty()) {
        std::unique_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        for (auto &child : node->children)
            pending.push_back(std::move(child.second));
        node->children.Clear();
        // node goes here with no subsections left to take down.
    }
}

const TreeSettingsStore::Node *TreeSettingsStore::Find(QStringView section) const
{
    const Node *node = &m_root;
    ForEachLevel(section, [&node](QStringView part) {
        const std::unique_ptr<Node> *child = node->children.Find(part);
        node = child ? child->get() : nullptr;
        // Stopping at a missing level keeps the next call from going through a null node. An empty
        // path never gets here and yields the root.
        return node != nullptr;
    });
    return node;
}

TreeSettingsStore::Node *TreeSettingsStore::FindOrCreate(QStringView section)
{
    Node *node = &m_root;
    ForEachLevel(section, [&node](QStringView part) {
        // The part is a view into the caller's path, so the key has to be a copy that owns its
        // text.
        node = node->children.FindOrAdd(part.toString(), [] { return std::make_unique<Node>(); }).get();
        return true;
    });
    return node;
}

std::optional<SettingValue> TreeSettingsStore::Value(const QString &section, const QString &name) const
{
    std::lock_guard lock(m_mutex);
    const Node *node = Find(section);
    if (!node)
        return std::nullopt;
    const SettingValue *value = node->values.Find(name);
    if (!value)
        return std::nullopt;
    // Copied while the lock is held; a pointer into the tree could dangle once another thread
    // changes it.
    return *value;
}

bool TreeSettingsStore::SetValue(const QString &section, const QString &name, const SettingValue &value)
{
    std::lock_guard lock(m_mutex);
    Node *node = FindOrCreate(section);
    node->values.FindOrAdd(name, [] { return SettingValue(); }) = value;
    // The tree holds the new value even when this returns false.
    return Persist();
}

bool TreeSettingsStore::DeleteValue(const QString &section, const QString &name)
{
    std::lock_guard lock(m_mutex);
    // Find is const so that the reading calls can use it too; this method is not const, so the
    // node may be changed.
    Node *node = const_cast<Node *>(Find(section));
    if (!node || !node->values.Erase(name))
        return false;
    // Reached just when something was removed. The answer concerns the tree, so the result of
    // Persist does not alter it.
    Persist();
    return true;
}

QStringList TreeSettingsStore::ValueNames(const QString &section) const
{
    std::lock_guard lock(m_mutex);
    QStringList names;
    if (const Node *node = Find(section)) {
        names.reserve(qsizetype(node->values.Size()));
        for (const auto &v : node->values)
            names.append(v.first);
    }
    return names;
}

QStringList TreeSettingsStore::SubSections(const QString &section) const
{
    std::lock_guard lock(m_mutex);
    QStringList names;
    if (const Node *node = Find(section)) {
        names.reserve(qsizetype(node->children.Size()));
        for (const auto &c : node->children)
            names.append(c.first);
    }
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
    const auto [parentPath, last] = SplitLastLevel(section);
    if (last.isEmpty()) {
        // The root cannot go, but everything in it can.
        const bool had = !m_root.values.Empty() || !m_root.children.Empty();
        // Whether anything was there has to be read before this empties the root.
        m_root.Clear();
        Persist();
        return had;
    }
    // For a path of one level parentPath is empty and Find gives the root. Erasing the child
    // destroys its node, whose destructor takes down everything below it.
    Node *parent = const_cast<Node *>(Find(parentPath));
    if (!parent || !parent->children.Erase(last))
        return false;
    Persist();
    return true;
}

std::shared_ptr<SettingsStore> MakeMemorySettingsStore()
{
    return std::make_shared<TreeSettingsStore>();
}
