#pragma once
// The correction bar ("Image Corrections"), docked in the Images mode: nine number fields in a
// crop group (size, X and Y offset) and a colour group (intensity, contrast, saturation and the
// three colour balances), each group with a reset button and a menu of apply commands.
//
// It follows the images view's selection. With one image selected the fields show and edit
// that image's values; with several they are a size factor and offsets applied to each image
// from its values as they were when the selection was made, so edits never accumulate. Every
// edit is written to the job at once; there is no OK or Cancel.
//
// Showing values in the fields never runs the change routines (a guard is up while the bar
// exchanges values with its fields), and the change events the bar's own writes raise are
// ignored while it writes.
//
// UI thread only.

#include "screens/images/ImagesCommands.h"
#include "common/ColorCorrect.h"
#include "common/Events.h"
#include "common/SharedContainers.h"
#include "controls/SliderButton.h"
#include "images/ImageViewRequests.h"
#include "images/ImagesList.h"
#include "screens/images/IndividualImagesFrame.h"
#include "shell/PreTranslate.h"

#include <QString>
#include <QWidget>

#include <array>
#include <map>
#include <memory>
#include <vector>

class COwnerDrawButton;
class CTheDocument;
class QAbstractButton;

class CImageCorrectDlg : public QWidget, public EventSink, public IImagesBar, public IPreTranslateKeys
{
public:
    static constexpr int IDD = 162;
    /// The crop fields show a percent sign after the number.
    using wcSliderButton_Percent = ::wcSliderButton_Percent;

    enum Control : int {
        IDC_COLOR_RESET = 1601,
        IDC_CROP_RESET = 1602,
        IDC_SIZE = 1603,
        IDC_SIZE_SPIN = 1604,
        IDC_X = 1605,
        IDC_X_SPIN = 1606,
        IDC_Y = 1607,
        IDC_Y_SPIN = 1608,
        IDC_INTENSITY = 1609,
        IDC_INTENSITY_SPIN = 1610,
        IDC_CONTRAST = 1611,
        IDC_CONTRAST_SPIN = 1612,
        IDC_RED = 1613,
        IDC_RED_SPIN = 1614,
        IDC_GREEN = 1615,
        IDC_GREEN_SPIN = 1616,
        IDC_BLUE = 1617,
        IDC_BLUE_SPIN = 1618,
        IDC_SATURATION = 1626,
        IDC_SATURATION_SPIN = 1627,
        IDC_CROP_APPLY = 1628,
        IDC_COLOR_APPLY = 1629,
    };
    enum Command : int {
        ID_FOCUS_SIZE = 32800,
        ID_FOCUS_X = 32801,
        ID_FOCUS_Y = 32802,
        ID_FOCUS_INTENSITY = 32803,
        ID_FOCUS_CONTRAST = 32804,
        ID_FOCUS_RED = 32805,
        ID_FOCUS_BLUE = 32806,
        ID_FOCUS_GREEN = 32807,
        ID_FOCUS_SATURATION = 32816,
        ID_CROP_APPLY_ALL = 35273,
        ID_CROP_APPLY_NEW = 35274,
        ID_COLOR_APPLY_ALL = 35277,
        ID_COLOR_APPLY_NEW = 35278,
    };
    /// The nine values: size, X, Y, then the colour values in the order of COLORCORRECT.
    enum Field : int { Size, X, Y, RedCyan, GreenMagenta, BlueYellow, Intensity, Contrast, Saturation, FieldCount };

    /// options: whether the fields get spins is read from it when the bar is built.
    CImageCorrectDlg(CTheDocument &doc, std::shared_ptr<CImagesOptionsStore> options);
    ~CImageCorrectDlg() override;

    /// Builds the fields, spins and buttons as a child of parent, follows the document and
    /// loads the selection; false when the bar cannot be built.
    bool Create(QWidget *parent);

    QWidget *Widget() override { return this; }

    int Mode() const { return m_mode; }
    bool IsBarEnabled() const { return m_enabled; }
    int Value(Field field) const { return m_values[std::size_t(field)]; }
    wcSliderButton *Edit(Field field) const { return m_edits[std::size_t(field)]; }
    QWidget *Spin(Field field) const { return m_spins[std::size_t(field)]; }
    COwnerDrawButton *Button(int id) const;
    /// The starting values of an image in mode 2 (neutral when none were captured).
    const std::pair<CROPSCALE, COLORCORRECT> &StartValues(const QString &id);

    // What the controls do, callable from tests as the controls call them.
    void LoadSelection();
    void OnCropReset();
    void OnColorReset();
    void ApplyToSet(bool crop, int kind);
    void ApplyToNew(bool crop);
    void ColorStep(int kind, int step);

    int32_t OnEvent(EventSource *source, Event *event) override;
    bool PreTranslateKey(QKeyEvent *event) override;

private:
    /// Crop Reset (crop true) or Color Reset: the shown values and the image (mode 1) or,
    /// after a question, every selected image that is not skipped (mode 2) back to neutral.
    void ResetCorrection(bool crop);
    void Reset();
    void ReloadCrop();
    void ReloadColor();
    void ShowValues();
    void ReadValues();
    void EnableControls(bool enable);
    void OnFieldChanged(Field field);
    void CropEdit();
    void ColorEdit();
    /// Takes the crop or colour fields (fromFields) and sets them on the current image (one
    /// image), or on each selected image not skipped as relative() makes them from its values
    /// at the start (several images). Nothing happens with the bar off or a field unreadable.
    template <class Settings, class Set, class Relative>
    void EditImages(bool (CImageCorrectDlg::*fromFields)(Settings &) const, Set set, Relative relative);
    bool CropFromFields(CROPSCALE &crop) const;
    bool ColorFromFields(COLORCORRECT &color) const;
    void FocusField(Field field);
    const std::vector<char> &SkippedImages();
    void RegisterBarCommands();

    CTheDocument &m_doc;
    std::shared_ptr<CImagesOptionsStore> m_options;
    std::array<wcSliderButton *, FieldCount> m_edits{};
    std::array<QWidget *, FieldCount> m_spins{};
    std::array<int, FieldCount> m_values{};
    std::map<int, COwnerDrawButton *> m_buttons;
    int m_mode = SelectionNone; // what the bar edits: an ImageSelectionKind
    QString m_current;
    ID_LIST m_selected;
    bool m_enabled = false;
    bool m_busy = false;
    bool m_exchanging = false;
    bool m_attached = false;
    std::map<QString, std::pair<CROPSCALE, COLORCORRECT>> m_start;
    /// The map entries of the selected images, in list order: a relative edit walks these
    /// instead of looking each image up again (the entries stay put, as none is removed).
    std::vector<std::pair<CROPSCALE, COLORCORRECT> *> m_selectedStart;
    /// Whether each selected image is skipped (a blank placeholder, or gone from the job);
    /// worked out again after any image was added, removed or replaced.
    std::vector<char> m_selectedSkipped;
    bool m_skippedStale = true;
};

/// Builds a crop record from computed values: rounded to hundredths when that stays in range,
/// else the unrounded values clamped (scale 0.25 to 3, offsets -1 to 1); no trim, 1:1.
CROPSCALE CorrectionCropRecord(double x, double y, double scale);
/// Each colour value clamped into its field's range.
COLORCORRECT CorrectionColorRecord(const std::array<int, 6> &values);
