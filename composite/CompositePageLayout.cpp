// The composite page's subject lists, its page size and the arrangement input read from
// its page template.
#include "composite/CompositePageLayout.h"

#include "common/MyException.h"
#include "composite/CompositesList.h"
#include "composite/DocumentComposite.h"
#include "composite/JobComposites.h"
#include "design/Design.h"
#include "document/Document.h"
#include "document/SubjectOrder.h"
#include "engine/imaging/ImageParse.h"
#include "engine/imaging/PageKinds.h"
#include "platform/com/HResult.h"
#include "platform/text/CodePage.h"

#include <cmath>
#include <optional>

namespace composite {

namespace {

// Turns a composite's subjects and its page template into the input for arranging subject blocks.
// CollectPageSubjects sorts the subjects and splits them into placed, unfeatured and page lists.
// TemplateScaleFor works out a scale and offset that ResizeTemplateImage and ScaleCutMarks apply
// to the template's frames and cut marks. BuildPageLayout then walks the template's objects, turns
// subject areas into AREA records, gathers the frames that block them, and numbers the label sets
// as categories. It asks LabelSubjects which placed subjects carry a label, first to drop labels
// without subjects and later to assign subjects to categories.
constexpr const char *kLayoutSource = "CompositePage";

bool SameLabelText(const QString &a, const QString &b) { return text::CompareNoCaseAscii(a, b) == 0; }

/// The grouping labels of a "Grouping" text: fields split at TAB characters, a field in
/// double quotes taken without them (a doubled quote standing for one, a TAB inside kept),
/// each trimmed of blanks.
std::vector<QString> SplitGroupingText(const QString &text)
{
    std::vector<QString> fields;
    QString field;
    // Stays true until a lone closing quote. With no closing quote the rest of the text, TABs
    // included, becomes one field.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c != QLatin1Char('"'))
                field += c;
            else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"'))
                field += text.at(++i);
            else
                quoted = false;
        } else if (c == QLatin1Char('\t')) {
            fields.push_back(field.trimmed());
            // A quote opens quoting only while the field is still blank, so in 5" wide the quote
            // is an ordinary character. Blanks before an opening quote are dropped here.
            field.clear();
        } else if (c == QLatin1Char('"') && field.trimmed().isEmpty()) {
            field.clear();
            quoted = true;
        } else {
            field += c;
        }
    }
    // The last field has no TAB after it, so it is added here. An empty text therefore yields one
    // empty field, and callers have to skip empty labels.
    fields.push_back(field.trimmed());
    return fields;
}

// An unset property counts as false. The test is against zero because a COM true is -1, not 1.
bool BoolProperty(const std::shared_ptr<jvqImage::IFrameObject> &object, const QString &name)
{
    const Variant value = object->GetProperty(name);
    if (VariantIsEmpty(value))
        return false;
    return value.ChangedType(VT_BOOL).boolVal() != 0;
}

QString TextProperty(const std::shared_ptr<jvqImage::IFrameObject> &object, const QString &name)
{
    const Variant value = object->GetProperty(name);
    if (VariantIsEmpty(value))
        return QString();
    return value.ChangedType(VT_BSTR).Text();
}

/// Answers which placed subjects carry a grouping label, by the four ways a label can name
/// subjects: a home folder name, the composite's own label texts, the subjects' labels in
/// the page folder (or anywhere without one), and their labels in each included folder.
class LabelSubjects
{
public:
    // Keeps a reference to the source, which must outlive this object. The placed keys are copied
    // into a set because the label searches test many ids against them.
    explicit LabelSubjects(const PAGE_LAYOUT_SOURCE &source) : m_source(source)
    {
        for (const QString &key : *source.placed)
            m_placed.insert(key);
    }

