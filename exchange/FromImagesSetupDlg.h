#pragma once
// "Form subjects from unmatched images": which facts of an image (number, tag, file name)
// go into which subject field of the new subjects.

#include "document/details/DetailsFields.h"

#include <QDialog>

class CMenuListCtl;
class CTheDocument;
class QCheckBox;
class QLabel;
class QPushButton;

class CItemsDetailsFromImagesSetupDlg : public QDialog
{
public:
    enum {
        IDD = 673,
        IDC_USE_NO = 3340, IDC_NO_LIST = 3341, IDC_NO_LABEL = 3342,
        IDC_USE_TAG = 3343, IDC_TAG_LABEL = 3344, IDC_TAG_LIST = 3345,
        IDC_USE_FILENAME = 3346, IDC_FILENAME_LABEL = 3347, IDC_FILENAME_LIST = 3348,
    };
    /// Shows the stored "Details From Images" choices for the job's subject fields.
    CItemsDetailsFromImagesSetupDlg(CTheDocument &doc, QWidget *parent = nullptr);
    /// Stores the choices in the settings and closes.
    void accept() override;

private:
    struct Row {
        QCheckBox *check = nullptr;
        QLabel *label = nullptr;
        CMenuListCtl *list = nullptr;
    };
    void UpdateControls();
    QString FieldNameOf(const Row &row) const;

    CDetailsFields m_fields;
    Row m_rows[3];
    QPushButton *m_ok = nullptr;
};
