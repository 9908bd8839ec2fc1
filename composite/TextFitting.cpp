// "Names same size": every subject block of a page shows each of its texts at one size, the
// smallest at which that text fits in any of the blocks.
#include "composite/CompositePage.h"

#include "composite/JobComposites.h"
#include "composite/PageImageParse.h"
#include "document/Document.h"
#include "engine/imaging/TextObject.h"

#include <algorithm>
#include <cmath>
#include <map>

using namespace jvqImage;

namespace {

constexpr std::uint16_t NamesSameSize = 0x1000;

// A text of the reference block: its frame in the block and that frame scaled so its longer
// side is 100000, the rectangle every block's copy of the text is measured in.
struct REFERENCE_TEXT
{
    Frame frame;
    RECT rect;
};

std::shared_ptr<TextObject> AsText(const std::shared_ptr<IFrameObject> &object)
{
    return std::dynamic_pointer_cast<TextObject>(object);
}

} // namespace

void CCompositePage::FitTexts(PAGE_IMAGE &record, int mode)
{
    if (!(JobComposites::Of(*GetDocument()).GetCompositeFlags(m_key) & NamesSameSize))
        return;
    const ARRANGEMENT &arrangement = mode == composite::BuildFeaturedPage ? m_pageArrangement : m_arrangement;
    if (arrangement.Results().empty() || record.blocks.empty())
        return;

    std::map<std::size_t, REFERENCE_TEXT> reference;
    {
        const auto items = ParsePageObjects(record.blocks.begin()->second.block);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!items[i].parent || !AsText(items[i].object))
                continue;
            const Frame &frame = items[i].placed;
            if (frame.width == 0 || frame.height == 0)
                continue;
            const double s = std::min(100000.0 / std::abs(frame.width), 100000.0 / std::abs(frame.height));
            reference[i] = REFERENCE_TEXT{frame, RECT{0, 0, std::int32_t(s * std::abs(frame.width)),
                                                      std::int32_t(s * std::abs(frame.height))}};
        }
    }
    if (reference.empty())
        return;

    std::map<std::size_t, double> smallest;
    std::vector<std::vector<std::pair<std::size_t, std::shared_ptr<TextObject>>>> texts;
    texts.reserve(record.blocks.size());
    for (const auto &entry : record.blocks) {
        auto &blockTexts = texts.emplace_back();
        const auto items = ParsePageObjects(entry.second.block);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto found = reference.find(i);
            const auto text = AsText(items[i].object);
            if (!text || !items[i].parent || found == reference.end())
                continue;
            blockTexts.emplace_back(i, text);
            double measure = 0;
            try {
                TJvqMapping mapping(found->second.rect);
                mapping.SetFrameToRect(found->second.frame, found->second.rect);
                measure = text->Measure(nullptr, mapping, found->second.frame, 0);
            } catch (...) {
                continue; // a text that cannot be measured takes no part in the common size
            }
            if (!(measure > 0))
                continue;
            double &least = smallest[i];
            least = least == 0 ? measure : std::min(least, measure);
        }
    }

    for (const auto &blockTexts : texts) {
        for (const auto &[i, text] : blockTexts) {
            const auto least = smallest.find(i);
            const REFERENCE_TEXT &ref = reference.at(i);
            if (least == smallest.end() || ref.rect.bottom <= 0)
                continue;
            // The shape the size was measured in goes with it: every output then breaks the
            // lines where the measure did, whatever its own rectangle's rounding.
            text->SetRelativeSize(least->second / ref.rect.bottom, double(ref.rect.right) / ref.rect.bottom);
            text->UpdateLayout(0);
            text->UpdateExtent(0, 0);
        }
    }
}
