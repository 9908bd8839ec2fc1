// What a render hands its hosts: text colours through the colour hook, the mapping's
// resolution to text sized in physical units, and on-demand holders fed and released.
#include "engine/components/ImageCollection.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/CurvedText.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/PageRender.h"
#include "engine/imaging/PictureItem.h"
#include "engine/imaging/TextObject.h"
#include "platform/storage/Storage.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>

using namespace jvqImage;
using components::ImageCollection;

namespace {

Frame HooksInch(double cx, double cy, double w, double h) { return Frame(UNITS_INCH, cx, cy, w, h, 0); }

// `ppi` pixels per inch over a page of `w` x `h` inches.
TJvqMapping PageAt(double w, double h, int ppi)
{
    const RECT rect{0, 0, int(w * ppi), int(h * ppi)};
    TJvqMapping mapping(rect);
    mapping.SetFrameToRect(HooksInch(w / 2, h / 2, w, h), rect);
    return mapping;
}

TEXT_FORMAT Coloured(COLORREF colour)
{
    TEXT_FORMAT f;
    f.mask = TFM_COLOR;
    f.color = colour;
    return f;
}

// Inverts the pixels of objects marked -2, as a colour-managed target would convert them.
class MarkedInverter : public IRenderIcmCallback
{
public:
    int transforms = 0;
    void PrepareDC(QPainter &, IFrameObject *) override {}
    QImage TransformPixels(const QImage &pixels, IFrameObject *object) override
    {
        ++transforms;
        const Variant mark = object->GetProperty("_Tamon_IcmTransform");
        if (mark.Type() != VT_I4 || mark.lVal() != -2)
            return pixels;
        QImage inverted = pixels.convertToFormat(QImage::Format_ARGB32);
        inverted.invertPixels(QImage::InvertRgb);
        return inverted;
    }
};

// Strongly red and strongly cyan pixels of a render.
std::pair<int, int> RedAndCyan(const QImage &image)
{
    int red = 0, cyan = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) < 200)
                continue;
            if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60)
                ++red;
            if (qRed(p) < 60 && qGreen(p) > 200 && qBlue(p) > 200)
                ++cyan;
        }
    return {red, cyan};
}

TEST(PageRenderHooks, TextColoursGoThroughTheColourHookLikePictures)
{
    auto text = CreateTextObject();
    text->SetText(QStringLiteral("HHHH"));
    text->SetCharFormat(0, -1, Coloured(RGB(255, 0, 0)));
    text->SetFitToFrame(true);
    auto curved = CreateCurvedText();
    curved->SetText(QStringLiteral("HHHH"));
    curved->SetCharFormat(0, -1, Coloured(RGB(255, 0, 0)));

    const struct
    {
        const char *name;
        std::shared_ptr<IFrameObject> object;
    } cases[] = {{"text", text}, {"curved text", curved}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 3, 2));
        page->Add(c.object, "text", HooksInch(1.5, 1, 2.8, 1.8), Placement{});
        MarkedInverter icm;

        c.object->SetProperty("_Tamon_IcmTransform", Variant(std::int32_t(0)));
        const auto [plainRed, plainCyan] = RedAndCyan(RenderToImage(page, PageAt(3, 2, 100), Frame(), {}, 0, &icm));
        EXPECT_GT(plainRed, 200);
        EXPECT_EQ(plainCyan, 0);
        EXPECT_GT(icm.transforms, 0);

        // Marked, the same text comes out in the target's colour and none of the original.
        c.object->SetProperty("_Tamon_IcmTransform", Variant(std::int32_t(-2)));
        const auto [red, cyan] = RedAndCyan(RenderToImage(page, PageAt(3, 2, 100), Frame(), {}, 0, &icm));
        EXPECT_EQ(red, 0);
        EXPECT_GT(cyan, plainRed * 9 / 10);

        // Without a hook the text keeps its own colour.
        EXPECT_EQ(RedAndCyan(RenderToImage(page, PageAt(3, 2, 100), Frame(), {}, 0)).first, plainRed);
    }
}

