// The tokens a composite page answers: the page's own (composite name, the page's folder and
// its details, the job's details), one subject's through CPageItemInfoSource, and a run of
// subjects through CMultipleItemsInfoSource for lists.
#include "composite/CompositePage.h"

#include "composite/JobComposites.h"
#include "composite/Render.h"
#include "document/Document.h"
#include "document/ItemInfoSource.h"
#include "images/ImagesList.h"
#include "engine/imaging/PageObject.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"

#include <set>

using namespace jvqImage;

namespace {

bool IsScope(const QString &scope, const char *word)
{
    return scope.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// The first folder from `folder` up to the root whose field has a value that is not empty;
// the page folder's details are those already read.
bool ResolveInFolders(CTheDocument &doc, const QString &pageFolder, const DETAILS &pageFolderDetails,
                      const QString &name, bool quoted, Variant &out, std::int32_t kind, std::int32_t printFlag)
{
    // A folder tree that loops (a damaged file) ends the walk instead of running forever.
    std::set<QString> seen;
    // A page without a folder makes no pass, so the result is false and `out` stays as it was.
    // insert(...).second is false for a folder already visited, which is what ends a loop such as
    // A, B, A.
    for (QString folder = pageFolder; !folder.isEmpty() && seen.insert(folder).second;
         folder = doc.GetParentFolderId(folder)) {
        // A missing folder is skipped, not taken as the end: `continue` still runs the loop's
        // step, which asks for its parent.
        if (!doc.FolderExists(folder))
            continue;
        // The answer goes to a local first, so a folder whose field is there but empty leaves
        // nothing in `out` while the walk goes on.
        Variant found;
        const bool answered = folder == pageFolder
            ? doc.GetFieldValueOrGraphic(pageFolderDetails, name, quoted, found, kind, printFlag)
            : doc.GetFieldValueOrGraphic(DETAILS(doc.GetFolderFields(), doc.GetFolderValues(folder)), name, quoted,
                                         found, kind, printFlag);
        if (answered && !found.IsEmpty()) {
            out = found;
            return true;
        }
    }
    return false;
}

} // namespace

// ---- The page's own source -------------------------------------------------------------

bool CCompositePage::Resolve(const std::optional<QString> &scope, const QString &name, bool quoted, Variant &out,
                             std::int32_t kind, std::int32_t printFlag)
{
    CTheDocument *doc = GetDocument();
    if (!doc)
        return false;
    // Folder and file details are read on the first token and kept while m_sourceReady is set.
    // Later tokens do not see details changed in the document since then.
    if (!m_sourceReady) {
        // Only a page with a key whose items come from exactly one folder takes that folder as its
        // own. With none or several, m_folderId keeps the value it had.
        if (!m_key.isEmpty() && m_itemsSet.foldersIn.size() == 1)
            m_folderId = m_itemsSet.foldersIn.At(0);
        if (!m_folderId.isEmpty())
            m_folderDetails = DETAILS(doc->GetFolderFields(), doc->GetFolderValues(m_folderId));
        m_fileDetails = DETAILS(doc->GetFileFields(), doc->GetFileValues());
        m_sourceReady = true;
    }

    bool result = false;
    if (scope) {
        // Labels come before the fixed words, so one subject labelled "folder" hides the folder
        // scope. When the label settles the token, `result` is final even if false, and the scopes
        // below are not tried.
        if (ResolveForLabel(*scope, name, quoted, out, kind, printFlag, result))
            return result;
        if (IsScope(*scope, "folder"))
            return doc->GetFieldValueOrGraphic(m_folderDetails, name, quoted, out, kind, printFlag);
        // Unlike "folder", which asks the page's folder alone, this climbs towards the root past
        // empty values.
        if (IsScope(*scope, "folders"))
            return ResolveInFolders(*doc, m_folderId, m_folderDetails, name, quoted, out, kind, printFlag);
        if (IsScope(*scope, "file"))
            return doc->GetFieldValueOrGraphic(m_fileDetails, name, quoted, out, kind, printFlag);
        // An unknown scope stops here. It is not handed on to the document, as an unscoped name is
        // at the end.
        return false;
    }

    // A bare name may itself be a label. The empty field then asks GetSubjectValue for the subject
    // as such: its primary picture in the modes other than text.
    if (ResolveForLabel(name, QString(), quoted, out, kind, printFlag, result))
        return result;
    if (kind == ModeText) {
        QString text;
        if (name.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("composite"), Qt::CaseInsensitive) == 0)
            text = JobComposites::Of(*doc).GetCompositeName(m_key);
        else if (name.compare(QLatin1String("folder"), Qt::CaseInsensitive) == 0 && !m_folderId.isEmpty())
            text = doc->GetFolderName(m_folderId);
        // An empty name does not end the search. A folder or file detail that happens to be called
        // "name", "composite" or "folder" can still answer below.
        if (!text.isEmpty()) {
            out = Variant(text);
            return true;
        }
    } else if (name.compare(QLatin1String("folder"), Qt::CaseInsensitive) == 0 && !m_folderId.isEmpty()) {
        // In the picture modes this answer is final: a folder without a primary image gives false
        // and the details are not searched.
        return GetPictureVariant(doc->GetFolderPrimaryImage(m_folderId), printFlag != 0, out);
    }

