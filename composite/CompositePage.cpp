// The composite page: its definition, template images, page size and cut marks, the
// questions of CPage that need no page image, and the rebuild that lays out and starts the
// arrangements.
#include "composite/CompositePage.h"

#include "composite/CompositeRecords.h"
#include "composite/DocumentComposite.h"
#include "common/MyException.h"
#include "composite/JobComposites.h"
#include "design/DesignCatalog.h"
#include "design/DesignSizes.h"
#include "document/Document.h"

#include <QDir>

namespace {

/// The design image of a template in a catalogue as a composite image; null when the
/// catalogue does not hold the template.
DesignImagePtr CatalogImage(CDesignCatalog &catalog, const QString &title, bool printFlag)
{
    if (title.isEmpty() || !catalog.Contains(title))
        return nullptr;
    return catalog.GetCurrentImage(title, printFlag);
}

// Fills the slot on first use and returns the stored image afterwards. A null result is not
// remembered, so a template missing from the catalogue is looked up again on every call and is
// picked up once it appears there.
DesignImagePtr CachedImage(DesignImagePtr &slot, CDesignCatalog &catalog, const QString &title, bool printFlag)
{
    if (!slot)
        slot = CatalogImage(catalog, title, printFlag);
    return slot;
}

} // namespace

// The order matters: Rebuild works on the template names from ReadDesigns and the lists from
// CollectSubjects. Rebuild(false) swallows a build failure, so a page with a missing template is
// still constructed and reports the problem through IsValid.
CCompositePage::CCompositePage(CTheDocument *document, const QString &key) : CPage(document), m_key(key)
{
    m_screenImage.screen = 1;
    m_printImage.print = 1;
    ReadDesigns();
    CollectSubjects();
    if (m_itemsSet.foldersIn.size() == 1)
        m_folderId = m_itemsSet.foldersIn.At(0);
    Rebuild(false);
}

CCompositePage::~CCompositePage()
{
    DisconnectImages(m_screenImage);
    DisconnectImages(m_draftImage);
    DisconnectImages(m_printImage);
}

// Compares the stored definition with the members and drops cached images only for what changed.
// It does not lay anything out itself: it sets m_dirty, and the next IsValid or IsMultiPage call
// rebuilds.
void CCompositePage::ReadDesigns()
{
    CTheDocument *doc = GetDocument();
    if (!doc)
        return;
    const COMPOSITE_DESIGNS designs = JobComposites::Of(*doc).GetCompositeDesigns(m_key);
    // The page size is compared along with the template because the resized images in m_pageImages
    // were made for the old size. All slots are emptied together when either one changes.
    if (designs.pageTemplate != m_pageTemplate || designs.pageSize != m_pageSizeText) {
        m_pageTemplate = designs.pageTemplate;
        m_pageSizeText = designs.pageSize;
        m_pageImages.fill(nullptr);
        m_dirty = true;
    }
    // Each of these arrays holds the screen image at 0 and the print image at 1. Both belong to
    // the old template name, so they go when the name changes.
    auto refresh = [this](QString &member, const QString &value, std::array<DesignImagePtr, 2> &images) {
        if (member == value)
            return;
        member = value;
        images.fill(nullptr);
        m_dirty = true;
    };
    refresh(m_blockTemplate, designs.blockTemplate, m_blockImages);
    refresh(m_mainBlockTemplate, designs.mainBlockTemplate, m_mainBlockImages);
    refresh(m_boardTemplate, designs.boardTemplate, m_boardImages);
    if (designs.boardPlacement != m_boardPosition) {
        m_boardPosition = designs.boardPlacement;
        m_dirty = true;
    }
    m_keepFeatured = (designs.options & COMPOSITE_DESIGNS::KeepRotatedWithRest) != 0;
    const std::uint16_t options = JobComposites::Of(*doc).GetCompositeFlags(m_key);
    if (options != m_options) {
        m_options = options;
        m_dirty = true;
    }
}