// The rows holding dark ink.
int InkHeight(const QImage &image)
{
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

TEST(PageRenderHooks, PhysicalTextSizeTakesTheMappingsResolutionWhateverThePainterSays)
{
    // A text whose characters are half an inch, in an object sized relative to its parent, so
    // only the render knows how many pixels an inch is.
    auto text = CreateTextObject();
    text->SetSize(TJvqSize(UNITS_PARENT, 1, 1));
    text->SetText(QStringLiteral("H"));
    text->SetTextHeight(0, UNITS_INCH, 0.5, 1.0);
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 2, 2));
    page->Add(text, "text", HooksInch(1, 1, 1.8, 1.8), Placement{});

    const int heights[] = {300, 150};
    std::vector<int> inks;
    for (int ppi : heights) {
        SCOPED_TRACE(ppi);
        // A bitmap at the default 96 dots per inch, and one that says the mapping's own.
        QImage plain(2 * ppi, 2 * ppi, QImage::Format_ARGB32_Premultiplied);
        QImage stated = plain;
        stated.setDotsPerMeterX(int(ppi / 0.0254 + 0.5));
        stated.setDotsPerMeterY(int(ppi / 0.0254 + 0.5));
        for (QImage *image : {&plain, &stated}) {
            image->fill(Qt::transparent);
            QPainter painter(image);
            RenderImage(page, painter, PageAt(2, 2, ppi), Frame(), {}, 0);
        }
        const int ink = InkHeight(plain);
        EXPECT_NEAR(ink, InkHeight(stated), 1);
        // A capital's ink is well over half the character height of half an inch.
        EXPECT_GT(ink, ppi / 2 * 0.55);
        EXPECT_LT(ink, ppi / 2);
        inks.push_back(ink);
    }
    EXPECT_NEAR(inks[0], 2 * inks[1], 3);
}