    /// Step by step until one way names a placed subject.
    bool HasSubject(const QString &label)
    {
        // Answers are remembered per label, since several areas may name the same label and the
        // document searches behind it are repeated work.
        auto it = m_has.find(label);
        if (it != m_has.end())
            return it->second;
        // A matching home folder name is enough by itself: CollectPageSubjects creates a folder's
        // entry only when it inserts a placed subject. The other three ways can return ids that
        // are not on the page, so they are checked against the placed set.
        const bool has = HomeFolderSubjects(label) != nullptr || AnyPlaced(TextMapIds(label)) ||
                         AnyPlaced(PageFolderIds(label)) || IncludedFoldersHold(label);
        m_has.emplace(label, has);
        return has;
    }

    /// Every placed subject that carries the label, by all four ways together.
    void Collect(const QString &label, std::vector<QString> &out)
    {
        if (const SubjectKeySet *home = HomeFolderSubjects(label))
            out.insert(out.end(), home->begin(), home->end());
        AppendPlaced(TextMapIds(label), out);
        AppendPlaced(PageFolderIds(label), out);
        for (const QString &folder : m_source.itemsSet->foldersIn.Items())
            AppendPlaced(FolderIds(folder, label), out);
    }

private:
    const SubjectKeySet *HomeFolderSubjects(const QString &label) const
    {
        for (const auto &[name, subjects] : *m_source.categories)
            if (SameLabelText(name, label))
                return &subjects;
        return nullptr;
    }
    ID_LIST TextMapIds(const QString &label) const { return m_source.itemsSet->labels.FindIdsByText(label); }
    ID_LIST PageFolderIds(const QString &label) const
    {
        // Without a document the folder searches find nothing, which leaves home folder names and
        // the composite's own label texts as sources.
        if (!m_source.document)
            return ID_LIST();
        return m_source.folderId.isEmpty() ? m_source.document->FindItemsByLabel(label)
                                           : m_source.document->FindItemsWithLabel(m_source.folderId, label);
    }
    ID_LIST FolderIds(const QString &folder, const QString &label) const
    {
        return m_source.document ? m_source.document->FindItemsWithLabel(folder, label) : ID_LIST();
    }
    bool IncludedFoldersHold(const QString &label) const
    {
        for (const QString &folder : m_source.itemsSet->foldersIn.Items())
            if (AnyPlaced(FolderIds(folder, label)))
                return true;
        return false;
    }
    bool AnyPlaced(const ID_LIST &ids) const
    {
        for (const QString &id : ids.Items())
            if (m_placed.count(id))
                return true;
        return false;
    }
    void AppendPlaced(const ID_LIST &ids, std::vector<QString> &out) const
    {
        for (const QString &id : ids.Items())
            if (m_placed.count(id))
                out.push_back(id);
    }

    const PAGE_LAYOUT_SOURCE &m_source;
    SubjectKeySet m_placed;
    std::map<QString, bool, LabelLess> m_has;
};

// One by one in parent units, unrotated, means no size was chosen for the main block;
// BuildPageLayout then keeps the frame drawn in the template.
bool IsDefaultUnitSize(const jvqImage::TJvqSize &size)
{
    return size.units == jvqImage::UNITS_PARENT && size.width == 1 && size.height == 1 && size.rotation == 0;
}

/// The largest frame of the main block's proportions inside the area's frame, centred.
ArrangeFrame FitMainBlock(const ArrangeFrame &frame, const jvqImage::TJvqSize &block)
{
    // A frame relative to its parent has no absolute size to fit into, so it is refused.
    if (frame.units == jvqImage::UNITS_PARENT)
        throw jvqImage::IllegalParentFrameUnits();
    jvqImage::TJvqSize size = block;
    if (block.units == jvqImage::UNITS_PARENT) {
        // Parent units are fractions of the area's frame. In a 4 by 3 frame a 0.5 by 0.5 block
        // becomes 2 by 1.5, and the scale of 2 below enlarges it to 4 by 3: proportions count, not
        // size.
        size = jvqImage::TJvqSize(frame.units, block.width * frame.width, block.height * frame.height, block.rotation);
    } else if (block.units >= jvqImage::UNITS_INCH && frame.units >= jvqImage::UNITS_INCH) {
        size.ConvertTo(frame.units);
    }
    // Guards the divisions below; a block without a positive size leaves the area's frame as it
    // is.
    if (size.width <= 0 || size.height <= 0)
        return frame;
    // The smaller ratio keeps both sides inside the frame. A 4 by 3 frame with a 1 by 1 block
    // gives min(4, 3) = 3, so the result is 3 by 3. The rotation kept is the frame's, not the
    // block's.
    const double scale = std::min(frame.width / size.width, frame.height / size.height);
    return ArrangeFrame(frame.units, frame.cx, frame.cy, size.width * scale, size.height * scale, frame.rotation);
}

