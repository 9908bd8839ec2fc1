// The image collection in a sub-storage: every kind written and read back by fresh objects,
// independent readers listing the entries, damaged and foreign bytes refused, a replacing
// add that fails keeping the old entry, and pages written with their previews while their
// on-demand pictures are fed.
#include "engine/components/Barcode.h"
#include "engine/components/DesignEffects.h"
#include "engine/components/ImageCollection.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageKinds.h"
#include "engine/imaging/PictureItem.h"
#include "engine/imaging/TextObject.h"
#include "engine/imaging/CurvedText.h"
#include "engine/imaging/VectorPicture.h"
#include "platform/storage/Storage.h"
#include "tests/platform/storage_TestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace jvqImage;
using namespace components;

namespace {

// Storages nested in a compound file have to be opened with exclusive sharing, so the root and its
// children use the same flags.
constexpr std::uint32_t RW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// The pixels depend only on size and seed, so a test can build the expected image again instead of
// keeping it. Seed 1 gives pixel (1, 0) the colour (8, 0, 2); values past 255 wrap.
std::shared_ptr<IBitmap> Gradient(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x * 7 + seed) & 0xFF, (y * 5) & 0xFF, (x + y + seed) & 0xFF));
    auto bitmap = CreateBitmap();
    bitmap->SetImage(image);
    return bitmap;
}

