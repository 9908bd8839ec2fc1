// The field and subject steps of a job merge.
#include "document/Document.h"
#include "document/JobMerge.h"
#include "document/MergeMaps.h"
#include "document/details/DetailsFields.h"

// Merges another job's detail fields and subjects into this one and records, for each id handled,
// which id it has here. Subject values are copied only through the pairs in maps.itemFieldMap and
// home folders through maps.folderIdMap, so both must be filled before subjects are merged. A
// subject is first paired with one of ours or added as new. What happens to a pair depends on
// copyDetails and the order setting: details and orders are replaced or appended, or only gaps are
// filled.
bool MergeDetailFields(const CDetailsFields &other, CDetailsFields &target, MERGE_MAPS::ID_MAP &map)
{
    bool added = false;
    for (std::int32_t i = 0; i < other.GetCount(); ++i) {
        const CDetailsFields::FIELD &field = other.GetAt(i);
        // The name decides before the id: if their field 5 and our field 9 share a name, 5 maps to
        // 9 and nothing is added. Testing the id first could tie it to an unrelated field of ours.
        if (target.HasName(field.name)) {
            map[field.id] = target.GetByName(field.name).id;
        } else if (target.HasId(field.id)) {
            map[field.id] = field.id;
        } else {
            CDetailsFields::FIELD copy = field;
            // A special role may be held by one field only. If ours already has it, the new field
            // comes in as an ordinary one.
            if (copy.special != DetailRoleNone && target.HasSpecial(copy.special))
                copy.special = DetailRoleNone;
            target.Add(copy);
            map[field.id] = field.id;
            added = true;
        }
    }
    return added;
}

namespace {

// Null when there is no orders service or when it cannot be edited. Callers must test for that and
// then leave orders out.
IJobOrderEdits *OrderEdits(CTheDocument &doc)
{
    return dynamic_cast<IJobOrderEdits *>(doc.GetOrdersService());
}

// The other job's order of subject becomes target's order (or, with append, follows it):
// copied as a record when both jobs keep records, so that every order arrives as it is;
// through its code text otherwise.
void CopyOrder(CTheDocument &other, IJobOrders &theirOrders, IJobOrderEdits &edits, const QString &subject,
               const QString &target, bool append)
{
    if (IJobOrderEdits *theirEdits = OrderEdits(other)) {
        const QByteArray record = theirEdits->GetOrderRecord(subject);
        // An empty record or a refused one falls through to the text route, so the order is still
        // carried over.
        if (!record.isEmpty() && edits.SetOrderRecord(target, record, append))
            return;
    }
    const QString text = theirOrders.GetOrderText(subject);
    if (append)
        edits.AppendOrderText(target, text);
    else
        edits.SetOrderText(target, text);
}

} // namespace

// Merges the whole subject list with copyDetails off, so subjects found on both sides keep our
// details and gain only what they lack.
void CTheDocument::MergeSubjects(CTheDocument &other, MERGE_MAPS &maps, const MERGE_SETTINGS &settings)
{
    const ID_LIST ids = ID_LIST::DeepCopy(other.GetItemIds());
    for (const QString &id : ids.Items())
        MergeSubject(other, id, maps, false, settings);
}