// The lists are cleared before the document is asked for, so they are left empty when there is
// none. The page is marked for a rebuild even if the collected lists come out the same as before.
void CCompositePage::CollectSubjects()
{
    m_placed.clear();
    m_unfeatured.clear();
    m_pageSubjects.clear();
    m_pagePositions.clear();
    m_subjectInfo.clear();
    m_categories.clear();
    if (CTheDocument *doc = GetDocument()) {
        composite::PAGE_SUBJECTS lists = composite::CollectPageSubjects(*doc, m_key);
        m_itemsSet = std::move(lists.itemsSet);
        m_placed = std::move(lists.placed);
        m_unfeatured = std::move(lists.unfeatured);
        m_pageSubjects = std::move(lists.pageSubjects);
        m_pagePositions = std::move(lists.pagePositions);
        m_subjectInfo = std::move(lists.subjectInfo);
        m_categories = std::move(lists.categories);
    }
    m_nextImage = -1;
    m_dirty = true;
}

// Rebuilds on demand. A failed rebuild leaves m_dirty set, so the next call tries again instead of
// repeating a stored failure.
bool CCompositePage::IsValid()
{
    if (m_dirty)
        Rebuild(false);
    return m_valid;
}

// The pending rebuild has to run first, because m_multiPage is settled by the layout callback
// inside Rebuild.
bool CCompositePage::IsMultiPage()
{
    if (m_dirty)
        Rebuild(false);
    return m_multiPage;
}

// A multi-page composite with just one subject arrangement still counts as single. IsMultiPage
// stands first in the condition so that a pending rebuild has run before the arrangements are
// counted.
bool CCompositePage::IsSinglePage() { return !(IsMultiPage() && m_subjectArrangements.size() > 1); }

DesignImagePtr CCompositePage::GetPageTemplateImage(bool resized, bool rotated, bool printFlag)
{
    // Each combination of flags has its own slot, 0 to 7: a resized, unrotated screen image is 4,
    // and a resized, rotated print image is 4 + 2 + 1 = 7.
    DesignImagePtr &slot = m_pageImages[std::size_t(printFlag) + 2 * std::size_t(rotated) + 4 * std::size_t(resized)];
    if (slot)
        return slot;
    if (!resized) {
        CDesignCatalog &catalog = GetPageDesignCatalog();
        if (m_pageTemplate.isEmpty() || !catalog.Contains(m_pageTemplate))
            return nullptr;
        // A template without orientation versions gives its current image for both orientations,
        // so `rotated` then changes only the slot used.
        slot = catalog.HasOrientationVersions(m_pageTemplate) ? catalog.GetOrientedImage(m_pageTemplate, rotated, printFlag)
                                                              : catalog.GetCurrentImage(m_pageTemplate, printFlag);
        return slot;
    }
    // The resized image is derived from the plain one with the same orientation and print flag.
    // This call takes the branch above, so the recursion is one level deep.
    const DesignImagePtr plain = GetPageTemplateImage(false, rotated, printFlag);
    if (!plain)
        return nullptr;
    const composite::PAGE_SCALE scale = GetTemplateScale(rotated);
    // When no scaling is needed both slots share one image and no resized copy is made.
    if (scale.IsIdentity()) {
        slot = plain;
        return slot;
    }
    slot = composite::ResizeTemplateImage(plain, ParsePageSizeText(m_pageSizeText), scale);
    return slot;
}

DesignImagePtr CCompositePage::GetBlockTemplateImage(bool printFlag)
{
    return CachedImage(m_blockImages[printFlag ? 1 : 0], GetBlockDesignCatalog(), m_blockTemplate, printFlag);
}

DesignImagePtr CCompositePage::GetMainBlockTemplateImage(bool printFlag)
{
    return CachedImage(m_mainBlockImages[printFlag ? 1 : 0], GetBlockDesignCatalog(), m_mainBlockTemplate, printFlag);
}

DesignImagePtr CCompositePage::GetBoardTemplateImage(bool printFlag)
{
    return CachedImage(m_boardImages[printFlag ? 1 : 0], GetBoardDesignCatalog(), m_boardTemplate, printFlag);
}