// A page holding one of every kind the collection keeps, with names, properties, frames,
// placements, clips and effects, and one object filling two items.
std::shared_ptr<CompositeImage> EveryKind()
{
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 8.5, 11));
    // Five properties of different types: text, integer, real number, boolean and object. The
    // negative count shows that the sign survives.
    page->SetProperty(QStringLiteral("usage"), Variant(QStringLiteral("0/1")));
    page->SetProperty(QStringLiteral("count"), Variant(std::int32_t(-7)));
    page->SetProperty(QStringLiteral("scale"), Variant(0.85));
    page->SetProperty(QStringLiteral("Board"), Variant(true));
    page->SetProperty(QStringLiteral("sheet"), Variant::Object(VT_UNKNOWN, std::static_pointer_cast<IUnknown>(
                                                                               std::shared_ptr<IFrameObject>(CreateFill(RGB(1, 2, 3))))));

    auto fountain = CreateFill(RGB(255, 0, 0));
    fountain->SetMode(FILL_FOUNTAIN);
    fountain->SetColor(1, RGB(0, 0, 255));
    fountain->SetAngle(0.3);
    fountain->SetOpacity(0.75);
    fountain->SetProperty(QStringLiteral("color1field"), Variant(QStringLiteral("Colour:rgb")));
    // Five kinds of effect, three with a changed field and two left at their defaults, so both
    // cases are stored.
    auto shadow = std::make_shared<DropShadowEffect>();
    shadow->distance = 0.2f;
    fountain->AddEffect(shadow);
    fountain->AddEffect(std::make_shared<OuterGlowEffect>());
    auto inner = std::make_shared<InnerGlowEffect>();
    inner->source = 1;
    fountain->AddEffect(inner);
    fountain->AddEffect(std::make_shared<OutlineEffect>());
    auto bevel = std::make_shared<BevelEmbossEffect>();
    bevel->style = 1;
    bevel->direction = 1;
    fountain->AddEffect(bevel);
    page->Add(fountain, "misc/0", Frame(UNITS_MM, 50, 60, 40, 30, 0.125), Placement{1, Frame(UNITS_MM, 50, 60, 40, 30, 0.125)});

    // Pixels, mask and background come from different seeds, so one read back in place of another
    // has the wrong pixels.
    auto picture = CreatePicture(Gradient(30, 20, 1));
    picture->SetMask(Gradient(30, 20, 2));
    picture->SetBackground(Gradient(8, 8, 3));
    picture->SetCrop(CropSettings{0.1, -0.05, 1.5});
    picture->SetAspect(4, 5, true);
    picture->SetFitMode(FIT_FILL);
    page->Add(picture, "bitmap/0", Frame(UNITS_INCH, 2, 2, 2, 2.5), Placement{});
    page->Add(picture, "bitmap/1", Frame(UNITS_INCH, 5, 2, 2, 2.5), Placement{}); // the same picture again

    // The nested page measures in twips and its items in parts of the parent, so units other than
    // the page's inches must be kept too.
    auto group = CreateCompositeImage(TJvqSize(UNITS_TWIP, 2880, 1440));
    group->SetClip(true, Frame(UNITS_PARENT, 0.25, 0.5, 0.5, 1));
    group->Add(CreateArea(AreaKind::SubjectBlocks), "area", Frame(UNITS_PARENT, 0.5, 0.5, 1, 1), Placement{});
    // Several items have an empty name, so names cannot be used to tell items apart.
    group->Add(CreateArea(AreaKind::MainSubjectBlock), "", Frame(UNITS_PARENT, 0.5, 0.5, 0.5, 0.5), Placement{});
    group->Add(CreateArea(AreaKind::UnfeaturedList), "", Frame(UNITS_PARENT, 0.5, 0.5, 0.5, 0.5), Placement{});
    group->Add(CreateArea(AreaKind::BlocksSpacer), "", Frame(UNITS_PARENT, 0.5, 0.5, 0.5, 0.5), Placement{});
    page->Add(group, "block/0", Frame(UNITS_TWIP, 4000, 9000, 2880, 1440, 0.25), Placement{});

    auto hole = CreateHolder(HolderKind::Hole);
    hole->SetHolderFillMode(FIT_FILL);
    // A holder with content of its own adds another level to the tree; the placeholder below stays
    // empty.
    hole->SetContent(CreatePicture(Gradient(12, 16, 4)));
    page->Add(hole, "", Frame(UNITS_INCH, 6, 8, 1, 1.25), Placement{});
    auto labeled = std::dynamic_pointer_cast<LabeledHolder>(CreateHolder(HolderKind::Labeled));
    // The dash and the accented letter are outside ASCII, so the text has to be stored in an
    // encoding that keeps them.
    labeled->PutValue(Variant(QStringLiteral("Portrait – é")));
    labeled->PutLabel(QStringLiteral("Portrait – é"));
    page->Add(labeled, "", Frame(UNITS_INCH, 7, 8, 1, 1.25), Placement{});
    page->Add(CreateHolder(HolderKind::Placeholder), "main-block/0", Frame(UNITS_INCH, 7, 10, 1, 1), Placement{});

    auto barcode = CreateBarcode(BARCODE_TYPE_CODE128, QStringLiteral("Q-0042"), TJvqSize(UNITS_INCH, 2, 0.5));
    barcode->SetCharsPerInch(-5);
    barcode->SetColor(RGB(0, 0, 128));
    page->Add(barcode, "code", Frame(UNITS_INCH, 4, 10, 2, 0.5), Placement{});
    auto text = CreateTextObject();
    text->SetText(QStringLiteral("Class of 2026\rRoom 12"));
    auto shadowed = std::make_shared<DropShadowEffect>();
    text->AddEffect(shadowed);
    page->Add(text, "title", Frame(UNITS_INCH, 4.25, 0.75, 6, 1), Placement{0, Frame(UNITS_PARENT, 0.5, 0.5, 1, 1)});
    auto curved = CreateCurvedText();
    curved->SetText(QStringLiteral("Lakeside School"));
    curved->SetSweep(0.4);
    curved->SetKerning(1.2);
    page->Add(curved, "arc", Frame(UNITS_INCH, 4.25, 3, 4, 2), Placement{});
    auto svg = std::make_shared<VectorPicture>();
    EXPECT_EQ(svg->LoadBytes(QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='100' height='50'>"
                                        "<rect x='10' y='10' width='80' height='30' fill='#3060c0'/></svg>")),
              S_OK);
    page->Add(CreateVectorItem(svg), "logo", Frame(UNITS_INCH, 7, 1, 1, 0.5), Placement{});
    // A name with no object behind it: it reserves a slot and places nothing.
    page->RegisterName(QStringLiteral("bitmap*"), nullptr);
    return page;
}

