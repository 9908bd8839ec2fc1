#pragma once
// What the find bars of the screens share: the pop-up list of subjects or folders under a
// field, the lookup side (a field menu and the case-folded index of its texts) and two small
// helpers for the fields.
//
// UI thread only.

#include "controls/PickList.h"
#include "document/details/DetailsFields.h"

#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <vector>

class CMenuListCtl;
class CTheDocument;
class QLineEdit;

/// A pop-up list of subjects or folders under a field: shown 250 ms after it was asked for and
/// never activated, so typing goes on in the field. A click on an item calls the chosen
/// callback; the owner decides what choosing does.
class CObjectPickList : public CPickList
{
public:
    CObjectPickList(QWidget &owner, int id, std::function<void()> chosen);
    void EnsureCreated();
    void AddObject(const QString &text, const QString &key);
    QString GetSelectedKey() const;
    void RemoveAll();
    /// Places the list under the field and shows it after the pending delay.
    void ShowUnder(QWidget *field);
    void HideList();
    bool IsPending() const { return m_timer.isActive(); }
    /// The neighbouring item with text, stopping at the ends.
    void Step(int direction);

protected:
    bool event(QEvent *e) override;
    void ItemClicked(int index) override;

private:
    QWidget &m_owner;
    int m_id;
    std::function<void()> m_chosen;
    bool m_created = false;
    QTimer m_timer;
    std::vector<QString> m_keys;
    QPointer<QWidget> m_returnFocus;
};

/// One side of a find bar: the menu of lookup fields ("[name]" first) and the index of the
/// objects' lookup texts under the chosen field.
struct CLookupSide {
    CMenuListCtl *menu = nullptr;
    CDetailsFields fields;
    QString field;
    std::multimap<QString, QString> index; // text::FindKey of the lookup text -> object id
    bool stale = true;

    /// Fills the menu with the job's fields again, keeping the chosen field where it still
    /// exists; true when the choice fell back to "[name]" and the field must be applied again.
    bool Refill(CTheDocument &doc, bool folders);
    /// Rebuilds the index when stale.
    void Rebuild(CTheDocument &doc, bool folders);
    /// The lookup field is the one the menu shows (none for "[name]").
    void TakeMenuField();
    /// The objects whose folded lookup text starts with prefix (a text::FindKey), in index order.
    template <typename F> void ForEachStartingWith(const QString &prefix, F &&f) const
    {
        for (auto it = index.lower_bound(prefix); it != index.end() && it->first.startsWith(prefix); ++it)
            f(it->second);
    }
};

/// The match rows found for an object, stepped through with Next and Previous.
struct CFoundRows {
    std::vector<QString> rows;
    int index = -1;

    bool CanNext() const { return index + 1 < int(rows.size()); }
    bool CanPrevious() const { return index - 1 >= 0 && !rows.empty(); }
    void Clear()
    {
        rows.clear();
        index = -1;
    }
    /// Makes row i the current one and tells the match view to select it; false (and nothing
    /// changes) when i is out of range.
    bool Select(CTheDocument &doc, int i);
    /// Takes found as the rows and selects the first; false, with no current row, when there
    /// is none.
    bool Show(CTheDocument &doc, std::vector<QString> found);
    /// The rows matched with object become the found rows, the first of them selected. False
    /// when there is none: nothing is current and Next and Previous have nothing to step to.
    bool Find(CTheDocument &doc, const QString &object);
    /// Find with the rows given by lookup. A look-up that fails shows its error and counts as
    /// finding nothing: the rows of the previous find are dropped, never shown again as if they
    /// were the new object's.
    bool FindWith(CTheDocument &doc, const std::function<std::vector<QString>()> &lookup);
};

namespace findbar {

/// A pick list and the fields whose typing shows it.
struct ListAndFields {
    CObjectPickList *list = nullptr;
    std::vector<QWidget *> fields;
};
/// For a bar's application-wide event filter: hides a list when one of its fields loses the
/// focus (not to the list itself being shown), and every list on a press anywhere but a list
/// or the widget with the focus.
void HideListsOn(QObject *watched, QEvent *event, const std::vector<ListAndFields> &lists);

/// Type-ahead under a field: the objects of side whose lookup text starts with the field's text
/// (both folded by text::FindKey) fill the list shown under the field, the only one selected; an
/// empty field hides and empties the list. A display text that cannot be read shows its error
/// and ends the filling.
void TypeAhead(CTheDocument &doc, CLookupSide &side, bool folders, CObjectPickList &list, QLineEdit &field);

/// The image a number or tag field names: with byTag the first image whose file name matches
/// text, else the image numbered by text's leading integer. Empty when there is none, or when
/// the look-up fails (its error is shown).
QString ImageByNumberOrTag(CTheDocument &doc, const QString &text, bool byTag);

/// The leading integer of a text as atoi reads it; 0 without one.
int LeadingInteger(const QString &text);
/// Selects the whole text of edit and gives it the focus.
void FocusAll(QLineEdit *edit);

} // namespace findbar