// Measures the unresized screen image, so screen and print versions get the same scale. Asking for
// the resized image here would recurse without end, since building that image calls this method.
// Without a size text or a template image the default scale is returned.
composite::PAGE_SCALE CCompositePage::GetTemplateScale(bool rotated)
{
    if (m_pageSizeText.isEmpty())
        return composite::PAGE_SCALE();
    const DesignImagePtr plain = GetPageTemplateImage(false, rotated, false);
    if (!plain)
        return composite::PAGE_SCALE();
    return composite::TemplateScaleFor(plain->GetSize(), ParsePageSizeText(m_pageSizeText));
}

// An empty size text counts as not fitted. BuildLayout then asks for the resized image, which
// turns out to be the plain one because the scale is the identity.
bool CCompositePage::IsPageSizeFitted()
{
    return !m_pageSizeText.isEmpty() && ParsePageSizeText(m_pageSizeText).mode != PageSizeResize;
}

composite::PAGE_ARRANGEMENTS CCompositePage::Arrangements()
{
    return {m_arrangement, m_pageArrangement, m_subjectArrangements};
}

// Version 0 lays out the unrotated page template, any other version the rotated one.
void CCompositePage::BuildLayout(ARRANGEMENT::LAYOUT &layout, int version)
{
    composite::PAGE_LAYOUT_SOURCE source;
    source.document = GetDocument();
    source.fitted = IsPageSizeFitted();
    // The page size is applied in one of two ways, not both: a fitted page keeps the plain
    // template and passes a scale below, while any other page uses the already resized template
    // with no scale set.
    source.pageTemplate = GetPageTemplateImage(!source.fitted, version != 0, false);
    if (!source.pageTemplate)
        ThrowBuildFailure(920);
    // The main block is optional; without its image the size keeps its default and the layout goes
    // on.
    if (const DesignImagePtr mainBlock = GetMainBlockTemplateImage(false))
        source.mainBlockSize = mainBlock->GetSize();
    // The source only borrows these members by address, so they must not change while
    // BuildPageLayout runs.
    source.placed = &m_placed;
    source.hasUnfeatured = !m_unfeatured.empty();
    source.categories = &m_categories;
    source.itemsSet = &m_itemsSet;
    source.folderId = m_folderId;
    source.boardPosition = m_boardPosition;
    if (source.fitted)
        source.scale = GetTemplateScale(version != 0);
    source.isUsed = [this](const std::shared_ptr<jvqImage::IFrameObject> &object, int mode) {
        return IsObjectUsed(object, mode);
    };
    // The flags go in with their current values and are copied back afterwards, so what one
    // version's layout decides is the starting point for the next.
    composite::PAGE_LAYOUT_FLAGS flags{m_multiPage, m_hasMainBlock};
    composite::BuildPageLayout(source, version, layout, flags);
    m_multiPage = flags.multiPage;
    m_hasMainBlock = flags.hasMainBlock;
}

// Marks the page invalid and dirty before any work starts, and reverses that only at the very end.
// An exception at any step therefore leaves a rebuild pending. With `rethrow` the caller gets the
// original exception, otherwise just false.
bool CCompositePage::Rebuild(bool rethrow)
{
    m_valid = false;
    m_dirty = true;
    try {
        composite::PAGE_REBUILD page;
        page.blockTemplate = GetBlockTemplateImage(false);
        if (!page.blockTemplate)
            ThrowBuildFailure(1178);
        // A board template is required only when a board position is set; at 0 its absence is no
        // error.
        if (m_boardPosition != 0) {
            page.boardTemplate = GetBoardTemplateImage(false);
            if (!page.boardTemplate)
                ThrowBuildFailure(1184);
        }
        page.boardPosition = m_boardPosition;
        page.subjects = int(m_placed.size());
        page.keepFeatured = m_keepFeatured;
        page.options = m_options;
        page.buildLayout = [this](ARRANGEMENT::LAYOUT &layout, int version) {
            // Flags are reset only for version 0, so values from an earlier rebuild do not leak
            // in, while a later version still sees what version 0 settled. The page starts as
            // multi-page if its template has orientation versions.
            if (version == 0) {
                CDesignCatalog &pages = GetPageDesignCatalog();
                m_multiPage = !m_pageTemplate.isEmpty() && pages.Contains(m_pageTemplate) &&
                              pages.HasOrientationVersions(m_pageTemplate);
                m_hasMainBlock = false;
            }
            BuildLayout(layout, version);
        };
        // Passed as a function because m_multiPage changes while buildLayout runs; a value copied
        // here would come from before the layout.
        page.multiPage = [this] { return m_multiPage; };
        const composite::BITMAP_BUDGETS budgets = composite::RebuildPageArrangements(Arrangements(), page);
        m_loadBudget = budgets.load;
        m_blockBudget = budgets.block;
    } catch (...) {
        if (rethrow)
            throw;
        return false;
    }
    // The subjects may have changed, so no page stays selected; GetTitle then adds no subject
    // text.
    m_pageIndex = -1;
    m_dirty = false;
    m_valid = true;
    return true;
}