    // From here the nearest source with a value wins: the page's folder, its parents, the file's
    // details, then the document. Empty values are passed over until the document, whose answer is
    // returned as it is.
    if (ResolveInFolders(*doc, m_folderId, m_folderDetails, name, quoted, out, kind, printFlag))
        return true;
    Variant found;
    if (doc->GetFieldValueOrGraphic(m_fileDetails, name, quoted, found, kind, printFlag) && !found.IsEmpty()) {
        out = found;
        return true;
    }
    return doc->Resolve(std::nullopt, name, quoted, out, kind, printFlag);
}

// Two answers come back: the return value says whether the label named exactly one subject and so
// settles the token, `result` whether that subject had a value. The page's own labels are tried
// before the document's.
bool CCompositePage::ResolveForLabel(const QString &label, const QString &field, bool quoted, Variant &out,
                                     std::int32_t kind, std::int32_t printFlag, bool &result)
{
    // Needs a document: Resolve has already returned when there is none.
    CTheDocument &doc = *GetDocument();
    ID_LIST subjects = m_itemsSet.labels.FindIdsByText(label);
    if (subjects.size() == 1) {
        result = GetSubjectValue(subjects.At(0), field, quoted, out, kind, printFlag);
        return true;
    }
    // Several subjects on the page share the label, so it names none of them. The document is not
    // asked, and the caller goes on to the token's other meanings.
    if (!subjects.empty())
        return false;
    // The wider search stays in the page's folder when it has one, so the same label in another
    // folder does not make this one ambiguous.
    subjects = m_folderId.isEmpty() ? doc.FindItemsByLabel(label) : doc.FindItemsWithLabel(m_folderId, label);
    if (subjects.size() == 1) {
        result = GetSubjectValue(subjects.At(0), field, quoted, out, kind, printFlag);
        return true;
    }
    return false;
}

// Picture modes handle the subject's image and the folder's image here; other fields, and text
// mode throughout, go to a CItemInfoSource made for this one call.
bool CCompositePage::GetSubjectValue(const QString &subject, const QString &field, bool quoted, Variant &out,
                                     std::int32_t kind, std::int32_t printFlag)
{
    CTheDocument &doc = *GetDocument();
    if (kind != ModeText) {
        if (field.isEmpty() || field.compare(QLatin1String("image"), Qt::CaseInsensitive) == 0)
            return GetPictureVariant(doc.GetItemPrimaryImage(subject), printFlag != 0, out);
        // This is the page's folder, not one looked up from the subject. Without a page folder the
        // field goes to the subject's source.
        if (field.compare(QLatin1String("folder"), Qt::CaseInsensitive) == 0 && !m_folderId.isEmpty())
            return GetPictureVariant(doc.GetFolderPrimaryImage(m_folderId), printFlag != 0, out);
    }
    CItemInfoSource source(&doc, subject);
    return source.Resolve(std::nullopt, field, quoted, out, kind, printFlag);
}

