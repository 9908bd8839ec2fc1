#pragma once
// Choosing the subjects of a piece of output by folder, without widgets.
//
// CFolderTicks: the tick boxes of a folder tree headed by "All" (the whole job, the empty
// id). Ticking a folder ticks everything below it and chooses each folder; clearing one
// clears "All" as well but leaves the folders below ticked. Whether "All" itself enters the
// chosen folders as the empty id is the owner's choice: the subjects dialog and the export
// subjects page keep it (it stands for every subject), the folder selection of New pages
// leaves it out (it makes pages for folders only).
//
// CItemsInclude: the include model of a subject selection (CItemsSet) over those ticks.
// Every subject met has a state: 1 included through a ticked folder, 2 included by hand,
// 3 excluded by hand (0 or absent: not included). Refreshing the ticked folders' subjects
// moves subjects between 0 and 1 only, so choices made by hand survive any ticking. The
// model also keeps the "Gets Copy" marks, the label overrides, the copies of each subject's
// order (asked once per subject), the lists of the two subject grids sorted by identifying
// text, and writes the selection back into a CItemsSet.
//
// Texts, id order and order copies are cached for the model's life, so a refresh costs about
// as much as listing its rows once. UI thread only; the document must outlive the model.

#include "common/ObjectID.h"
#include "common/SharedContainers.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class CItemsSet;
class CTheDocument;

/// The text of the tree's root, the whole job.
QString AllFoldersText();

class CFolderTicks
{
public:
    enum class RootId { Kept, LeftOut };
    using FolderSet = std::set<QString, ObjectIDLess>;
    using SubFoldersFn = std::function<std::vector<QString>(const QString &folder)>;
    using NameFn = std::function<QString(const QString &folder)>;

    explicit CFolderTicks(RootId root = RootId::Kept) : m_rootId(root) {}

    /// Reads the job's folder tree: the root and the folders below it, each level in the
    /// order the tree shows it (by name without regard to case; equal names keep the order
    /// the job gives them). Ticks and chosen folders are dropped.
    void Build(const CTheDocument &doc);
    void Build(const SubFoldersFn &subFolders, const NameFn &name);

    bool HasNode(const QString &folder) const { return m_nodes.contains(folder); }
    /// The folder's children in tree order (none for an unknown folder).
    const std::vector<QString> &Children(const QString &folder) const;
    /// The node's text: "All" for the root, else the folder's name.
    QString Text(const QString &folder) const;
    bool IsTicked(const QString &folder) const;
    /// Every node below the root, depth first in tree order (the root not included).
    std::vector<QString> NodesInTreeOrder() const;

    /// The chosen folders become these; the nodes of those in the tree are ticked, every
    /// other box cleared. A folder no longer in the job stays chosen until the user changes
    /// it.
    void SetChosen(const ID_LIST &folders);
    const FolderSet &Chosen() const { return m_chosen; }
    /// The chosen folders in id order.
    ID_LIST ChosenList() const;

    /// Inverts the folder's box and cascades. Returns the folders whose box changed, the
    /// toggled one first; nothing for a folder not in the tree.
    std::vector<QString> Toggle(const QString &folder);

    /// The fully ticked parts of the tree: a ticked node whose children are all ticked (or
    /// which has none) gives its text and nothing below it; any other gives what its children
    /// give, in tree order; joined by ", ".
    QString Description() const;

private:
    struct NODE {
        QString text;
        std::vector<QString> children;
        bool ticked = false;
    };
    void AddChildren(const QString &folder, const SubFoldersFn &subFolders, const NameFn &name, int depth);
    void SetTick(const QString &folder, bool ticked, std::vector<QString> &changed);
    void TickBelow(const QString &folder, std::vector<QString> &changed);
    void Describe(const QString &folder, QStringList &parts) const;
    void CollectBelow(const QString &folder, std::vector<QString> &out) const;

    RootId m_rootId;
    QHash<QString, NODE> m_nodes;
    FolderSet m_chosen;
};

class CItemsInclude
{
public:
    enum State : int { StateNone = 0, StateByFolder = 1, StateByHand = 2, StateExcluded = 3 };
    /// Which include grid a choice comes from: the ticked folders' subjects or the subjects
    /// of the folder selected in the tree.
    enum class Grid { Checked, Selected };
    /// The number of copies the subject's order asks for.
    using CopiesSource = std::function<std::int32_t(const QString &item)>;

    explicit CItemsInclude(CTheDocument &doc, CopiesSource copies = {},
                           CFolderTicks::RootId root = CFolderTicks::RootId::Kept);

