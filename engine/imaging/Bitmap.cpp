/*
 * Holds one picture in memory with its transparency, its resolution and, while they still match,
 * the JPEG bytes it came from, and loads, edits, draws and saves it. Many edits work on a copy of
 * PictureState and assign it through State() at the end, so a failure on the way leaves the old
 * picture whole. A painter lent by GetDC blocks changes until ReleaseDC takes it back. Saving goes
 * through Encode, loading from files through LoadBytes. CreateBitmap adds the chroma-key calls
 * when a keyer is registered.
 */
#include "engine/imaging/Bitmap.h"

#include "engine/imaging/Dib.h"
#include "engine/imaging/FileBytes.h"
#include "engine/imaging/ImageCodecs.h"
#include "engine/imaging/JpegCodec.h"
#include "engine/imaging/PixelOps.h"
#include "engine/imaging/StreamForm.h"
#include "platform/storage/Storage.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace jvqImage {

namespace {

std::mutex g_keyerMutex;
std::shared_ptr<ChromaKeyer> g_keyer;

// Hands out a counted copy made under the lock, so a keyer replaced meanwhile by another thread
// lives on for as long as the caller uses it.
std::shared_ptr<ChromaKeyer> CurrentKeyer()
{
    std::lock_guard lock(g_keyerMutex);
    return g_keyer;
}

// COLORREF keeps red in its lowest byte and QRgb keeps blue there, so 0x000000FF becomes
// 0xFFFF0000: opaque red. The way back drops the alpha.
QRgb ToQRgb(COLORREF c) { return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }
COLORREF ToColorRef(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }

// Qt counts dots per metre: 300 per inch is 11811.02, stored as 11811.
int DpmFromDpi(double dpi) { return dpi > 0 ? int(std::lround(dpi / 0.0254)) : 0; }

// Qt draws a scaled 24-bit picture through its generic pixel fetch, four times slower than a 32-bit
// one: the 30 portraits of a class page at 300 pixels per inch took 89 ms against 20. A scaled draw
// of such a picture converts the part it reads to 32 bits first (Qt's own conversion) and draws that.
//
// Converted whole, a portrait's part is megabytes written out to memory and read back by the draw,
// which cost more than the draw itself. Drawn smoothly with a scale and no turn, the part goes in bands
// of rows instead: each band converts the rows that its lines of the target sample (a cache's worth)
// and draws those lines only, clipped in device pixels. The image each band draws has the part's size,
// with rows outside the band left unread, so every target pixel is computed by the same arithmetic as
// from the part converted whole, and drawn once.
constexpr qsizetype BandBytes = qsizetype(256) << 10;

// The caller must have made sure of a 24-bit image, a transform without turn or vertical flip, and
// heights above zero: the divisions and the row arithmetic below rest on that.
void DrawPartInBands(QPainter &painter, const QRectF &dest, const QImage &image, const QRect &part,
                     const QRectF &from)
{
    const QTransform t = painter.combinedTransform();
    // The target's device rows, and for each the source row its centre samples (bilinear: that row
    // and the next).
    const double top = t.m22() * dest.top() + t.dy(), height = t.m22() * dest.height();
    const double perRow = from.height() / height;
    const auto sourceRow = [&](int y) { return int(std::floor(from.top() + (y + 0.5 - top) * perRow - 0.5)); };
    // The spare pixel on either side is for the width alone. Bands must meet exactly in height, or
    // a line would be drawn twice or left out.
    const QRect across = t.mapRect(dest).toAlignedRect().adjusted(-1, 0, 1, 0);
    int first = int(std::floor(top)), last = int(std::ceil(top + height)) - 1;
    if (painter.hasClipping()) {
        // Lines outside the painter's clip would be converted for nothing; one line is kept to
        // spare at each edge.
        const QRect clip = t.mapRect(painter.clipBoundingRect()).toAlignedRect();
        first = std::max(first, clip.top() - 1);
        last = std::min(last, clip.bottom() + 1);
    }
    const qsizetype rowBytes = qsizetype(part.width()) * 4;
    // A part 1000 pixels wide takes 4000 bytes a row, so a band holds 65 rows; at three source
    // rows to a line that is (65 - 5) / 3 = 20 lines. The lower limits keep the loop moving for
    // very wide parts or strong reductions.
    const int bandRows = int(std::max<qsizetype>(8, BandBytes / rowBytes));
    // Lines per band so that the rows they sample (and two on either side, whatever the rounding)
    // fill the band.
    const int linesPerBand = std::max(1, int(double(bandRows - 5) / perRow));
    const QRectF inPart = from.translated(-part.topLeft());
    const int partRows = part.height();
    for (int line = first; line <= last; line += linesPerBand) {
        const int end = std::min(last + 1, line + linesPerBand);
        // low is the first row converted and high the one after the last. If the last line samples
        // rows 31 and 32, high is 35, so rows 33 and 34 are the two to spare. The bottom is
        // clamped to part.bottom() + 1 because QRect's bottom is the last row itself.
        const int low = std::clamp(sourceRow(line) - 2, part.top(), part.bottom() + 1);
        const int high = std::clamp(sourceRow(end - 1) + 4, part.top(), part.bottom() + 1);
        if (high <= low)
            continue;
        const QImage rows(image.constScanLine(low) + 3 * part.left(), part.width(), high - low, image.bytesPerLine(),
                          QImage::Format_RGB888);
        const QImage band = rows.convertToFormat(QImage::Format_RGB32);
        painter.save();
        // The clip is given in device pixels, so the transform is taken off while it is set and
        // put back afterwards; save and restore keep all this from the caller.
        painter.resetTransform();
        painter.setClipRect(QRect(across.left(), line, across.width(), end - line), Qt::IntersectClip);
        painter.setTransform(t);
        if (band.isNull()) {
            painter.drawImage(dest, image, from); // no memory for the band: Qt's own fetch
        } else {
            // The part's own size over the band's pixels: rows low to high of the part lie in the band,
            // and the clip keeps Qt to the lines that sample those rows.
            const quintptr before = quintptr(low - part.top()) * quintptr(band.bytesPerLine());
            // With low 40 rows below the part's top and 4000 bytes a row, origin lies 160000 bytes
            // ahead of the band, and row 40 of the wrapping image is the band's row 0. Whoever
            // widens the clip above must widen low and high with it, since rows outside them have
            // no pixels behind them. The wrapper owns nothing, so band has to live through the
            // draw.
            const auto *origin = reinterpret_cast<const uchar *>(reinterpret_cast<quintptr>(band.constBits()) - before);
            painter.drawImage(dest, QImage(origin, part.width(), partRows, band.bytesPerLine(), QImage::Format_RGB32),
                              inPart);
        }
        painter.restore();
    }
}

// Chooses between Qt's plain draw, the banded draw and one conversion of the whole part. Pictures
// that are not 24-bit, or that are drawn at their own size, gain nothing from a conversion and go
// straight to Qt.
void DrawPicturePixels(QPainter &painter, const QRectF &dest, const QImage &image, const QRectF &from)
{
    const QTransform t = painter.combinedTransform();
    const bool scaled = t.type() > QTransform::TxTranslate || dest.size() != from.size();
    const QRect part = from.toAlignedRect().intersected(image.rect());
    if (image.format() != QImage::Format_RGB888 || !scaled || part.isEmpty()) {
        painter.drawImage(dest, image, from);
        return;
    }
    // Bands need a target whose lines run along source rows, hence no turn and no upward flip, and
    // a combined transform that is the device transform, because the clip is set in device pixels.
    // The smooth hint is required since the row arithmetic assumes bilinear sampling. Small parts
    // are not worth splitting: 400 by 300 pixels make 480000 bytes, below the limit of 524288, and
    // are converted whole.
    if (t.type() <= QTransform::TxScale && t.m22() > 0 && t == painter.deviceTransform() && dest.height() > 0
        && from.height() > 0 && painter.testRenderHint(QPainter::SmoothPixmapTransform)
        && qsizetype(part.width()) * 4 * part.height() > 2 * BandBytes) {
        DrawPartInBands(painter, dest, image, part, from);
        return;
    }
    // A view of the part, without a copy; the conversion makes the only one.
    const QImage view(image.constScanLine(part.top()) + 3 * part.left(), part.width(), part.height(),
                      image.bytesPerLine(), QImage::Format_RGB888);
    const QImage pixels = view.convertToFormat(QImage::Format_RGB32);
    if (pixels.isNull()) {
        painter.drawImage(dest, image, from);
        return;
    }
    // The converted image starts at the part's corner, so the source rectangle moves by the same
    // amount.
    painter.drawImage(dest, pixels, from.translated(-part.topLeft()));
}

// Sends a bitmap's progress notifications for one operation.
class ProgressReport {
public:
    // With no steps asked for, the list stays empty and nothing is sent. The sinks are copied, so
    // one that leaves the bitmap's list during a notification does not disturb the loops here.
    ProgressReport(const std::vector<std::shared_ptr<IBitmapEvents>> &sinks, int steps, std::intptr_t cookie)
        : m_sinks(steps > 0 ? sinks : std::vector<std::shared_ptr<IBitmapEvents>>()), m_steps(steps),
          m_cookie(cookie)
    {
        for (const auto &s : m_sinks)
            s->OnStart(m_cookie);
    }
    ~ProgressReport()
    {
        // Sends the steps still owed and then the end, also when an exception leaves the
        // operation, so each sink that saw a start sees an end.
        Reached(1, 1);
        for (const auto &s : m_sinks)
            s->OnEnd(m_cookie);
    }
    // Reports every whole step up to the fraction done / total.
    void Reached(qint64 done, qint64 total)
    {
        if (m_sinks.empty() || total <= 0)
            return;
        // With 10 steps, 1 of 4 done gives 10 / 4 = 2, so steps 1 and 2 are sent. A fraction lower
        // than an earlier one sends nothing, and the minimum holds back a done beyond total.
        const int step = int(std::min<qint64>(m_steps, done * m_steps / total));
        while (m_reported < step) {
            ++m_reported;
            for (const auto &s : m_sinks)
                s->OnProgress(m_reported, m_steps, m_cookie);
        }
    }
    ProgressFn Fn()
    {
        // The function keeps a pointer to this report and must not be called after it is gone.
        return [this](int done, int total) { Reached(done, total); };
    }

private:
    std::vector<std::shared_ptr<IBitmapEvents>> m_sinks;
    int m_steps;
    std::intptr_t m_cookie;
    int m_reported = 0;
};

// Failures leave in two ways. Most void methods throw ComError through Throw; file and DIB loads,
// ApplySettings and the Load and Save of IPersistStream run their work inside CodeOf or Loaded and
// return the code instead. New methods should follow whichever way their return type calls for.
class CJvqBitmap : public IBitmap,
                   public ISettings,
                   public IImageEdit,
                   public ILoadOptions,
                   public ISaturation,
                   public IGreyscale,
                   public ITransparencyInfo,
                   public IResolution,
                   public IBitmapProperties,
                   public IPersistStream,
                   public IFileBytesLoad,
                   public ILoadFailure {
public:
    // IBitmap
    int GetWidth() override { return m_image.width(); }
    int GetHeight() override { return m_image.height(); }

    void Reset(int) override
    {
        EnsureNoPainter();
        *State() = PictureState();
        // The transparency remembered from the last file load is kept outside PictureState, so it
        // has to be cleared separately.
        m_fileKind = TransparencyNone;
        m_fileColor = 0;
        m_fileMask = QImage();
    }

    void Create(int width, int height, int bits, int) override
    {
        EnsureNoPainter();
        // The product is taken in 64 bits: 70000 by 70000 would overflow an int and could slip
        // past the limit.
        if (width <= 0 || height <= 0 || qint64(width) * height > MaxPixels())
            Throw(E_INVALIDARG, QStringLiteral("bad bitmap size"));
        // 8 bits means grey; any other depth asked for becomes 24-bit colour.
        QImage img(width, height, bits == 8 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        if (img.isNull())
            Throw(E_OUTOFMEMORY, QStringLiteral("out of memory"));
        img.fill(Qt::white);
        PictureState s;
        s.image = img;
        *State() = s;
    }

    HRESULT LoadPackedDib(const std::uint8_t *bytes, std::size_t count) override
    {
        return CodeOf([&] { return LoadDib(bytes, count); });
    }

    HRESULT LoadDib(const std::uint8_t *bytes, std::size_t count)
    {
        if (!bytes)
            return E_POINTER;
        if (m_painter)
            return E_UNEXPECTED;
        QString why;
        QImage img = ParseDib(bytes, count, -1, MaxPixels(), &why);
        if (img.isNull())
            return E_INVALIDARG;
        PictureState s;
        s.image = img;
        *State() = s;
        return S_OK;
    }

    QByteArray GetPackedDib() override
    {
        if (m_image.isNull())
            Throw(E_FAIL, QStringLiteral("empty bitmap"));
        return MakePackedDib(m_image);
    }

    void LoadFrom(const std::shared_ptr<IBitmap> &source) override
    {
        if (!source)
            Throw(E_POINTER, QStringLiteral("no source bitmap"));
        EnsureNoPainter();
        if (source.get() == static_cast<IBitmap *>(this))
            return;
        // A bitmap of this class hands over its whole state, key colour and JPEG source included;
        // Qt shares the data until one side changes it, so the copy is cheap. Another
        // implementation is read through IBitmap, so its transparency arrives as a mask and no
        // JPEG source comes along.
        if (auto other = std::dynamic_pointer_cast<CJvqBitmap>(source)) {
            other->EnsureNoPainter();
            PictureState s = other->m_state;
            *State() = s;
            return;
        }
        PictureState s;
        s.image = pixels::Normalized(source->GetImage());
        if (auto mask = source->GetMaskBitmap()) {
            s.kind = TransparencyMask;
            s.mask = pixels::ToLuminance(mask->GetImage());
        }
        *State() = s;
    }

    void LoadRect(const std::shared_ptr<IBitmap> &source, const QRect &rect) override
    {
        if (!source)
            Throw(E_POINTER, QStringLiteral("no source bitmap"));
        // Works on a copy, so the source keeps its key colour and pixels, and a bitmap may take a
        // rectangle of itself. The rectangle is cut to the picture: 20 wide starting at 90 in a
        // picture 100 wide leaves 10.
        auto copy = std::make_shared<CJvqBitmap>();
        copy->LoadFrom(source);
        const QRect r = rect.intersected(copy->m_image.rect());
        if (r.isEmpty())
            Throw(E_INVALIDARG, QStringLiteral("rectangle outside the picture"));
        copy->m_state.ConvertKeyToMask();
        PictureState s = copy->m_state;
        s.image = pixels::Normalized(s.image).copy(r);
        if (!s.mask.isNull())
            s.mask = s.mask.copy(r);
        // The JPEG bytes show the full picture, not this part of it.
        s.jpegSource.clear();
        EnsureNoPainter();
        *State() = s;
    }

    HRESULT LoadFile(const QString &path, int flags) override
    {
        return Loaded([&] { return LoadPath(path, -1, QSize(), 1, flags); });
    }

    HRESULT LoadFileOfSize(const QString &path, QSize size, int flags) override
    {
        return Loaded([&] { return LoadPath(path, -2, size, 1, flags); });
    }

    HRESULT LoadFileScaled(const QString &path, int denominator) override
    {
        return Loaded([&] { return LoadPath(path, -1, QSize(), denominator, 0); });
    }

    // IFileBytesLoad
    HRESULT LoadFileBytes(const QByteArray &bytes, const QString &path, int denominator) override
    {
        return Loaded([&] {
            // LoadBytes does not look for a lent painter itself, so each way into it has to;
            // LoadPath makes the same test before reading the file.
            if (m_painter)
                return E_UNEXPECTED;
            ProgressReport progress(m_sinks, m_steps, m_cookie);
            return LoadBytes(bytes, path, -1, QSize(), std::max(1, denominator), 0, progress);
        });
    }

    // ILoadFailure
    QString GetLoadFailure() override { return m_loadFailure; }

    void SaveFile(const QString &path, int format, int bits, int option) override
    {
        EnsureNoPainter();
        if (m_image.isNull())
            Throw(E_FAIL, QStringLiteral("empty bitmap"));
        ProgressReport progress(m_sinks, m_steps, m_cookie);
        QString why;
        // Everything is encoded in memory before the file is touched, so a picture that cannot be
        // encoded leaves an existing file as it was. Encoding counts as half of the progress.
        const QByteArray bytes = Encode(format, bits, option, &why);
        if (bytes.isEmpty())
            Throw(format == FormatUnknown ? E_INVALIDARG : E_FAIL, why);
        progress.Reached(1, 2);
        if (!WriteFileAtomically(path, bytes, &why, ScopedSaveBatch::Current()))
            Throw(E_CANNOT_CREATE_FILE, why);
    }

    void Resize(int width, int height, int bits) override { Scale(width, height, bits, false); }
    void Resample(int width, int height, int bits) override { Scale(width, height, bits, true); }

    void FitToBytes(qint64 budget) override
    {
        const qint64 w = m_image.width(), h = m_image.height();
        if (w == 0 || h == 0 || budget <= 0)
            return;
        // Counts three bytes a pixel. A picture of 2000 by 2000 takes 12000000; a budget of
        // 3000000 gives sqrt(0.25) = 0.5, so 1000 by 1000. Rounding down stays within the budget,
        // except that neither side goes below 1.
        const double s = std::sqrt(double(budget) / (double(w) * double(h) * 3.0));
        if (s >= 1.0)
            return;
        Scale(std::max(1, int(w * s)), std::max(1, int(h * s)), 0, true);
    }

    void Rotate(float turns) override
    {
        EnsureNoPainter();
        if (m_image.isNull())
            return;
        // The angle comes in whole turns. fmod keeps the sign, so -0.25 stays -0.25 and becomes
        // 0.75, which is three quarter turns.
        double t = std::fmod(double(turns), 1.0);
        if (t < 0)
            t += 1.0;
        const double quarters = t * 4.0;
        const double nearest = std::round(quarters);
        // The tolerance catches angles that a float cannot hold exactly and sends them to the
        // exact quarter turn, which swaps the sides where needed. The remainder by 4 covers a
        // value rounded up to a full turn.
        if (std::fabs(quarters - nearest) < 1e-6) {
            QuarterTurn(int(nearest) % 4);
            return;
        }
        PictureState s = m_state;
        s.ConvertKeyToMask();
        const double radians = t * 2.0 * M_PI;
        // Image and mask get the same angle, so the transparency stays with its pixels.
        s.image = pixels::RotateKeepSize(s.image, radians, 255);
        if (!s.mask.isNull())
            s.mask = pixels::RotateKeepSize(s.mask, radians, 255);
        s.jpegSource.clear();
        *State() = s;
    }

    void ReduceColors() override
    {
        EnsureNoPainter();
        if (m_image.isNull())
            return;
        if (m_image.format() == QImage::Format_Indexed8)
            return;
        State()->image = pixels::ReducedTo256(m_image);
        State()->jpegSource.clear();
    }

    // Pixels are left alone, so a JPEG source stays valid and can still be saved as it is.
    void RemoveTransparency() override
    {
        EnsureNoPainter();
        PictureState *s = State();
        s->kind = TransparencyNone;
        s->color = 0;
        s->mask = QImage();
    }

    void HueKey(float hue, float range1, float range2, float minSaturation, float minValue) override
    {
        EnsureNoPainter();
        if (m_image.isNull())
            return;
        // Taken from the present pixels, before any colour key becomes a mask; the two are then
        // joined. Where the old mask has 200 and the new one 90, the result is 90.
        const QImage keyMask = pixels::HueKeyMask(m_image, hue, range1, range2, minSaturation, minValue);
        PictureState s = m_state;
        s.ConvertKeyToMask();
        if (!s.mask.isNull()) {
            // Both hide: keep the smaller of the two visibilities.
            for (int y = 0; y < keyMask.height(); ++y) {
                std::uint8_t *d = s.mask.scanLine(y);
                const std::uint8_t *k = keyMask.constScanLine(y);
                for (int x = 0; x < keyMask.width(); ++x)
                    d[x] = std::min(d[x], k[x]);
            }
        } else {
            s.mask = keyMask;
        }
        s.kind = TransparencyMask;
        // If the key hit nothing and no transparency was there before, the bitmap ends up with
        // none rather than with a mask of 255 throughout.
        s.DropOpaqueMask();
        *State() = s;
    }

    // Stores the colour alone and replaces any mask. The mask for it is worked out when drawing,
    // or when an edit calls ConvertKeyToMask.
    void MakeColorTransparent(COLORREF color) override
    {
        EnsureNoPainter();
        PictureState *s = State();
        s->kind = TransparencyColor;
        s->color = ToQRgb(color);
        s->mask = QImage();
    }

    void SetMask(const std::shared_ptr<IBitmap> &mask) override
    {
        EnsureNoPainter();
        if (!mask) {
            RemoveTransparency();
            return;
        }
        if (m_image.isNull())
            Throw(E_FAIL, QStringLiteral("empty bitmap"));
        QImage grey = pixels::ToLuminance(pixels::Normalized(mask->GetImage()));
        if (grey.isNull())
            Throw(E_INVALIDARG, QStringLiteral("empty mask"));
        // Other code walks picture and mask with the same coordinates, so the mask must be brought
        // to the picture's size here.
        if (grey.size() != m_image.size())
            grey = pixels::Resampled(grey, m_image.width(), m_image.height(), true);
        PictureState *s = State();
        s->kind = TransparencyMask;
        s->mask = grey;
        s->color = 0;
    }

    void PrepareMask() override
    {
        EnsureNoPainter();
        if (m_image.isNull())
            return;
        // Starting from an empty state drops the transparency and the JPEG source together with
        // the colours.
        PictureState s;
        s.image = pixels::ToLuminance(m_image);
        *State() = s;
    }

    // Gives a new bitmap, or null for an opaque picture; a colour key is turned into a mask for
    // the caller while this bitmap keeps the key. Changing the result does not change this one.
    std::shared_ptr<IBitmap> GetMaskBitmap() override
    {
        QImage mask;
        if (m_state.kind == TransparencyMask)
            mask = m_state.mask;
        else if (m_state.kind == TransparencyColor)
            mask = pixels::ColorKeyMask(m_image, m_state.color);
        if (mask.isNull())
            return nullptr;
        mask.setDotsPerMeterX(m_image.dotsPerMeterX());
        mask.setDotsPerMeterY(m_image.dotsPerMeterY());
        auto out = std::make_shared<CJvqBitmap>();
        out->m_state.image = mask;
        return out;
    }

    void Process(const std::shared_ptr<IBitmapProcess> &processor, int) override
    {
        EnsureNoPainter();
        if (!processor)
            Throw(E_POINTER, QStringLiteral("no processor"));
        auto raster = QueryInterface<IBitmapProcessRaster>(processor);
        if (!raster)
            Throw(E_NOINTERFACE, QStringLiteral("the processor has no raster interface"));
        if (m_image.isNull())
            return;
        // The record's length field has 16 bits, so the widest line is 21845 pixels: 21845 * 3 =
        // 65535.
        if (qint64(m_image.width()) * 3 > 0xFFFF)
            Throw(E_INVALIDARG, QStringLiteral("lines too long for the raster record"));
        QString name;
        Check(processor->GetDescription(&name));
        std::int32_t order[3] = {0, 1, 2};
        Check(raster->GetChannelOrder(order));
        // Each entry serves as a byte offset within a pixel in RunLines; a value outside 0 to 2
        // would write into a neighbouring pixel or past the record.
        for (int i = 0; i < 3; ++i)
            if (order[i] < 0 || order[i] > 2)
                Throw(E_INVALIDARG, QStringLiteral("bad channel order"));
        Check(processor->Begin());
        // The processor works on this copy. If a line or End fails, Check throws and the bitmap
        // keeps its old pixels.
        PictureState s = m_state;
        s.image = pixels::ToRgb(s.image);
        RunLines(*raster, s.image, order);
        // The processor cannot say whether it moves pixels; running it over the mask too
        // keeps the transparency with its pixels when it does.
        if (s.kind == TransparencyMask) {
            QImage maskRgb = pixels::ToRgb(s.mask);
            RunLines(*raster, maskRgb, order);
            s.mask = pixels::ToLuminance(maskRgb);
        }
        Check(processor->End());
        s.jpegSource.clear();
        *State() = s;
    }

    void SetProgress(int steps, std::intptr_t cookie) override
    {
        m_steps = std::max(0, steps);
        m_cookie = cookie;
    }

    // A sink advised twice is told twice, and Unadvise takes away one entry at a time.
    void Advise(const std::shared_ptr<IBitmapEvents> &sink) override
    {
        if (!sink)
            Throw(E_POINTER, QStringLiteral("no sink"));
        m_sinks.push_back(sink);
    }

    void Unadvise(const std::shared_ptr<IBitmapEvents> &sink) override
    {
        auto it = std::find(m_sinks.begin(), m_sinks.end(), sink);
        if (it == m_sinks.end())
            Throw(E_INVALIDARG, QStringLiteral("sink not advised"));
        m_sinks.erase(it);
    }

    void SetStreamOptions(int, int) override {}

    void SaveToStream(IStream *stream, int flags) override
    {
        if (!stream)
            Throw(E_POINTER, QStringLiteral("no stream"));
        EnsureNoPainter();
        StreamPicture pic;
        pic.image = m_image;
        pic.kind = m_state.kind;
        pic.color = ToColorRef(m_state.color);
        pic.mask = m_state.mask;
        pic.jpegSource = m_state.jpegSource;
        WriteAll(stream, SerializeStreamPicture(
                             pic, (flags & StreamSaveFastDeflate) ? RowDeflate::Fast : RowDeflate::Fixed));
    }

    void LoadFromStream(IStream *stream, int) override
    {
        if (!stream)
            Throw(E_POINTER, QStringLiteral("no stream"));
        EnsureNoPainter();
        StreamPicture pic;
        QString why;
        bool read = false;
        try {
            read = ReadStreamPicture(stream, pic, &why);
        } catch (const std::bad_alloc &) {
            // This method reports through ComError, so running out of memory is translated here
            // for callers that do not go through CodeOf.
            Throw(E_OUTOFMEMORY, QStringLiteral("out of memory"));
        }
        if (!read)
            Throw(E_FILE_INVALID, why);
        PictureState s;
        s.image = pic.image;
        s.kind = pic.kind;
        s.color = ToQRgb(pic.color);
        s.mask = pic.mask;
        s.jpegSource = pic.jpegSource;
        // Records the resolution that belongs to the JPEG bytes. Encode compares it with the
        // image's, so without these two lines a picture read with a resolution would be encoded
        // anew on every JPEG save.
        s.jpegDpmX = s.image.dotsPerMeterX();
        s.jpegDpmY = s.image.dotsPerMeterY();
        *State() = s;
    }

    void SaveToStreamAs(IStream *stream, int format, int bits, int option) override
    {
        if (!stream)
            Throw(E_POINTER, QStringLiteral("no stream"));
        if (format != FormatJpeg && format != FormatPng)
            Throw(E_INVALIDARG, QStringLiteral("streams take JPEG or PNG"));
        EnsureNoPainter();
        if (m_image.isNull())
            Throw(E_FAIL, QStringLiteral("empty bitmap"));
        ProgressReport progress(m_sinks, m_steps, m_cookie);
        QString why;
        // Encoded in full before the first write, so a failure to encode puts nothing into the
        // stream.
        const QByteArray bytes = Encode(format, bits, option, &why);
        if (bytes.isEmpty())
            Throw(E_FAIL, why);
        WriteAll(stream, bytes);
    }

    QPainter *GetDC() override
    {
        if (m_painter)
            Throw(E_UNEXPECTED, QStringLiteral("the painter is already lent"));
        if (m_image.isNull())
            Throw(E_FAIL, QStringLiteral("empty bitmap"));
        PictureState *s = State();
        // QPainter cannot paint on an indexed image, so the pixels become plain colour first. The
        // JPEG source goes at once, since what the caller will paint is not known.
        s->image = pixels::ToRgb(s->image);
        s->jpegSource.clear();
        // Paints straight into m_state.image. The bitmap keeps ownership: the caller must give the
        // same pointer back to ReleaseDC and must not delete it.
        m_painter = std::make_unique<QPainter>(&s->image);
        if (!m_painter->isActive()) {
            m_painter.reset();
            Throw(E_FAIL, QStringLiteral("cannot paint on the bitmap"));
        }
        return m_painter.get();
    }

    void ReleaseDC(QPainter *painter) override
    {
        if (!m_painter || painter != m_painter.get())
            Throw(E_INVALIDARG, QStringLiteral("not the lent painter"));
        m_painter->end();
        m_painter.reset();
    }

    void Draw(QPainter &painter, const QRectF &dest, const QRectF &src) override
    {
        if (m_image.isNull())
            return;
        QImage shown;
        if (m_state.kind == TransparencyNone) {
            shown = m_image;
        } else {
            const QImage mask = m_state.kind == TransparencyMask ? m_state.mask
                                                                 : pixels::ColorKeyMask(m_image, m_state.color);
            // The mask's grey becomes the alpha: 0 hides, 255 shows, and 128 gives 0x80, about
            // half. Format_ARGB32 is not premultiplied, so the colour bytes need no scaling. Being
            // 32-bit already, the image then goes straight to Qt's own draw in DrawPicturePixels.
            shown = pixels::ToRgb(m_image).convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < shown.height(); ++y) {
                QRgb *p = reinterpret_cast<QRgb *>(shown.scanLine(y));
                const std::uint8_t *m = mask.constScanLine(y);
                for (int x = 0; x < shown.width(); ++x)
                    p[x] = (p[x] & 0x00FFFFFFu) | (std::uint32_t(m[x]) << 24);
            }
        }
        const QRectF from = src.isNull() ? QRectF(m_image.rect()) : src;
        DrawPicturePixels(painter, dest, shown, from);
    }

    QImage GetImage() override { return m_image; }

    void SetImage(const QImage &image) override
    {
        EnsureNoPainter();
        PictureState s;
        // The alpha channel is split off into the mask, so that the image itself stays without
        // alpha like those from other sources. Converting to Format_ARGB32 first also undoes
        // premultiplied colours. An alpha of 255 throughout leaves no mask behind.
        if (image.hasAlphaChannel()) {
            const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
            s.image = pixels::ToRgb(argb);
            QImage mask(argb.width(), argb.height(), QImage::Format_Grayscale8);
            for (int y = 0; y < argb.height(); ++y) {
                const QRgb *p = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
                std::uint8_t *m = mask.scanLine(y);
                for (int x = 0; x < argb.width(); ++x)
                    m[x] = std::uint8_t(qAlpha(p[x]));
            }
            s.kind = TransparencyMask;
            s.mask = mask;
            s.DropOpaqueMask();
        } else {
            s.image = pixels::Normalized(image);
        }
        // Set again from the source, so the resolution does not depend on what the conversions
        // above carry along.
        s.image.setDotsPerMeterX(image.dotsPerMeterX());
        s.image.setDotsPerMeterY(image.dotsPerMeterY());
        *State() = s;
    }

    // ISettings
    HRESULT ApplySettings(const Variant &settings) override
    {
        return CodeOf([&] { return ApplySettingsBlock(settings); });
    }

    HRESULT ApplySettingsBlock(const Variant &settings)
    {
        if (settings.IsEmpty())
            return S_OK;
        const SafeArray *array = settings.parray();
        if ((settings.Type() & VT_TYPEMASK) != VT_UI1 || !settings.IsArray() || !array
            || array->ElementType() != VT_UI1)
            return E_INVALIDARG;
        const std::uint64_t count = array->ElementCount();
        // 1024 bytes are a master table followed by one for each channel; 768 are the three
        // channel tables; 256 are one table used for all three channels. Without a master table
        // the identity is put in its place, where entry i is i.
        if (count != 256 * 4 && count != 256 * 3 && count != 256)
            return E_INVALIDARG;
        const int tables = int(count / 256);
        // A 4 x 256 array (dimension 1 the channel) interleaves the tables; every other
        // shape keeps each 256-entry table in one run.
        const bool interleaved = array->Dims() == 2 && array->Bounds()[0].cElements == std::uint32_t(tables);
        // Entry 10 of table 2 out of 4 is byte 10 * 4 + 2 = 42 when interleaved, and byte 2 * 256
        // + 10 = 522 when each table is one run.
        auto at = [&](int table, int i) {
            const auto data = array->Data();
            return interleaved ? data[size_t(i) * tables + table] : data[size_t(table) * 256 + i];
        };
        pixels::Curves curves;
        for (int i = 0; i < 256; ++i) {
            curves.master[i] = tables == 4 ? at(0, i) : std::uint8_t(i);
            for (int c = 0; c < 3; ++c)
                curves.channel[c][i] = tables == 4 ? at(c + 1, i) : tables == 3 ? at(c, i) : at(0, i);
        }
        // Checked after the block itself, so malformed settings give E_INVALIDARG even while a
        // painter is lent.
        if (m_painter)
            return E_UNEXPECTED;
        if (m_image.isNull())
            return S_OK;
        PictureState *s = State();
        s->image = pixels::ApplyCurves(s->image, curves);
        s->jpegSource.clear();
        return S_OK;
    }

    // IImageEdit
    void FlipY() override
    {
        Geometric([](const QImage &i) { return pixels::MirrorY(i); }, IID_IImageEdit);
    }
    void FlipX() override
    {
        Geometric([](const QImage &i) { return pixels::MirrorX(i); }, IID_IImageEdit);
    }

    void Sharpen(std::int16_t kernel, std::int16_t strength) override
    {
        if (kernel != 3 && kernel != 5 && kernel != 7)
            Throw(E_INVALIDARG, QStringLiteral("sharpen kernel must be 3, 5 or 7"), IID_IImageEdit);
        if (strength < 0)
            Throw(E_INVALIDARG, QStringLiteral("negative sharpen strength"), IID_IImageEdit);
        EnsureNoPainter();
        if (m_image.isNull())
            return;
        PictureState *s = State();
        // The strength comes in hundredths: 150 is passed on as 1.5.
        s->image = pixels::Sharpened(s->image, kernel, strength / 100.0);
        s->jpegSource.clear();
    }

    void CropWindow(const QRect &window, COLORREF fill) override
    {
        EnsureNoPainter();
        if (m_image.isNull())
            Throw(E_FAIL, QStringLiteral("empty bitmap"), IID_IImageEdit);
        if (window.width() <= 0 || window.height() <= 0
            || qint64(window.width()) * window.height() > MaxPixels())
            Throw(E_INVALIDARG, QStringLiteral("bad window"), IID_IImageEdit);
        PictureState s = m_state;
        // The key has to become a mask before the window adds its fill; otherwise a fill of the
        // key colour would turn transparent, although the area outside the picture is meant to
        // show.
        s.ConvertKeyToMask();
        s.image = pixels::Window(s.image, window, ToQRgb(fill));
        if (!s.mask.isNull()) {
            // What lies outside the picture shows the fill.
            QImage m = pixels::Window(s.mask, window, qRgb(255, 255, 255));
            s.mask = m;
        }
        s.jpegSource.clear();
        *State() = s;
    }

    void QuarterTurn(int turns) override
    {
        Geometric([turns](const QImage &i) { return pixels::QuarterTurns(i, turns); }, IID_IImageEdit);
    }

    // ILoadOptions
    void SetLoadOption(int) override {}

    // ISaturation
    void SetSaturation(float factor) override
    {
        EnsureNoPainter();
        if (m_image.isNull())
            return;
        PictureState *s = State();
        s->image = pixels::Saturated(s->image, factor);
        s->jpegSource.clear();
    }

    // IGreyscale
    void ConvertToGrey() override
    {
        EnsureNoPainter();
        if (m_image.isNull() || m_image.format() == QImage::Format_Grayscale8)
            return;
        PictureState s = m_state;
        // Once the picture is grey, its pixels no longer hold the key colour, so the mask is taken
        // while they still do.
        s.ConvertKeyToMask();
        s.image = pixels::ToLuminance(s.image);
        if (s.image.isNull())
            Throw(E_OUTOFMEMORY, QStringLiteral("out of memory"));
        s.jpegSource.clear();
        *State() = s;
    }

    // ITransparencyInfo
    int GetTransparencyKind() override { return m_fileKind; }
    COLORREF GetTransparentColor() override { return m_fileKind == TransparencyColor ? ToColorRef(m_fileColor) : 0; }
    std::shared_ptr<IBitmap> GetTransparencyMask() override
    {
        if (m_fileKind != TransparencyMask || m_fileMask.isNull())
            return nullptr;
        auto out = std::make_shared<CJvqBitmap>();
        out->m_state.image = m_fileMask;
        return out;
    }

    // IResolution
    void SetResolution(double xdpi, double ydpi) override
    {
        if (xdpi <= 0 || ydpi <= 0 || xdpi > 1e6 || ydpi > 1e6)
            Throw(E_INVALIDARG, QStringLiteral("bad resolution"), IID_IResolution);
        EnsureNoPainter();
        PictureState *s = State();
        // Pixels do not change, so the JPEG source is kept; Encode notices the different
        // resolution and encodes anew. Whole dots per metre lose a little: 300 is stored as 11811
        // and read back as 299.9994.
        s->image.setDotsPerMeterX(DpmFromDpi(xdpi));
        s->image.setDotsPerMeterY(DpmFromDpi(ydpi));
    }
    double GetXResolution() override { return m_image.dotsPerMeterX() * 0.0254; }
    double GetYResolution() override { return m_image.dotsPerMeterY() * 0.0254; }

    // IBitmapProperties
    bool HoldsJpegSource() override { return !m_state.jpegSource.isEmpty(); }
    bool HasTransparency() override { return m_state.kind != TransparencyNone; }

    // IPersistStream
    CLSID GetClassID() override { return CLSID_Bitmap; }
    HRESULT IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
    HRESULT Load(IStream *stream) override
    {
        const HRESULT hr = CodeOf([&] {
            LoadFromStream(stream, 0);
            return S_OK;
        });
        // LoadFromStream marks the bitmap changed through State(), but right after a load it
        // equals what the stream holds, so the mark is taken off again.
        if (SUCCEEDED(hr))
            m_dirty = false;
        return hr;
    }
    HRESULT Save(IStream *stream, bool clearDirty) override
    {
        const HRESULT hr = CodeOf([&] {
            SaveToStream(stream, 0);
            return S_OK;
        });
        if (SUCCEEDED(hr) && clearDirty)
            m_dirty = false;
        return hr;
    }
    HRESULT GetSizeMax(std::uint64_t *size) override
    {
        if (!size)
            return E_POINTER;
        const std::uint64_t raw = std::uint64_t(m_image.width()) * std::uint64_t(m_image.height());
        // Three bytes a pixel and a small allowance: 1000 by 1000 pixels give 3000000 + 1000 + 64
        // = 3001064. The larger of this and the JPEG source is counted below.
        const std::uint64_t rows = raw * 3 + raw / 1000 + 64;
        *size = 29 + 2 + 768 + 4 + std::max<std::uint64_t>(rows, std::uint64_t(m_state.jpegSource.size())) + 4 +
                (m_state.kind == TransparencyMask ? raw + raw / 1000 + 64 : 0);
        return S_OK;
    }

protected:
    // Everything a copy (slot 21) carries.
    struct PictureState {
        QImage image;
        // Says which of the next two fields counts: color for a key, mask for a mask.
        int kind = TransparencyNone;
        QRgb color = 0;
        // One grey byte a pixel, 255 visible and 0 hidden, in the size of the image. An edit that
        // changes the size or moves pixels must do the same here.
        QImage mask;
        QByteArray jpegSource; // empty once the pixels differ from the file's
        // The image's resolution when jpegSource was taken. A later difference means the JPEG
        // bytes would save the wrong resolution, so Encode does not use them.
        int jpegDpmX = 0, jpegDpmY = 0;

        // Called before edits that compute new pixel values, after which a pixel might no longer
        // equal the key colour or might come to equal it by chance. Does nothing for the other
        // kinds.
        void ConvertKeyToMask()
        {
            if (kind == TransparencyColor) {
                mask = pixels::ColorKeyMask(image, color);
                kind = TransparencyMask;
                color = 0;
            }
        }
        // Stops at the first pixel below 255, so the full scan is paid for just when the mask can
        // go.
        void DropOpaqueMask()
        {
            if (kind != TransparencyMask)
                return;
            for (int y = 0; y < mask.height(); ++y) {
                const std::uint8_t *m = mask.constScanLine(y);
                for (int x = 0; x < mask.width(); ++x)
                    if (m[x] != 255)
                        return;
            }
            kind = TransparencyNone;
            mask = QImage();
        }
    };

    // Every change of the picture goes through here.
    PictureState *State()
    {
        // Marks the change before the caller has written anything, so checks that can fail belong
        // ahead of the call. Code that merely reads uses m_state or m_image and leaves the mark
        // alone.
        m_dirty = true;
        return &m_state;
    }

    [[noreturn]] void Throw(HRESULT hr, const QString &why, const IID &iid = IID_IBitmap) const
    {
        ThrowImagingError(hr, iid, why);
    }

    void Check(HRESULT hr) const
    {
        if (FAILED(hr))
            Throw(hr, QStringLiteral("raster processor failed"));
    }

    // The painter from GetDC draws into the memory of m_state.image. Replacing or converting the
    // image meanwhile would leave it painting on something that is no longer the picture, so
    // changes are refused until ReleaseDC.
    void EnsureNoPainter() const
    {
        if (m_painter)
            Throw(E_UNEXPECTED, QStringLiteral("the bitmap's painter is still lent"));
    }

    template <class Fn>
    void Geometric(Fn fn, const IID &iid)
    {
        if (m_painter)
            Throw(E_UNEXPECTED, QStringLiteral("the bitmap's painter is still lent"), iid);
        if (m_image.isNull())
            return;
        // For operations that move pixels without altering their values: the same function serves
        // image and mask, which keeps the two aligned, and a colour key can stay a key because the
        // pixels still match it.
        PictureState s = m_state;
        s.image = fn(s.image);
        if (!s.mask.isNull())
            s.mask = fn(s.mask);
        s.jpegSource.clear();
        *State() = s;
    }

    // bits 24 makes the result 24-bit colour; anything else keeps the pixel format.
    void Scale(int width, int height, int bits, bool smooth)
    {
        EnsureNoPainter();
        if (width <= 0 || height <= 0 || qint64(width) * height > MaxPixels())
            Throw(E_INVALIDARG, QStringLiteral("bad size"));
        if (m_image.isNull())
            Throw(E_FAIL, QStringLiteral("empty bitmap"));
        ProgressReport progress(m_sinks, m_steps, m_cookie);
        PictureState s = m_state;
        const bool toColour = bits == 24 && s.image.format() != QImage::Format_RGB888;
        // Nothing to do: the bitmap is not marked changed and its JPEG source survives, so a later
        // JPEG save can still pass the original bytes through.
        if (s.image.width() == width && s.image.height() == height && !toColour)
            return;
        s.ConvertKeyToMask();
        s.image = pixels::Resampled(s.image, width, height, smooth);
        if (toColour)
            s.image = pixels::ToRgb(s.image);
        if (s.image.isNull())
            Throw(E_OUTOFMEMORY, QStringLiteral("out of memory"));
        if (!s.mask.isNull())
            s.mask = pixels::Resampled(s.mask, width, height, smooth);
        s.jpegSource.clear();
        *State() = s;
    }

    HRESULT LoadPath(const QString &path, int page, QSize size, int denominator, int flags)
    {
        if (m_painter)
            return E_UNEXPECTED;
        QByteArray bytes;
        const HRESULT read = ReadPictureFile(path, bytes);
        if (read != S_OK) {
            m_loadFailure = PictureFileReadFailureText(read);
            return read;
        }
        ProgressReport progress(m_sinks, m_steps, m_cookie);
        return LoadBytes(bytes, path, page, size, denominator, flags, progress);
    }

    HRESULT LoadBytes(const QByteArray &bytes, const QString &path, int page, QSize size, int denominator, int flags,
                      ProgressReport &progress)
    {
        if (page == -2) {
            // Page -2 asks for the picture of exactly the given size. indexOf gives -1 when there
            // is none, and -1 is also the page that LoadFile passes on, so it must be caught here
            // or the decoder would take a miss for an ordinary load.
            const QList<QSize> sizes = PictureSizes(bytes, path);
            page = int(sizes.indexOf(size));
            if (page < 0) {
                m_loadFailure = QStringLiteral("The file holds no picture of the size asked for.");
                return E_INVALIDARG;
            }
        }
        DecodedPicture pic;
        QString why;
        if (!DecodePicture(bytes, path, page, denominator, pic, &why, progress.Fn())) {
            m_loadFailure = PictureFailureText(pic.format, why);
            return E_FILE_INVALID;
        }
        PictureState s;
        s.image = flags == 24 ? pixels::ToRgb(pic.image) : pic.image;
        s.image.setDotsPerMeterX(pic.image.dotsPerMeterX());
        s.image.setDotsPerMeterY(pic.image.dotsPerMeterY());
        s.kind = pic.kind;
        s.color = pic.color;
        s.mask = pic.mask;
        // A grey JPEG forced to 24 bits no longer matches its file, so the source bytes are kept
        // just when the pixel format came through unchanged.
        if (s.image.format() == pic.image.format())
            s.jpegSource = pic.jpegSource;
        s.jpegDpmX = s.image.dotsPerMeterX();
        s.jpegDpmY = s.image.dotsPerMeterY();
        *State() = s;
        // The file's own transparency, set once the load has succeeded; a failed load leaves the
        // values of the one before.
        m_fileKind = pic.kind;
        m_fileColor = pic.color;
        m_fileMask = pic.mask;
        return S_OK;
    }

    // The file bytes of a save code; a JPEG save passes the source through while the
    // pixels and the resolution are those of the file.
    QByteArray Encode(int format, int bits, int option, QString *why) const
    {
        const PictureState &s = m_state;
        const bool grey = s.image.format() == QImage::Format_Grayscale8;
        // Handing back the original bytes avoids a second round of JPEG loss; option plays no part
        // then. The depth must agree too: 0 takes the picture as it is, 24 needs a colour image
        // and 8 a grey one. A grey picture saved with 24 bits is therefore encoded anew.
        if (format == FormatJpeg && !s.jpegSource.isEmpty() && s.image.dotsPerMeterX() == s.jpegDpmX
            && s.image.dotsPerMeterY() == s.jpegDpmY && (bits == 0 || (bits == 24 && !grey) || (bits == 8 && grey)))
            return s.jpegSource;
        EncodeRequest request;
        request.image = s.image;
        request.kind = s.kind;
        request.color = s.color;
        request.mask = s.mask;
        request.format = format;
        request.bits = bits;
        request.quality = JpegQualityForOption(option);
        return EncodePicture(request, why);
    }

    void RunLines(IBitmapProcessRaster &raster, QImage &rgb, const std::int32_t order[3])
    {
        const int w = rgb.width();
        const int n = w * 3;
        // A record is a length in two bytes, low byte first, and then the pixels. A line of 100
        // pixels has 300 bytes, so it starts with 0x2C, 0x01.
        std::vector<std::uint8_t> record(size_t(n) + 2);
        record[0] = std::uint8_t(n & 0xFF);
        record[1] = std::uint8_t((n >> 8) & 0xFF);
        for (int y = 0; y < rgb.height(); ++y) {
            std::uint8_t *row = rgb.scanLine(y);
            std::uint8_t *line = record.data() + 2;
            // order says where each channel goes: with 2, 1, 0 the first channel lands in the
            // pixel's third byte. The loop after the call reads back through the same table, so
            // the row returns to its own order.
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    line[3 * x + order[c]] = row[3 * x + c];
            Check(raster.ProcessLine(y, record.data()));
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = line[3 * x + order[c]];
        }
    }

    void WriteAll(IStream *stream, const QByteArray &bytes)
    {
        qsizetype pos = 0;
        while (pos < bytes.size()) {
            // The stream counts in 32 bits, so long data goes in pieces of at most 16777216 bytes:
            // 40000000 bytes take three writes, the last one of 6445568.
            const std::uint32_t n = std::uint32_t(std::min<qsizetype>(bytes.size() - pos, 1 << 24));
            std::uint32_t written = 0;
            const HRESULT hr = stream->Write(bytes.constData() + pos, n, &written);
            // In the words every other write of a job's file fails with (a full disk, a
            // device error), not a private one.
            if (FAILED(hr))
                Throw(hr, SystemMessageText(hr).trimmed());
            // A write that reports success but takes fewer bytes is treated as a full medium, not
            // tried again.
            if (written != n)
                Throw(STG_E_MEDIUMFULL, SystemMessageText(STG_E_MEDIUMFULL).trimmed());
            pos += n;
        }
    }

    // A file load's code, with the reason of a failure kept for GetLoadFailure.
    template <class Load>
    HRESULT Loaded(Load &&load)
    {
        m_loadFailure.clear();
        const HRESULT hr = CodeOf(std::forward<Load>(load));
        // The general text is a fallback for failures that gave no reason of their own.
        // E_UNEXPECTED, returned while a painter is lent, ends in "error 0x8000ffff".
        if (hr != S_OK && m_loadFailure.isEmpty())
            m_loadFailure = hr == E_OUTOFMEMORY
                ? QStringLiteral("There is not enough memory to read the picture.")
                : QStringLiteral("The picture cannot be read (error 0x%1).").arg(std::uint32_t(hr), 8, 16, QLatin1Char('0'));
        return hr;
    }

    PictureState m_state;
    // A name for reading the image inside the state. It follows every assignment to m_state, and
    // being const it keeps writers on the way through State().
    const QImage &m_image = m_state.image;
    // What the last successful file load found, as reported by ITransparencyInfo. Edits, stream
    // loads and DIB loads do not touch these three; HasTransparency tells of the present picture
    // instead. Reset clears them.
    int m_fileKind = TransparencyNone;
    QRgb m_fileColor = 0;
    QImage m_fileMask;
    int m_steps = 0;
    std::intptr_t m_cookie = 0;
    std::vector<std::shared_ptr<IBitmapEvents>> m_sinks;
    // Declared after m_state so that it is destroyed first: a painter must not outlive the image
    // it paints on.
    std::unique_ptr<QPainter> m_painter;
    bool m_dirty = false;
    QString m_loadFailure;
};

// A bitmap that also offers the chroma-key calls, made while a keyer is registered.
class CJvqKeyedBitmap : public CJvqBitmap, public IChromaKeyText, public IChromaKeyAreas {
public:
    // Keeps the keyer it was made with, even if another is registered later.
    explicit CJvqKeyedBitmap(std::shared_ptr<ChromaKeyer> keyer) : m_keyer(std::move(keyer)) {}

