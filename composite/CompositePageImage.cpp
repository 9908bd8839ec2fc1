// The composite page as an object tree: the driver that decides when and how a page image
// is built, the builders that copy the page template and replace its areas by named
// placeholders, and the per-subject block factory that fills them.
#include "composite/CompositePage.h"

#include "common/MemDC.h"
#include "common/MyException.h"
#include "color/IcmRender.h"
#include "composite/DocumentComposite.h"
#include "composite/JobComposites.h"
#include "composite/PageFrames.h"
#include "composite/PageImageParse.h"
#include "composite/Render.h"
#include "design/Design.h"
#include "design/DesignCatalog.h"
#include "document/Document.h"
#include "images/ImagesList.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/TextObject.h"
#include "images/JobBackgrounds.h"
#include "images/JobImageAdjustments.h"
#include "images/JobImages.h"

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <cmath>
#include <map>
#include <tuple>

using namespace jvqImage;

namespace {

constexpr const char *kPageImageSource = "CompositePage";

// Does not return, so the callers use the checked pointer on the next line without an else branch.
[[noreturn]] void FailBuild(HRESULT hr, const char *name, int line)
{
    throw CMyException(hr, name, kPageImageSource, line);
}

template <class I>
bool Answers(const std::shared_ptr<IFrameObject> &object)
{
    return QueryInterface<I>(object) != nullptr;
}

// A picture placeholder the builders fill with a subject's picture: a holder whose
// picture is not named by a design attribute.
bool IsPlainPicturePlaceholder(const std::shared_ptr<IFrameObject> &object)
{
    // A picture named by a design attribute is left out here, because the builders must not
    // replace its content with the subject's picture.
    return Answers<IContentHolder>(object) && !Answers<IDesignAttribute>(object);
}

bool IsSubjectBlocksArea(const std::shared_ptr<IFrameObject> &object)
{
    return Answers<SubjectBlocksArea>(object);
}
bool IsMainBlockArea(const std::shared_ptr<IFrameObject> &object)
{
    return Answers<MainSubjectBlock>(object);
}
bool IsUnfeaturedArea(const std::shared_ptr<IFrameObject> &object)
{
    return Answers<UnfeaturedList>(object);
}
bool IsSpacer(const std::shared_ptr<IFrameObject> &object)
{
    return Answers<BlocksSpacer>(object);
}

// Every call makes a separate holder. The builders place one such holder under many names and
// later put the real object there by name, so the holder itself only keeps the place.
std::shared_ptr<HolderObject> NewPlaceholder(int line)
{
    auto holder = CreateHolder(HolderKind::Placeholder);
    if (!holder)
        FailBuild(E_NOINTERFACE, "E_NOINTERFACE", line);
    return holder;
}

// An area's frame in its container; parent-relative frames cannot be placed in page units.
Frame AreaFrame(const PAGE_PARSE_ITEM &area)
{
    // Throws for parent-relative areas, so a caller can use the frame's size and centre together
    // with other page units without testing again.
    const Frame frame = area.parent->FrameOf(area.object);
    if (frame.units == UNITS_PARENT)
        throw IllegalParentFrameUnits();
    return frame;
}

// Inserts the object under the name just below the reference object (the reference moves up).
void InsertAt(const std::shared_ptr<IImage> &container, const QString &name,
              const std::shared_ptr<IFrameObject> &object, const Frame &frame,
              const std::shared_ptr<IFrameObject> &reference)
{
    // The reference's index is looked up at each call, so several inserts before one area keep
    // their call order: with the area at index 4, the first object goes to 4 and the area moves to
    // 5, then the second goes to 5. The area must therefore stay in the container until its last
    // insert.
    Placement placement;
    placement.frame = frame;
    container->Add(object, name, frame, placement, container->IndexOf(reference));
}

} // namespace

