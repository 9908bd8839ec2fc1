/*
 * Holds the choice of subjects of a CItemsSet while it is edited: ticks on a folder tree, and for
 * each decided subject a state telling whether a folder, a hand or an exclusion settled it. Load
 * takes a set in and WriteTo replaces a set's content with the result. In between, ToggleFolder
 * changes the ticks and RefreshChecked turns the chosen folders into states and sorted rows. Load
 * leaves that last step out, so subjects included by folder have no state until RefreshChecked
 * runs. Texts, copy counts and id ranks are fetched when first asked for and then kept.
 */
#include "document/ItemsInclude.h"

#include "document/Document.h"
#include "document/ItemsSet.h"

#include <QStringList>

#include <algorithm>

namespace {

// The folder tree is a tree; a damaged job whose links run in a circle must not make the
// reading endless.
constexpr int kMaxFolderDepth = 1000;

// Children returns a reference, so its answer for an unknown folder needs a list that outlives the
// call.
const std::vector<QString> &NoFolders()
{
    static const std::vector<QString> none;
    return none;
}

} // namespace

QString AllFoldersText()
{
    return QStringLiteral("All");
}

// ---- CFolderTicks --------------------------------------------------------------------------

void CFolderTicks::Build(const CTheDocument &doc)
{
    Build([&doc](const QString &folder) { return doc.GetSubFolderIds(folder).Items(); },
          [&doc](const QString &folder) { return doc.GetFolderName(folder); });
}

void CFolderTicks::Build(const SubFoldersFn &subFolders, const NameFn &name)
{
    m_nodes.clear();
    m_chosen.clear();
    // The root is the node with the empty id. It is made before its children, so that m_nodes
    // already holds the parent whose list AddChildren fills.
    m_nodes.insert(QString(), NODE{AllFoldersText(), {}, false});
    AddChildren(QString(), subFolders, name, 0);
}

void CFolderTicks::AddChildren(const QString &folder, const SubFoldersFn &subFolders, const NameFn &name, int depth)
{
    // The root's children are added at depth 0, so level 1001 is the deepest that gets nodes.
    if (depth > kMaxFolderDepth)
        return;
    std::vector<QString> children;
    for (const QString &sub : subFolders(folder)) {
        // A folder that already has a node is skipped: listed under two parents, it stays where
        // the walk met it first, and a circle of links ends here.
        if (sub.isEmpty() || m_nodes.contains(sub))
            continue;
        m_nodes.insert(sub, NODE{name(sub), {}, false});
        children.push_back(sub);
    }
    // Placed as the tree places a node: before the first sibling whose text is greater.
    std::stable_sort(children.begin(), children.end(), [this](const QString &a, const QString &b) {
        return QString::compare(m_nodes[a].text, m_nodes[b].text, Qt::CaseInsensitive) < 0;
    });
    // The loop below walks the local list, because the recursion inserts into m_nodes and no
    // reference into it should be held meanwhile.
    m_nodes[folder].children = children;
    for (const QString &sub : children)
        AddChildren(sub, subFolders, name, depth + 1);
}

const std::vector<QString> &CFolderTicks::Children(const QString &folder) const
{
    const auto it = m_nodes.constFind(folder);
    return it == m_nodes.constEnd() ? NoFolders() : it->children;
}

QString CFolderTicks::Text(const QString &folder) const
{
    const auto it = m_nodes.constFind(folder);
    return it == m_nodes.constEnd() ? QString() : it->text;
}

bool CFolderTicks::IsTicked(const QString &folder) const
{
    const auto it = m_nodes.constFind(folder);
    return it != m_nodes.constEnd() && it->ticked;
}

void CFolderTicks::CollectBelow(const QString &folder, std::vector<QString> &out) const
{
    for (const QString &child : Children(folder)) {
        out.push_back(child);
        CollectBelow(child, out);
    }
}

// Each folder comes before those below it, and the root itself is not in the list.
std::vector<QString> CFolderTicks::NodesInTreeOrder() const
{
    std::vector<QString> out;
    CollectBelow(QString(), out);
    return out;
}

// A folder without a node still enters m_chosen, so ChosenList gives it back instead of losing it.
// Only the listed folders are ticked; nothing spreads to those below.
void CFolderTicks::SetChosen(const ID_LIST &folders)
{
    m_chosen.clear();
    for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it)
        it->ticked = false;
    for (const QString &folder : folders.Items()) {
        m_chosen.insert(folder);
        auto node = m_nodes.find(folder);
        if (node != m_nodes.end())
            node->ticked = true;
    }
}

