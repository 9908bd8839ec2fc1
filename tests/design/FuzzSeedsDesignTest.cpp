// The template file fuzzer's seeds: templates of each kind the designer makes with New and
// saves, with objects, cut marks, extra sizes and orientation versions (tests/support/FuzzSeeds.h).
#include "DesignFixtures.h"

#include "engine/imaging/TextObject.h"
#include "support/FuzzSeedsCompound.h"

using namespace design_fixtures;

namespace {

// A text and a nested picture area on the design's image, as the designer places them.
void AddObjects(const DesignImagePtr &image)
{
    ASSERT_TRUE(image);
    auto text = jvqImage::CreateTextObject();
    text->SetText(QStringLiteral("{First} {Last}"));
    image->Add(text, QStringLiteral("name"), jvqImage::Frame(jvqImage::UNITS_PARENT, 0.5, 0.9, 0.8, 0.1, 0),
               jvqImage::Placement());
    auto area = jvqImage::CreateCompositeImage(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 2, 2.5, 0));
    image->Add(area, QStringLiteral("portrait"), jvqImage::Frame(jvqImage::UNITS_PARENT, 0.5, 0.4, 0.5, 0.6, 0),
               jvqImage::Placement());
}

CUTMARKS Marks(std::initializer_list<double> offsets)
{
    CUTMARKS set;
    bool hard = false;
    for (double o : offsets)
        set.marks.push_back(CUTMARK{o, hard = !hard, false});
    return set;
}

TEST(FuzzSeeds, TemplatesOfEachKindAsTheDesignerSavesThem)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        int kind;
        std::function<void(CDesignTemplate &)> edit;
    } seeds[] = {
        {"page.cpt", 5, {}},
        {"page-objects-marks-sizes.cpt", 5,
         [](CDesignTemplate &t) {
             AddObjects(t.GetDefaultImage(true));
             t.SetCutMarks(Marks({1.5, 3}));
             EXTRA_SIZES sizes;
             sizes.sizes.push_back(PAGE_SIZE{jvqImage::TJvqSize(jvqImage::UNITS_INCH, 10, 8, 0), 1});
             t.SetExtraSizes(sizes);
         }},
        {"page-versions.cpt", 5, [](CDesignTemplate &t) { t.MakeOrientationVersions(); }},
        {"block-objects.cst", 6, [](CDesignTemplate &t) { AddObjects(t.GetDefaultImage(true)); }},
        {"board-objects-marks.cbt", 7,
         [](CDesignTemplate &t) {
             AddObjects(t.GetDefaultImage(true));
             t.SetCutMarks(Marks({2}));
         }},
    };
    for (const auto &s : seeds) {
        SCOPED_TRACE(s.name);
        const QString path = dir.filePath(QString::fromLatin1(s.name));
        SaveNewTemplate(s.kind, path, s.edit);
        // What the seed holds opens again as a template of its kind.
        const auto back = OpenDesignFile(DESIGN_PATH{1, path}, false);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetKind(), s.kind);
        fuzzseeds::Seed("fuzz_template_file", QString::fromLatin1(s.name), FileBytes(path), -1,
                        fuzzseeds::SameCompoundFile);
    }
}

} // namespace