// Reads m_multiPage directly instead of through IsMultiPage, so asking about progress does not
// start a rebuild. WaitArranged does the same.
bool CCompositePage::IsArranged(bool requireSuccess)
{
    return composite::PageArrangementsDone(Arrangements(), m_multiPage, requireSuccess);
}

void CCompositePage::WaitArranged() { composite::WaitPageArrangements(Arrangements(), m_multiPage); }

namespace {

QString DamagedTemplateText(const QString &kind, const QString &title, const QString &path)
{
    // The three texts go into one arg call, which replaces all the fields in a single pass. With
    // chained calls, a title containing "%2" would itself be filled in.
    return QStringLiteral("The %1 template \"%2\" cannot be read: its file \"%3\" is damaged or is not a "
                          "template file.")
        .arg(kind, title, QDir::toNativeSeparators(path));
}

// What keeps a chosen template from being used: not chosen, not in the template folders, or a
// file that cannot be read. Empty when it can be used. A file whose header no longer reads is
// out of the catalogue, so the folders are asked whether the title is there all the same.
QString CompositeTemplateFault(CDesignCatalog &catalog, const QString &kind, const QString &title)
{
    if (title.isEmpty())
        return QStringLiteral("No %1 template is chosen.").arg(kind);
    const CDesignCatalog::ENTRY *entry = catalog.Find(title);
    if (!entry) {
        const QString unreadable = FindUnreadableTemplateFile(title);
        if (!unreadable.isEmpty())
            return DamagedTemplateText(kind, title, unreadable);
        return QStringLiteral("The %1 template \"%2\" is not in the template folders.").arg(kind, title);
    }
    const QString path = entry->path;
    try {
        // The answer is not needed; the call is made because it throws when the template file
        // cannot be read.
        catalog.HasOrientationVersions(title);
    } catch (...) {
        return DamagedTemplateText(kind, title, path);
    }
    return QString();
}

} // namespace

// Looks for a template fault first, in the order page, block, main block, board, and returns the
// first one found. Only then does it look at the arrangement result. Empty text means no cause was
// found, which includes an arrangement still running.
QString CCompositePage::BuildFailureText()
{
    QString fault = CompositeTemplateFault(GetPageDesignCatalog(), QStringLiteral("page"), m_pageTemplate);
    if (fault.isEmpty())
        fault = CompositeTemplateFault(GetBlockDesignCatalog(), QStringLiteral("block"), m_blockTemplate);
    // Checked only if chosen, since a composite may do without a main block; the page and block
    // templates are checked even when empty.
    if (fault.isEmpty() && !m_mainBlockTemplate.isEmpty())
        fault = CompositeTemplateFault(GetBlockDesignCatalog(), QStringLiteral("main block"), m_mainBlockTemplate);
    if (fault.isEmpty() && m_boardPosition != 0)
        fault = CompositeTemplateFault(GetBoardDesignCatalog(), QStringLiteral("board"), m_boardTemplate);
    if (!fault.isEmpty())
        return fault;
    const composite::PAGE_ARRANGEMENTS set = Arrangements();
    if (!set.main.IsDone() || set.main.Succeeded())
        return QString();
    // Having no area at all is told apart from having too little room, because the first is a
    // matter of the page template alone.
    if (set.main.AreaCount() == 0)
        return QStringLiteral("The page template \"%1\" has no area for the subjects' blocks.").arg(m_pageTemplate);
    return QStringLiteral("The %1 subjects do not fit in the areas of the page template \"%2\" with blocks of the "
                          "block template \"%3\".")
        .arg(QString::number(m_placed.size()), m_pageTemplate, m_blockTemplate);
}

