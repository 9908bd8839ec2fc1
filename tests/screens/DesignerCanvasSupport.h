#pragma once
// Fixtures of the designer canvas tests: a recording owner, composites built in code and a
// canvas shown offscreen at the size the measures are given for.
#include "engine/imaging/Container.h"
#include "engine/imaging/FillObject.h"
#include "screens/designer/DesignerSettings.h"
#include "screens/designer/ImageCompositeCtrl.h"

#include <QApplication>
#include <QStringList>

#include <functional>
#include <memory>

namespace designer_canvas_test {

// Colours as the engine takes them: 0x00bbggrr.
constexpr COLORREF kRedRef = 0x0000ff;
constexpr COLORREF kBlueRef = 0xff0000;

/// Writes down every call of the canvas, in order.
class RecordingOwner : public CImageCompositeCtrlUser
{
public:
    void OnMouseDown() override { calls << "MouseDown"; }
    void EditObject() override { calls << "Edit"; }
    void OnTrackStart() override { calls << "TrackStart"; }
    void OnTrackMove() override { calls << "TrackMove"; }
    void OnTrackEnd() override { calls << "TrackEnd"; }
    void OnSelectionChanged() override { calls << "Selection"; }
    void AdjustFrame(Variant &frame, short handle) override
    {
        calls << QStringLiteral("Adjust%1").arg(handle);
        if (rewrite)
            rewrite(frame);
    }
    void OnImageChanged() override { calls << "Image"; }
    void BeginChangeBatch() override { calls << "Begin"; }
    void EndChangeBatch() override { calls << "End"; }

    int Count(const QString &call) const { return int(calls.count(call)); }

    QStringList calls;
    std::function<void(Variant &)> rewrite;
};

inline std::shared_ptr<jvqImage::CompositeImage> MakePage(double w, double h, int units = jvqImage::UNITS_INCH)
{
    return jvqImage::CreateCompositeImage(jvqImage::TJvqSize(units, w, h, 0));
}

/// A solid fill placed at a frame given by its top-left corner and size.
inline std::shared_ptr<jvqImage::FillObject> AddBox(const std::shared_ptr<jvqImage::CompositeImage> &page,
                                                    double left, double top, double w, double h,
                                                    COLORREF colour = kRedRef, double turn = 0,
                                                    int units = jvqImage::UNITS_INCH)
{
    auto fill = jvqImage::CreateFill(colour);
    const jvqImage::Frame frame(units, left + w / 2, top + h / 2, w, h, turn);
    page->Add(fill, QString(), frame, jvqImage::Placement{1, frame});
    return fill;
}

/// The canvas of the measures: 528 x 428 pixels, so a 10 x 8 inch page lies at (20, 20)-(520, 420).
class CanvasFixture
{
public:
    explicit CanvasFixture(QSize size = QSize(528, 428)) : canvas(&owner)
    {
        GetDesignerSettings() = DesignerSettings();
        GetDesignerSettings().snapToGrid = false;
        canvas.resize(size);
        canvas.show();
        canvas.setFocus();
        QApplication::processEvents();
    }
    ~CanvasFixture() { GetDesignerSettings() = DesignerSettings(); }

    QImage Grab()
    {
        return canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    RecordingOwner owner;
    CImageCompositeCtrl canvas;
};

} // namespace designer_canvas_test
