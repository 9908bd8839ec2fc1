#pragma once
// CCompositePage: one composite (the class photo of a folder) as a printable page. Built
// from the job document and a composite key, it copies what it needs of the composite
// (templates, page size, options, the subject selection) once, sorts the subjects into the
// lists its layout needs, owns the arrangements that place the subjects and the three page
// image records (screen, draft, print), and answers every question of CPage. It is also
// the source of the page's own tokens (composite name, folder, job details).
//
// A composite is multi-page when its page template has two orientation versions or shows a
// featured subject: the first version then makes one page per page subject, the second the
// page without a featured subject. The page index selects the featured subject; -1 the
// general page.
//
// Owned by whoever shows or prints it (the Form pages screen, the print command, the PDF
// and export writers). UI thread only; the arrangements compute on their own workers, and
// the page reads their results only once they report done. A changed composite needs a new
// page object: the definition is read only on construction.

#include "composite/CompositePageLayout.h"
#include "composite/Page.h"
#include "design/Design.h"
#include "document/InfoSource.h"
#include "document/ItemInfoSource.h"
#include "document/details/Details.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CCompositePage : public CPage, public CInfoSource
{
public:
    /// The arrangement engine's class: its records read as ARRANGEMENT::LAYOUT, ::RESULT...
    using ARRANGEMENT = composite::ARRANGEMENT;

    /// The objects one subject shows in one page image record, released together.
    struct SUBJECT_BLOCK
    {
        /// Connected to the page's image access under the subject's primary image.
        std::shared_ptr<jvqImage::IFrameObject> picture;
        /// Shown by the picture placeholders of the subject's block.
        std::shared_ptr<jvqImage::IFrameObject> portrait;
        /// A copy of the block template filled for the subject.
        std::shared_ptr<jvqImage::IImage> block;
        /// A copy of the main block template filled for the subject; null without one.
        std::shared_ptr<jvqImage::IImage> mainBlock;
    };

    /// Where a subject's block went: its placeholder number and category; -1, -1 for the
    /// featured subject.
    struct PLACEMENT
    {
        int number = -1;
        int category = -1;
    };

    /// One page image record: the page as an object tree in one quality.
    struct PAGE_IMAGE
    {
        enum State : int { Empty = 0, LayersBuilt = 3, Complete = 4 };

        std::uint8_t screen = 0; ///< set only in the screen record
        std::uint8_t print = 0;  ///< set only in the print record
        int state = Empty;
        std::uint8_t failed = 0; ///< the last attempt to complete the record threw
        std::shared_ptr<jvqImage::IImage> image;
        std::map<QString, SUBJECT_BLOCK> blocks;
        std::map<QString, PLACEMENT> placements;
        int mainBlocks = 0;
        int boards = 0;
        int unfeatured = 0;

        /// 0 screen, 2 print, else 1 draft.
        std::int32_t Quality() const { return screen ? QualityScreen : print ? QualityPrint : QualityDraft; }
        /// The state becomes at most `level`: a lower state is never raised.
        void LowerState(int level) { state = std::min(state, level); }
    };

    /// The tokens of one subject: the subject's own source first, then the page's.
    class CPageItemInfoSource : public CInfoSource
    {
    public:
        CPageItemInfoSource(CCompositePage *page, const QString &subject);
        bool Resolve(const std::optional<QString> &qualifier, const QString &name, bool quoted, Variant &value,
                     std::int32_t mode, std::int32_t option) override;

    private:
        CCompositePage *m_page;
        std::unique_ptr<CItemInfoSource> m_item;
    };

    /// The tokens of a run of subjects (the unfeatured list), one after the other; the page
    /// answers when no subject is current. Must not outlive the list it runs over.
    class CMultipleItemsInfoSource : public CInfoSource
    {
    public:
        CMultipleItemsInfoSource(CCompositePage *page, const std::vector<QString> *subjects);
        bool Resolve(const std::optional<QString> &qualifier, const QString &name, bool quoted, Variant &value,
                     std::int32_t mode, std::int32_t option) override;
        bool IsMultiple() override;
        void Reset() override;
        bool Next() override;
        void Done() override;

    private:
        CCompositePage *m_page;
        const std::vector<QString> *m_subjects;
        std::size_t m_position;
        std::unique_ptr<CItemInfoSource> m_current;
    };

    /// Reads the composite and starts its first rebuild (the arrangements then run).
    CCompositePage(CTheDocument *document, const QString &key);
    /// Disconnects the records' pictures and stops every arrangement before anything goes.
    ~CCompositePage() override;

    QString GetKey() const { return m_key; }

    // The definition, read on construction only.
    void ReadDesigns();
    void CollectSubjects();

    /// Each rebuilds a dirty page first.
    bool IsValid();
    bool IsMultiPage();
    /// False only for a multi-page composite with more than one featured-page arrangement.
    bool IsSinglePage();

    /// Template images, cached per variant; null when the catalogue lacks the template.
    DesignImagePtr GetPageTemplateImage(bool resized, bool rotated, bool printFlag);
    DesignImagePtr GetBlockTemplateImage(bool printFlag);
    DesignImagePtr GetMainBlockTemplateImage(bool printFlag);
    DesignImagePtr GetBoardTemplateImage(bool printFlag);
    /// Template coordinates to page coordinates for the version.
    composite::PAGE_SCALE GetTemplateScale(bool rotated);
    /// A page-size text is set and it fits or fills rather than resizes.
    bool IsPageSizeFitted();

    const QString &GetPageTemplate() const { return m_pageTemplate; }
    const QString &GetBlockTemplate() const { return m_blockTemplate; }
    const QString &GetMainBlockTemplate() const { return m_mainBlockTemplate; }
    const QString &GetBoardTemplate() const { return m_boardTemplate; }
    const QString &GetPageSizeText() const { return m_pageSizeText; }

    // Layout and rebuild.
    /// Cancels the running arrangements, builds both layouts, sizes the bitmap budgets and
    /// starts the arrangements; false on failure unless `rethrow`, which throws it on.
    bool Rebuild(bool rethrow);
    /// The arrangement input of version 0 (no featured subject) or 1 (featured page).
    void BuildLayout(ARRANGEMENT::LAYOUT &layout, int version);
    bool IsArranged(bool requireSuccess);
    void WaitArranged();
    /// Why the page cannot be built, in words that name the template at fault and what is
    /// missing or wrong in it; empty when nothing is found wrong.
    QString BuildFailureText();
    /// Throws the failure to build the page: its words when they are known, else E_FAIL.
    [[noreturn]] void ThrowBuildFailure(int line);
    /// Lowers each record's state to at most `level`.
    void MarkDirty(int level);

    // CPage.
    QString GetTitle() override;
    std::int32_t GetPageCount() override;
    std::int32_t GetPageIndex() override;
    std::int32_t SetPageIndex(std::int32_t index) override;
    jvqImage::TJvqSize GetPageSize() override;
    std::shared_ptr<jvqImage::IFrameObject> GetImage(std::int32_t quality) override;
    bool IsCompositeKind() override;
    void BuildPageImage() override;
    bool HasPendingImages() override;
    bool UpdateLayout() override;
    bool LoadNextImage(std::int32_t *loaded) override;
    void LoadAllImages() override;
    CUTMARKS GetCutMarks() override;
    bool IsCompositePage() override;
    void Draw(PAGE_DRAW request) override;

    // The page's own tokens.
    bool Resolve(const std::optional<QString> &qualifier, const QString &name, bool quoted, Variant &value,
                 std::int32_t mode, std::int32_t option) override;
    /// A token scope (or name) taken as a subject label: handled when exactly one subject
    /// carries it; `result` then says whether that subject answered.
    bool ResolveForLabel(const QString &label, const QString &field, bool quoted, Variant &value, std::int32_t mode,
                         std::int32_t option, bool &result);
    bool GetSubjectValue(const QString &subject, const QString &field, bool quoted, Variant &value,
                         std::int32_t mode, std::int32_t option);
    /// A picture object of a job image, as VT_UNKNOWN.
    bool GetPictureVariant(const QString &reference, bool printFlag, Variant &value);

    // The page image driver.
    std::shared_ptr<jvqImage::IFrameObject> GetPageImage(PAGE_IMAGE &record, bool wait);
    void BuildPageImageLayers(PAGE_IMAGE &record);
    bool LoadSubjectImage(const QString &subject, int budget);
    /// The subject's block frame in the screen page image; the unit frame when unknown.
    jvqImage::Frame GetSubjectFrame(const QString &subject);
    /// The subject whose block lies under the point (any units); empty when none.
    QString HitTestItem(const jvqImage::TJvqPoint &point, jvqImage::Frame *frame = nullptr);
    /// Whether a template object belongs on the page built in `mode` (its "usage").
    bool IsObjectUsed(const std::shared_ptr<jvqImage::IFrameObject> &object, int mode);
    void DisconnectImages(PAGE_IMAGE &record);

    /// Gives every block the smallest common size of its texts ("Names same size").
    void FitTexts(PAGE_IMAGE &record, int mode);

    // The page image builders, in the order the driver calls them.
    void BuildPageLayer(PAGE_IMAGE &record, CInfoSource *source, int mode);
    void BuildBlockPlaceholders(PAGE_IMAGE &record, const ARRANGEMENT &arrangement, int mode);
    void NameMiscObjects(PAGE_IMAGE &record, int mode);
    void ApplyPageTweaks(PAGE_IMAGE &record, int mode);
    void BuildBoards(PAGE_IMAGE &record, CInfoSource *source);
    void BuildUnfeaturedList(PAGE_IMAGE &record, int listMode);
    void PlaceFeaturedPicture(PAGE_IMAGE &record, const QString &subject);
    void PlaceMainBlocks(PAGE_IMAGE &record, const QString &subject);
    void PlaceSubjectBlock(PAGE_IMAGE &record, const QString &subject, const ARRANGEMENT &arrangement,
                           std::map<int, int> &next);
    SUBJECT_BLOCK &GetSubjectBlock(PAGE_IMAGE &record, const QString &subject);
    std::shared_ptr<jvqImage::IFrameObject> MakePictureFrame(const QString &reference, bool displayBitmap, int budget);
    void FillSubjectBlock(const QString &subject, bool printFlag, const std::shared_ptr<jvqImage::IImage> &block,
                          const std::shared_ptr<jvqImage::IFrameObject> &portrait);

    // Object names of the page image.
    static QString FormatBitmapName(int index);
    static QString FormatMainBlockName(int index);
    static QString FormatBlockName(int number, int category);
    static QString FormatBoardName(int index);
    static QString FormatUnfeaturedName(int index);
    static QString FormatGuidText(const GUID &guid);

    // Read by the builders and the tests.
    const std::vector<QString> &Placed() const { return m_placed; }
    const std::vector<QString> &Unfeatured() const { return m_unfeatured; }
    const std::vector<QString> &PageSubjects() const { return m_pageSubjects; }
    int LoadBudget() const { return m_loadBudget; }
    int BlockBudget() const { return m_blockBudget; }
    ARRANGEMENT &MainArrangement() { return m_arrangement; }
    ARRANGEMENT &PageArrangement() { return m_pageArrangement; }
    std::map<int, std::unique_ptr<ARRANGEMENT>> &SubjectArrangements() { return m_subjectArrangements; }
    PAGE_IMAGE &ScreenImage() { return m_screenImage; }
    PAGE_IMAGE &DraftImage() { return m_draftImage; }
    PAGE_IMAGE &PrintImage() { return m_printImage; }

protected:
    composite::PAGE_ARRANGEMENTS Arrangements();
    /// The arrangement that places the subjects on the page of a featured subject.
    ARRANGEMENT &FeaturedArrangement(const QString &subject);

    QString m_key;
    bool m_valid = false;
    QString m_folderId;
    DETAILS m_folderDetails;
    DETAILS m_fileDetails;
    bool m_sourceReady = false;
    QString m_pageTemplate;
    QString m_blockTemplate;
    QString m_mainBlockTemplate;
    QString m_boardTemplate;
    QString m_pageSizeText;
    int m_boardPosition = 0;
    bool m_keepFeatured = false;
    std::uint16_t m_options = 0;
    std::array<DesignImagePtr, 8> m_pageImages;
    std::array<DesignImagePtr, 2> m_blockImages;
    std::array<DesignImagePtr, 2> m_mainBlockImages;
    std::array<DesignImagePtr, 2> m_boardImages;
    CItemsSet m_itemsSet;
    std::vector<QString> m_placed;
    std::vector<QString> m_unfeatured;
    std::vector<QString> m_pageSubjects;
    std::map<int, int> m_pagePositions;
    std::map<QString, QString, ObjectIDLess> m_subjectInfo;
    std::map<QString, composite::SubjectKeySet> m_categories;
    int m_nextImage = -1;
    ARRANGEMENT m_arrangement;
    ARRANGEMENT m_pageArrangement;
    std::map<int, std::unique_ptr<ARRANGEMENT>> m_subjectArrangements;
    bool m_dirty = true;
    bool m_multiPage = false;
    bool m_hasMainBlock = false;
    std::int32_t m_pageIndex = -1;
    int m_loadBudget = -1;
    int m_blockBudget = -1;
    PAGE_IMAGE m_screenImage;
    PAGE_IMAGE m_draftImage;
    PAGE_IMAGE m_printImage;
};
