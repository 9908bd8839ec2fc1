#pragma once
// Asks which kind of template the designer's New command makes: a composite page, a subject
// block or a board. A click on one of the three picture buttons chooses its kind and closes
// the dialog with OK; Cancel (or Escape) chooses nothing.

#include <QDialog>

class CDesignNewDlg : public QDialog
{
public:
    enum : int { IDD = 580, IDC_PAGE = 3105, IDC_BLOCK = 3106, IDC_BOARD = 3107 };

    explicit CDesignNewDlg(QWidget *parent = nullptr);

    /// The chosen kind (5 page, 6 block, 7 board); -1 until a button chose one.
    int Kind() const { return m_kind; }

    /// The picture of a button: 578 page, 579 block, 644 board.
    static QPixmap KindPicture(int resource);

private:
    void Choose(int kind);

    int m_kind = -1;
};