// Owns a temporary directory and the path of the file in it. Declare it before the storages in a
// test: locals go in reverse order, so the files are closed before the directory is removed. Here
// dir must come before path, whose initialiser uses it.
struct Store
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("template.cpt"));

    // Makes a new file, replacing one at the same path. The file is open exclusively while the
    // returned root lives, so release it before calling Open.
    std::shared_ptr<IStorage> Create()
    {
        std::shared_ptr<IStorage> root;
        EXPECT_EQ(StgCreateDocfile(path, RW | STGM_CREATE, root), S_OK);
        return root;
    }
    std::shared_ptr<IStorage> Open()
    {
        std::shared_ptr<IStorage> root;
        EXPECT_EQ(StgOpenStorage(path, RW, root), S_OK);
        return root;
    }
    // The create flag picks between making the sub-storage and opening the one already there;
    // STGM_CREATE replaces an old one.
    static std::shared_ptr<IStorage> Images(IStorage &root, bool create)
    {
        std::shared_ptr<IStorage> images;
        const HRESULT hr = create ? root.CreateStorage(QStringLiteral("@Images"), RW | STGM_CREATE, images)
                                  : root.OpenStorage(QStringLiteral("@Images"), RW, images);
        EXPECT_EQ(hr, S_OK);
        return images;
    }
};

// Turns a thrown ComError into its code and gives S_OK when nothing is thrown, so one comparison
// covers both. Exceptions of other types pass through and fail the test.
HRESULT PageErrorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const ComError &e) {
        return e.Error();
    }
    return S_OK;
}

// Sorted, because a compound file does not promise to list its elements in the order they were
// added. Two lists can then be compared directly.
std::vector<QString> ElementNames(IStorage &storage)
{
    std::vector<STATSTG> elements;
    storage.EnumElements(elements);
    std::vector<QString> names;
    for (const auto &e : elements)
        names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PageCollection, EveryKindComesBackFromTheFileAsTheSameTree)
{
    Store store;
    const auto page = EveryKind();
    const auto other = CreateCompositeImage(TJvqSize(UNITS_MM, 100, 50));
    {
        // The block ends the collection and the root before the file is opened again, so what is
        // read next can come only from the file.
        auto root = store.Create();
        ImageCollection collection;
        collection.Attach(Store::Images(*root, true));
        collection.Add(QStringLiteral("Default"), page);
        collection.Add(QStringLiteral("Rotated"), other);
        ASSERT_EQ(root->Commit(), S_OK);
    }
    auto root = store.Open();
    ImageCollection collection;
    collection.Attach(Store::Images(*root, false));
    EXPECT_EQ(collection.Names(), (std::vector<QString>{QStringLiteral("Default"), QStringLiteral("Rotated")}));
    const auto loaded = collection.Load(QStringLiteral("Default"));
    EXPECT_NE(loaded, page);
    // The two trees are compared through their descriptions, as the loaded objects are new ones.
    EXPECT_EQ(DescribeObject(loaded), DescribeObject(page));
    EXPECT_EQ(DescribeObject(collection.Load(QStringLiteral("Rotated"), CollectionLoad::ViewOnly, 0)),
              DescribeObject(other));

    // One picture filled two items; it still does.
    const auto image = QueryInterface<IImage>(loaded);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Find(QStringLiteral("bitmap/0")), image->Find(QStringLiteral("bitmap/1")));
    EXPECT_EQ(image->Find(QStringLiteral("bitmap*")), nullptr);
    const auto picture = QueryInterface<PictureItem>(image->Find(QStringLiteral("bitmap/0")));
    ASSERT_TRUE(picture);
    // The pixels are checked directly as well as through the description.
    EXPECT_EQ(picture->GetBitmap()->GetImage(), Gradient(30, 20, 1)->GetImage());
}