// Wraps a stored image with its crop, mask and background into one picture object and returns it
// as an IUnknown variant. False means no image id, or no print bitmap.
bool CCompositePage::GetPictureVariant(const QString &image, bool printFlag, Variant &out)
{
    if (image.isEmpty())
        return false;
    CTheDocument &doc = *GetDocument();
    std::shared_ptr<IBitmap> bitmap;
    // Printing needs the fetched bitmap, so a failed fetch leaves the token unanswered. On screen
    // the frame is built from what JobImages returns, and CreateImageFrame tests for null before
    // it asks for a size.
    if (printFlag) {
        bitmap = FetchPrintBitmap(image);
        if (!bitmap)
            return false;
    } else {
        bitmap = JobImages::Of(doc).GetImageBitmap(image, 2);
    }
    const CROPSCALE crop = JobImageAdjustments::Of(doc).GetImageCropScale(image);
    auto frame = CreateImageFrame(bitmap, JobBackgrounds::Of(doc).GetImageMaskBitmap(image, printFlag),
                                  JobBackgrounds::Of(doc).GetImageBackgroundBitmap(image, printFlag), crop);
    frame->SetProperty(QStringLiteral("_Tamon_IcmTransform"), Variant(std::int32_t(-2)));
    frame->Update(0);
    out = Variant::Object(VT_UNKNOWN, QueryInterface<IUnknown>(frame));
    return true;
}

// ---- One subject, then the page ----------------------------------------------------------

CCompositePage::CPageItemInfoSource::CPageItemInfoSource(CCompositePage *page, const QString &subject)
    : m_page(page), m_item(std::make_unique<CItemInfoSource>(page ? page->GetDocument() : nullptr, subject))
{
}

// The page is asked only when the subject's source gives false, so a subject's field hides a page
// field of the same name.
bool CCompositePage::CPageItemInfoSource::Resolve(const std::optional<QString> &scope, const QString &name,
                                                  bool quoted, Variant &out, std::int32_t kind,
                                                  std::int32_t printFlag)
{
    if (m_item && m_item->Resolve(scope, name, quoted, out, kind, printFlag))
        return true;
    return m_page && m_page->Resolve(scope, name, quoted, out, kind, printFlag);
}

// ---- A run of subjects ---------------------------------------------------------------------

CCompositePage::CMultipleItemsInfoSource::CMultipleItemsInfoSource(CCompositePage *page,
                                                                   const std::vector<QString> *subjects)
    : m_page(page), m_subjects(subjects), m_position(subjects ? subjects->size() : 0)
{
}

bool CCompositePage::CMultipleItemsInfoSource::IsMultiple()
{
    return true;
}

void CCompositePage::CMultipleItemsInfoSource::Reset()
{
    // The position one past the end also stands for "before the first", so the following Next
    // starts at subject 0. The list is borrowed, not copied, and must outlive this source.
    m_position = m_subjects ? m_subjects->size() : 0;
}

bool CCompositePage::CMultipleItemsInfoSource::Next()
{
    const std::size_t count = m_subjects ? m_subjects->size() : 0;
    // With three subjects the position starts at 3, then goes 0, 1, 2 and back to 3, where Next
    // returns false; one more call starts over at 0. An empty list gives false at once.
    m_position = m_position >= count ? 0 : m_position + 1;
    if (m_position >= count) {
        m_position = count;
        m_current.reset();
        return false;
    }
    m_current = std::make_unique<CItemInfoSource>(m_page ? m_page->GetDocument() : nullptr,
                                                  (*m_subjects)[m_position]);
    return true;
}

// Drops the current subject but keeps the position: names then go to the page, and a later Next
// carries on with the following subject.
void CCompositePage::CMultipleItemsInfoSource::Done()
{
    m_current.reset();
}

bool CCompositePage::CMultipleItemsInfoSource::Resolve(const std::optional<QString> &scope, const QString &name,
                                                       bool quoted, Variant &out, std::int32_t kind,
                                                       std::int32_t printFlag)
{
    // While a subject is current there is no fallback to the page, unlike in CPageItemInfoSource:
    // a value it lacks stays unanswered.
    if (m_current)
        return m_current->Resolve(scope, name, quoted, out, kind, printFlag);
    return m_page && m_page->Resolve(scope, name, quoted, out, kind, printFlag);
}