/// Two label sets overlap without being equal: the later area cannot share the earlier
/// one's subjects.
bool LabelsConflict(const LabelSet &a, const LabelSet &b)
{
    // Compares the label texts character for character, while the overlap test further down uses
    // the set's own lookup.
    auto exactSame = [](const LabelSet &x, const LabelSet &y) {
        if (x.size() != y.size())
            return false;
        return std::equal(x.begin(), x.end(), y.begin(), [](const QString &p, const QString &q) { return p == q; });
    };
    if (exactSame(a, b))
        return false;
    // Reached only for unequal sets: {A} and {A, B} conflict, {A} and {B} do not. An empty set
    // overlaps nothing, so an area without labels never conflicts.
    for (const QString &label : a)
        if (b.count(label))
            return true;
    return false;
}

} // namespace

PAGE_SUBJECTS CollectPageSubjects(CTheDocument &document, const QString &key)
{
    PAGE_SUBJECTS out;
    JobComposites &composites = JobComposites::Of(document);
    out.itemsSet = composites.GetCompositeItemsSet(key);
    const COMPOSITE_SUBJECTS subjects = composites.GetCompositeSubjects(key);
    const COMPOSITE_SETTINGS settings = composites.GetCompositeSettings(key);
    ID_SET set;
    for (const QString &item : subjects.subjects.Items())
        set.ids.GetForWrite().insert(item);
    const ID_LIST sorted = document.SortItems(set, settings.sort);

    for (const QString &item : sorted.Items()) {
        // An unmatched subject is placed like the others, listed as unfeatured, or left out of
        // both lists, depending on the setting. The position stays -1 unless it is placed.
        const bool unmatched = IdListHolds(subjects.unmatched, item);
        int position = -1;
        if (!unmatched || settings.unmatched == COMPOSITE_SETTINGS::UnmatchedOnPage) {
            out.placed.push_back(item);
            position = int(out.placed.size()) - 1;
            // Subjects without a home folder share the entry under an empty name.
            const QString home =
                document.HasItemHomeFolder(item) ? document.GetFolderName(document.GetItemHomeFolder(item)) : QString();
            out.subjectInfo[item] = home;
            out.categories[home].insert(item);
        } else if (settings.unmatched == COMPOSITE_SETTINGS::UnmatchedList) {
            out.unfeatured.push_back(item);
        }
        if (!IdListHolds(subjects.noCopy, item)) {
            // Maps an index in pageSubjects to one in placed. With A, B, C sorted, B unmatched and
            // listed, and none marked noCopy, placed is A, C and the map holds 0 to 0, 1 to -1, 2
            // to 1. The entry must be written before the push, while size() is still the new
            // index.
            out.pagePositions[int(out.pageSubjects.size())] = position;
            out.pageSubjects.push_back(item);
        }
    }
    return out;
}

jvqImage::TJvqSize PageSizeInInches(const jvqImage::TJvqSize &size)
{
    switch (size.units) {
    case jvqImage::UNITS_INCH:
        return jvqImage::TJvqSize(jvqImage::UNITS_INCH, size.width, size.height, 0);
    case jvqImage::UNITS_MM:
        // Fractions of a millimetre are cut off before converting: 210.9 mm counts as 210 mm,
        // about 8.268 inches. Rotation is dropped for all units, and units other than inches and
        // millimetres give a size of zero.
        return jvqImage::TJvqSize(jvqImage::UNITS_INCH, std::trunc(size.width) * 0.03937007874015748,
                                  std::trunc(size.height) * 0.03937007874015748, 0);
    default:
        return jvqImage::TJvqSize(jvqImage::UNITS_INCH, 0, 0, 0);
    }
}