TEST(PageCollection, APictureIsDescribedByItsPixelsNotTheRowPadding)
{
    // Five 24-bit pixels fill 15 bytes of a 16-byte row; the last byte is padding that no
    // loader writes, so it must not reach the description that compares two loads.
    auto withPadding = [](uchar padding, QRgb first) {
        QImage image = Gradient(5, 3, 4)->GetImage().convertToFormat(QImage::Format_RGB888);
        // The loop below writes to byte 15 of each row, which exists only if a row takes 16 bytes:
        // five pixels of three bytes, rounded up to a multiple of four.
        EXPECT_EQ(image.bytesPerLine(), 16);
        image.setPixel(0, 0, first);
        for (int y = 0; y < image.height(); ++y)
            image.scanLine(y)[15] = padding;
        auto bitmap = CreateBitmap();
        bitmap->SetImage(image);
        return DescribeObject(CreatePicture(bitmap));
    };
    EXPECT_EQ(withPadding(0x00, qRgb(1, 2, 3)), withPadding(0xFF, qRgb(1, 2, 3)));
    // A change of one level in one colour must still show, or equal descriptions would prove
    // nothing.
    EXPECT_NE(withPadding(0x00, qRgb(1, 2, 3)), withPadding(0x00, qRgb(1, 2, 4)));
}

TEST(PageCollection, RegisteredNamesComeBackAsSlots)
{
    // An empty slot, a slot holding an object no item places, and a slot naming an object
    // that an item places too: each reads back as a slot, never as a drawn item.
    Store store;
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 4, 4));
    auto placed = CreateFill(RGB(0, 0, 255));
    page->Add(placed, QStringLiteral("corner"), Frame(UNITS_INCH, 1, 1, 1, 1), Placement{});
    page->RegisterName(QStringLiteral("empty*"), nullptr);
    // This fill is reachable only through its slot, so it must be written although no item places
    // it.
    page->RegisterName(QStringLiteral("bitmap*"), CreateFill(RGB(255, 0, 0)));
    page->AddRegisteredName(QStringLiteral("again*"), placed);
    {
        auto root = store.Create();
        ImageCollection collection;
        collection.Attach(Store::Images(*root, true));
        collection.Add(QStringLiteral("Page"), page);
        ASSERT_EQ(root->Commit(), S_OK);
    }
    auto root = store.Open();
    ImageCollection collection;
    collection.Attach(Store::Images(*root, false));
    const auto loaded = QueryInterface<IImage>(collection.Load(QStringLiteral("Page")));
    ASSERT_TRUE(loaded);
    // One placed item and three slots. The item stays at index 0 and the slots follow it.
    ASSERT_EQ(loaded->GetCount(), 4);
    EXPECT_FALSE(loaded->IsRegisteredName(0));
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(loaded->IsRegisteredName(i)) << i;
    EXPECT_EQ(loaded->Find(QStringLiteral("empty*")), nullptr);
    EXPECT_TRUE(QueryInterface<FillObject>(loaded->Find(QStringLiteral("bitmap*"))));
    // The slot and the item name one object, and after loading they must share it again instead of
    // holding two equal copies.
    EXPECT_EQ(loaded->Find(QStringLiteral("again*")), loaded->Find(QStringLiteral("corner")));
    // The item was added with a default Placement, which reads back with kind 1.
    EXPECT_EQ(loaded->GetItemPlacement(0).kind, 1);
}