// Returns a snapshot of the object and what is nested in it, so callers may add to and remove from
// the tree while they loop over the list. When the mapping fails the list is empty, not an error.
std::vector<PAGE_PARSE_ITEM> ParsePageObjects(const std::shared_ptr<IFrameObject> &object)
{
    std::vector<PAGE_PARSE_ITEM> out;
    const auto parsed = MapRectToFrame(object, RECT{0, 0, 1, 1});
    const int count = parsed ? parsed->Count() : 0;
    out.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        const auto item = parsed->At(i);
        if (!item || !item->Object())
            continue;
        // The root has no parent item and is kept with a null parent, which is why the callers
        // skip entries without one before they edit through it.
        PAGE_PARSE_ITEM entry{item->Object(), nullptr, item->GetPlacedFrame()};
        if (const auto parent = item->Parent()) {
            // An object held by something other than an image is left out, since the callers could
            // not read its frame or replace it through the parent.
            entry.parent = QueryInterface<IImage>(parent->Object());
            if (!entry.parent)
                continue;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

// ---- Names -------------------------------------------------------------------------------

QString CCompositePage::FormatBitmapName(int index)
{
    // A negative index gives the one collective name, "bitmap*", under which the shared picture
    // holder is registered; index 0 gives "bitmap/0" for a single placeholder.
    return index < 0 ? QStringLiteral("bitmap*") : QStringLiteral("bitmap/%1").arg(index);
}

QString CCompositePage::FormatMainBlockName(int index)
{
    return QStringLiteral("main-block/%1").arg(index);
}

QString CCompositePage::FormatBlockName(int number, int category)
{
    // Number 3 without a category gives "block/3", and in category 2 it gives "block2/3".
    // BuildBlockPlaceholders and PlaceSubjectBlock both build their names here, so a change of
    // form reaches both at once.
    return category == -1 ? QStringLiteral("block/%1").arg(number)
                          : QStringLiteral("block%1/%2").arg(category).arg(number);
}

QString CCompositePage::FormatBoardName(int index)
{
    return QStringLiteral("board/%1").arg(index);
}

QString CCompositePage::FormatUnfeaturedName(int index)
{
    return QStringLiteral("unfeatured/%1").arg(index);
}

QString CCompositePage::FormatGuidText(const GUID &guid)
{
    return jvqImage::FormatGuidText(guid);
}

// ---- Usage ---------------------------------------------------------------------------------

bool CCompositePage::IsObjectUsed(const std::shared_ptr<IFrameObject> &object, int mode)
{
    // Leans towards keeping the object: a missing, non-text or malformed usage, or an unknown
    // number in it, answers true. Only a well-formed condition that fails takes an object off the
    // page.
    if (!object)
        return true;
    const Variant usage = object->GetProperty(QStringLiteral("usage"));
    if (usage.Type() != VT_BSTR)
        return true;
    // The text is a pair "basis/condition". With basis 0 the page mode decides, with basis 1
    // whether there are unfeatured subjects; "1/0" keeps the object only when there are some.
    const QStringList parts = usage.Text().trimmed().split(QLatin1Char('/'));
    if (parts.size() < 2)
        return true;
    bool okBase = false, okCondition = false;
    const int basedOn = parts[0].trimmed().toInt(&okBase);
    // "%d/%d" reads the leading digits of the second part.
    QString digits;
    // Reads "1 x" as 1 and accepts a sign in first place only. A part that starts with no digit,
    // or is a lone sign, fails the conversion below and the object counts as used.
    for (QChar c : parts[1].trimmed()) {
        if (!(c.isDigit() || (digits.isEmpty() && (c == QLatin1Char('-') || c == QLatin1Char('+')))))
            break;
        digits += c;
    }
    const int condition = digits.toInt(&okCondition);
    if (!okBase || !okCondition)
        return true;
    const bool hasUnfeatured = !m_unfeatured.empty();
    switch (basedOn) {
    case 0:
        // On a group page there is no featured or general version to choose between, so the
        // condition is not looked at.
        if (mode == composite::BuildGroupPage)
            return true;
        if (condition == 0)
            return mode == composite::BuildFeaturedPage;
        if (condition == 1)
            return mode == composite::BuildSubjectPage;
        return true;
    case 1:
        if (condition == 0)
            return hasUnfeatured;
        if (condition == 1)
            return !hasUnfeatured;
        return true;
    default:
        return true;
    }
}

// ---- Builders ------------------------------------------------------------------------------

void CCompositePage::BuildPageLayer(PAGE_IMAGE &record, CInfoSource *source, int mode)
{
    // The featured page uses the second orientation of the template, while the group and general
    // pages use the first.
    const auto templateImage = GetPageTemplateImage(true, mode == composite::BuildFeaturedPage, record.print != 0);
    if (!templateImage)
        FailBuild(E_FAIL, "E_FAIL", 1373);
    // The template image is cached and shared between builds, so the page is a duplicate that the
    // builders can take apart.
    record.image = QueryInterface<IImage>(templateImage->Duplicate());
    if (!record.image)
        FailBuild(E_POINTER, "E_POINTER", 1373);

    const bool hasUnfeatured = !m_unfeatured.empty();
    for (const PAGE_PARSE_ITEM &item : ParsePageObjects(record.image)) {
        if (!item.parent)
            continue;
        // The removals come before BuildObjectFrames, so that call only sees objects that stay on
        // this page. The list was made beforehand, hence the check that the object is still in its
        // parent.
        const bool drop = (IsUnfeaturedArea(item.object) && !hasUnfeatured) || !IsObjectUsed(item.object, mode);
        if (drop && item.parent->IndexOf(item.object) >= 0)
            item.parent->Remove(item.object);
    }
    BuildObjectFrames(record.image, source, record.print != 0);
}

// Turns the areas of the page template into named placeholders. It first sorts the areas by kind,
// then inserts the placeholders at each area's depth and removes the area. The names and the
// counts left in the record are what the later builders use to put blocks, boards and lists in
// place.
void CCompositePage::BuildBlockPlaceholders(PAGE_IMAGE &record, const ARRANGEMENT &arrangement, int mode)
{
    const std::shared_ptr<IImage> &page = record.image;
    // One empty holder stands for all blocks, boards and lists. That works because later steps
    // replace it name by name with Put and do not fill it.
    const auto placeholder = NewPlaceholder(1427);

    std::vector<PAGE_PARSE_ITEM> blockAreas, mainAreas, unfeaturedAreas;
    std::shared_ptr<HolderObject> shared;
    int bitmapNumber = 0;
    for (const PAGE_PARSE_ITEM &item : ParsePageObjects(page)) {
        if (!item.parent)
            continue;
        if (IsSubjectBlocksArea(item.object)) {
            blockAreas.push_back(item);
        } else if (IsMainBlockArea(item.object)) {
            mainAreas.push_back(item);
        } else if (IsUnfeaturedArea(item.object)) {
            unfeaturedAreas.push_back(item);
        } else if (mode == composite::BuildFeaturedPage && IsPlainPicturePlaceholder(item.object)) {
            // All plain picture placeholders of a featured page get the same holder as content, so
            // PlaceFeaturedPicture fills them all by setting that one holder. It is made on first
            // need and stays null when the page has no such placeholder.
            if (!shared)
                shared = NewPlaceholder(1452);
            const auto copy = AddChildFrame(item.parent, item.object);
            if (auto holder = QueryInterface<IContentHolder>(copy))
                holder->SetContent(shared);
            const int index = item.parent->IndexOf(copy);
            if (index >= 0)
                item.parent->SetItemName(index, FormatBitmapName(bitmapNumber++));
        }
    }

    // An area with no width or height holds no cell: the layout leaves it out, so it is
    // dropped here too rather than counted against the arrangement's areas.
    for (auto it = blockAreas.begin(); it != blockAreas.end();) {
        const Frame frame = it->parent->FrameOf(it->object);
        if (frame.width <= 0 || frame.height <= 0) {
            it->parent->Remove(it->object);
            it = blockAreas.erase(it);
        } else {
            ++it;
        }
    }
    // A page template must keep at least one usable block area; without one there is nowhere to
    // put subjects and the build fails.
    if (blockAreas.empty())
        FailBuild(E_FAIL, "E_FAIL", 1470);

    if (mode == composite::BuildFeaturedPage)
        page->RegisterName(FormatBitmapName(-1), shared);

    // Main block areas get a placeholder on the featured page only. In the other modes they are
    // removed with nothing in their place, and the count stays 0.
    if (!mainAreas.empty()) {
        if (mode == composite::BuildFeaturedPage) {
            const auto mainTemplate = GetMainBlockTemplateImage(false);
            const auto mainPlaceholder = NewPlaceholder(1491);
            // Without a main block template the size falls back to 1 by 1 in parent units, which
            // makes the placeholder as large as the area.
            const TJvqSize templateSize = mainTemplate ? mainTemplate->GetSize() : TJvqSize(UNITS_PARENT, 1, 1, 0);
            for (std::size_t j = 0; j < mainAreas.size(); ++j) {
                const Frame area = AreaFrame(mainAreas[j]);
                double w = templateSize.width, h = templateSize.height;
                // Parent units are shares of the area, other units are converted to those of the
                // area, so both sizes are comparable when the scale is taken.
                if (templateSize.units == UNITS_PARENT) {
                    w *= area.width;
                    h *= area.height;
                } else {
                    const Frame converted =
                        Frame::ToUnits(Frame(templateSize.units, 0, 0, w, h, 0), area.units);
                    w = converted.width;
                    h = converted.height;
                }
                // The largest scale that fits both ways, keeping the proportions: a 2 by 2
                // template in a 4 by 6 area gives min(2, 3) = 2, so 4 by 4 about the area's
                // centre. An empty template size keeps scale 1 and avoids a division by zero.
                const double scale = (w > 0 && h > 0) ? std::min(area.width / w, area.height / h) : 1.0;
                const Frame frame(area.units, area.cx, area.cy, w * scale, h * scale, area.rotation);
                InsertAt(mainAreas[j].parent, FormatMainBlockName(int(j)), mainPlaceholder, frame,
                         mainAreas[j].object);
            }
            record.mainBlocks = int(mainAreas.size());
        }
        // Removed only after all inserts, since InsertAt finds its depth from the area itself.
        for (const PAGE_PARSE_ITEM &area : mainAreas)
            area.parent->Remove(area.object);
    }

    const auto &results = arrangement.Results();
    // Results are matched to areas by position alone: result d belongs to the d-th area that is
    // left. A differing count would put cells into the wrong area, so it stops the build.
    if (blockAreas.size() != results.size())
        FailBuild(E_UNEXPECTED, "E_UNEXPECTED", 1521);

    const std::map<int, int> &areaCategories = arrangement.AreaCategories();
    // Numbers run on per category across the areas, not per area. If two areas of category 2 hold
    // 3 and 2 cells, their names are block2/0 to block2/2 and block2/3 to block2/4.
    // PlaceSubjectBlock counts subjects the same way, and the two must stay in step.
    std::map<int, int> next;
    for (std::size_t d = 0; d < blockAreas.size(); ++d) {
        const auto found = areaCategories.find(int(d));
        const int category = found == areaCategories.end() ? -1 : found->second;
        const PAGE_PARSE_ITEM &area = blockAreas[d];
        for (const Frame &cell : results[d].cells) {
            int &n = next[category];
            InsertAt(area.parent, FormatBlockName(n, category), placeholder, cell, area.object);
            ++n;
        }
        // Board numbers also run through all areas. The total in the record tells BuildBoards how
        // many names to fill, so only areas whose result has a board are counted.
        if (m_boardPosition != 0 && results[d].hasBoard) {
            InsertAt(area.parent, FormatBoardName(record.boards), placeholder, results[d].boardFrame, area.object);
            ++record.boards;
        }
        area.parent->Remove(area.object);
    }

    const bool hasUnfeatured = !m_unfeatured.empty();
    for (std::size_t j = 0; j < unfeaturedAreas.size(); ++j) {
        const PAGE_PARSE_ITEM &area = unfeaturedAreas[j];
        // The areas are removed in either case, but placeholders and a count are left only when
        // there are subjects to list.
        if (hasUnfeatured) {
            InsertAt(area.parent, FormatUnfeaturedName(int(j)), placeholder, AreaFrame(area), area.object);
            record.unfeatured = int(unfeaturedAreas.size());
        }
        area.parent->Remove(area.object);
    }
}

void CCompositePage::NameMiscObjects(PAGE_IMAGE &record, int /*mode*/)
{
    const std::shared_ptr<IImage> &page = record.image;
    if (!page)
        return;
    std::map<QString, int> guidNumbers;
    int miscNumber = 0;
    // Works on the top level of the page only. The index does not advance after a spacer is
    // removed, because the next object has moved into its place.
    for (int index = 0; index < page->GetCount();) {
        const auto object = page->GetItem(index);
        if (IsSpacer(object)) {
            page->RemoveAt(index);
            continue;
        }
        // Names given by the earlier builders are kept. Other objects get their identity plus a
        // running number, so two with the same identity end in /0 and /1, or "misc/" and a number
        // when they have no identity. The numbers depend on the order in the page, so the same
        // template gives the same names.
        if (page->GetItemName(index).isEmpty() && !page->IsRegisteredName(index)) {
            QString name;
            if (const auto identity = QueryInterface<IIdentityGuid>(object)) {
                const QString guid = FormatGuidText(identity->GetIdentity());
                name = QStringLiteral("%1/%2").arg(guid).arg(guidNumbers[guid]++);
            } else {
                name = QStringLiteral("misc/%1").arg(miscNumber++);
            }
            page->SetItemName(index, name);
        }
        ++index;
    }
}

void CCompositePage::ApplyPageTweaks(PAGE_IMAGE &record, int mode)
{
    if (!record.image)
        return;
    CTheDocument *doc = GetDocument();
    JobComposites &composites = JobComposites::Of(*doc);
    // The page goes in one of two argument places, by whether it is the featured page, and the
    // other is null.
    if (mode == composite::BuildFeaturedPage)
        composites.ApplyPageTweaks(m_key, nullptr, record.image);
    else
        composites.ApplyPageTweaks(m_key, record.image, nullptr);
}

void CCompositePage::BuildBoards(PAGE_IMAGE &record, CInfoSource *source)
{
    // The template must be in the catalogue once a board position is set, even when no area
    // received a board.
    CDesignCatalog &boards = GetBoardDesignCatalog();
    if (!boards.Contains(m_boardTemplate))
        FailBuild(E_FAIL, "E_FAIL", 1970);
    const auto board = boards.GetCurrentImage(m_boardTemplate, record.print != 0);
    if (!board)
        FailBuild(E_FAIL, "E_FAIL", 1970);
    BuildObjectFrames(board, source, record.print != 0);
    // All board names share one object, so every board on the page shows the same content,
    // resolved once.
    for (int i = 0; i < record.boards; ++i)
        record.image->Put(FormatBoardName(i), board);
}

// The height of the names in a subject block, as a share of the block's height: the tallest
// line of any of its texts. The unfeatured list takes the same share of a cell's height so
// that its names read at the size of the names under the portraits.
static double BlockLineShare(const std::shared_ptr<IImage> &block)
{
    // The result is a ratio to the block's height, which a size relative to some parent cannot
    // give.
    const TJvqSize blockSize = block->GetSize();
    if (blockSize.units == UNITS_PARENT)
        throw IllegalParentFrameUnits();
    // Stays 0 when no text can be measured; BuildUnfeaturedList takes that as a sign to leave the
    // list alone.
    double share = 0;
    for (const PAGE_PARSE_ITEM &item : ParsePageObjects(block)) {
        const auto text = std::dynamic_pointer_cast<TextObject>(item.object);
        if (!text || !item.parent)
            continue;
        Frame frame = item.parent->FrameOf(item.object);
        // Brings the text frame's height into the block's units first: a frame of 0.1 in parent
        // units in a block 3 high becomes 0.3. Abstract and physical units mix only in the case
        // below, other mixtures throw.
        if (frame.units == UNITS_PARENT) {
            frame.height *= blockSize.height;
        } else if (blockSize.units == UNITS_ABSTRACT && frame.units >= UNITS_INCH) {
            // As the page image places it: one abstract unit per inch.
            frame.height = ConvertUnits(frame.height, frame.units, UNITS_INCH);
        } else {
            if (frame.units != blockSize.units &&
                (frame.units < UNITS_INCH || blockSize.units < UNITS_INCH))
                throw IllegalChildFrameUnits();
            frame = Frame::ToUnits(frame, blockSize.units);
        }
        if (blockSize.height <= 0)
            continue;
        const double relative = frame.height / blockSize.height;
        const double lines = text->LinesHeight();
        for (const TextRange &run : text->EnumRuns(0, -1)) {
            // Single-character runs and runs that begin with a carriage return, such as empty
            // paragraphs, carry no name and would distort the maximum.
            if (run.length <= 1 || text->GetText(run.start, 1) == QString(QChar(13)))
                continue;
            double measure = text->RunLineHeight(run.start, run.length);
            // Text that fits its frame has no fixed size, so a line counts as its share of all
            // lines: a line of 10 out of 40 is 0.25 of the frame. In a frame that takes 0.2 of the
            // block this gives 0.05.
            if (text->GetFitToFrame()) {
                if (lines <= 0)
                    continue;
                measure /= lines;
            } else {
                // Sizes in the text's own units: their share of the frame's height.
                const SIZE_UNITS units = text->GetSizeUnits();
                if (units.units == UNITS_PARENT || units.units == UNITS_ABSTRACT) {
                    measure *= units.factor;
                } else if (units.units >= UNITS_INCH && frame.units >= UNITS_INCH) {
                    const double frameInches = ConvertUnits(frame.height, frame.units, UNITS_INCH);
                    if (frameInches <= 0)
                        continue;
                    // Both heights are taken in inches, so a 0.25 inch line in a 1 inch frame is a
                    // share of 0.25, whatever units each was given in.
                    measure = ConvertUnits(measure * units.factor, units.units, UNITS_INCH) / frameInches;
                } else {
                    continue;
                }
            }
            share = std::max(share, measure * relative);
        }
    }
    return share;
}

void CCompositePage::BuildUnfeaturedList(PAGE_IMAGE &record, int listMode)
{
    ARRANGEMENT &arrangement = listMode == composite::BuildFeaturedPage ? m_pageArrangement : m_arrangement;
    // With no results there is no cell to take a size from, so the placeholders are left as they
    // are.
    if (arrangement.Results().empty())
        return;
    const auto block = GetBlockTemplateImage(false);
    if (!block)
        FailBuild(E_FAIL, "E_FAIL", 2003);
    const double k = BlockLineShare(QueryInterface<IImage>(block));
    if (k == 0)
        return;

    const auto again = GetBlockTemplateImage(false);
    if (!again)
        FailBuild(E_FAIL, "E_FAIL", 2089);
    const auto original = GetUnfeaturedTextObject(again);
    // The text is duplicated because its height and content are changed below and the block
    // template is cached for other users.
    const auto text = original ? std::dynamic_pointer_cast<TextObject>(original->Duplicate()) : nullptr;
    if (!text)
        FailBuild(E_NOINTERFACE, "E_NOINTERFACE", 2094);

    // The first area's cell sets the text size for the whole list.
    const auto &cellSize = arrangement.Results().front().cellSize;
    double height = cellSize.height;
    // On a fitted page size the cell height is also multiplied by the template's vertical scale
    // before the share is taken. A cell 2 high, with a scale of 1.5 and a share of 0.1, gives a
    // text height of 0.3.
    if (IsPageSizeFitted())
        height *= GetTemplateScale(listMode == composite::BuildFeaturedPage).sy;
    height *= k;
    text->SetTextHeight(0, cellSize.units, height, 0.85);

    CMultipleItemsInfoSource source(this, &m_unfeatured);
    BuildObjectFrames(text, &source, record.print != 0);
    // Each unfeatured area receives the same text object, so each shows the whole list and not a
    // part of it.
    for (int j = 0; j < record.unfeatured; ++j)
        record.image->Put(FormatUnfeaturedName(j), text);
}

void CCompositePage::PlaceFeaturedPicture(PAGE_IMAGE &record, const QString &subject)
{
    // Setting the registered holder is enough for every picture placeholder of the page, since
    // they share it. It gets the subject's connected picture, not the portrait; a page without
    // such a holder is left unchanged.
    const auto found = record.image->Find(FormatBitmapName(-1));
    if (const auto holder = QueryInterface<IContentHolder>(found))
        holder->SetContent(GetSubjectBlock(record, subject).picture);
}

void CCompositePage::PlaceMainBlocks(PAGE_IMAGE &record, const QString &subject)
{
    // Recorded before the early return, so the featured subject has an entry even without a main
    // block. The pair -1, -1 means no block to hit or frame. When the featured subject is also
    // kept among the others, PlaceSubjectBlock overwrites the entry later, so this must run first.
    record.placements[subject] = {-1, -1};
    if (!m_hasMainBlock)
        return;
    const auto &block = GetSubjectBlock(record, subject);
    for (int i = 0; i < record.mainBlocks; ++i)
        record.image->Put(FormatMainBlockName(i), block.mainBlock);
}

void CCompositePage::PlaceSubjectBlock(PAGE_IMAGE &record, const QString &subject, const ARRANGEMENT &arrangement,
                                       std::map<int, int> &next)
{
    const auto &categories = arrangement.SubjectCategories();
    const auto found = categories.find(subject);
    // Subjects without a category count under -1, the same key BuildBlockPlaceholders uses for
    // areas without one.
    const int category = found == categories.end() ? -1 : found->second;
    // The caller owns the counters and starts them empty for each page build. Subjects must come
    // in the order in which they are to fill the cells, as the number depends on the calls made
    // before.
    const int n = next[category]++;
    const auto &block = GetSubjectBlock(record, subject);
    record.image->Put(FormatBlockName(n, category), block.block);
    record.placements[subject] = {n, category};
}

// Blocks are made on first use and kept per record. Building the layers again does not clear them,
// so pictures already loaded survive a change of page. The entry is stored as the last step, so a
// failure leaves no half-filled block behind.
CCompositePage::SUBJECT_BLOCK &CCompositePage::GetSubjectBlock(PAGE_IMAGE &record, const QString &subject)
{
    const auto cached = record.blocks.find(subject);
    if (cached != record.blocks.end())
        return cached->second;

    CTheDocument *doc = GetDocument();
    SUBJECT_BLOCK entry;
    // Two holders with separate jobs: the picture is connected to the image access, the portrait
    // is what the block's placeholders show. Their link depends on the quality and is made at the
    // end.
    const auto picture = NewPlaceholder(1846);
    const auto portrait = NewPlaceholder(1846);
    entry.picture = picture;
    entry.portrait = portrait;

    const auto blockTemplate = GetBlockTemplateImage(record.print != 0);
    if (!blockTemplate)
        FailBuild(E_FAIL, "E_FAIL", 1846);
    entry.block = QueryInterface<IImage>(blockTemplate->Duplicate());
    FillSubjectBlock(subject, record.print != 0, entry.block, entry.portrait);

    if (m_hasMainBlock) {
        const auto mainTemplate = GetMainBlockTemplateImage(record.print != 0);
        if (!mainTemplate)
            FailBuild(E_FAIL, "E_FAIL", 1857);
        entry.mainBlock = QueryInterface<IImage>(mainTemplate->Duplicate());
        // The main block gets the same portrait holder as the ordinary block, so one load fills
        // both.
        FillSubjectBlock(subject, record.print != 0, entry.mainBlock, entry.portrait);
    }

    const QString reference = doc->GetItemPrimaryImage(subject);
    ConnectImage(picture, record.Quality(), reference);

    // Print shows the connected picture itself. Draft gets a frame reduced to the block budget at
    // once. Screen leaves the portrait empty, and LoadSubjectImage fills it later so that the page
    // can appear before its pictures.
    if (record.print)
        portrait->SetContent(picture);
    else if (!record.screen && doc->ImageReferenceExists(reference))
        portrait->SetContent(MakePictureFrame(reference, false, m_blockBudget));
    return record.blocks.emplace(subject, std::move(entry)).first->second;
}

std::shared_ptr<IFrameObject> CCompositePage::MakePictureFrame(const QString &image, bool displayBitmap, int budget)
{
    CTheDocument *doc = GetDocument();
    std::shared_ptr<IBitmap> bitmap = JobImages::Of(*doc).GetImageBitmap(image, displayBitmap ? 4 : 2);
    // Null is a valid answer here; the portrait then simply has no content.
    if (!bitmap)
        return nullptr;
    // A budget of -1 means no limit. The reduction works on a copy, so the bitmap that came from
    // the job's images keeps its full size.
    if (budget != -1) {
        auto reduced = CreateBitmap();
        if (!reduced)
            FailBuild(E_NOINTERFACE, "E_NOINTERFACE", 1671);
        reduced->LoadFrom(bitmap);
        reduced->FitToBytes(budget);
        bitmap = reduced;
    }
    auto frame = CreateImageFrame(bitmap, JobBackgrounds::Of(*doc).GetImageMaskBitmap(image, false),
                                  JobBackgrounds::Of(*doc).GetImageBackgroundBitmap(image, false),
                                  JobImageAdjustments::Of(*doc).GetImageCropScale(image));
    frame->SetProperty(QStringLiteral("_Tamon_IcmTransform"), Variant(std::int32_t(-2)));
    return frame;
}

void CCompositePage::FillSubjectBlock(const QString &subject, bool printFlag,
                                      const std::shared_ptr<IImage> &block,
                                      const std::shared_ptr<IFrameObject> &portrait)
{
    CPageItemInfoSource source(this, subject);
    // The tokens are filled first, and the block is parsed after that, so the portrait goes into
    // the placeholders as they stand once the frames are built.
    BuildObjectFrames(block, &source, printFlag);
    for (const PAGE_PARSE_ITEM &item : ParsePageObjects(block)) {
        if (!item.parent || !IsPlainPicturePlaceholder(item.object))
            continue;
        const auto copy = AddChildFrame(item.parent, item.object);
        if (portrait)
            if (const auto holder = QueryInterface<IContentHolder>(copy))
                holder->SetContent(portrait);
    }
}

// ---- The page image driver ---------------------------------------------------------------

std::shared_ptr<IFrameObject> CCompositePage::GetPageImage(PAGE_IMAGE &record, bool wait)
{
    // Moves a record from empty through a bare page layer to the complete page, going only as far
    // as the arrangements allow. A throw leaves the state where it was, so a later call tries the
    // same step again, and the flag tells the polling methods to stop asking.
    try {
        if (record.state == 4)
            return QueryFrameInterface(record.image);
        // A page without blocks, built as a group page, gives the screen something to show while
        // the arrangements run.
        if (record.state == 0) {
            BuildPageLayer(record, this, composite::BuildGroupPage);
            record.state = 3;
        }
        if (!m_valid || m_dirty)
            Rebuild(true);
        // Asks first whether the arrangements have ended in any way. Without `wait` the caller
        // gets the page as it is now; with it, the thread blocks until they end. Success is tested
        // separately below.
        if (!IsArranged(false)) {
            if (!wait)
                return QueryFrameInterface(record.image);
            WaitArranged();
        }
        if (!IsArranged(true))
            ThrowBuildFailure(2464);
        if (record.state == 3) {
            // Builds a new page image and does not add to the bare one, so an image handed out
            // earlier is not the one that gets completed.
            BuildPageImageLayers(record);
            record.state = 4;
        }
        record.failed = 0;
        return QueryFrameInterface(record.image);
    } catch (...) {
        record.failed = 1;
        throw;
    }
}

void CCompositePage::BuildPageImageLayers(PAGE_IMAGE &record)
{
    std::map<int, int> next;
    // The builders add to the board count and use the others as loop limits, so values from an
    // earlier build would name placeholders that do not exist. The subject blocks are deliberately
    // not cleared here.
    record.mainBlocks = record.boards = record.unfeatured = 0;
    record.placements.clear();

    // The three forms of a page differ in mode, token source and arrangement only.
    const auto build = [&](CInfoSource *source, int mode, ARRANGEMENT &arrangement) {
        // The order matters: areas can be replaced only once the page copy exists, leftover
        // objects are named after the placeholders have their names, and the tweaks act on the
        // named page. Boards and list come last, as they fill placeholders counted before.
        BuildPageLayer(record, source, mode);
        BuildBlockPlaceholders(record, arrangement, mode);
        NameMiscObjects(record, mode);
        ApplyPageTweaks(record, mode);
        if (m_boardPosition != 0)
            BuildBoards(record, source);
        if (!m_unfeatured.empty())
            BuildUnfeaturedList(record, mode);
    };

    // An index outside the page subjects, such as -1, falls back to the general page without an
    // error.
    if (!m_multiPage || m_pageIndex < 0 || m_pageIndex >= int(m_pageSubjects.size())) {
        const int mode = m_multiPage ? composite::BuildSubjectPage : composite::BuildGroupPage;
        build(this, mode, m_arrangement);
        for (const QString &subject : m_placed)
            PlaceSubjectBlock(record, subject, m_arrangement, next);
        FitTexts(record, mode);
        return;
    }

    const QString subject = m_pageSubjects[std::size_t(m_pageIndex)];
    CPageItemInfoSource source(this, subject);
    const auto position = m_pagePositions.find(m_pageIndex);
    // Translates the page index into a position among the placed subjects. A page subject that is
    // not placed gives -1: its page then has the general layout but takes its tokens from that
    // subject.
    const int placedAt = position == m_pagePositions.end() ? -1 : position->second;
    if (placedAt == -1) {
        build(&source, composite::BuildSubjectPage, m_arrangement);
        for (const QString &placed : m_placed)
            PlaceSubjectBlock(record, placed, m_arrangement, next);
        FitTexts(record, composite::BuildSubjectPage);
        return;
    }

    ARRANGEMENT &featured = FeaturedArrangement(subject);
    build(&source, composite::BuildFeaturedPage, featured);
    PlaceFeaturedPicture(record, subject);
    PlaceMainBlocks(record, subject);
    for (std::size_t i = 0; i < m_placed.size(); ++i) {
        // The featured subject is skipped before a number is used up, so no cell stays empty. With
        // A, B and C placed and B featured, A gets block/0 and C gets block/1.
        if (!m_keepFeatured && int(i) == placedAt)
            continue;
        PlaceSubjectBlock(record, m_placed[i], featured, next);
    }
    // Comes after all blocks are placed, because the common text size depends on every one of
    // them.
    FitTexts(record, composite::BuildFeaturedPage);
}

CCompositePage::ARRANGEMENT &CCompositePage::FeaturedArrangement(const QString &subject)
{
    // The category of the featured subject selects the arrangement. Without a category the common
    // featured-page arrangement serves; otherwise the category's slot is filled on first use, so a
    // reference can always be returned.
    const auto &categories = m_pageArrangement.SubjectCategories();
    const auto found = categories.find(subject);
    if (found == categories.end() || found->second == -1)
        return m_pageArrangement;
    auto &slot = m_subjectArrangements[found->second];
    if (!slot)
        slot = std::make_unique<ARRANGEMENT>();
    return *slot;
}

std::shared_ptr<IFrameObject> CCompositePage::GetImage(std::int32_t quality)
{
    // The screen image may come back unfinished, while draft and print block until the
    // arrangements are done. Build failures are thrown on to the caller; an unknown quality gives
    // null.
    switch (quality) {
    case QualityScreen:
        return GetPageImage(m_screenImage, false);
    case QualityDraft:
        return GetPageImage(m_draftImage, true);
    case QualityPrint:
        return GetPageImage(m_printImage, true);
    default:
        return nullptr;
    }
}

void CCompositePage::BuildPageImage()
{
    try {
        GetPageImage(m_screenImage, false);
    } catch (...) {
        // A view asks again on its next poll; the record keeps its failed flag meanwhile.
    }
}

bool CCompositePage::HasPendingImages()
{
    // After a failure the answer is no, so a polling view does not repeat a build that just threw.
    if (m_screenImage.failed)
        return false;
    try {
        GetPageImage(m_screenImage, false);
    } catch (...) {
        return false;
    }
    // Before the first LoadNextImage call the cursor is -1, so this is true even for a page
    // without placed subjects.
    return m_nextImage != int(m_placed.size());
}

bool CCompositePage::UpdateLayout()
{
    if (m_screenImage.failed)
        return false;
    try {
        GetPageImage(m_screenImage, false);
    } catch (...) {
        return false;
    }
    // Drives the build one step as a side effect, and is true only once the arrangements have
    // ended successfully.
    return !m_dirty && IsArranged(true);
}

bool CCompositePage::LoadNextImage(std::int32_t *loaded)
{
    const int count = int(m_placed.size());
    // The cursor is -1 before the start, then the position of the next subject to look at, and
    // equals the count when all are done.
    if (m_nextImage == count)
        return false;
    // The first call loads nothing. It reports 0 and returns true, so the caller can react to the
    // start before the first picture.
    if (m_nextImage == -1) {
        if (loaded)
            *loaded = 0;
        m_nextImage = 0;
        return true;
    }
    try {
        // Passes over subjects that need no load, so each true answer stands for one subject
        // worked on. When a load throws, the cursor stays on that subject and the next call tries
        // it again.
        while (m_nextImage < count && !LoadSubjectImage(m_placed[std::size_t(m_nextImage)], m_loadBudget))
            ++m_nextImage;
    } catch (...) {
        return false;
    }
    if (m_nextImage >= count) {
        m_nextImage = count;
        return false;
    }
    // Reported counting from 1, the same numbering Draw expects in request.subject, so the caller
    // can repaint just that block; 0 stands for the start.
    if (loaded)
        *loaded = m_nextImage + 1;
    ++m_nextImage;
    return true;
}

void CCompositePage::LoadAllImages()
{
    WaitArranged();
    // Ends at the first false, which means either that all are done or that a load threw.
    while (LoadNextImage(nullptr)) {
    }
}

bool CCompositePage::LoadSubjectImage(const QString &subject, int budget)
{
    // Works on the screen record only and creates the block if the page has not needed it yet.
    SUBJECT_BLOCK &block = GetSubjectBlock(m_screenImage, subject);
    const auto portrait = QueryInterface<IContentHolder>(block.portrait);
    // Content already present means the picture was loaded, so a repeated call does no work.
    if (!portrait || portrait->GetContent())
        return false;
    CTheDocument *doc = GetDocument();
    const QString image = doc->GetItemPrimaryImage(subject);
    if (!doc->ImageReferenceExists(image))
        return false;
    // The holder is already part of the subject's blocks, so the picture shows up without building
    // the page again.
    portrait->SetContent(MakePictureFrame(image, true, budget));
    return true;
}

Frame CCompositePage::GetSubjectFrame(const QString &subject)
{
    const Frame unit(UNITS_PARENT, 0, 0, 1, 1, 0);
    // An unknown subject is entered with -1, -1 and so treated like one without a block.
    const auto placement = m_screenImage.placements.emplace(subject, PLACEMENT{-1, -1}).first->second;
    if (placement.number == -1 && placement.category == -1)
        return unit;
    try {
        const auto &page = m_screenImage.image;
        // The name is built from the recorded number and category, so it finds the place
        // PlaceSubjectBlock filled. Before the page is built, or when the name is absent, the unit
        // frame is returned.
        const int index = page ? page->FindIndex(FormatBlockName(placement.number, placement.category)) : -1;
        if (index < 0)
            return unit;
        return page->GetItemFrame(index);
    } catch (...) {
        return unit;
    }
}

QString CCompositePage::HitTestItem(const TJvqPoint &point, Frame *frameOut)
{
    // Goes through the subjects in key order and returns the first hit, so for overlapping blocks
    // the key decides and not the drawing depth.
    for (const auto &[subject, placement] : m_screenImage.placements) {
        try {
            if (placement.number == -1 && placement.category == -1)
                continue;
            const Frame frame = GetSubjectFrame(subject);
            TJvqPoint p = point;
            // Converted afresh for each block, since frames may differ in units; the caller's
            // point stays unchanged.
            p.ConvertTo(frame.units);
            // A turned block is tested in its own unturned frame: the point turned back
            // about the block's centre.
            double x = p.x, y = p.y;
            if (frame.rotation != 0)
                std::tie(x, y) = RotatePointAbout(x, y, frame.cx, frame.cy, -frame.rotation);
            const double left = frame.cx - frame.width / 2, right = frame.cx + frame.width / 2;
            const double top = frame.cy - frame.height / 2, bottom = frame.cy + frame.height / 2;
            // Left and top edges belong to the block, right and bottom do not. With blocks from 0
            // to 2 and 2 to 4, x = 2 hits only the second.
            if (left <= x && x < right && top <= y && y < bottom) {
                if (frameOut)
                    *frameOut = frame;
                return subject;
            }
        } catch (...) {
            continue; // a block that cannot be tested is not hit
        }
    }
    return QString();
}

void CCompositePage::DisconnectImages(PAGE_IMAGE &record)
{
    // The pictures are disconnected while the record still holds them; clearing the map first
    // would lose the pointers needed for it. Blocks asked for later are created and connected
    // anew.
    for (auto &[subject, block] : record.blocks)
        if (block.picture)
            DisconnectImage(block.picture);
    record.blocks.clear();
}

void CCompositePage::Draw(PAGE_DRAW request)
{
    // Only a single subject on the screen is drawn here. Number 0 means the whole page, which the
    // base class draws, as it does for the other qualities.
    if (request.quality != QualityScreen || request.subject == 0) {
        CPage::Draw(request);
        return;
    }
    const auto image = GetImage(QualityScreen);
    // A subject number beyond the placed subjects names no block: nothing to repaint.
    if (!image || !request.dc || request.subject > int(m_placed.size()))
        return;

    // The subject's block, expressed in the request's page frame.
    const Frame block = GetSubjectFrame(m_placed[std::size_t(request.subject - 1)]);
    // The block's frame is relative to the page image, so its centre and size are taken through
    // the frame at which the request shows the page before they are mapped to the device.
    TJvqPoint centre = request.frame.PointToParent(TJvqPoint(block.units, block.cx, block.cy));
    centre.ConvertTo(request.frame.units);
    const TJvqSize size = request.frame.SizeToParent(block.GetSize());
    const Frame shown(request.frame.units, centre.x, centre.y, size.width, size.height, block.rotation);

    // The bounding rectangle also covers the corners of a turned block, so the repainted area is
    // large enough.
    const RECT device = request.mapping.mapping.FrameToDevice(shown).GetBoundingFrame().GetRect();
    request.mapping.clip = device;
    request.options = PAGE_DRAW_OPTIONS{1, shown};
    const QRect area(device.left, device.top, device.right - device.left, device.bottom - device.top);
    // Nothing visible to paint, and an off-screen image needs a real size.
    if (area.isEmpty())
        return;

    // Drawn off-screen first, so the block replaces what was there in one step.
    QImage memory = jvq::DeviceImage(request.dc, area.size(), QImage::Format_RGB32);
    // A new image has undefined pixels, so it gets a white ground before the page is drawn over
    // it.
    memory.fill(Qt::white);
    HRESULT hr = S_OK;
    {
        QPainter painter(&memory);
        // Shifts device coordinates so that the block's corner falls on the image's origin: with
        // the area at 300, 200, that device point is drawn at 0, 0. The mapping itself can then
        // stay as requested.
        painter.translate(-area.topLeft());
        IcmTarget target(&painter);
        IcmDisplay icm(target);
        RenderOptions options;
        options.kind = 1;
        options.region = QRegion(area);
        // The result is kept and not thrown here, so the painter is finished before the image is
        // copied to the device.
        hr = icm.RenderImage(QStringLiteral("_Tamon_IcmTransform"), image, request.mapping.mapping, request.frame,
                             options, request.flags);
    }
    jvq::DrawDeviceImage(request.dc, area, memory);
    if (FAILED(hr))
        ThrowComError(hr, QString::fromLatin1(kPageImageSource), QStringLiteral("The subject could not be drawn"),
                      IID_IFrameObject);
}
