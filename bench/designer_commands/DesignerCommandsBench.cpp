// The designer's multi-object commands on a large template: a 10 x 8 inch composite of 500 named
// items, each a small composite holding two fills, shown by the designer view at 1200 x 900 with
// 200 items selected.
//   - Align left of the 200, then Undo and Redo, through the view and its canvas, at most 8 times
//     one parse of the composite (ParseInto) plus one Duplicate of it: the command re-reads the
//     composite once and records one undo step, not one per object.
// Timed in the same run against that baseline (bench/support/Harness.h); exit code 1 on a miss.
//
// Run a release build: bench_designer_commands [harness options].

#include "bench/support/Harness.h"
#include "design/Design.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/ImageParse.h"
#include "screens/designer/DesignImageView.h"
#include "screens/designer/DesignerDialogs.h"
#include "screens/designer/DesignerSettings.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

// A design that only hands out its composite.
class BenchDesign : public CDesignInstance
{
public:
    int GetKind() const override { return 5; }
    bool UsesAbstractUnits() const override { return false; }
    bool KindFlag() const override { return false; }
    bool IsEmbeddedKind() const override { return false; }
    bool SupportsCutMarks() const override { return false; }
    bool IsEditable() const override { return true; }
    const CUTMARKS &GetCutMarks() const override { return marks; }
    DesignImagePtr GetDefaultImage(bool) override { return image; }

    CUTMARKS marks;
    DesignImagePtr image;
};

std::shared_ptr<jvqImage::CompositeImage> MakeComposite()
{
    using namespace jvqImage;
    auto page = CreateCompositeImage(TJvqSize(UNITS_INCH, 10, 8, 0));
    for (int i = 0; i < 500; ++i) {
        auto item = CreateCompositeImage(TJvqSize(UNITS_INCH, 0.3, 0.2, 0));
        const Frame left(UNITS_PARENT, 0.25, 0.5, 0.5, 1, 0), right(UNITS_PARENT, 0.75, 0.5, 0.5, 1, 0);
        item->Add(CreateFill(COLORREF(0x102030 + i)), QStringLiteral("a"), left, Placement{1, left});
        item->Add(CreateFill(COLORREF(0x302010 + i)), QStringLiteral("b"), right, Placement{1, right});
        const Frame frame(UNITS_INCH, 0.3 + (i % 25) * 0.38, 0.3 + (i / 25) * 0.38, 0.3, 0.2, 0);
        page->Add(item, QStringLiteral("item%1").arg(i), frame, Placement{1, frame});
    }
    return page;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_designer_commands", argc, argv);
    QApplication app(argc, argv);
    GetDesignerSettings().snapToGrid = false;

    BenchDesign design;
    auto composite = MakeComposite();
    design.image = composite;
    // The commands measured open no dialog.
    CDesignerRealDialogs dialogs;
    CDesignImageView view(dialogs);
    view.resize(1200, 900);
    view.show();
    view.SetDesign(&design);
    std::vector<int> selected;
    for (int i = 1; i <= 200; ++i)
        selected.push_back(i);
    view.Canvas()->SelectItemsAt(selected);
    if (view.SelectionCount() != 200) {
        std::printf("the selection holds %d items, not 200\n", view.SelectionCount());
        return 1;
    }

    int steps = 0;
    // Align, Undo and Redo timed; the Undo after them brings the composite back for the next round.
    auto commands = benchharness::Work::Timed("align 200, undo and redo", [&] {
        benchharness::Stopwatch watch;
        ExecuteCommand(view, CDesignImageView::ID_ALIGN_LEFT);
        ExecuteCommand(view, ID_EDIT_UNDO);
        ExecuteCommand(view, ID_EDIT_REDO);
        const double seconds = watch.Seconds();
        ExecuteCommand(view, ID_EDIT_UNDO);
        ++steps;
        return seconds;
    });
    auto baseline = benchharness::Work("parse and duplicate of the composite", [&] {
        const auto shown = view.GetDesignImage();
        jvqImage::ImageParseItems items;
        jvqImage::TJvqMapping mapping(jvqImage::RECT{0, 0, 1000, 800});
        const jvqImage::Frame frame(jvqImage::UNITS_INCH, 5, 4, 10, 8, 0);
        mapping.SetFrameToRect(frame, mapping.rect);
        jvqImage::ParseInto(shown, mapping, frame, 0, items);
        auto copy = shown->Duplicate();
        if (!copy)
            std::abort();
    });
    bench.Ratio(commands, baseline, 8);

    // The figures must be of the work named: one step per align, and the selection kept.
    bool oneStep = !view.Undo().CanUndo() && view.Undo().CanRedo();
    ExecuteCommand(view, ID_EDIT_REDO);
    oneStep = oneStep && view.Undo().CanUndo() && !view.Undo().CanRedo();
    ExecuteCommand(view, ID_EDIT_UNDO);
    oneStep = oneStep && !view.Undo().CanUndo();
    std::printf("rounds %d, selected %d, undo %d, redo %d\n", steps, view.SelectionCount(), view.Undo().CanUndo(),
                view.Undo().CanRedo());
    if (!oneStep || view.SelectionCount() != 200) {
        std::printf("the commands did not leave one step and the selection\n");
        return 1;
    }
    view.SetDesign(nullptr);
    return bench.Finish();
}