TEST(PageCollection, AnIndependentReaderListsTheEntries)
{
    Store store;
    {
        auto root = store.Create();
        ImageCollection collection;
        collection.Attach(Store::Images(*root, true));
        collection.Add(QStringLiteral("Horizontal"), EveryKind());
        // WritePage stores the page as an entry and its preview as a second stream under the same
        // number, hence E00000002 and P00000002.
        collection.WritePage(QStringLiteral("Page0"), EveryKind(), Gradient(20, 26, 9));
        ASSERT_EQ(root->Commit(), S_OK);
    }
    // A Python library reads the file, so the check does not depend on the storage code that wrote
    // it. Each line is a stream path, a space and a size, sorted by path.
    const auto result = storage_test::RunTool(storage_test::Python(), {QStringLiteral("-c"), QStringLiteral(
        "import sys, olefile\n"
        "ole = olefile.OleFileIO(sys.argv[1])\n"
        "for e in sorted('/'.join(p) for p in ole.listdir()):\n"
        "    print(e, ole.get_size(e))\n"), store.path});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList lines = QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // An index, two entries and one preview. In the sort @ comes before the capital letters, which
    // puts the index first.
    ASSERT_EQ(lines.size(), 4) << result.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("@Images/@Index ")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("@Images/E00000001 ")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("@Images/E00000002 ")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("@Images/P00000002 ")));
}

TEST(PageCollection, DamagedOrForeignBytesAreRefusedAndChangeNothing)
{
    Store store;
    auto root = store.Create();
    auto images = Store::Images(*root, true);
    {
        // Only the storage outlives this block. The collections below start from its streams and
        // hold nothing from the write.
        ImageCollection collection;
        collection.Attach(images);
        collection.Add(QStringLiteral("Default"), EveryKind());
        collection.Add(QStringLiteral("Second"), CreateFill(RGB(9, 9, 9)));
    }
    // A damaged entry: cut short, an unknown kind, a size that is not a number, a newer
    // major version, nothing at all.
    const QByteArray good = storage_test::GetStream(*images, EntryStreamName(1));
    // The first three variants are cut or patched from the good bytes, so each has a single kind
    // of damage. The eight bytes put at offset 17 are a double with its low byte first, and end in
    // F8 7F, the pattern of a NaN. Literals that contain zero bytes need their lengths given, or
    // they would stop at the first zero.
    for (const QByteArray &bad : {good.left(good.size() / 2), QByteArray(good).replace(11, 2, "\xFF\xFF"),
                                  QByteArray(good).replace(17, 8, QByteArray("\x00\x00\x00\x00\x00\x00\xF8\x7F", 8)),
                                  QByteArray("QVPE\x00\x02", 6), QByteArray()}) {
        ASSERT_EQ(storage_test::PutStream(*images, EntryStreamName(1), bad), S_OK);
        ImageCollection collection;
        collection.Attach(images);
        // Attach reads a sound index and succeeds; the damage appears only when that entry is
        // loaded, and the other entry still loads.
        EXPECT_EQ(PageErrorOf([&] { collection.Load(QStringLiteral("Default")); }), E_FILE_INVALID);
        EXPECT_EQ(DescribeObject(collection.Load(QStringLiteral("Second"))), DescribeObject(CreateFill(RGB(9, 9, 9))));
    }

    // A collection of another program: streams but no index of ours.
    std::shared_ptr<IStorage> foreign;
    ASSERT_EQ(root->CreateStorage(QStringLiteral("Foreign"), RW, foreign), S_OK);
    ASSERT_EQ(storage_test::PutStream(*foreign, QStringLiteral("Default"), QByteArray("\x01\x00\x35\x8C", 4)), S_OK);
    // An index stream of the right name whose content is not ours must be refused as well.
    ASSERT_EQ(storage_test::PutStream(*foreign, QStringLiteral("@Index"), QByteArray("JVQI\x01\x00", 6)), S_OK);
    const auto before = ElementNames(*foreign);
    const QByteArray indexBefore = storage_test::GetStream(*foreign, QStringLiteral("@Index"));
    ImageCollection collection;
    EXPECT_EQ(PageErrorOf([&] { collection.Attach(foreign); }), E_FILE_INVALID);
    EXPECT_FALSE(collection.IsAttached());
    // Without any index the storage is still refused, because it holds a stream. An empty storage
    // is accepted as a new collection, as the first Attach in this test shows.
    ASSERT_EQ(foreign->DestroyElement(QStringLiteral("@Index")), S_OK);
    EXPECT_EQ(PageErrorOf([&] { collection.Attach(foreign); }), E_FILE_INVALID);
    EXPECT_FALSE(collection.IsAttached());
    // The test removed the index itself and puts it back, so any other difference would come from
    // Attach.
    ASSERT_EQ(storage_test::PutStream(*foreign, QStringLiteral("@Index"), indexBefore), S_OK);
    EXPECT_EQ(ElementNames(*foreign), before);
    EXPECT_EQ(storage_test::GetStream(*foreign, QStringLiteral("Default")), QByteArray("\x01\x00\x35\x8C", 4));
}

