#pragma once
// What a composite page computes from its composite before any page image exists: the
// subject lists sorted out of the composite, the page size in inches, the arrangement
// input read from the page template, the per-subject bitmap budgets, and starting, polling
// and waiting for the page's arrangements. Kept apart from CCompositePage so that each
// step reads only what it is given; the page feeds them its members.
//
// UI thread only. The arrangements run on their own workers (composite/arrangement).

#include "common/ObjectID.h"
#include "common/geometry/JvqFrame.h"
#include "composite/arrangement/Arrangement.h"
#include "design/CutMarks.h"
#include "design/DesignSizes.h"
#include "document/ItemsSet.h"
#include "engine/imaging/Container.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class CTheDocument;

namespace composite {

/// Subject keys in key order.
using SubjectKeySet = std::set<QString, ObjectIDLess>;

/// The subject lists of a composite page, in the composite's sort order.
struct PAGE_SUBJECTS
{
    CItemsSet itemsSet;
    /// Laid out in the blocks areas.
    std::vector<QString> placed;
    /// Unmatched subjects named only in the unfeatured list.
    std::vector<QString> unfeatured;
    /// Every included subject not in the no-copy list: one page each on a multi-page composite.
    std::vector<QString> pageSubjects;
    /// Page number -> position of its subject in `placed`, -1 when not placed.
    std::map<int, int> pagePositions;
    /// Placed subject -> the name of its home folder (empty without one).
    std::map<QString, QString, ObjectIDLess> subjectInfo;
    /// Home folder name -> the placed subjects whose home folder has that name.
    std::map<QString, SubjectKeySet> categories;
};

/// Sorts the composite's included subjects by its settings and shares them out by the
/// settings' unmatched-subjects handling (0 list, 1 on the page, 2 left out).
PAGE_SUBJECTS CollectPageSubjects(CTheDocument &document, const QString &key);

/// A page size as inches: inches as they are, millimetres truncated to whole millimetres
/// first, any other units 0 by 0. Rotation 0.
jvqImage::TJvqSize PageSizeInInches(const jvqImage::TJvqSize &size);

/// Template coordinates to page coordinates: x * sx + ox, y * sy + oy.
struct PAGE_SCALE
{
    double sx = 1;
    double sy = 1;
    double ox = 0;
    double oy = 0;
    bool IsIdentity() const { return sx == 1 && sy == 1 && ox == 0 && oy == 0; }
};

/// Which page of a composite is built: the group's page, a page that features one subject
/// (the page arrangement, the rotated template), or one subject's page of a multi-page
/// composite that does not feature it. Template objects say in their "usage" which they are on.
enum PageBuildMode : int { BuildGroupPage = 0, BuildFeaturedPage = 1, BuildSubjectPage = 2 };

/// The mapping that puts a template of `templateSize` onto a page of `target` (a page-size
/// text's size and mode): stretched over the whole page, fitted inside it or filling it,
/// centred, aspect kept. The identity for a template without extent.
PAGE_SCALE TemplateScaleFor(const jvqImage::TJvqSize &templateSize, const PAGE_SIZE &target);

/// A copy of the template image at the target size (in the template's units), every item
/// frame and clip frame not in parent units mapped by the scale.
std::shared_ptr<jvqImage::IImage> ResizeTemplateImage(const std::shared_ptr<jvqImage::IImage> &image,
                                                     const PAGE_SIZE &target, const PAGE_SCALE &scale);

/// The cut marks moved with the template: offsets along the set's axis scaled and shifted.
CUTMARKS ScaleCutMarks(CUTMARKS marks, const PAGE_SCALE &scale);

/// What the layout reads of the page.
struct PAGE_LAYOUT_SOURCE
{
    CTheDocument *document = nullptr;
    /// The page template image of the version (resized unless the page size is fitted).
    std::shared_ptr<jvqImage::IImage> pageTemplate;
    /// The main block template's size; units 2, 1 x 1 when there is none.
    jvqImage::TJvqSize mainBlockSize{jvqImage::UNITS_PARENT, 1, 1, 0};
    const std::vector<QString> *placed = nullptr;
    bool hasUnfeatured = false;
    const std::map<QString, SubjectKeySet> *categories = nullptr;
    const CItemsSet *itemsSet = nullptr;
    QString folderId;
    int boardPosition = 0;
    /// A page size that fits or fills: the layout works in template units and maps by `scale`.
    bool fitted = false;
    PAGE_SCALE scale;
    /// Whether a template object belongs on the page in a build mode (its "usage"; a PageBuildMode).
    std::function<bool(const std::shared_ptr<jvqImage::IFrameObject> &, int)> isUsed;
};

/// What the layout found out about the page beyond the arrangement input: only ever set.
struct PAGE_LAYOUT_FLAGS
{
    bool multiPage = false;
    bool hasMainBlock = false;
};

/// The arrangement input of one version of the page (0 the page without a featured subject,
/// 1 the page of one featured subject). Throws CMyException "E_FAIL" without a template,
/// jvqImage::IllegalParentFrameUnits for a main block area in parent units, COM errors of
/// the objects; the layout is filled only on success.
void BuildPageLayout(const PAGE_LAYOUT_SOURCE &source, int version, ARRANGEMENT::LAYOUT &layout,
                     PAGE_LAYOUT_FLAGS &flags);

/// Bytes per subject bitmap: screen images loaded one by one, and the pictures of draft
/// and print blocks; -1 for both without subjects.
struct BITMAP_BUDGETS
{
    int load = -1;
    int block = -1;
};
BITMAP_BUDGETS SubjectBitmapBudgets(std::size_t subjects);

/// The arrangements of one page: the page without a featured subject, the featured page
/// whose subject has no category, and one per category of featured subject.
struct PAGE_ARRANGEMENTS
{
    ARRANGEMENT &main;
    ARRANGEMENT &page;
    std::map<int, std::unique_ptr<ARRANGEMENT>> &subjects;
};

/// Cancels every arrangement in turn; each returns once its worker has ended.
void CancelPageArrangements(const PAGE_ARRANGEMENTS &set);
/// Starts the page's arrangements: the main one over every placed subject, and for a
/// multi-page composite the featured-page ones over the others (all of them when the
/// featured subject keeps its block). A category met for the first time gets its own
/// arrangement, kept across starts.
void StartPageArrangements(const PAGE_ARRANGEMENTS &set, const ARRANGEMENT::LAYOUT &layout0,
                           const ARRANGEMENT::LAYOUT &layout1, const jvqImage::TJvqSize &cellSize, int subjects,
                           bool multiPage, bool keepFeatured, int options, const jvqImage::TJvqSize &boardSize);
/// What a rebuild reads of the page besides its arrangements.
struct PAGE_REBUILD
{
    /// The block template image; the cells take its size.
    std::shared_ptr<jvqImage::IImage> blockTemplate;
    /// The board template image, needed only when the board has a placement.
    std::shared_ptr<jvqImage::IImage> boardTemplate;
    int boardPosition = 0;
    int subjects = 0;
    bool keepFeatured = false;
    int options = 0;
    /// Builds the arrangement input of a version (0, then 1); may make the page multi-page.
    std::function<void(ARRANGEMENT::LAYOUT &, int)> buildLayout;
    /// Read after both layouts are built.
    std::function<bool()> multiPage;
};

/// Stops the arrangements, checks the templates (CMyException "E_FAIL" without a block
/// template, or without a board template while the board has a placement), builds both
/// layouts and starts the arrangements again, even over no subject. Returns the bitmap
/// budgets; any failure is thrown on, and arrangements started before it keep running.
BITMAP_BUDGETS RebuildPageArrangements(const PAGE_ARRANGEMENTS &set, const PAGE_REBUILD &page);

/// Every arrangement the page uses is done (and, when asked, succeeded). Does not wait.
bool PageArrangementsDone(const PAGE_ARRANGEMENTS &set, bool multiPage, bool requireSuccess);
void WaitPageArrangements(const PAGE_ARRANGEMENTS &set, bool multiPage);

} // namespace composite