PAGE_SCALE TemplateScaleFor(const jvqImage::TJvqSize &templateSize, const PAGE_SIZE &target)
{
    PAGE_SCALE scale;
    // A template without extent cannot be divided by, so the default PAGE_SCALE is returned.
    if (templateSize.width == 0 || templateSize.height == 0)
        return scale;
    const std::int32_t units = templateSize.units;
    // Everything is computed in the template's units, so the offsets can be added directly to its
    // frame coordinates.
    const double width = jvqImage::ConvertUnits(target.size.width, target.size.units, units);
    const double height = jvqImage::ConvertUnits(target.size.height, target.size.units, units);
    const jvqImage::Frame whole(units, width / 2, height / 2, width, height, 0);
    const jvqImage::TJvqSize size(units, templateSize.width, templateSize.height, 0);
    // Modes other than fit and fill stretch to the whole target: an 8 by 10 template on a 16 by 30
    // page gets sx 2, sy 3 and no offset.
    const jvqImage::Frame frame = target.mode == PageSizeFit    ? whole.FitSize(size)
                                  : target.mode == PageSizeFill ? whole.FillSize(size)
                                                                : whole;
    scale.sx = frame.width / templateSize.width;
    scale.sy = frame.height / templateSize.height;
    // The offset is where the template's origin corner lands on the target page, turned with the
    // frame if it is rotated.
    const auto [ox, oy] = jvqImage::RotatePointAbout(frame.cx - frame.width / 2, frame.cy - frame.height / 2, frame.cx,
                                                     frame.cy, frame.rotation);
    scale.ox = ox;
    scale.oy = oy;
    return scale;
}

namespace {

// Centres are scaled and shifted, while widths and heights are only scaled. Rotation and units
// pass through unchanged.
jvqImage::Frame ScaleFrame(const jvqImage::Frame &f, const PAGE_SCALE &s)
{
    return jvqImage::Frame(f.units, f.cx * s.sx + s.ox, f.cy * s.sy + s.oy, f.width * s.sx, f.height * s.sy,
                           f.rotation);
}

} // namespace

std::shared_ptr<jvqImage::IImage> ResizeTemplateImage(const std::shared_ptr<jvqImage::IImage> &image,
                                                     const PAGE_SIZE &target, const PAGE_SCALE &scale)
{
    // The changes go to a duplicate, so the template passed in keeps its size and frames.
    const std::shared_ptr<jvqImage::IImage> clone = DuplicateDesignImage(image);
    const jvqImage::TJvqSize size = image->GetSize();
    clone->SetSize(jvqImage::TJvqSize(size.units, jvqImage::ConvertUnits(target.size.width, target.size.units, size.units),
                                      jvqImage::ConvertUnits(target.size.height, target.size.units, size.units),
                                      size.rotation));
    for (int i = 0; i < clone->GetCount(); ++i) {
        const jvqImage::Frame frame = clone->GetItemFrame(i);
        // Frames in parent units are relative to the page and follow its new size by themselves;
        // scaling them too would apply the change twice. The same holds for clips below.
        if (frame.units != jvqImage::UNITS_PARENT)
            clone->SetItemFrame(i, ScaleFrame(frame, scale));
        const std::shared_ptr<jvqImage::IFrameObject> object = clone->GetItem(i);
        jvqImage::Frame clip;
        if (object && object->GetClip(&clip) && clip.units != jvqImage::UNITS_PARENT)
            object->SetClip(true, ScaleFrame(clip, scale));
    }
    return clone;
}