ID_LIST CFolderTicks::ChosenList() const
{
    return ID_LIST(std::vector<QString>(m_chosen.begin(), m_chosen.end()));
}

// The folder must have a node, as the lookup would otherwise make one. changed gets it only when
// its tick flips. With RootId::LeftOut the root shows its tick but m_chosen is not touched.
void CFolderTicks::SetTick(const QString &folder, bool ticked, std::vector<QString> &changed)
{
    NODE &node = m_nodes[folder];
    if (node.ticked != ticked) {
        node.ticked = ticked;
        changed.push_back(folder);
    }
    if (folder.isEmpty() && m_rootId == RootId::LeftOut)
        return;
    if (ticked)
        m_chosen.insert(folder);
    else
        m_chosen.erase(folder);
}

void CFolderTicks::TickBelow(const QString &folder, std::vector<QString> &changed)
{
    for (const QString &child : Children(folder)) {
        SetTick(child, true, changed);
        TickBelow(child, changed);
    }
}

// Ticking spreads to the folders below, unticking does not. With the root, A and B ticked,
// toggling A unticks A and the root, returns both and leaves B ticked; toggling A again does not
// tick the root.
std::vector<QString> CFolderTicks::Toggle(const QString &folder)
{
    std::vector<QString> changed;
    if (!HasNode(folder))
        return changed;
    if (!IsTicked(folder)) {
        SetTick(folder, true, changed);
        TickBelow(folder, changed);
        return changed;
    }
    SetTick(folder, false, changed);
    // The folders below keep their ticks; the whole job is no longer all chosen.
    if (!folder.isEmpty() && IsTicked(QString()))
        SetTick(QString(), false, changed);
    return changed;
}

// A ticked folder whose direct children are all ticked stands for them: A over B and C gives just
// A. With C unticked, A is passed over and B is named. A ticked folder without children names
// itself, since all_of holds for an empty list.
void CFolderTicks::Describe(const QString &folder, QStringList &parts) const
{
    const std::vector<QString> &children = Children(folder);
    if (IsTicked(folder)
        && std::all_of(children.begin(), children.end(), [this](const QString &c) { return IsTicked(c); })) {
        parts << Text(folder);
        return;
    }
    for (const QString &child : children)
        Describe(child, parts);
}

QString CFolderTicks::Description() const
{
    QStringList parts;
    if (HasNode(QString()))
        Describe(QString(), parts);
    return parts.join(QStringLiteral(", "));
}

// ---- CItemsInclude -------------------------------------------------------------------------

CItemsInclude::CItemsInclude(CTheDocument &doc, CopiesSource copies, CFolderTicks::RootId root)
    : m_doc(doc), m_copies(std::move(copies)), m_folders(root)
{
}

void CItemsInclude::Load(const CItemsSet &set)
{
    // Build must come first: it clears the chosen folders and makes the nodes that SetChosen
    // ticks.
    m_folders.Build(m_doc);
    m_folders.SetChosen(set.foldersIn);
    m_states.clear();
    for (const QString &item : set.itemsIn.Items())
        m_states[item] = StateByHand;
    // Laid over the subjects put in by hand, so one that is in both lists ends up excluded.
    for (const QString &item : set.itemsOut.Items())
        m_states[item] = StateExcluded;
    m_noCopy.clear();
    for (const QString &item : set.noCopyItems.ids.GetForRead())
        m_noCopy.insert(item);
    m_labels.clear();
    for (const auto &[item, text] : set.labels.Texts())
        m_labels[item] = text;
    m_copiesFromOrder = set.copiesFromOrder;
    m_extraCopies = set.extraCopies;
}