TEST(PageCollection, AReplacingAddThatFailsKeepsTheOldEntry)
{
    Store store;
    auto root = store.Create();
    auto images = Store::Images(*root, true);
    ImageCollection collection;
    collection.Attach(images);
    const auto first = EveryKind();
    collection.Add(QStringLiteral("Default"), first);
    const auto streams = ElementNames(*images);

    // A property holding an object the form cannot keep fails the add before anything lands.
    auto broken = CreateFill(RGB(1, 1, 1));
    // An object with nothing but IUnknown, which the stored form has no kind for.
    struct Foreign : IUnknown
    {
    };
    broken->SetProperty(QStringLiteral("foreign"),
                        Variant::Object(VT_UNKNOWN, std::static_pointer_cast<IUnknown>(std::make_shared<Foreign>())));
    // The object must be turned down before any stream is added or removed, which the comparison
    // of stream names and the load below confirm.
    EXPECT_EQ(PageErrorOf([&] { collection.Add(QStringLiteral("Default"), broken); }), E_INVALIDARG);
    EXPECT_EQ(PageErrorOf([&] { collection.Add(QStringLiteral("Default"), nullptr); }), E_POINTER);
    EXPECT_EQ(ElementNames(*images), streams);
    EXPECT_EQ(DescribeObject(collection.Load(QStringLiteral("Default"))), DescribeObject(first));

    // A replacing add that works leaves only the new entry's stream behind.
    const auto second = CreateFill(RGB(2, 2, 2));
    collection.Add(QStringLiteral("Default"), second);
    // The new entry is written under the next number and the old stream is removed. The number is
    // 2, so the two failed adds used none.
    EXPECT_EQ(ElementNames(*images), (std::vector<QString>{QStringLiteral("@Index"), EntryStreamName(2)}));
    ImageCollection reopened;
    // A second collection on the same storage reads the index as written, which shows that Add
    // stored it at once without a separate save.
    reopened.Attach(images);
    EXPECT_EQ(reopened.Names(), std::vector<QString>{QStringLiteral("Default")});
    EXPECT_EQ(DescribeObject(reopened.Load(QStringLiteral("Default"))), DescribeObject(second));

    reopened.Remove(QStringLiteral("Default"));
    EXPECT_FALSE(reopened.Has(QStringLiteral("Default")));
    // The index remains when the last entry goes, so the storage is still recognised as a
    // collection.
    EXPECT_EQ(ElementNames(*images), std::vector<QString>{QStringLiteral("@Index")});
    EXPECT_EQ(PageErrorOf([&] { reopened.Remove(QStringLiteral("Default")); }), E_INVALIDARG);
    EXPECT_EQ(PageErrorOf([&] { reopened.Load(QStringLiteral("Default")); }), E_INVALIDARG);
    reopened.Add(QStringLiteral("x"), second);
    // A mode outside the two, or another argument, is refused.
    EXPECT_EQ(PageErrorOf([&] { reopened.Load(QStringLiteral("x"), static_cast<CollectionLoad>(2), 0); }),
              E_INVALIDARG);
    // The mode is valid here, so the refusal comes from the last argument, which must be 0.
    EXPECT_EQ(PageErrorOf([&] { reopened.Load(QStringLiteral("x"), CollectionLoad::ViewOnly, 1); }), E_INVALIDARG);
}

