// The page tweaks' record in the job file ("@Tweaks") and the test of a page template for a
// featured subject. The job's composites themselves are the composites part
// (composite/JobComposites.cpp).
#include "composite/DocumentComposite.h"

#include "common/Archive.h"
#include "common/ArchiveStream.h"
#include "document/RecordChecks.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/PageKinds.h"

namespace {

constexpr const char *kPartSource = "DocumentComposite";
constexpr int kLineTweaks = 620;

// Smallest stored frame entry: an empty name, the units kind and five doubles.
constexpr std::uint64_t kMinFrameBytes = 1 + 4 + 5 * 8;

void WriteFrames(jvq::Archive &ar, const PAGE_TWEAKS::FRAMES &frames)
{
    // The entries follow in the map's name order, and the fields keep the exact order in which
    // ReadFrames takes them back, since nothing in the stream marks a field.
    ar.WriteUInt32(std::uint32_t(frames.size()));
    for (const auto &[name, frame] : frames) {
        jvq::WriteArchiveString(ar, name);
        ar.WriteInt32(frame.units);
        ar.WriteDouble(frame.cx);
        ar.WriteDouble(frame.cy);
        ar.WriteDouble(frame.width);
        ar.WriteDouble(frame.height);
        ar.WriteDouble(frame.rotation);
    }
}

void ReadFrames(jvq::Archive &ar, PAGE_TWEAKS::FRAMES &frames)
{
    const std::uint32_t count = ar.ReadUInt32();
    // The count comes from the file, so it is checked against the smallest entry size, 45 bytes (1
    // + 4 + 40), before the loop reads that many entries.
    records::CheckCountFits(ar, count, kMinFrameBytes);
    for (std::uint32_t i = 0; i < count; ++i) {
        const QString name = jvq::ReadCString(ar);
        jvqImage::Frame frame;
        frame.units = ar.ReadInt32();
        frame.cx = ar.ReadDouble();
        frame.cy = ar.ReadDouble();
        frame.width = ar.ReadDouble();
        frame.height = ar.ReadDouble();
        frame.rotation = ar.ReadDouble();
        // A name stored twice keeps the later frame.
        frames[name] = frame;
    }
}

} // namespace

// Walks both maps in step and tests only the end of the first, so both must have the same size;
// operator== compares the sizes before it calls this. Coordinates are compared exactly, without a
// tolerance.
bool PAGE_TWEAKS::Same(const FRAMES &a, const FRAMES &b)
{
    auto j = b.begin();
    for (auto i = a.begin(); i != a.end(); ++i, ++j) {
        const jvqImage::Frame &x = i->second;
        const jvqImage::Frame &y = j->second;
        if (i->first != j->first || x.units != y.units || x.cx != y.cx || x.cy != y.cy || x.width != y.width ||
            x.height != y.height || x.rotation != y.rotation)
            return false;
    }
    return true;
}

void WriteCompositeTweaks(jvq::Archive &ar, const COMPOSITE_TWEAKS &tweaks)
{
    jvq::WriteVersion(ar, 0x0100);
    // Composites without frames are left out below, so they must not be counted either: of three
    // entries with one empty, the count written is 2.
    std::uint32_t count = 0;
    for (const auto &entry : tweaks)
        count += entry.second.empty() ? 0 : 1;
    ar.WriteUInt32(count);
    for (const auto &[key, page] : tweaks) {
        if (page.empty())
            continue;
        WriteObjectID(ar, key);
        jvq::WriteArchiveString(ar, QString());
        WriteFrames(ar, page.first);
        WriteFrames(ar, page.second);
    }
}

void ReadCompositeTweaks(jvq::Archive &ar, COMPOSITE_TWEAKS &tweaks)
{
    jvq::ReadVersion(ar, {1}, kPartSource, kLineTweaks);
    // Emptied only after the version is accepted, so a refused version leaves the caller's tweaks
    // as they were.
    tweaks.clear();
    const std::uint32_t count = ar.ReadUInt32();
    // The smallest record is an id, one byte for the empty string and two 4-byte frame counts of
    // zero.
    records::CheckCountFits(ar, count, records::MinIdBytes + 1 + 4 + 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const QString key = ReadObjectID(ar);
        jvq::ReadCString(ar); // kept empty by every writer
        PAGE_TWEAKS page;
        ReadFrames(ar, page.first);
        ReadFrames(ar, page.second);
        tweaks[key] = std::move(page);
    }
}

bool PageImageFeaturesSubject(const std::shared_ptr<jvqImage::IImage> &image)
{
    if (!image)
        return false;
    for (int i = 0; i < image->GetCount(); ++i) {
        const std::shared_ptr<jvqImage::IFrameObject> object = image->GetItem(i);
        // This test comes before the placeholder test below, so a placeholder bound to a design
        // attribute does not count.
        if (!object || std::dynamic_pointer_cast<jvqImage::IDesignAttribute>(object))
            continue;
        if (const auto area = std::dynamic_pointer_cast<jvqImage::AreaObject>(object)) {
            if (area->Kind() == jvqImage::AreaKind::MainSubjectBlock)
                return true;
            // An area of another kind ends here and is not searched as a nested image.
            continue;
        }
        if (std::dynamic_pointer_cast<jvqImage::IContentHolder>(object))
            return true;
        // Nested images are searched to any depth; for an object that is no image the cast gives
        // null, which the call answers with false.
        if (PageImageFeaturesSubject(std::dynamic_pointer_cast<jvqImage::IImage>(object)))
            return true;
    }
    return false;
}
