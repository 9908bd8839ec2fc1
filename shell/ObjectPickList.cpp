/*
 * Finds objects while the user types and keeps the match rows found for a chosen one. TypeAhead
 * converts the field's text with FindKey, has the side rebuild its index if it is stale, and fills
 * the pick list, which appears after a short delay and leaves the focus in the field.
 * CFoundRows::Find turns a chosen key into rows, and Select announces the current row with a
 * MatchSelectEvent. Item i of a list belongs to entry i of m_keys, so the two are filled and
 * emptied together.
 */
#include "shell/ObjectPickList.h"

#include "common/MyException.h"
#include "controls/MenuListCtl.h"
#include "document/Document.h"
#include "document/MatchEvents.h"
#include "images/JobImageAdjustments.h"
#include "platform/text/UnicodeText.h"
#include "platform/ui/DialogLayout.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>

CObjectPickList::CObjectPickList(QWidget &owner, int id, std::function<void()> chosen)
    : m_owner(owner), m_id(id), m_chosen(std::move(chosen))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        // Noted just before showing, so that event() can give the focus back to the widget that
        // had it.
        m_returnFocus = QApplication::focusWidget();
        show();
        raise();
    });
}

bool CObjectPickList::event(QEvent *e)
{
    // Typing goes on in the field: should the platform activate the list anyway, the field's
    // window gets the activation and the focus back.
    if (e->type() == QEvent::WindowActivate && m_returnFocus) {
        QWidget *focus = m_returnFocus;
        focus->window()->activateWindow();
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
        QApplication::setActiveWindow(focus->window());
#endif
        focus->setFocus(Qt::OtherFocusReason);
    }
    return CPickList::event(e);
}

void CObjectPickList::EnsureCreated()
{
    if (m_created)
        return;
    m_created = true;
    setParent(&m_owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QString::number(m_id));
    CreateEx(0, 0, QRect(QPoint(0, 0), ui::DialogRectToPixels(QRect(0, 0, 128, 64), m_owner.font()).size()), nullptr, m_id,
             false);
    SetListFont(m_owner.font());
}

void CObjectPickList::AddObject(const QString &text, const QString &key)
{
    EnsureCreated();
    AddItem(text);
    m_keys.push_back(key);
}

QString CObjectPickList::GetSelectedKey() const
{
    const int index = GetCurSel();
    return index >= 0 && index < int(m_keys.size()) ? m_keys[std::size_t(index)] : QString();
}

void CObjectPickList::RemoveAll()
{
    DeleteAllItems();
    m_keys.clear();
}

void CObjectPickList::ShowUnder(QWidget *field)
{
    EnsureCreated();
    // Each call starts the 250 ms wait again: with keys typed at 0, 100 and 200 ms, a hidden list
    // appears once, at about 450 ms.
    m_timer.stop();
    move(field->mapToGlobal(QPoint(0, field->height())));
    m_timer.start(250);
}

void CObjectPickList::HideList()
{
    // A show still waiting on the timer would otherwise bring the list up after it was hidden.
    m_timer.stop();
    if (m_created)
        hide();
}

void CObjectPickList::Step(int direction)
{
    // Passes over items without text and stops at either end without wrapping. With no selection,
    // -1, Down starts at item 0, while Up starts at -2 and does nothing.
    for (int i = GetCurSel() + direction; i >= 0 && i < GetCount(); i += direction)
        if (!GetItemText(i).isEmpty()) {
            SetCurSel(i);
            return;
        }
}

void CObjectPickList::ItemClicked(int)
{
    if (m_chosen)
        m_chosen();
}

// ---------------------------------------------------------------------------------------------

bool CLookupSide::Refill(CTheDocument &doc, bool folders)
{
    // Read before the menu is emptied and the fields are replaced, since key k means entry k - 1
    // of the old list.
    const int key = menu->GetCurrentKey();
    QString chosen;
    if (key >= 1 && key - 1 < fields.GetCount())
        chosen = fields.GetAt(key - 1).id;
    fields = folders ? doc.GetFolderFields() : doc.GetItemFields();
    menu->RemoveAllItems();
    menu->AddItem(0, QStringLiteral("[name]"), false);
    for (int i = 0; i < fields.GetCount(); ++i)
        menu->AddItem(i + 1, fields.GetAt(i).name, false);
    if (key == 0) {
        menu->SelectKey(0);
        return false;
    }
    // The choice is found again by id because its place may have changed: a field that was key 2
    // and now sits at index 4 is selected as key 5. The lookup is still the same, so false tells
    // the caller to apply nothing.
    if (!chosen.isEmpty())
        for (int i = 0; i < fields.GetCount(); ++i)
            if (fields.GetAt(i).id == chosen) {
                menu->SelectKey(i + 1);
                return false;
            }
    // Nothing was selected before or the old field is gone, so the caller has to apply "[name]" as
    // a new lookup.
    menu->SelectKey(0);
    return true;
}

void CLookupSide::TakeMenuField()
{
    const int key = menu->GetCurrentKey();
    field = key >= 1 && key - 1 < fields.GetCount() ? fields.GetAt(key - 1).id : QString();
}