TEST(PageCollection, AnAddThatCannotWriteItsStreamsKeepsTheOldEntry)
{
    Store store;
    const auto first = EveryKind();
    {
        auto root = store.Create();
        ImageCollection collection;
        collection.Attach(Store::Images(*root, true));
        collection.Add(QStringLiteral("Default"), first);
        ASSERT_EQ(root->Commit(), S_OK);
    }
    std::shared_ptr<IStorage> readOnly;
    // The file is reopened for reading only, so the writes the add tries have to fail. The writing
    // root was released with the block above.
    ASSERT_EQ(StgOpenStorage(store.path, STGM_READ | STGM_SHARE_DENY_WRITE, readOnly), S_OK);
    std::shared_ptr<IStorage> images;
    ASSERT_EQ(readOnly->OpenStorage(QStringLiteral("@Images"), STGM_READ | STGM_SHARE_EXCLUSIVE, images), S_OK);
    const auto streams = ElementNames(*images);
    ImageCollection viewer;
    viewer.Attach(images);
    // The exact code may come from the storage, so the test asks only for a failure.
    EXPECT_NE(PageErrorOf([&] { viewer.Add(QStringLiteral("Default"), CreateFill(RGB(3, 3, 3))); }), S_OK);
    EXPECT_EQ(ElementNames(*images), streams);
    EXPECT_EQ(viewer.Names(), std::vector<QString>{QStringLiteral("Default")});
    EXPECT_EQ(DescribeObject(viewer.Load(QStringLiteral("Default"), CollectionLoad::ViewOnly, 0)),
              DescribeObject(first));
}

// Feeds a picture on demand and counts what it is asked.
class Feeder : public IImageAccessEvents
{
public:
    explicit Feeder(bool grant) : m_grant(grant) {}
    // Returning true means the picture was fed, and the writer owes one OnRelease for it. A
    // refusal leaves the picture without a bitmap.
    bool OnAccess(PictureItem *picture) override
    {
        ++access;
        if (m_grant)
            picture->SetBitmap(Gradient(6, 6, 5));
        return m_grant;
    }
    // Takes the bitmap away again, so a picture that still has one after the write was not
    // released.
    void OnRelease(PictureItem *picture) override
    {
        ++release;
        picture->SetBitmap(nullptr);
    }
    int access = 0, release = 0;

private:
    bool m_grant;
};

TEST(PageCollection, WritePageFeedsItsPicturesOnceEachAndKeepsThePreview)
{
    Store store;
    auto root = store.Create();
    ImageCollection collection;
    collection.Attach(Store::Images(*root, true));
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 10, 8));
    std::vector<std::shared_ptr<Feeder>> feeders;
    std::vector<std::shared_ptr<PictureItem>> pictures;
    for (int i = 0; i < 3; ++i) {
        auto picture = std::make_shared<PictureItem>();
        // The second feeder refuses; the first and third grant.
        feeders.push_back(std::make_shared<Feeder>(i != 1));
        picture->AdviseAccess(feeders.back());
        pictures.push_back(picture);
        auto holder = CreateHolder(HolderKind::Placeholder);
        // The picture sits inside a holder, so WritePage has to look through holders to find what
        // needs feeding.
        holder->SetContent(picture);
        page->Add(holder, QStringLiteral("block/%1").arg(i), Frame(UNITS_INCH, 1 + i * 2, 2, 1.5, 2), Placement{});
    }
    page->Add(pictures[0], "again", Frame(UNITS_INCH, 8, 6, 1, 1), Placement{}); // shown twice, fed once

    const auto preview = Gradient(467, 373, 7);
    collection.WritePage(QStringLiteral("Page0"), page, preview);
    for (const auto &feeder : feeders) {
        EXPECT_EQ(feeder->access, 1);
        // Release answers only a granted access, so the feeder that refused must see 0.
        EXPECT_EQ(feeder->release, feeder.get() == feeders[1].get() ? 0 : 1);
    }
    EXPECT_EQ(pictures[0]->GetBitmap(), nullptr); // given back after the write

    const auto loaded = QueryInterface<IImage>(collection.Load(QStringLiteral("Page0")));
    ASSERT_TRUE(loaded);
    const auto fed = QueryInterface<PictureItem>(QueryInterface<IContentHolder>(loaded->GetItem(0))->GetContent());
    ASSERT_TRUE(fed && fed->GetBitmap());
    // The stored picture has the fed pixels although the one in memory is empty again: the write
    // happens between access and release.
    EXPECT_EQ(fed->GetBitmap()->GetImage(), Gradient(6, 6, 5)->GetImage());
    const auto refused = QueryInterface<PictureItem>(QueryInterface<IContentHolder>(loaded->GetItem(1))->GetContent());
    ASSERT_TRUE(refused);
    // A refused picture is written without pixels and does not stop the page.
    EXPECT_EQ(refused->GetBitmap(), nullptr);
    EXPECT_EQ(collection.LoadPreview(QStringLiteral("Page0"))->GetImage(), preview->GetImage());
    EXPECT_EQ(PageErrorOf([&] { collection.WritePage(QStringLiteral("Page1"), page, nullptr); }), E_POINTER);
}

} // namespace

