#pragma once
// The spill colour panel of the chroma-key bar: the solid colour that replaces colour spill,
// chosen as hue, intensity and saturation on three owner-drawn colour bars. Every change of a
// bar previews the colour (PrimatteSpillSuppressColorValues without apply); Apply stores it on
// the selected images and makes it the last solid colour, which the options keep.
//
// UI thread only.

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>

class QPushButton;
class CSpillSuppressColor;

/// Hue (degrees 0 to 359), saturation and intensity (0 to 1) of a colour value 0x00BBGGRR.
struct SPILL_HSV
{
    int hue = 0;
    float saturation = 0.0f;
    float intensity = 0.0f;
};
SPILL_HSV RgbToHsv(std::uint32_t colour);
std::uint32_t HsvToRgb(int hue, float saturation, float intensity);

/// One colour bar: a gradient of the colours its values stand for and a thumb at the value.
template <class T>
class CSliderCtl : public QWidget
{
public:
    CSliderCtl(CSpillSuppressColor &panel, T minimum, T maximum, QWidget *parent);
    T Minimum() const { return m_min; }
    T Maximum() const { return m_max; }
    T Value() const { return m_value; }
    /// Sets the value without an event.
    void SetValue(T value) { m_value = value; }
    /// Drops the cached gradient and repaints.
    void Redraw();
    /// The colour (0x00BBGGRR) a value of the bar stands for.
    virtual std::uint32_t ColorAt(T value) const = 0;
    /// The gradient area in client coordinates.
    QRect GradientRect() const;
    bool IsCacheValid() const { return m_cacheValid; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void TrackTo(int x);

    CSpillSuppressColor &m_panel;
    T m_min, m_max, m_value;
    QImage m_cache;
    bool m_cacheValid = false;
    bool m_captured = false;
};

class CHueCtl : public CSliderCtl<int>
{
public:
    CHueCtl(CSpillSuppressColor &panel, QWidget *parent) : CSliderCtl<int>(panel, -20, 380, parent) {}
    std::uint32_t ColorAt(int value) const override;
};

class CIntensityCtl : public CSliderCtl<float>
{
public:
    CIntensityCtl(CSpillSuppressColor &panel, QWidget *parent) : CSliderCtl<float>(panel, 0.0f, 1.0f, parent) {}
    std::uint32_t ColorAt(float value) const override;
};

class CSaturationCtl : public CSliderCtl<float>
{
public:
    CSaturationCtl(CSpillSuppressColor &panel, QWidget *parent) : CSliderCtl<float>(panel, 0.0f, 1.0f, parent) {}
    std::uint32_t ColorAt(float value) const override;
};

class CSpillSuppressColor : public QWidget
{
public:
    enum : int { IDC_HUE = 3830, IDC_INTENSITY = 3831, IDC_SATURATION = 3832, IDC_APPLY = 3819 };

    /// store keeps the last solid colour across runs (empty: only the tool state keeps it).
    CSpillSuppressColor(QWidget *parent, std::function<void(std::uint32_t colour)> store);

    /// Shows the colour on the bars; no event. -1 (no usable sample) shows white.
    void SetColor(std::int32_t colour);
    /// The bars' colour: hue (the hue bar's value + 360) mod 360, intensity, saturation.
    std::uint32_t GetColor() const;
    /// Redraws the bars and previews the colour.
    void OnBarChange();
    /// Previews and stores the colour on the selected images; it becomes the last solid colour.
    void Apply();

    CHueCtl *HueBar() const { return m_hue; }
    CIntensityCtl *IntensityBar() const { return m_intensity; }
    CSaturationCtl *SaturationBar() const { return m_saturation; }
    QPushButton *ApplyButton() const { return m_apply; }

private:
    void RedrawBars();

    CHueCtl *m_hue = nullptr;
    CIntensityCtl *m_intensity = nullptr;
    CSaturationCtl *m_saturation = nullptr;
    QPushButton *m_apply = nullptr;
    std::function<void(std::uint32_t colour)> m_store;
};