void CTheDocument::MergeSubject(CTheDocument &other, const QString &subject, MERGE_MAPS &maps, bool copyDetails,
                                const MERGE_SETTINGS &settings)
{
    // A match row of the other job may name a subject that job no longer has: the id gets
    // an empty subject here, so the match it stands for still has something to point at.
    if (!other.ItemExists(subject)) {
        if (!ItemExists(subject)) {
            CItemsList::ITEM empty;
            empty.id = subject;
            InsertItem(empty, QString());
        }
        maps.itemIdMap[subject] = subject;
        return;
    }

    IJobOrders *theirOrders = other.GetOrdersService();
    IJobOrderEdits *edits = OrderEdits(*this);
    IJobOrders *ourOrders = GetOrdersService();
    const bool theyHaveOrder = theirOrders && theirOrders->HasOrder(subject);

    QString target;
    // The same id wins. Failing that, the unique id is tried, but only a single hit counts: with
    // two candidates the choice would be a guess, so the subject is added as new.
    if (ItemExists(subject)) {
        target = subject;
    } else if (const QString uniqueId = other.GetItemUniqueId(subject); !uniqueId.isEmpty()) {
        const ID_LIST found = FindItemsByUniqueId(uniqueId);
        if (found.size() == 1)
            target = found.At(0);
    }

    if (target.isEmpty()) {
        const CItemsList::ITEM &theirs = other.GetItemsList().GetItem(subject);
        CItemsList::ITEM copy;
        // The id can be kept, because this branch is reached only when no subject here has it.
        copy.id = subject;
        copy.extraFlag = theirs.extraFlag;
        copy.extraText = theirs.extraText;
        copy.label = theirs.label;
        copy.details = theirs.details;
        copy.retouch = theirs.retouch;
        // Values are moved to our field ids. Fields without a pair in the map are left behind, and
        // empty values are not stored.
        for (const auto &[theirField, ourField] : maps.itemFieldMap) {
            const Variant value = theirs.values.GetValue(theirField);
            if (!value.IsEmpty())
                copy.values.SetValue(ourField, value);
        }
        QString home;
        if (const QString theirHome = other.GetItemHomeFolder(subject);
            !theirHome.isEmpty() && other.FolderExists(theirHome))
            home = MERGE_MAPS::Lookup(maps.folderIdMap, theirHome);
        // The subject is inserted before its order, paid state and payment comment, which are
        // stored under its id.
        InsertItem(copy, home);
        if (theyHaveOrder && edits) {
            CopyOrder(other, *theirOrders, *edits, subject, subject, false);
            edits->SetPaid(subject, theirOrders->IsPaid(subject));
        }
        if (theirOrders && edits) {
            const QString comment = theirOrders->GetPaymentComment(subject);
            if (!comment.isEmpty())
                edits->SetPaymentComment(subject, comment);
        }
        maps.itemIdMap[subject] = subject;
        return;
    }

    bool ordersDone = false;
    if (copyDetails) {
        // Here empty values are written too, so a field that is blank in the other job clears
        // ours.
        for (const auto &[theirField, ourField] : maps.itemFieldMap)
            SetItemValue(target, ourField, other.GetItemValue(subject, theirField));
        SetItemLabel(target, other.GetItemLabel(subject));
        if (theirOrders && edits && settings.order == MERGE_SETTINGS::OrderReplace) {
            CopyOrder(other, *theirOrders, *edits, subject, target, false);
            edits->SetPaid(target, theirOrders->IsPaid(subject));
            edits->SetPaymentComment(target, theirOrders->GetPaymentComment(subject));
            ordersDone = true;
        } else if (theirOrders && edits && settings.order == MERGE_SETTINGS::OrderAppend) {
            if (theyHaveOrder)
                CopyOrder(other, *theirOrders, *edits, subject, target, true);
            // Appending can only turn paid on. An unpaid order from the other job does not reset a
            // paid one here.
            if (theirOrders->IsPaid(subject) && !(ourOrders && ourOrders->IsPaid(target)))
                edits->SetPaid(target, true);
            ordersDone = true;
        }
    }
    // Reached when details are not copied or the setting neither replaces nor appends. Our order
    // and payment comment then win, and theirs are taken only where ours are missing. The two are
    // judged separately, so a comment can arrive without an order.
    if (!ordersDone && theirOrders && edits) {
        const bool weHaveOrder = ourOrders && ourOrders->HasOrder(target);
        if (theyHaveOrder && !weHaveOrder) {
            CopyOrder(other, *theirOrders, *edits, subject, target, false);
            edits->SetPaid(target, theirOrders->IsPaid(subject));
        }
        const QString comment = theirOrders->GetPaymentComment(subject);
        if (!comment.isEmpty() && (!ourOrders || ourOrders->GetPaymentComment(target).isEmpty()))
            edits->SetPaymentComment(target, comment);
    }

    // The retouch mark is only ever added, even with copyDetails on.
    if (other.GetItemRetouch(subject) && !GetItemRetouch(target))
        SetItemRetouch(target, true);
    // If their subject 12 was paired with our 40 by unique id, this stores 12 to 40, so references
    // to 12 can be redirected.
    maps.itemIdMap[subject] = target;
}
