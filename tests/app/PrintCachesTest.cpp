// The shell's registration of the caches a print run fills.

#include "app/JobPartsSetup.h"
#include "document/Document.h"
#include "document/PropertiesEvents.h"
#include "images/MaskCache.h"
#include "engine/imaging/Bitmap.h"
#include "images/JobBackgrounds.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Records how full a mask cache is at the moment PostPrintEvent arrives. It is attached to the
// document for its whole life, so it must be destroyed before the document and the cache.
class PostPrintSeen : public EventSink
{
public:
    explicit PostPrintSeen(CTheDocument &doc, MaskCache &cache) : m_doc(doc), m_cache(cache) { doc.Attach(this); }
    ~PostPrintSeen() override { m_doc.Detach(this); }
    std::int32_t OnEvent(EventSource *, Event *e) override
    {
        if (dynamic_cast<PostPrintEvent *>(e))
            countAtEvent = int(m_cache.Count());
        return 0;
    }
    // -1 means the event never came, so finding 0 proves both that it was sent and that the cache
    // was already empty.
    int countAtEvent = -1;

private:
    CTheDocument &m_doc;
    MaskCache &m_cache;
};

TEST(PrintCaches, AfterPrintEmptiesTheFullSizeMaskCacheBeforePostPrint)
{
    RegisterShellJobParts();
    CTheDocument doc;
    auto picture = jvqImage::CreateBitmap();
    picture->SetImage(QImage(4, 3, QImage::Format_RGB32));
    // The same mask goes into both caches, so the flag is the only difference between the one
    // emptied and the one kept.
    JobBackgrounds::Of(doc).GetMaskCache(true).Add(QStringLiteral("mask"), 0, picture);
    JobBackgrounds::Of(doc).GetMaskCache(false).Add(QStringLiteral("mask"), 0, picture);
    PostPrintSeen seen(doc, JobBackgrounds::Of(doc).GetMaskCache(true));

    doc.AfterPrint();

    EXPECT_EQ(seen.countAtEvent, 0);
    EXPECT_EQ(JobBackgrounds::Of(doc).GetMaskCache(true).Count(), 0u);
    // The reduced cache serves the screen and stays.
    EXPECT_EQ(JobBackgrounds::Of(doc).GetMaskCache(false).Count(), 1u);
}

} // namespace