std::shared_ptr<IBitmap> HooksSolid(QColor colour)
{
    QImage image(4, 4, QImage::Format_RGB888);
    image.fill(colour);
    auto bitmap = CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

// A host that fills holders with a picture on demand and records what it is asked.
class HolderHost : public IHolderAccessEvents
{
public:
    enum Answer { Grant, Refuse, Throw };
    Answer answer = Grant;
    std::vector<std::pair<char, HolderObject *>> log;
    bool OnAccess(HolderObject *holder) override
    {
        log.emplace_back('a', holder);
        if (answer == Throw)
            throw ComError(E_FAIL);
        if (answer == Refuse)
            return false;
        auto picture = CreatePicture(HooksSolid(Qt::blue));
        picture->SetFitMode(FIT_STRETCH);
        holder->SetContent(picture);
        return true;
    }
    void OnRelease(HolderObject *holder) override
    {
        log.emplace_back('r', holder);
        holder->SetContent(nullptr);
    }
};

struct HolderPage
{
    std::shared_ptr<CompositeImage> root = CreateCompositeImage(TJvqSize(UNITS_INCH, 8, 2));
    std::vector<std::shared_ptr<HolderObject>> holders;
    std::vector<std::shared_ptr<HolderHost>> hosts;
    std::vector<std::uint32_t> cookies;

    HolderPage()
    {
        for (int i = 0; i < 3; ++i) {
            holders.push_back(CreateHolder(HolderKind::Placeholder));
            hosts.push_back(std::make_shared<HolderHost>());
            cookies.push_back(holders.back()->AdviseAccess(hosts.back()));
            root->Add(holders.back(), QStringLiteral("hole/%1").arg(i), HooksInch(1 + 2 * i, 1, 1, 1), Placement{});
        }
        // The first holder shown twice: still asked once.
        root->Add(holders[0], "hole/again", HooksInch(7, 1, 1, 1), Placement{});
    }
    QImage Render() const { return RenderToImage(root, PageAt(8, 2, 50), Frame(), {}, 0); }
};

QRgb HooksAt(const QImage &image, double xInch, double yInch) { return image.pixel(int(xInch * 50), int(yInch * 50)); }

TEST(PageRenderHooks, OnDemandHoldersAreFilledBeforeTheDrawingAndReleasedAfterOnceEach)
{
    HolderPage page;
    const QImage image = page.Render();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::vector<std::pair<char, HolderObject *>> expected = {{'a', page.holders[i].get()},
                                                                      {'r', page.holders[i].get()}};
        EXPECT_EQ(page.hosts[i]->log, expected);
        EXPECT_EQ(HooksAt(image, 1 + 2 * i, 1), 0xFF0000FFu);
        EXPECT_FALSE(page.holders[i]->GetContent()); // given back
    }
    EXPECT_EQ(HooksAt(image, 7, 1), 0xFF0000FFu);

    // A refusing and a throwing host each leave their holder empty; the rest is drawn, and
    // only the host that granted is told to release.
    page.hosts[0]->answer = HolderHost::Refuse;
    page.hosts[1]->answer = HolderHost::Throw;
    for (auto &host : page.hosts)
        host->log.clear();
    page.holders[0]->SetContent(CreatePicture(HooksSolid(Qt::red))); // left over: not shown either
    const QImage partial = page.Render();
    EXPECT_EQ(qAlpha(HooksAt(partial, 1, 1)), 0);
    EXPECT_EQ(qAlpha(HooksAt(partial, 3, 1)), 0);
    EXPECT_EQ(HooksAt(partial, 5, 1), 0xFF0000FFu);
    EXPECT_EQ(page.hosts[0]->log.size(), 1u);
    EXPECT_EQ(page.hosts[1]->log.size(), 1u);
    EXPECT_EQ(page.hosts[2]->log.size(), 2u);

    // Unadvised, a holder is no longer asked; its cookie cannot be used twice.
    page.holders[2]->UnadviseAccess(page.cookies[2]);
    page.hosts[2]->log.clear();
    page.Render();
    EXPECT_TRUE(page.hosts[2]->log.empty());
    EXPECT_THROW(page.holders[2]->UnadviseAccess(page.cookies[2]), ComError);
    EXPECT_THROW(page.holders[2]->AdviseAccess(nullptr), ComError);
}

TEST(PageRenderHooks, WritingAPageFillsItsHoldersOnceEach)
{
    QTemporaryDir dir;
    constexpr std::uint32_t rw = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    std::shared_ptr<IStorage> root, images;
    ASSERT_EQ(StgCreateDocfile(dir.filePath(QStringLiteral("page.cpt")), rw | STGM_CREATE, root), S_OK);
    ASSERT_EQ(root->CreateStorage(QStringLiteral("@Images"), rw | STGM_CREATE, images), S_OK);
    ImageCollection collection;
    collection.Attach(images);

    HolderPage page;
    page.hosts[1]->answer = HolderHost::Refuse;
    collection.WritePage(QStringLiteral("Page0"), page.root, HooksSolid(Qt::white));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(page.hosts[i]->log.size(), i == 1 ? 1u : 2u) << i;
    EXPECT_FALSE(page.holders[0]->GetContent());

    // The entry holds what the hosts gave while it was written.
    const auto loaded = QueryInterface<IImage>(collection.Load(QStringLiteral("Page0")));
    ASSERT_TRUE(loaded);
    const auto filled = QueryInterface<PictureItem>(QueryInterface<IContentHolder>(loaded->GetItem(0))->GetContent());
    ASSERT_TRUE(filled && filled->GetBitmap());
    EXPECT_EQ(filled->GetBitmap()->GetImage().pixel(0, 0), 0xFF0000FFu);
    EXPECT_FALSE(QueryInterface<IContentHolder>(loaded->GetItem(1))->GetContent());
}

} // namespace