// Does not return, so callers may use the image they tested right after the check. If no cause can
// be named, the exception carries the plain error name instead of a sentence.
void CCompositePage::ThrowBuildFailure(int line)
{
    const QString text = BuildFailureText();
    if (text.isEmpty())
        throw CMyException(E_FAIL, "E_FAIL", "CompositePage", line);
    throw CMyException(E_FAIL, text, "CompositePage", line);
}

// Lowers only the three image records. m_dirty is left alone, so the arrangements are not rebuilt.
void CCompositePage::MarkDirty(int level)
{
    for (PAGE_IMAGE *record : {&m_screenImage, &m_draftImage, &m_printImage})
        record->LowerState(level);
}

QString CCompositePage::GetTitle()
{
    CTheDocument *doc = GetDocument();
    if (!doc)
        return QString();
    QString title = JobComposites::Of(*doc).GetCompositeName(m_key);
    // The sign is tested before the cast, as -1 would turn into a huge index. With three subjects,
    // index 2 adds the third one's text and index 3 adds nothing.
    if (m_multiPage && m_pageIndex >= 0 && std::size_t(m_pageIndex) < m_pageSubjects.size())
        title += QStringLiteral(" - ") + doc->GetItemTagText(m_pageSubjects[std::size_t(m_pageIndex)]);
    return title;
}

std::int32_t CCompositePage::GetPageCount() { return m_multiPage ? std::int32_t(m_pageSubjects.size()) : 1; }

std::int32_t CCompositePage::GetPageIndex() { return m_multiPage ? m_pageIndex : -1; }

// Stores the index as given and returns the previous one, so a caller can put it back. The images
// are lowered because they show the page selected before.
std::int32_t CCompositePage::SetPageIndex(std::int32_t index)
{
    const std::int32_t previous = m_pageIndex;
    m_pageIndex = index;
    MarkDirty(PAGE_IMAGE::LayersBuilt);
    return previous;
}

// A chosen page size wins over the template's own size, so the template is not consulted then.
// With neither available the result is zero inches.
jvqImage::TJvqSize CCompositePage::GetPageSize()
{
    jvqImage::TJvqSize size;
    if (!m_pageSizeText.isEmpty()) {
        size = ParsePageSizeText(m_pageSizeText).size;
    } else {
        CDesignCatalog &catalog = GetPageDesignCatalog();
        if (m_pageTemplate.isEmpty() || !catalog.Contains(m_pageTemplate))
            return jvqImage::TJvqSize(jvqImage::UNITS_INCH, 0, 0, 0);
        const DesignImagePtr image = catalog.GetOrientedImage(m_pageTemplate, false, false);
        if (!image)
            return jvqImage::TJvqSize(jvqImage::UNITS_INCH, 0, 0, 0);
        size = image->GetSize();
    }
    return composite::PageSizeInInches(size);
}

bool CCompositePage::IsCompositeKind() { return true; }

bool CCompositePage::IsCompositePage() { return true; }

// The marks are defined for the template's own size. They are returned as they are when no page
// size is chosen, and otherwise scaled like the unrotated template.
CUTMARKS CCompositePage::GetCutMarks()
{
    CDesignCatalog &catalog = GetPageDesignCatalog();
    if (m_pageTemplate.isEmpty() || !catalog.Contains(m_pageTemplate))
        return CUTMARKS();
    const CUTMARKS &marks = catalog.GetCutMarks(m_pageTemplate);
    if (marks.IsEmpty() || m_pageSizeText.isEmpty())
        return marks;
    return composite::ScaleCutMarks(marks, GetTemplateScale(false));
}