void CItemsInclude::WriteTo(CItemsSet &set) const
{
    set.RemoveAll();
    set.foldersIn = m_folders.ChosenList();
    std::vector<QString> in, out;
    for (auto it = m_states.constBegin(); it != m_states.constEnd(); ++it) {
        // StateByFolder is not written out, since foldersIn already stands for those subjects.
        if (it.value() == StateByHand)
            in.push_back(it.key());
        else if (it.value() == StateExcluded)
            out.push_back(it.key());
    }
    // Gives the lists in id order, whatever order m_states is walked in.
    std::sort(in.begin(), in.end(), ObjectIDLess());
    std::sort(out.begin(), out.end(), ObjectIDLess());
    set.itemsIn = ID_LIST(in);
    set.itemsOut = ID_LIST(out);
    // With m_copiesFromOrder set, the list stays out of the set but is kept in m_noCopy, so
    // clearing the flag before the next write brings it back.
    if (!m_copiesFromOrder)
        for (const QString &item : m_noCopy)
            set.noCopyItems.ids.insert(item);
    for (const auto &[item, text] : m_labels)
        set.labels.Set(item, text);
    set.copiesFromOrder = m_copiesFromOrder;
    set.extraCopies = m_extraCopies;
}

std::vector<QString> CItemsInclude::ToggleFolder(const QString &folder)
{
    std::vector<QString> changed = m_folders.Toggle(folder);
    RefreshChecked();
    return changed;
}

// Gathers each subject of the chosen folders once, even when several hold it, and fits the states
// to the result. Only StateByFolder comes and goes with the folders: a subject put in by hand
// stays when its folder is unticked, and an excluded one stays excluded when it is ticked. The
// checked rows hold all gathered subjects, the excluded ones too.
void CItemsInclude::RefreshChecked()
{
    QHash<QString, bool> gathered;
    std::vector<QString> items;
    auto gather = [&](const ID_LIST &ids) {
        for (const QString &item : ids.Items())
            if (!gathered.contains(item)) {
                gathered.insert(item, true);
                items.push_back(item);
            }
    };
    for (const QString &folder : m_folders.Chosen())
        gather(folder.isEmpty() ? m_doc.GetItemIds() : m_doc.GetFolderItemIds(folder));
    for (auto it = m_states.begin(); it != m_states.end();) {
        if (it.value() == StateByFolder && !gathered.contains(it.key()))
            it = m_states.erase(it);
        else
            ++it;
    }
    for (const QString &item : items) {
        auto it = m_states.find(item);
        if (it == m_states.end())
            m_states.insert(item, StateByFolder);
        else if (it.value() == StateNone)
            it.value() = StateByFolder;
    }
    ListRows(items, m_checkedRows, m_checkedRowOf);
}

// No folder gives no rows, while the empty id means the root and gives the subjects of the whole
// job.
void CItemsInclude::SelectFolder(const std::optional<QString> &folder)
{
    m_selectedFolder = folder;
    std::vector<QString> items;
    if (folder)
        items = (folder->isEmpty() ? m_doc.GetItemIds() : m_doc.GetFolderItemIds(*folder)).Items();
    ListRows(items, m_selectedRows, m_selectedRowOf);
}

