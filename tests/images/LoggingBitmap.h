/*
 * Puts a recording layer in front of a real engine bitmap, so a test can check which processing
 * steps ran and in what order. A logged method first passes its text to Log, which appends it to
 * the shared BitmapLog and may throw, and only then forwards to the wrapped bitmap. Bitmaps made
 * by one factory write to the same log, so their calls appear in one common sequence. Some methods
 * forward without logging, and the saturation and chroma key steps log without touching pixels. A
 * test can change failOn between calls, because it is read afresh at each logged call.
 */
#pragma once
// A bitmap of the real engine that logs the calls the image store makes on it, and can be
// told to fail some of them as the engine fails (ComError). It offers every optional
// interface the store asks for, so each step of the processing shows in the log.

#include "engine/imaging/Bitmap.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace imagejob {

using namespace jvqImage;

struct BitmapLog {
    std::vector<std::string> calls;
    std::vector<std::string> failOn; // prefixes of calls that fail
};

class LoggingBitmap : public IBitmap,
                      public IImageEdit,
                      public ISettings,
                      public ISaturation,
                      public IChromaKeyText,
                      public IChromaKeyAreas {
public:
    // The log must not be null, since Log uses it unchecked. Each wrapper gets a new engine bitmap
    // of its own; only the log is shared.
    explicit LoggingBitmap(std::shared_ptr<BitmapLog> log) : m_log(std::move(log)), m_inner(CreateBitmap()) {}

    // Unwraps a bitmap passed as an argument, so the engine receives one of its own and not the
    // wrapper. A bitmap that is not a LoggingBitmap, or a null pointer, comes back unchanged.
    static std::shared_ptr<IBitmap> Inner(const std::shared_ptr<IBitmap> &b)
    {
        auto logging = std::dynamic_pointer_cast<LoggingBitmap>(b);
        return logging ? logging->m_inner : b;
    }

    void Log(const std::string &call)
    {
        // Recorded before the failure check, so a call that is made to fail still appears in the
        // log.
        m_log->calls.push_back(call);
        // A match counts only at the start of the text: "rotate" fails a rotation by any angle,
        // while "load" fails "loadfile" as well. The throw comes before the caller forwards, so
        // the wrapped bitmap keeps its state.
        for (const auto &prefix : m_log->failOn)
            if (call.rfind(prefix, 0) == 0)
                ThrowComError(E_FAIL, QString(), QString(), IID_IBitmap);
    }

    int GetWidth() override { return m_inner->GetWidth(); }
    int GetHeight() override { return m_inner->GetHeight(); }
    void Reset(int f) override { Log("reset"); m_inner->Reset(f); }
    void Create(int w, int h, int b, int f) override { m_inner->Create(w, h, b, f); }
    HRESULT LoadPackedDib(const std::uint8_t *p, std::size_t n) override { return m_inner->LoadPackedDib(p, n); }
    QByteArray GetPackedDib() override { return m_inner->GetPackedDib(); }
    void LoadFrom(const std::shared_ptr<IBitmap> &s) override { Log("copy"); m_inner->LoadFrom(Inner(s)); }
    void LoadRect(const std::shared_ptr<IBitmap> &s, const QRect &r) override { m_inner->LoadRect(Inner(s), r); }
    HRESULT LoadFile(const QString &p, int f) override { Log("loadfile"); return m_inner->LoadFile(p, f); }
    HRESULT LoadFileOfSize(const QString &p, QSize s, int f) override { return m_inner->LoadFileOfSize(p, s, f); }
    HRESULT LoadFileScaled(const QString &p, int d) override { return m_inner->LoadFileScaled(p, d); }
    void SaveFile(const QString &p, int f, int b, int o) override { m_inner->SaveFile(p, f, b, o); }
    void Resize(int w, int h, int b) override { Log("resize"); m_inner->Resize(w, h, b); }
    void Resample(int w, int h, int b) override { Log("resample"); m_inner->Resample(w, h, b); }
    void FitToBytes(qint64 b) override { m_inner->FitToBytes(b); }
    void Rotate(float t) override
    {
        // Six significant digits hide the float's conversion error: 0.1f is logged as "rotate
        // 0.1", not with the extra digits it has as a double.
        Log("rotate " + QString::number(double(t), 'g', 6).toStdString());
        m_inner->Rotate(t);
    }
    void ReduceColors() override { m_inner->ReduceColors(); }
    void RemoveTransparency() override { m_inner->RemoveTransparency(); }
    void HueKey(float a, float b, float c, float d, float e) override
    {
        Log(QStringLiteral("huekey %1 %2 %3 %4 %5").arg(a).arg(b).arg(c).arg(d).arg(e).toStdString());
        m_inner->HueKey(a, b, c, d, e);
    }
    void MakeColorTransparent(COLORREF c) override { m_inner->MakeColorTransparent(c); }
    void SetMask(const std::shared_ptr<IBitmap> &m) override { m_inner->SetMask(Inner(m)); }
    void PrepareMask() override { m_inner->PrepareMask(); }
    // The mask is returned as the engine gives it, without a wrapper, so this class does not log
    // calls made on it.
    std::shared_ptr<IBitmap> GetMaskBitmap() override { return m_inner->GetMaskBitmap(); }
    void Process(const std::shared_ptr<IBitmapProcess> &p, int a) override { Log("process"); m_inner->Process(p, a); }
    void SetProgress(int s, std::intptr_t c) override { m_inner->SetProgress(s, c); }
    void Advise(const std::shared_ptr<IBitmapEvents> &s) override { m_inner->Advise(s); }
    void Unadvise(const std::shared_ptr<IBitmapEvents> &s) override { m_inner->Unadvise(s); }
    void SetStreamOptions(int a, int b) override { m_inner->SetStreamOptions(a, b); }
    void SaveToStream(IStream *s, int f) override { Log("save"); m_inner->SaveToStream(s, f); }
    void LoadFromStream(IStream *s, int f) override { Log("load"); m_inner->LoadFromStream(s, f); }
    void SaveToStreamAs(IStream *s, int f, int b, int o) override { m_inner->SaveToStreamAs(s, f, b, o); }
    QPainter *GetDC() override { return m_inner->GetDC(); }
    void ReleaseDC(QPainter *p) override { m_inner->ReleaseDC(p); }
    void Draw(QPainter &p, const QRectF &d, const QRectF &s) override { m_inner->Draw(p, d, s); }
    QImage GetImage() override { return m_inner->GetImage(); }
    void SetImage(const QImage &i) override { m_inner->SetImage(i); }

    void FlipY() override { Log("flipy"); QueryInterface<IImageEdit>(m_inner)->FlipY(); }
    void FlipX() override { Log("flipx"); QueryInterface<IImageEdit>(m_inner)->FlipX(); }
    void Sharpen(std::int16_t k, std::int16_t s) override { Log("sharpen"); QueryInterface<IImageEdit>(m_inner)->Sharpen(k, s); }
    void CropWindow(const QRect &w, COLORREF f) override { QueryInterface<IImageEdit>(m_inner)->CropWindow(w, f); }
    // The log text leaves out the number of turns, so a test that cares about it has to look at
    // the resulting picture.
    void QuarterTurn(int t) override { Log("quarter"); QueryInterface<IImageEdit>(m_inner)->QuarterTurn(t); }

    HRESULT ApplySettings(const Variant &v) override
    {
        Log("curves");
        auto settings = QueryInterface<ISettings>(m_inner);
        // A wrapped bitmap without ISettings counts as success, so the caller carries on and the
        // log still shows the step.
        return settings ? settings->ApplySettings(v) : S_OK;
    }
    // This and the two chroma key methods stop at the log: the pixels stay as they were, and only
    // the arguments can be checked.
    void SetSaturation(float f) override { Log("saturation " + QString::number(double(f)).toStdString()); }
    void ApplyChromaKeyText(const QString &p) override { Log("keytext " + p.toStdString()); }
    void ApplyChromaKeyAreas(const QString &a, const QString &b, float t) override
    {
        // No space is put after "keyareas": areas "1" and "2" with 0.5 give "keyareas1 |2 0.5".
        Log("keyareas" + a.toStdString() + " |" + b.toStdString() + " " + QString::number(double(t), 'g', 6).toStdString());
    }

private:
    std::shared_ptr<BitmapLog> m_log;
    std::shared_ptr<IBitmap> m_inner;
};

/// A factory of logging bitmaps sharing one log.
inline std::function<std::shared_ptr<IBitmap>()> LoggingFactory(const std::shared_ptr<BitmapLog> &log)
{
    // The lambda holds its own reference to the log, so the factory stays usable after the caller
    // lets go of its pointer.
    return [log] { return std::make_shared<LoggingBitmap>(log); };
}

} // namespace imagejob
