// Timed program: a letter page (8.5 x 11 in) of 30 portraits printed through the bitmap print
// target to a 300-dpi JPEG file (2550 x 3300 pixels), against the baseline of rendering the
// same page into a picture of that size and saving it as JPEG with the engine directly. The
// target adds only its bookkeeping (names, folder, the hand-over of the pixels to the
// engine, which must not copy them): limit 1.25 times the baseline, as the median of
// per-round ratios of CPU time in alternating rounds (bench/support/Harness.h). Exit code 1
// when it is missed.
//
// Run a release build: bench_print_bitmap [harness options].

#include "bench/support/Harness.h"
#include "composite/Page.h"
#include "composite/Render.h"
#include "engine/imaging/Bitmap.h"
#include "engine/imaging/Container.h"
#include "images/ImagesList.h"
#include "print/PrintSettings.h"
#include "print/PrintToBitmap.h"
#include "platform/registry/SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

constexpr double kPageWidth = 8.5, kPageHeight = 11.0;
constexpr int kDpi = 300;
constexpr int kColumns = 5, kRows = 6;

std::shared_ptr<jvqImage::IBitmap> Portrait(int index)
{
    QImage pixels(600, 750, QImage::Format_RGB888);
    QPainter painter(&pixels);
    QLinearGradient gradient(0, 0, 600, 750);
    gradient.setColorAt(0, QColor::fromHsv((index * 37) % 360, 160, 230));
    gradient.setColorAt(1, QColor::fromHsv((index * 37 + 120) % 360, 200, 90));
    painter.fillRect(pixels.rect(), gradient);
    painter.setBrush(QColor(240, 210, 180));
    painter.drawEllipse(QRect(180, 150, 240, 320));
    painter.end();
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(pixels);
    return bitmap;
}

/// A letter page holding 30 portraits in 5 columns and 6 rows.
class PortraitsPage : public CPage
{
public:
    PortraitsPage() : CPage(nullptr)
    {
        auto image = jvqImage::CreateCompositeImage(jvqImage::TJvqSize(jvqImage::UNITS_INCH, kPageWidth, kPageHeight));
        const double cellW = kPageWidth / kColumns, cellH = kPageHeight / kRows;
        for (int i = 0; i < kColumns * kRows; ++i) {
            const double cx = (i % kColumns + 0.5) * cellW, cy = (i / kColumns + 0.5) * cellH;
            const jvqImage::Frame frame(jvqImage::UNITS_INCH, cx, cy, cellW * 0.85, cellH * 0.85);
            image->Add(CreateImageFrame(Portrait(i), nullptr, nullptr, CROPSCALE{}), QStringLiteral("misc/%1").arg(i),
                       frame, jvqImage::Placement{1, frame});
        }
        m_image = image;
    }
    QString GetTitle() override { return QStringLiteral("Class 5"); }
    jvqImage::TJvqSize GetPageSize() override { return jvqImage::TJvqSize(jvqImage::UNITS_INCH, kPageWidth, kPageHeight); }
    std::shared_ptr<jvqImage::IFrameObject> GetImage(std::int32_t) override { return m_image; }

private:
    std::shared_ptr<jvqImage::IFrameObject> m_image;
};

/// The bitmap target's whole job for one page.
void PrintThroughTarget(PortraitsPage &page)
{
    auto target = CPrintToBitmap::Create(nullptr);
    bool ok = target && target->BeginJob(nullptr, 1);
    ok = ok && target->PrintPage(&page, 1, -1);
    if (!target || !target->EndJob(ok) || !ok) {
        std::fprintf(stderr, "the bitmap target failed (error 0x%08x)\n", target ? unsigned(target->GetError()) : 0u);
        std::exit(2);
    }
}

/// Rendering the page into a picture and saving it with the engine, without the target.
void RenderAndSave(PortraitsPage &page, const QString &file)
{
    const int width = int(kPageWidth * kDpi), height = int(kPageHeight * kDpi);
    QImage pixels(width, height, QImage::Format_RGB888);
    pixels.setDotsPerMeterX(int(kDpi / 0.0254 + 0.5));
    pixels.setDotsPerMeterY(int(kDpi / 0.0254 + 0.5));
    pixels.fill(Qt::white);
    {
        QPainter painter(&pixels);
        RenderPageToDC(&painter, jvqImage::RECT{0, 0, width, height}, &page,
                       jvqImage::TJvqSize(jvqImage::UNITS_INCH, kPageWidth, kPageHeight), false, 1);
    }
    auto bitmap = jvqImage::CreateBitmap();
    bitmap->SetImage(pixels);
    pixels = QImage();
    QueryInterface<jvqImage::IResolution>(bitmap)->SetResolution(kDpi, kDpi);
    bitmap->SaveFile(file, 10, 0, 2);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    benchharness::Harness bench("bench_print_bitmap", argc, argv);
    QApplication app(argc, argv);
    benchharness::KeepFreedMemory();

    ScopedAppSettings store;
    QTemporaryDir dir;
    PrintSettings &s = *PrintSettings::Instance();
    s.Load();
    s.TargetType = PrintSettings::ToBitmapFiles;
    s.SetFilenamePath(dir.filePath(QStringLiteral("target")));
    s.BitmapDPI = kDpi;
    s.BitmapFormat = 10;
    s.BitmapQuality = 2;
    s.FilenameUse = 3;
    s.FilenameExt = QStringLiteral("jpg");

    PortraitsPage page;
    const QString baselineFile = dir.filePath(QStringLiteral("baseline.jpg"));
    PrintThroughTarget(page);
    const QImage check(dir.filePath(QStringLiteral("target/Class 5(1).jpg")));
    if (check.size() != QSize(2550, 3300)) {
        std::fprintf(stderr, "the target wrote %d x %d pixels\n", check.width(), check.height());
        return 2;
    }

    bench.Ratio({"letter page of 30 portraits through the bitmap target", [&] { PrintThroughTarget(page); }},
                {"the same page rendered and saved by the engine", [&] { RenderAndSave(page, baselineFile); }}, 1.25);
    return bench.Finish();
}