    CTheDocument &Document() const { return m_doc; }
    CFolderTicks &Folders() { return m_folders; }
    const CFolderTicks &Folders() const { return m_folders; }
    bool HasCopiesSource() const { return bool(m_copies); }

    /// Builds the folder tree and takes the set: its folders become the ticked folders, its
    /// subjects in state 2, its subjects out state 3, its no-copy marks, labels, copies flag
    /// and extra copies. Call RefreshChecked afterwards.
    void Load(const CItemsSet &set);
    /// Empties the set, then writes the ticked folders (id order), the subjects of state 2
    /// and 3 (id order), the no-copy marks (none when the copies come from the orders), the
    /// label overrides, the copies flag and the extra copies.
    void WriteTo(CItemsSet &set) const;

    /// Toggles a folder's box with its cascade, then refreshes the ticked folders'
    /// subjects. Returns the folders whose box changed.
    std::vector<QString> ToggleFolder(const QString &folder);
    /// Gathers the subjects of the ticked folders ("All": every subject), moves subjects
    /// between states 0 and 1 to match, and lists them sorted by identifying text.
    void RefreshChecked();
    /// Lists the subjects of a folder sorted (the empty id: every subject; nothing: none).
    void SelectFolder(const std::optional<QString> &folder);
    const std::optional<QString> &SelectedFolder() const { return m_selectedFolder; }

    const std::vector<QString> &CheckedRows() const { return m_checkedRows; }
    const std::vector<QString> &SelectedRows() const { return m_selectedRows; }
    /// The subject's row among the listed ones, or -1.
    int CheckedRow(const QString &item) const { return m_checkedRowOf.value(item, -1); }
    int SelectedRow(const QString &item) const { return m_selectedRowOf.value(item, -1); }

    int GetState(const QString &item) const { return m_states.value(item, StateNone); }
    bool IsIncluded(const QString &item) const;
    /// Nothing when the subject is not included.
    std::optional<bool> GetsCopy(const QString &item) const;
    /// The order's copies of an included subject when there is a source and they are not 0.
    std::optional<std::int32_t> Copies(const QString &item);
    /// A click on an include box: from the ticked folders' grid state 1 or 3, from the
    /// selected folder's grid state 2 or 3.
    void SetIncluded(const QString &item, bool included, Grid grid);
    void SetGetsCopy(const QString &item, bool getsCopy);

    bool CopiesFromOrder() const { return m_copiesFromOrder; }
    void SetCopiesFromOrder(bool on) { m_copiesFromOrder = on; }
    std::uint16_t ExtraCopies() const { return m_extraCopies; }
    void SetExtraCopies(std::uint16_t copies) { m_extraCopies = copies; }

    bool HasLabel(const QString &item) const { return m_labels.count(item) != 0; }
    QString Label(const QString &item) const;
    /// A text overrides the subject's label; an empty text removes the override.
    void SetLabel(const QString &item, const QString &text);
    /// The label the page gives the subject without an override: its relationship labels under
    /// ticked folders, then its own label, each once (without regard to case), joined by "·".
    QString DefaultLabel(const QString &item) const;

    /// The subject's identifying text, read once.
    QString Text(const QString &item);
    /// Sorts subjects by identifying text without regard to case: a Shell sort (gaps n/2,
    /// n/4, ..., 1) over the subjects taken in id order, so equal texts come out as that sort
    /// leaves them.
    std::vector<QString> SortByText(std::vector<QString> items);

    QString Description() const { return m_folders.Description(); }

private:
    struct TEXT {
        QString text;
        QString folded;
    };
    const TEXT &TextEntry(const QString &item);
    std::int64_t IdRank(const QString &item);
    void ListRows(const std::vector<QString> &items, std::vector<QString> &rows, QHash<QString, int> &rowOf);

    CTheDocument &m_doc;
    CopiesSource m_copies;
    CFolderTicks m_folders;
    QHash<QString, int> m_states;
    std::set<QString, ObjectIDLess> m_noCopy;
    std::map<QString, QString, ObjectIDLess> m_labels;
    bool m_copiesFromOrder = false;
    std::uint16_t m_extraCopies = 0;

    QHash<QString, TEXT> m_texts;
    QHash<QString, std::int32_t> m_copiesCache;
    QHash<QString, std::int64_t> m_rank;
    bool m_ranked = false;

    std::vector<QString> m_checkedRows;
    QHash<QString, int> m_checkedRowOf;
    std::optional<QString> m_selectedFolder;
    std::vector<QString> m_selectedRows;
    QHash<QString, int> m_selectedRowOf;
};