CUTMARKS ScaleCutMarks(CUTMARKS marks, const PAGE_SCALE &scale)
{
    if (marks.IsEmpty())
        return marks;
    // A horizontal offset takes the x scale and origin, others the y pair. With sx 2 and ox 1, an
    // offset of 2 becomes 5.
    for (CUTMARK &mark : marks.marks.GetForWrite())
        mark.offset = marks.horizontal ? scale.ox + scale.sx * mark.offset : scale.oy + scale.sy * mark.offset;
    return marks;
}

void BuildPageLayout(const PAGE_LAYOUT_SOURCE &source, int version, ARRANGEMENT::LAYOUT &layout,
                     PAGE_LAYOUT_FLAGS &flags)
{
    const std::shared_ptr<jvqImage::IImage> &page = source.pageTemplate;
    if (!page)
        throw CMyException(E_FAIL, "E_FAIL", kLayoutSource, 920);
    // Version 0 is the page that shows subjects alone; other versions are featured pages. The mode
    // is handed to the isUsed callback.
    const int mode = version == 0 ? BuildSubjectPage : BuildFeaturedPage;
    const jvqImage::TJvqSize pageSize = page->GetSize();
    const ArrangeFrame pageFrame(pageSize.units, pageSize.width / 2, pageSize.height / 2, pageSize.width,
                                 pageSize.height, pageSize.rotation);

    // Results are built in locals and handed over at the very end, so an exception on the way
    // leaves the caller's layout and flags untouched. Flags already set by the caller stay set.
    ARRANGEMENT::LAYOUT built;
    PAGE_LAYOUT_FLAGS found = flags;
    LabelSubjects subjects(source);
    std::vector<ArrangeFrame> pending;

    const jvqImage::RECT unit{0, 0, 1, 1};
    jvqImage::TJvqMapping mapping(unit);
    // The page is mapped onto the unit square, so parsed frames come back as fractions of the
    // page, whatever their nesting. They are turned into page units through pageFrame below.
    mapping.SetFrameToRect(pageFrame, unit);
    jvqImage::ImageParseItems items;
    jvqImage::ParseInto(page, mapping, jvqImage::Frame(), 0, items);

    for (int i = 0; i < items.Count(); ++i) {
        const std::shared_ptr<jvqImage::ImageParseItem> item = items.At(i);
        // The template itself is the walk's first item, not one of its objects.
        if (!item || !item->Parent())
            continue;
        const std::shared_ptr<jvqImage::IFrameObject> object = item->Object();
        if (!object)
            continue;
        const jvqImage::Frame placed = item->GetPlacedFrame();
        jvqImage::TJvqPoint centre = pageFrame.PointToParent(placed.GetCentre());
        centre.ConvertTo(pageFrame.units);
        jvqImage::TJvqSize size = pageFrame.SizeToParent(placed.GetSize());
        size.ConvertTo(pageFrame.units);
        ArrangeFrame frame(pageFrame.units, centre.x, centre.y, size.width, size.height, placed.rotation);

        bool isSpacer = false;
        // The interface tests run in order and the first match decides. Subject areas leave the
        // loop body early, so the use and watermark tests further down do not apply to them.
        if (QueryInterface<jvqImage::SubjectBlocksArea>(object)) {
            if (frame.width == 0 || frame.height == 0)
                continue;
            ARRANGEMENT::AREA area;
            area.frame = frame;
            area.boardPosition = BoolProperty(object, QStringLiteral("Board")) ? source.boardPosition : 0;
            for (const QString &label : SplitGroupingText(TextProperty(object, QStringLiteral("Grouping")))) {
                if (label.isEmpty())
                    continue;
                // Set for any non-empty label, even one no placed subject carries. With labels A
                // and B where only A has subjects, the area is grouped but its set is just {A}.
                area.grouped = true;
                if (subjects.HasSubject(label))
                    area.labels.insert(label);
            }
            built.areas.push_back(std::move(area));
            continue;
        }
        if (QueryInterface<jvqImage::MainSubjectBlock>(object)) {
            if (version == 0)
                continue;
            // Both flags are raised before the isUsed test, so they reflect what the template
            // contains rather than what ends up blocking.
            found.multiPage = true;
            found.hasMainBlock = true;
            if (!IsDefaultUnitSize(source.mainBlockSize))
                frame = FitMainBlock(frame, source.mainBlockSize);
        } else if (QueryInterface<jvqImage::UnfeaturedList>(object)) {
            // With no unfeatured subjects the list takes no room, so its frame must not block the
            // areas.
            if (!source.hasUnfeatured)
                continue;
        } else if (QueryInterface<jvqImage::IDesignAttribute>(object)) {
            // Bound to a design attribute: blocks like any content.
        } else if (QueryInterface<jvqImage::IContentHolder>(object)) {
            if (version == 0)
                continue;
            found.multiPage = true;
        } else {
            isSpacer = QueryInterface<jvqImage::BlocksSpacer>(object) != nullptr;
        }
        // The callback is optional; without one, objects count as used.
        if (source.isUsed && !source.isUsed(object, mode))
            continue;
        // Subjects may be laid over a watermark, so it blocks nothing.
        if (BoolProperty(object, QStringLiteral("watermark")))
            continue;
        if (isSpacer) {
            // A spacer blocks just the areas met before it in the walk. Other content waits in
            // pending and blocks all areas, including those that come later.
            for (ARRANGEMENT::AREA &area : built.areas)
                area.blocked.push_back(frame);
        } else {
            pending.push_back(frame);
        }
    }

    for (ARRANGEMENT::AREA &area : built.areas)
        area.blocked.insert(area.blocked.end(), pending.begin(), pending.end());
    // With a single area the board position applies whether or not that area carries the Board
    // property.
    if (source.boardPosition != 0 && built.areas.size() == 1)
        built.areas.front().boardPosition = source.boardPosition;

    // Categories: one per distinct label set in force, numbered in order of first use.
    built.categoryNumbers[-1] = LabelSet();
    // The empty label set is registered beforehand as category -1, so areas without labels find it
    // below and do not use up a number.
    built.categories[LabelSet()].number = -1;
    int counter = 0;
    for (std::size_t w = 0; w < built.areas.size(); ++w) {
        ARRANGEMENT::AREA &area = built.areas[w];
        bool conflict = false;
        // Compares with all earlier areas, including ones already dropped for a conflict: with
        // {A}, {A, B}, {B} the third conflicts with the second. Counting down this way keeps the
        // unsigned index from wrapping, and the first area has nothing to compare.
        for (std::size_t earlier = w; earlier-- > 0;) {
            if (LabelsConflict(built.areas[earlier].labels, area.labels)) {
                conflict = true;
                break;
            }
        }
        // A conflicting area keeps its labels but gets no category and no entry in areaCategories.
        if (conflict) {
            area.grouped = false;
            continue;
        }
        // Areas with equal sets share a category: {A}, {}, {A}, {C} get the numbers 1, -1, 1, 2.
        auto it = built.categories.find(area.labels);
        if (it == built.categories.end()) {
            ++counter;
            it = built.categories.emplace(area.labels, ARRANGEMENT::CATEGORY{counter, 0, {}}).first;
            built.categoryNumbers[counter] = area.labels;
        }
        it->second.areaIndices.push_back(int(w));
        built.areaCategories[int(w)] = it->second.number;
    }

    // A subject with labels of several categories belongs to the first in map order.
    for (auto &[labels, category] : built.categories) {
        std::vector<QString> carried;
        for (const QString &label : labels)
            subjects.Collect(label, carried);
        for (const QString &subject : carried) {
            // The insertion succeeds only for a subject not yet assigned, so repeats from Collect
            // and subjects claimed by an earlier category are not counted again.
            if (built.subjectCategories.emplace(subject, category.number).second)
                ++category.subjectCount;
        }
    }

    if (source.fitted) {
        built.scaleX = source.scale.sx;
        built.scaleY = source.scale.sy;
        built.offsetX = source.scale.ox;
        built.offsetY = source.scale.oy;
    }
    layout = std::move(built);
    flags = found;
}

} // namespace composite
