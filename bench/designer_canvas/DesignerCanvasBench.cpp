// The designer canvas under a drag: a 10 x 8 inch template of 200 objects (20 of them pictures
// of 1500 x 1000 pixels) on a 1200 x 900 canvas with the grid shown and 20 objects selected.
//   - one move step (the frames set, the change handled, the canvas repainted) at most 1.5 times one
//     colour-managed render of that page into the same rectangle: the canvas renders the page once
//     per change and adds little to it;
//   - one rubber-band step at most 0.1 times that render: a band repaints its outline over the kept
//     page image and never renders the composite.
// Both timed in the same run against the render (bench/support/Harness.h); exit code 1 on a miss.
//
// Run a release build: bench_designer_canvas [harness options].

#include "bench/support/Harness.h"
#include "color/IcmRender.h"
#include "engine/imaging/Container.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PictureItem.h"
#include "screens/designer/DesignerSettings.h"
#include "screens/designer/ImageCompositeCtrl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cstdio>
#include <memory>

namespace {

class QuietOwner : public CImageCompositeCtrlUser
{
public:
    void OnMouseDown() override {}
    void EditObject() override {}
    void OnTrackStart() override {}
    void OnTrackMove() override {}
    void OnTrackEnd() override {}
    void OnSelectionChanged() override {}
    void AdjustFrame(Variant &, short) override {}
    void OnImageChanged() override {}
    void BeginChangeBatch() override {}
    void EndChangeBatch() override {}
};

std::shared_ptr<jvqImage::CompositeImage> MakeTemplate()
{
    auto page = jvqImage::CreateCompositeImage(jvqImage::TJvqSize(jvqImage::UNITS_INCH, 10, 8, 0));
    QImage pixels(1500, 1000, QImage::Format_RGB888);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            pixels.setPixel(x, y, qRgb(x * 255 / 1499, y * 255 / 999, (x + y) & 0xff));
    for (int i = 0; i < 200; ++i) {
        std::shared_ptr<jvqImage::IFrameObject> object;
        if (i % 10 == 0) {
            auto bitmap = jvqImage::CreateBitmap();
            bitmap->SetImage(pixels);
            object = jvqImage::CreatePicture(bitmap);
        } else {
            object = jvqImage::CreateFill(jvqImage::COLORREF(0x203040 + i * 0x010305));
        }
        const double x = 0.5 + (i % 20) * 0.45, y = 0.5 + (i / 20) * 0.7;
        const jvqImage::Frame frame(jvqImage::UNITS_INCH, x, y, 0.6, 0.4, 0);
        page->Add(object, QString(), frame, jvqImage::Placement{1, frame});
    }
    return page;
}

void SendMove(QWidget *w, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QApplication::processEvents();
}

void SendPress(QWidget *w, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::processEvents();
}

// A canvas of the measured size showing its own copy of the template, the first 20 objects selected.
struct Canvas {
    QuietOwner owner;
    CImageCompositeCtrl canvas;
    std::shared_ptr<jvqImage::CompositeImage> page = MakeTemplate();

    Canvas(QWidget *window, int x) : canvas(&owner, window)
    {
        canvas.setGeometry(x, 0, 1200, 900);
        canvas.show();
        window->show();
        canvas.SetImage(page);
        std::vector<int> selected;
        for (int i = 1; i <= 20; ++i)
            selected.push_back(i);
        canvas.SelectItemsAt(selected);
        canvas.repaint();
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_designer_canvas", argc, argv);
    QApplication app(argc, argv);
    GetDesignerSettings().showGrid = true;
    GetDesignerSettings().snapToGrid = true;

    // Both canvases in one window: a window that loses its activation ends the drag of its canvas.
    QWidget window;
    window.resize(2400, 900);
    Canvas mover(&window, 0);
    Canvas bander(&window, 1200);
    const QRect page = mover.canvas.GetPageRect();
    // Press inside the selection (the first object) and keep the button down: each step moves by a
    // grid position and back.
    const QRect first = canvas::DeviceRect(mover.canvas.GetItemAt(1)->GetDeviceFrame());
    SendPress(&mover.canvas, first.center());
    const int step = int(mover.canvas.GetGrid().x.subSpacing) + 1;
    bool out = false;
    const int rendersBefore = mover.canvas.GetPageRenderCount();
    int moves = 0;
    auto moveStep = [&] {
        out = !out;
        SendMove(&mover.canvas, first.center() + QPoint(out ? step : 0, 0));
        ++moves;
    };

    // A press on the page outside the selection starts a band.
    SendPress(&bander.canvas, QPoint(page.right() - 20, page.bottom() - 20));
    bool wide = false;
    auto bandStep = [&] {
        wide = !wide;
        SendMove(&bander.canvas, QPoint(page.right() - (wide ? 420 : 400), page.bottom() - (wide ? 320 : 300)));
    };

    QImage target(page.size(), QImage::Format_RGB32);
    const auto shown = mover.page;
    auto render = [&] {
        QPainter painter(&target);
        painter.translate(-page.topLeft());
        painter.fillRect(page, Qt::white);
        IcmTarget icmTarget(&painter);
        IcmDisplay icm(icmTarget);
        jvqImage::TJvqMapping mapping(jvqImage::RECT{page.left(), page.top(), page.left() + page.width(),
                                                     page.top() + page.height()});
        const jvqImage::Frame frame(jvqImage::UNITS_INCH, 5, 4, 10, 8, 0);
        mapping.SetFrameToRect(frame, mapping.rect);
        icm.RenderImage(QString(), shown, mapping, frame, jvqImage::RenderOptions(), 2);
    };

    bench.Ratio({"move step of 20 selected objects", moveStep}, {"render of the page", render}, 1.5);
    bench.Ratio({"rubber-band step", bandStep}, {"render of the page", render}, 0.1);
    const int renders = mover.canvas.GetPageRenderCount() - rendersBefore;
    std::printf("move steps %d, page renders %d, band renders %d\n", moves, renders,
                bander.canvas.GetPageRenderCount());
    // Each move step must have rendered the page, and no band step may have: else the figures
    // above measure the wrong work.
    if (renders < moves / 2 || bander.canvas.GetPageRenderCount() != 1) {
        std::printf("the steps did not repaint as they should\n");
        return 1;
    }
    return bench.Finish();
}