void CLookupSide::Rebuild(CTheDocument &doc, bool folders)
{
    if (!stale)
        return;
    TakeMenuField();
    index.clear();
    const ID_LIST ids = folders ? doc.GetFolderIds() : doc.GetItemIds();
    for (const QString &id : ids.Items()) {
        try {
            QString text;
            if (!field.isEmpty()) {
                Variant value = folders ? doc.GetFolderValue(id, field) : doc.GetItemValue(id, field);
                value.ChangeType(VT_BSTR);
                text = value.Text();
            } else if (folders) {
                text = doc.GetFolderName(id);
            } else {
                text = doc.GetItemLastName(id) + QLatin1Char(' ') + doc.GetItemFirstName(id) + QLatin1Char(' ') +
                       doc.GetItemMiddleName(id);
            }
            if (!text.isEmpty())
                index.emplace(::text::FindKey(text), id);
        } catch (...) {
            // An object whose lookup value cannot be read is left out of the index.
        }
    }
    // Set last: if reading the ids throws, the side stays stale and the next lookup tries again.
    stale = false;
}

bool CFoundRows::Select(CTheDocument &doc, int i)
{
    if (i < 0 || i >= int(rows.size()))
        return false;
    index = i;
    MatchSelectEvent select(rows[std::size_t(i)]);
    doc.FireEvent(select);
    return true;
}

bool CFoundRows::Show(CTheDocument &doc, std::vector<QString> found)
{
    // The old rows go even when nothing was found; index then becomes -1 so that it does not refer
    // to the earlier result.
    rows = std::move(found);
    if (Select(doc, 0))
        return true;
    index = -1;
    return false;
}

bool CFoundRows::Find(CTheDocument &doc, const QString &object)
{
    return FindWith(doc, [&doc, &object] { return doc.GetMatchIdsFor(object).Items(); });
}

bool CFoundRows::FindWith(CTheDocument &doc, const std::function<std::vector<QString>()> &lookup)
{
    std::vector<QString> found;
    // A lookup that throws counts as one that found nothing, once its exception is reported.
    if (!ReportExceptions([&] { found = lookup(); }))
        found.clear();
    return Show(doc, std::move(found));
}

namespace findbar {

void TypeAhead(CTheDocument &doc, CLookupSide &side, bool folders, CObjectPickList &list, QLineEdit &field)
{
    const QString text = field.text();
    if (text.isEmpty()) {
        list.HideList();
        list.RemoveAll();
        return;
    }
    // Typed text and index must both go through FindKey, as Rebuild stores its texts in that form.
    const QString prefix = ::text::FindKey(text);
    side.Rebuild(doc, folders);
    list.ShowUnder(&field);
    list.SetRedraw(false);
    list.RemoveAll();
    int count = 0;
    ReportExceptions([&] {
        side.ForEachStartingWith(prefix, [&](const QString &id) {
            list.AddObject(folders ? doc.GetFolderMatchTableText(id) : doc.GetItemMatchTableText(id, QString()), id);
            ++count;
        });
    });
    // A single match is selected at once, so it can be taken without Up or Down.
    if (count == 1)
        list.SetCurSel(0);
    list.SetRedraw(true);
}

QString ImageByNumberOrTag(CTheDocument &doc, const QString &text, bool byTag)
{
    QString image;
    ReportExceptions([&] {
        if (byTag) {
            const ID_LIST found = JobImageAdjustments::Of(doc).FindImagesByFileName(text);
            if (!found.empty())
                image = found.At(0);
        } else {
            image = doc.GetImageIdByNumber(LeadingInteger(text));
        }
    });
    return image;
}

void HideListsOn(QObject *watched, QEvent *event, const std::vector<ListAndFields> &lists)
{
    if (event->type() == QEvent::FocusOut) {
        // The focus lost to a pick list being shown is not the field being left.
        const QWidget *active = QApplication::activeWindow();
        if (static_cast<QFocusEvent *>(event)->reason() == Qt::ActiveWindowFocusReason)
            for (const ListAndFields &l : lists)
                if (l.list && active == l.list)
                    return;
        for (const ListAndFields &l : lists)
            for (QWidget *field : l.fields)
                if (field && watched == field) {
                    if (l.list)
                        l.list->HideList();
                    return;
                }
    } else if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        // The cast relies on the isWidgetType test: an application-wide filter also sees presses
        // sent to QWindow objects, which are not widgets.
        auto *w = static_cast<QWidget *>(watched);
        for (const ListAndFields &l : lists)
            if (l.list && (w == l.list || l.list->isAncestorOf(w)))
                return;
        // A press in the focused field, for instance to place the cursor, leaves the list open.
        if (w == QApplication::focusWidget())
            return;
        for (const ListAndFields &l : lists)
            if (l.list)
                l.list->HideList();
    }
}

// Skips leading spaces, takes one sign and the digits, and ignores the rest: " 12b" gives 12 and
// "-5x" gives -5. No digits, a lone sign or a value too large for int make toInt fail and give 0.
int LeadingInteger(const QString &text)
{
    int i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    const int start = i;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    while (i < text.size() && text[i].isDigit())
        ++i;
    bool ok = false;
    const int n = text.mid(start, i - start).toInt(&ok);
    return ok ? n : 0;
}

void FocusAll(QLineEdit *edit)
{
    edit->selectAll();
    edit->setFocus();
}

} // namespace findbar