    void ApplyChromaKeyText(const QString &parameters) override
    {
        EnsureNoPainter();
        m_keyer->ApplyText(*this, parameters);
    }
    void ApplyChromaKeyAreas(const QString &protect, const QString &garbage, float turns) override
    {
        // Refused here while a painter is lent, before the keyer has started its work on this
        // bitmap.
        EnsureNoPainter();
        m_keyer->ApplyAreas(*this, protect, garbage, turns);
    }

private:
    std::shared_ptr<ChromaKeyer> m_keyer;
};

} // namespace

// A null keyer turns the feature off for bitmaps made from now on. Those already made keep the
// class and the keyer they were born with.
void RegisterChromaKeyer(std::shared_ptr<ChromaKeyer> keyer)
{
    std::lock_guard lock(g_keyerMutex);
    g_keyer = std::move(keyer);
}

// The class is fixed at creation, so a keyer has to be registered before the bitmaps that are to
// offer the chroma-key interfaces.
std::shared_ptr<IBitmap> CreateBitmap()
{
    if (auto keyer = CurrentKeyer())
        return std::make_shared<CJvqKeyedBitmap>(std::move(keyer));
    return std::make_shared<CJvqBitmap>();
}

void ThrowImagingError(HRESULT hr, const IID &iid, const QString &description)
{
    ThrowComError(hr, QStringLiteral("jvqImage.Bitmap"), description, iid);
}

// Turns the two expected exceptions into codes for methods that return an HRESULT. Any other
// exception passes through to the caller.
HRESULT CodeOf(const std::function<HRESULT()> &call)
{
    try {
        return call();
    } catch (const ComError &e) {
        return e.Error();
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
}

} // namespace jvqImage
