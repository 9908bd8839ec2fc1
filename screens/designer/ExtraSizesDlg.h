#pragma once
// A page template's extra sizes: further page sizes it can be offered in, each a width and a
// height in inches or millimetres and a way to place the content ("stretch", "fit", "fill",
// "resize"). The dialog edits a copy of the set in a table; the creator takes the copy back
// after OK, so Cancel leaves the template's set as it was.

#include "common/geometry/JvqFrame.h"
#include "design/DesignSizes.h"

#include <QDialog>

class CGridCtrl;
class QCheckBox;
class QPushButton;

class CDesignExtraSizesDlg : public QDialog
{
public:
    enum : int {
        IDD = 634,
        IDC_TABLE = 3193,
        IDC_NEW = 3194,
        IDC_REMOVE = 3195,
        IDC_ASPECT = 3197,
        IDC_UP = 3198,
        IDC_DOWN = 3199,
    };

    CDesignExtraSizesDlg(const jvqImage::TJvqSize &templateSize, const EXTRA_SIZES &sizes, QWidget *parent = nullptr);

    /// The edited set, read after OK.
    const EXTRA_SIZES &Sizes() const { return m_sizes; }
    CGridCtrl *Table() const { return m_table; }

    void accept() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SetUpTable();
    void FillRow(int row, const PAGE_SIZE &size);
    PAGE_SIZE ReadRow(int row);
    void OnNew();
    void OnRemove();
    void OnMove(int by);
    void OnEndEdit(int row, int col);
    void Enable();

    bool m_aspect = false;
    CGridCtrl *m_table = nullptr;
    jvqImage::TJvqSize m_templateSize;
    EXTRA_SIZES m_sizes;
    QCheckBox *m_aspectBox = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;
    bool m_tableSized = false;
};
