#pragma once
// The designer's dialogs that fill in a barcode and a labeled holder. Each edits the object it
// is given (the designer passes a clone): Cancel writes nothing, and OK writes the values shown.
// When a write fails the error is shown and the dialog stays open, so a half-written clone is
// never reported as done; Cancel then drops it.

#include "controls/SliderButton.h"
#include "engine/components/Barcode.h"
#include "engine/imaging/FillObject.h"
#include "engine/imaging/PageKinds.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class CColorButton;
class CMenuListCtl;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CDesignEditBarcodeDlg : public QDialog
{
public:
    /// The dialog's controls.
    enum : int {
        IDC_BARCODE_TYPE = 3041,
        IDC_BARCODE_TEXT = 3042,
        IDC_CHARS_PER_INCH = 3043,
        IDC_BAR_COLOUR = 3277,
    };
    explicit CDesignEditBarcodeDlg(QWidget *parent = nullptr);
    void SetBarcodeObject(std::shared_ptr<components::BarcodeObject> barcode) { m_barcode = std::move(barcode); }

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Initialise();
    void WriteObject();

    QString m_text;
    int m_charsPerInch = 0;
    CMenuListCtl *m_typeList = nullptr;
    int m_type = -1;
    CColorButton *m_colourButton = nullptr;
    std::uint32_t m_colour = 0;
    QLineEdit *m_textEdit = nullptr;
    QLineEdit *m_cpiEdit = nullptr;
    std::shared_ptr<components::BarcodeObject> m_barcode;
    bool m_initialised = false;
};

class CDesignEditAttributeDlg : public QDialog
{
public:
    /// The dialog's controls.
    enum : int {
        IDC_HOLDER_LABEL = 3044,
    };
    explicit CDesignEditAttributeDlg(QWidget *parent = nullptr);
    void SetHolderObject(std::shared_ptr<jvqImage::IDesignAttribute> holder) { m_holder = std::move(holder); }

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Initialise();
    void UpdateOk();

    QString m_label;
    std::shared_ptr<jvqImage::IDesignAttribute> m_holder;
    QLineEdit *m_labelEdit = nullptr;
    QPushButton *m_ok = nullptr;
    bool m_initialised = false;
};

class CDesignEditFillDlg : public QDialog
{
public:
    /// The dialog's controls.
    enum : int {
        IDC_FILL_TYPE = 3788,
        IDC_FROM_COLOUR = 3789,
        IDC_TO_COLOUR = 3790,
        IDC_OPACITY = 3791,
        IDC_ANGLE = 3792,
        IDC_FROM_FIELD = 3794,
        IDC_TO_FIELD = 3795,
    };
    using wcSliderButton_Percent = ::wcSliderButton_Percent;
    using wcSliderButton_Degrees = ::wcSliderButton_Degrees;

    explicit CDesignEditFillDlg(QWidget *parent = nullptr);
    void SetFillObject(std::shared_ptr<jvqImage::FillObject> fill) { m_fill = std::move(fill); }

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Initialise();
    void ShowValues();
    void TakeValues();
    void EnableFountain();
    void WriteObject();

    CMenuListCtl *m_typeList = nullptr;
    wcSliderButton_Percent *m_opacityEdit = nullptr;
    wcSliderButton_Degrees *m_angleEdit = nullptr;
    CColorButton *m_fromButton = nullptr;
    CColorButton *m_toButton = nullptr;
    QLineEdit *m_fromFieldEdit = nullptr;
    QLineEdit *m_toFieldEdit = nullptr;
    QString m_fromField, m_toField;
    int m_type = 0;
    int m_opacity = 100;
    int m_angle = 0;
    std::uint32_t m_fromColour = 0, m_toColour = 0;
    std::shared_ptr<jvqImage::FillObject> m_fill;
    bool m_initialised = false;
};

/// The subject blocks area's settings, kept as attributes of the area object. Unlike the other
/// object dialogs it reports no failure itself: a refused attribute call reaches the opener.
class CDesignBlocksAreaDlg : public QDialog
{
public:
    /// The dialog's controls.
    enum : int {
        IDC_GROUPING = 3258,
        IDC_BOARD = 3259,
    };
    explicit CDesignBlocksAreaDlg(QWidget *parent = nullptr);
    void SetAreaObject(std::shared_ptr<jvqImage::IFrameObject> area) { m_area = std::move(area); }

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Initialise();

    int m_board = 0;
    QString m_grouping;
    std::shared_ptr<jvqImage::IFrameObject> m_area;
    QLineEdit *m_groupingEdit = nullptr;
    QCheckBox *m_boardBox = nullptr;
    bool m_initialised = false;
};