namespace {

// The fuzzer's seeds were written by hand from docs/page-collection-form.md: they must read
// back, so the document, the seeds and the reader agree.
TEST(PageCollection, HandWrittenSeedsOfTheDocumentedFormRead)
{
    // The corpus is found through QV_SOURCE_DIR, so the variable must name the source directory
    // when the tests run.
    const QDir corpus(QDir(qEnvironmentVariable("QV_SOURCE_DIR")).filePath(QStringLiteral("tests/fuzz/corpus/fuzz_imaging_load")));
    const auto bytesOf = [&](const char *name) {
        QFile file(corpus.filePath(QLatin1String(name)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    };
    EXPECT_NO_THROW(ParseCollectionIndex(bytesOf("collection-index")));
    const auto fill = LoadPageEntry(bytesOf("collection-entry-fill"));
    ASSERT_TRUE(QueryInterface<FillObject>(fill));
    EXPECT_EQ(QueryInterface<FillObject>(fill)->GetColor(0), RGB(255, 0, 0));

    const auto page = QueryInterface<IImage>(LoadPageEntry(bytesOf("collection-entry-page")));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->GetCount(), 6);
    // One object fills the first two items, and the reader must share it rather than load it
    // twice.
    EXPECT_EQ(page->GetItem(0), page->GetItem(1));
    EXPECT_EQ(page->GetProperty(QStringLiteral("usage")).Text(), QStringLiteral("0/1"));
    const auto barcode = QueryInterface<BarcodeObject>(page->Find(QStringLiteral("code")));
    ASSERT_TRUE(barcode);
    EXPECT_EQ(barcode->GetText(), QStringLiteral("Q-0042"));
    EXPECT_EQ(barcode->GetEffectCount(), 1);
    const auto hole = QueryInterface<HolderObject>(page->GetItem(3));
    ASSERT_TRUE(hole);
    EXPECT_EQ(hole->Kind(), HolderKind::Hole);
    EXPECT_EQ(hole->GetHolderFillMode(), FIT_FILL);
    EXPECT_TRUE(QueryInterface<BlocksSpacer>(page->Find(QStringLiteral("spacer"))));
    EXPECT_EQ(page->Find(QStringLiteral("bitmap*")), nullptr);

    // Cut anywhere, an entry is refused as a whole.
    const QByteArray whole = bytesOf("collection-entry-page");
    // The cuts are 0, 7, 14 and so on, below the full size, so the empty entry is included and the
    // whole one is not.
    for (qsizetype cut = 0; cut < whole.size(); cut += 7)
        EXPECT_EQ(PageErrorOf([&] { LoadPageEntry(whole.left(cut)); }), E_FILE_INVALID) << cut;
}

} // namespace
