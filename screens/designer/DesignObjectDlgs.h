#pragma once
// The designer's dialogs that fill in a barcode and a labeled holder. Each edits the object it
// is given (the designer passes a clone): Cancel writes nothing, and OK writes the values shown.
// When a write fails the error is shown and the dialog stays open, so a half-written clone is
// never reported as done; Cancel then drops it.

#include "engine/components/Barcode.h"
#include "engine/imaging/PageKinds.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class CColorButton;
class CMenuListCtl;
class QLineEdit;
class QPushButton;

class CDesignEditBarcodeDlg : public QDialog
{
public:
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