// rowOf is the inverse of rows and has to be rebuilt with it: when rows[2] is X, rowOf gives 2 for
// X.
void CItemsInclude::ListRows(const std::vector<QString> &items, std::vector<QString> &rows,
                             QHash<QString, int> &rowOf)
{
    rows = SortByText(items);
    rowOf.clear();
    rowOf.reserve(qsizetype(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        rowOf.insert(rows[i], int(i));
}

bool CItemsInclude::IsIncluded(const QString &item) const
{
    const int state = GetState(item);
    return state == StateByFolder || state == StateByHand;
}

std::optional<bool> CItemsInclude::GetsCopy(const QString &item) const
{
    if (!IsIncluded(item))
        return std::nullopt;
    return m_noCopy.count(item) == 0;
}

// A count of 0 is cached like any other but answered as none, the same as for a subject that is
// not included.
std::optional<std::int32_t> CItemsInclude::Copies(const QString &item)
{
    if (!m_copies || !IsIncluded(item))
        return std::nullopt;
    auto it = m_copiesCache.constFind(item);
    if (it == m_copiesCache.constEnd())
        it = m_copiesCache.insert(item, m_copies(item));
    if (it.value() == 0)
        return std::nullopt;
    return it.value();
}

// The grid decides how lasting an inclusion is. From Grid::Checked it follows the folders, and
// RefreshChecked drops it once no chosen folder holds the subject; otherwise it counts as made by
// hand, survives that and is written to itemsIn.
void CItemsInclude::SetIncluded(const QString &item, bool included, Grid grid)
{
    if (!included)
        m_states[item] = StateExcluded;
    else
        m_states[item] = grid == Grid::Checked ? StateByFolder : StateByHand;
}

void CItemsInclude::SetGetsCopy(const QString &item, bool getsCopy)
{
    if (getsCopy)
        m_noCopy.erase(item);
    else
        m_noCopy.insert(item);
}

QString CItemsInclude::Label(const QString &item) const
{
    const auto it = m_labels.find(item);
    return it == m_labels.end() ? QString() : it->second;
}

// An empty text removes the entry, so WriteTo passes on no label for the subject.
void CItemsInclude::SetLabel(const QString &item, const QString &text)
{
    if (text.isEmpty())
        m_labels.erase(item);
    else
        m_labels[item] = text;
}

// Takes the labels under chosen folders first and the subject's own label last. Repeats are
// dropped without regard to case and the first spelling stays: Captain, captain and Band give
// Captain and Band, joined by a middle dot.
QString CItemsInclude::DefaultLabel(const QString &item) const
{
    QStringList parts;
    auto add = [&parts](const QString &text) {
        if (text.isEmpty())
            return;
        for (const QString &taken : parts)
            if (QString::compare(taken, text, Qt::CaseInsensitive) == 0)
                return;
        parts << text;
    };
    const ID_LIST names = m_doc.GetItemRelationshipNames(item);
    for (const QString &folder : names.Items())
        if (m_folders.Chosen().count(folder) && m_doc.HasItemRelationship(item, folder))
            add(m_doc.GetItemRelationship(item, folder));
    add(m_doc.GetItemLabel(item));
    return parts.join(QChar(0xB7));
}

// The reference points into the cache and may not outlast the next insert, so callers copy what
// they need at once.
const CItemsInclude::TEXT &CItemsInclude::TextEntry(const QString &item)
{
    auto it = m_texts.constFind(item);
    if (it == m_texts.constEnd()) {
        const QString text = m_doc.GetItemTagText(item);
        it = m_texts.insert(item, TEXT{text, text.toCaseFolded()});
    }
    return it.value();
}

QString CItemsInclude::Text(const QString &item)
{
    return TextEntry(item).text;
}

// Gives a subject's place in the job's id order, or -1 for one that was not in the job when the
// places were made.
std::int64_t CItemsInclude::IdRank(const QString &item)
{
    if (!m_ranked) {
        // Id order costs a parse of both ids per comparison: the job's subjects are put in it
        // once and compared by place afterwards.
        std::vector<QString> all = m_doc.GetItemIds().Items();
        std::sort(all.begin(), all.end(), ObjectIDLess());
        m_rank.reserve(qsizetype(all.size()));
        for (std::size_t i = 0; i < all.size(); ++i)
            m_rank.insert(all[i], std::int64_t(i));
        m_ranked = true;
    }
    return m_rank.value(item, -1);
}

std::vector<QString> CItemsInclude::SortByText(std::vector<QString> items)
{
    struct ENTRY {
        std::int64_t rank;
        // Points into the items parameter, which must stay unchanged until the sorted ids are
        // copied out.
        const QString *id;
        QString folded;
    };
    std::vector<ENTRY> entries;
    entries.reserve(items.size());
    for (const QString &item : items)
        entries.push_back({IdRank(item), &item, TextEntry(item).folded});
    // Ranks were made with ObjectIDLess, so both comparisons agree and can be mixed in one sort.
    // Starting from id order keeps the result independent of the order the items were given in.
    std::sort(entries.begin(), entries.end(), [](const ENTRY &a, const ENTRY &b) {
        if (a.rank >= 0 && b.rank >= 0)
            return a.rank < b.rank;
        return ObjectIDLess()(*a.id, *b.id);
    });
    // Folded texts compare as the texts compare without regard to case.
    const std::size_t n = entries.size();
    // Sorts with gaps from n / 2 down to 1, which need not keep equal texts in id order. Four
    // entries with texts b, b, a, c: the gap of 2 swaps the first b with a, the gap of 1 finds
    // nothing to move, and the two b entries end up reversed. Another sorting method could place
    // such ties differently.
    for (std::size_t gap = n / 2; gap > 0; gap /= 2)
        for (std::size_t i = gap; i < n; ++i)
            for (std::size_t j = i; j >= gap && entries[j - gap].folded > entries[j].folded; j -= gap)
                std::swap(entries[j - gap], entries[j]);
    std::vector<QString> sorted;
    sorted.reserve(n);
    for (const ENTRY &e : entries)
        sorted.push_back(*e.id);
    return sorted;
}
