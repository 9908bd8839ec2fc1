// The designer's effects dialog, shown (not run modally) on a model and driven with real keys
// and clicks: the pages' values and ranges, the units switch, cleared edits, the On box and the
// live preview.
#include "screens/designer/DesignEffectsDlg.h"

#include "controls/MenuListCtl.h"
#include "engine/components/DesignEffects.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageRender.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/DialogSeam.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "DesignerTestSupport.h"

using namespace jvqImage;

namespace {

// Shared setup: an effects model, a count of preview calls and a dialog that edits the model
// directly. Tests change a control and then read the model, with no OK in between.
struct EffectsDialog
{
    CDesignEffects model;
    // Declared before the dialog, as the model is, because the callback given to the dialog counts
    // here and members are built in the order of declaration.
    int previews = 0;
    CDesignEffectsDlg dialog;

    explicit EffectsDialog(const TJvqSize &size) : EffectsDialog(CDesignEffects(size)) {}
    // The model is a copy of start, so what the dialog changes never reaches the caller's object
    // and a test can build several dialogs from one start.
    explicit EffectsDialog(const CDesignEffects &start)
        : model(start), dialog(model, nullptr, [this] { ++previews; })
    {
        dialog.show();
        // EXPECT is used because gtest's ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    // Opens a page the way a user does, with a click in the middle of its tree row. The click goes
    // to the viewport, which is the widget that receives mouse events in a Qt item view. Tests
    // that only read values can take the page from GetPage without opening it.
    CDesignEffectPpg *Page(int index)
    {
        QTest::mouseClick(dialog.Tree()->viewport(), Qt::LeftButton, {},
                          dialog.Tree()->visualItemRect(dialog.Tree()->topLevelItem(index)).center());
        EXPECT_EQ(dialog.GetActivePage(), dialog.GetPage(index));
        return dialog.GetPage(index);
    }
    // A wrong id is reported but null is still returned, and the callers use the result at once.
    // Ask only for edits that the page has.
    static wcSliderButton *Edit(CDesignEffectPpg *page, int id)
    {
        auto *edit = page->findChild<wcSliderButton *>(QString::number(id));
        EXPECT_NE(edit, nullptr) << id;
        return edit;
    }
    static void Retype(wcSliderButton *edit, const QString &text) { designer_test::Retype(edit, text); }
};

TEST(DesignEffectsDlg, CaptionPagesAndTheirControls)
{
    EffectsDialog f(TJvqSize(UNITS_INCH, 2, 3));
    EXPECT_EQ(f.dialog.windowTitle(), QStringLiteral("Effects"));
    ASSERT_EQ(f.dialog.Tree()->topLevelItemCount(), 4);
    const QStringList captions{"Drop shadow", "Outer glow", "Inner glow", "Outine"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.dialog.Tree()->topLevelItem(i)->text(0), captions[i]);
    EXPECT_EQ(f.dialog.GetActivePage(), f.dialog.GetPage(0));
    struct Row
    {
        int page;
        std::vector<int> edits, absent;
    };
    // Each row lists the edits a page must have and ids it must not have. The absent ones are
    // searched as plain widgets, so a hidden control or one of another type would also fail the
    // test.
    for (const Row &row : {Row{0, {CDesignEffectPpg::IDC_OPACITY, CDesignEffectPpg::IDC_ANGLE, CDesignEffectPpg::IDC_DISTANCE, CDesignEffectPpg::IDC_SIZE, CDesignEffectPpg::IDC_SPREAD}, {CDesignEffectPpg::IDC_CHOKE}}, Row{1, {CDesignEffectPpg::IDC_OPACITY, CDesignEffectPpg::IDC_SIZE, CDesignEffectPpg::IDC_SPREAD}, {CDesignEffectPpg::IDC_ANGLE, CDesignEffectPpg::IDC_DISTANCE, CDesignEffectPpg::IDC_CHOKE}},
                           Row{2, {CDesignEffectPpg::IDC_OPACITY, CDesignEffectPpg::IDC_SIZE, CDesignEffectPpg::IDC_CHOKE}, {CDesignEffectPpg::IDC_ANGLE, CDesignEffectPpg::IDC_SPREAD}}, Row{3, {CDesignEffectPpg::IDC_OPACITY, CDesignEffectPpg::IDC_SIZE}, {CDesignEffectPpg::IDC_ANGLE, CDesignEffectPpg::IDC_DISTANCE, CDesignEffectPpg::IDC_SPREAD, CDesignEffectPpg::IDC_CHOKE}}}) {
        CDesignEffectPpg *page = f.Page(row.page);
        EXPECT_TRUE(page->isVisible());
        for (int id : row.edits)
            EXPECT_NE(page->findChild<wcSliderButton *>(QString::number(id)), nullptr) << row.page << " " << id;
        for (int id : row.absent)
            EXPECT_EQ(page->findChild<QWidget *>(QString::number(id)), nullptr) << row.page << " " << id;
        EXPECT_NE(page->findChild<QCheckBox *>(QString::number(CDesignEffectPpg::IDC_ON)), nullptr);
        EXPECT_NE(page->findChild<CColorButton *>(QString::number(CDesignEffectPpg::IDC_COLOUR)), nullptr);
        EXPECT_NE(page->findChild<CMenuListCtl *>(QString::number(CDesignEffectPpg::IDC_UNITS)), nullptr);
    }
    // The defaults in inches, shown in hundredths: 0.16 in reads 16, not 15.
    CDesignEffectPpg *shadow = f.dialog.GetPage(0);
    EXPECT_EQ(f.Edit(shadow, CDesignEffectPpg::IDC_OPACITY)->text(), QStringLiteral("50%"));
    // The angle is stored as a fraction of a full turn and shown between -180 and +180 degrees;
    // the default of 0.875 reads as -45.
    EXPECT_EQ(f.Edit(shadow, CDesignEffectPpg::IDC_ANGLE)->text(), QString::fromUtf8("-45°"));
    EXPECT_EQ(f.Edit(shadow, CDesignEffectPpg::IDC_SIZE)->text(), QStringLiteral("16"));
    EXPECT_EQ(f.Edit(shadow, CDesignEffectPpg::IDC_DISTANCE)->text(), QStringLiteral("16"));
    EXPECT_EQ(f.previews, 0); // showing the values changes nothing
}

TEST(DesignEffectsDlg, AbstractObjectsShowRelativeLengthsInHundredths)
{
    EffectsDialog f(TJvqSize(UNITS_ABSTRACT, 1, 1));
    EXPECT_EQ(f.model.dropShadow.units, 2u);
    EXPECT_EQ(f.model.outerGlow.units, 2u);
    EXPECT_EQ(f.model.innerGlow.units, 2u);
    EXPECT_EQ(f.model.outline.units, 2u);
    struct Row
    {
        int page, id, maximum;
    };
    // Maxima in hundredths of the object's extent: 100 lets the distance reach the full extent, 10
    // limits sizes and spreads to a tenth of it, and the choke ends at 5.
    for (const Row &row : {Row{0, CDesignEffectPpg::IDC_DISTANCE, 100}, Row{0, CDesignEffectPpg::IDC_SIZE, 10}, Row{0, CDesignEffectPpg::IDC_SPREAD, 10}, Row{1, CDesignEffectPpg::IDC_SIZE, 10}, Row{1, CDesignEffectPpg::IDC_SPREAD, 10},
                           Row{2, CDesignEffectPpg::IDC_SIZE, 10}, Row{2, CDesignEffectPpg::IDC_CHOKE, 5}, Row{3, CDesignEffectPpg::IDC_SIZE, 10}}) {
        CDesignEffectPpg *page = f.dialog.GetPage(row.page);
        EXPECT_EQ(f.Edit(page, row.id)->GetMaximum(), row.maximum) << row.page << " " << row.id;
        EXPECT_EQ(f.Edit(page, row.id)->GetMinimum(), 0);
        auto *units = page->findChild<CMenuListCtl *>(QString::number(CDesignEffectPpg::IDC_UNITS));
        // An abstract object has no physical length to convert to, so the list has a single entry
        // and is disabled.
        EXPECT_EQ(units->GetItemCount(), 1);
        EXPECT_EQ(units->GetItemText(2), QStringLiteral("relative"));
        EXPECT_EQ(units->GetCurrentKey(), 2);
        EXPECT_FALSE(units->isEnabled());
    }
    EXPECT_EQ(f.Edit(f.dialog.GetPage(0), CDesignEffectPpg::IDC_SIZE)->text(), QStringLiteral("10")); // 0.1 of the extent

    // An object of 8 by 10 inches allows distances up to 10 inches and sizes up to 1 inch.
    EffectsDialog big(TJvqSize(UNITS_INCH, 8, 10));
    // The longer side sets the limit: 10 inches are 1000 hundredths for the distance, and a tenth
    // of that, 100, for the size.
    EXPECT_EQ(big.Edit(big.dialog.GetPage(0), CDesignEffectPpg::IDC_DISTANCE)->GetMaximum(), 1000);
    EXPECT_EQ(big.Edit(big.dialog.GetPage(0), CDesignEffectPpg::IDC_SIZE)->GetMaximum(), 100);
    auto *units = big.dialog.GetPage(0)->findChild<CMenuListCtl *>(QString::number(CDesignEffectPpg::IDC_UNITS));
    EXPECT_EQ(units->GetItemCount(), 2);
    EXPECT_EQ(units->GetCurrentKey(), 3);
    // The list may be disabled only while the effect is switched off.
    EXPECT_TRUE(units->isEnabled() || !big.model.dropShadow.on);
}

TEST(DesignEffectsDlg, StoredValuesReadToTheNearestWholeNumber)
{
    CDesignEffects start(TJvqSize(UNITS_INCH, 2, 2));
    start.dropShadow.on = true;
    struct Row
    {
        float opacity, angle;
        const char *percent, *degrees;
    };
    // As floats, 0.29 times 100 is slightly below 29 and must still read 29%, while 0.285 is
    // slightly below the half and goes down to 28%. Angles from half a turn upwards are shown as
    // negative: 0.75 is 270 degrees and reads -90, while 0.49 is 176.4 and reads +176.
    for (const Row &row : {Row{0.29f, 0.75f, "29%", "-90°"}, Row{0.285f, 300.0f / 360.0f, "28%", "-60°"},
                           Row{0.5f, 0.5f, "50%", "-180°"}, Row{1.0f, 0.49f, "100%", "+176°"}}) {
        start.dropShadow.opacity = row.opacity;
        start.dropShadow.angle = row.angle;
        EffectsDialog f(start);
        EXPECT_EQ(f.Edit(f.dialog.GetPage(0), CDesignEffectPpg::IDC_OPACITY)->text(), QString::fromUtf8(row.percent));
        EXPECT_EQ(f.Edit(f.dialog.GetPage(0), CDesignEffectPpg::IDC_ANGLE)->text(), QString::fromUtf8(row.degrees));
    }
}

TEST(DesignEffectsDlg, EditsWriteTheModelAndCallThePreviewOnce)
{
    CDesignEffects start(TJvqSize(UNITS_INCH, 4, 4));
    start.dropShadow.on = true;
    EffectsDialog f(start);
    CDesignEffectPpg *page = f.Page(0);

    // Opening the page came first, so the count starts here and covers the typing alone.
    f.previews = 0;
    auto *opacity = f.Edit(page, CDesignEffectPpg::IDC_OPACITY);
    opacity->setFocus();
    opacity->selectAll();
    // A single key, because the preview runs for each change of the text and a longer number would
    // raise the count further.
    QTest::keyClicks(opacity, QStringLiteral("7"));
    EXPECT_FLOAT_EQ(f.model.dropShadow.opacity, 0.07f);
    EXPECT_EQ(f.previews, 1);

    // A cleared edit writes the value it had when the page was initialised.
    f.Retype(opacity, QString());
    EXPECT_FLOAT_EQ(f.model.dropShadow.opacity, 0.5f);

    auto *angle = f.Edit(page, CDesignEffectPpg::IDC_ANGLE);
    f.Retype(angle, QStringLiteral("90"));
    EXPECT_FLOAT_EQ(f.model.dropShadow.angle, 0.25f);
    // A negative angle is stored as its place in the full turn: -90 divided by 360 is -0.25, and
    // one turn more makes 0.75.
    f.Retype(angle, QStringLiteral("-90"));
    EXPECT_FLOAT_EQ(f.model.dropShadow.angle, 0.75f);
    f.Retype(angle, QString());
    EXPECT_FLOAT_EQ(f.model.dropShadow.angle, 0.875f); // -45 degrees

    auto *distance = f.Edit(page, CDesignEffectPpg::IDC_DISTANCE);
    f.Retype(distance, QStringLiteral("25"));
    EXPECT_FLOAT_EQ(f.model.dropShadow.distance, 0.25f);
    // The colour button's answer is written as it is.
    ui::RecordingDialogs dialogs;
    dialogs.colorAnswers.push_back(QColor(10, 20, 30));
    ui::ScopedDialogs scoped(dialogs);
    f.previews = 0;
    QTest::mouseClick(page->findChild<CColorButton *>(QString::number(CDesignEffectPpg::IDC_COLOUR)), Qt::LeftButton);
    EXPECT_EQ(f.model.dropShadow.colour, std::uint32_t(jvqImage::RGB(10, 20, 30)));
    EXPECT_EQ(f.previews, 1);

    // The distance was 0.25 a moment ago, yet clearing the edit goes back to 0.16, the value from
    // when the page was filled, and not to the last one typed.
    f.Retype(distance, QString());
    EXPECT_FLOAT_EQ(f.model.dropShadow.distance, 0.16f);
}

TEST(DesignEffectsDlg, UntickingOnDisablesThePageAndSwitchesTheEffectOff)
{
    CDesignEffects start(TJvqSize(UNITS_INCH, 4, 4));
    start.outerGlow.on = true;
    EffectsDialog f(start);
    CDesignEffectPpg *page = f.Page(1);
    auto *on = page->findChild<QCheckBox *>(QString::number(CDesignEffectPpg::IDC_ON));
    ASSERT_TRUE(on->isChecked());
    EXPECT_TRUE(f.Edit(page, CDesignEffectPpg::IDC_SIZE)->isEnabled());
    f.previews = 0;
    ClickControl(on);
    EXPECT_FALSE(f.model.outerGlow.on);
    EXPECT_EQ(f.previews, 1);
    // Direct children are enough, since Qt disables nested widgets along with their parent. The On
    // box itself is left out: it has to stay usable, or the effect could not be switched on again.
    for (QWidget *child : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child != on) {
            EXPECT_FALSE(child->isEnabled()) << child->objectName().toStdString();
        }
    }
    ClickControl(on);
    EXPECT_TRUE(f.model.outerGlow.on);
    // Ticking the box again must bring back the edits and the units list as well, not just the
    // flag in the model.
    EXPECT_TRUE(f.Edit(page, CDesignEffectPpg::IDC_SPREAD)->isEnabled());
    EXPECT_TRUE(page->findChild<CMenuListCtl *>(QString::number(CDesignEffectPpg::IDC_UNITS))->isEnabled());
}

TEST(DesignEffectsDlg, UnitsSwitchConvertsLengthsDroppingTheFraction)
{
    CDesignEffects start(TJvqSize(UNITS_INCH, 4, 4));
    start.dropShadow.on = true;
    EffectsDialog f(start);
    CDesignEffectPpg *page = f.Page(0);
    auto *units = page->findChild<CMenuListCtl *>(QString::number(CDesignEffectPpg::IDC_UNITS));
    auto *size = f.Edit(page, CDesignEffectPpg::IDC_SIZE);
    ASSERT_EQ(size->text(), QStringLiteral("16"));

    f.previews = 0;
    // Prepared before the click, because the choice has to be made while the menu opened by that
    // click is up.
    designer_test::ChooseFromNextMenu(QStringLiteral("mm/10"));
    QTest::mouseClick(units, Qt::LeftButton);
    // 0.16 inch is 4.064 mm or 40.64 tenths, and the fraction is cut off. The model gets the
    // shortened value too, 4.0 and not 4.064.
    EXPECT_EQ(size->text(), QStringLiteral("40")); // 4.064 mm
    EXPECT_EQ(f.model.dropShadow.units, 4u);
    EXPECT_FLOAT_EQ(f.model.dropShadow.size, 4.0f);
    // A tenth of the 4 inch side is 10.16 mm, which is 101.6 tenths and is cut to 101.
    EXPECT_EQ(size->GetMaximum(), int(10 * 4 * 25.4 * 0.1));
    EXPECT_EQ(f.previews, 1);
    EXPECT_EQ(page->CurrentUnits(), 4);
    // The scale is the number of edit steps in one unit, ten to the millimetre here, while the
    // model keeps plain millimetres.
    EXPECT_EQ(page->CurrentScale(), 10);

    designer_test::ChooseFromNextMenu(QStringLiteral("inch/100"));
    QTest::mouseClick(units, Qt::LeftButton);
    // The way back starts from the shortened 4.0 mm: that is 0.1575 inch, or 15.7 hundredths, cut
    // to 15. Switching there and back therefore does not restore the 16.
    EXPECT_EQ(size->text(), QStringLiteral("15"));
    EXPECT_FLOAT_EQ(f.model.dropShadow.size, 0.15f);

    // The blank default went along with each switch.
    f.Retype(size, QString());
    EXPECT_FLOAT_EQ(f.model.dropShadow.size, 0.15f);
}

TEST(DesignEffectsDlg, ADefaultDropShadowFallsBelowRightOfAFill)
{
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 4, 4));
    auto square = CreateFill(jvqImage::RGB(255, 255, 255));
    page->Add(square, "square", Frame(UNITS_INCH, 2, 2, 2, 2), Placement{});
    CDesignEffects model(TJvqSize(UNITS_INCH, 2, 2));
    // This dialog has its own preview callback, which applies the model to the square. Model and
    // square are captured by reference and declared first, so they outlive the dialog.
    CDesignEffectsDlg dialog(model, nullptr, [&] { model.Apply(QueryInterface<IEffects>(square)); });
    dialog.show();
    // Ticking the box is the only change made, so the shadow is drawn with its default size, angle
    // and distance.
    ClickControl(dialog.GetPage(0)->findChild<QCheckBox *>(QString::number(CDesignEffectPpg::IDC_ON)));
    ASSERT_EQ(square->GetEffectCount(), 1); // the preview applied it

    TJvqMapping mapping(RECT{0, 0, 400, 400});
    // The whole 4 inch page maps to 400 pixels, 100 to the inch. The square is centred at 2, 2 and
    // so covers pixels 100 to 300 both ways.
    mapping.SetFrameToRect(Frame(UNITS_INCH, 2, 2, 4, 4), RECT{0, 0, 400, 400});
    QImage image = RenderToImage(page, mapping, Frame(), RenderOptions{}, 0);
    // The rendering is laid over white because qGray ignores alpha: a transparent pixel would
    // otherwise be judged by its colour values alone.
    QImage onWhite(image.size(), QImage::Format_ARGB32);
    onWhite.fill(Qt::white);
    {
        QPainter p(&onWhite);
        p.drawImage(0, 0, image);
    }
    // Both points lie 5 pixels outside a corner of the square, one at the bottom right and one at
    // the top left, so neither shows the square itself.
    const int belowRight = qGray(onWhite.pixel(305, 305));
    const int aboveLeft = qGray(onWhite.pixel(95, 95));
    EXPECT_LT(belowRight, aboveLeft);
    // White is 255, so this asks for a shadow that is really visible, where the comparison above
    // would already accept a difference of one grey level.
    EXPECT_LT(belowRight, 250);
}

} // namespace
