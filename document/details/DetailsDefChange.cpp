/*
 * Carries an edited definition over into the job's, list by list, and reports what differed.
 * ApplyDetailsDef fires a specific event right after each changed list is taken, then at most one
 * general event for fields and one for tags. A handler of a specific event therefore still sees
 * the old content of the lists that come later.
 */
#include "document/details/DetailsDefChange.h"

#include "common/ObjectID.h"
#include "document/details/DetailsEvents.h"

namespace {

// E is fired after the assignment, so handlers read the new list; the event object lives only for
// that call.
template <class E>
bool TakeFields(CDetailsFields &job, const CDetailsFields &edited, const std::function<void(Event &)> &fire)
{
    if (job.IsSameAs(edited))
        return false;
    job = edited;
    E event;
    fire(event);
    return true;
}

template <class E>
bool TakeTags(CDetailsTags &job, const CDetailsTags &edited, const std::function<void(Event &)> &fire)
{
    if (job == edited)
        return false;
    job = edited;
    E event;
    fire(event);
    return true;
}

} // namespace

DetailsDefChange ApplyDetailsDef(DETAILSDEF &job, const DETAILSDEF &edited, const std::function<void(Event &)> &fire)
{
    DetailsDefChange change;
    bool fields = TakeFields<DetailFileFieldsChangedEvent>(job.fileFields, edited.fileFields, fire);
    // The |= evaluates its right side even when fields is already true; a short-circuiting ||
    // would skip the remaining lists.
    fields |= TakeFields<DetailFoldersFieldsChangedEvent>(job.folderFields, edited.folderFields, fire);
    change.subjectFieldsChanged = TakeFields<DetailItemsFieldsChangedEvent>(job.itemFields, edited.itemFields, fire);
    fields |= change.subjectFieldsChanged;
    fields |= TakeFields<DetailImagesFieldsChangedEvent>(job.imageFields, edited.imageFields, fire);
    bool tags = TakeTags<DetailFoldersTagsChangedEvent>(job.folderTags, edited.folderTags, fire);
    tags |= TakeTags<DetailItemsTagsChangedEvent>(job.itemTags, edited.itemTags, fire);
    tags |= TakeTags<DetailImagesTagsChangedEvent>(job.imageTags, edited.imageTags, fire);
    if (fields) {
        DetailFieldsChangedEvent event;
        fire(event);
    }
    if (tags) {
        DetailTagsChangedEvent event;
        fire(event);
    }
    change.fieldsChanged = fields;
    change.tagsChanged = tags;
    return change;
}

// Rebuilds the list in index order; fields that already have an id keep it.
void FixFieldIds(CDetailsFields &fields)
{
    CDetailsFields fixed;
    for (std::int32_t i = 0; i < fields.GetCount(); ++i) {
        CDetailsFields::FIELD field = fields.GetAt(i);
        if (field.id.isEmpty())
            field.id = NewObjectIDText();
        fixed.Add(field);
    }
    fields = fixed;
}
