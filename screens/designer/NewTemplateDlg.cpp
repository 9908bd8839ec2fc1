/*
 * Offers a fixed set of template kinds and hands back the one picked. The constructor walks
 * kNewTemplateChoices and gives each entry a picture button with a wrapped description, then puts
 * Cancel underneath. A click carries the entry's kind to Choose, which stores it and accepts the
 * dialog; the caller reads Kind() once the dialog has closed.
 */
#include "screens/designer/NewTemplateDlg.h"

#include "controls/ControlCommon.h"
#include "platform/ui/DialogLayout.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace {

struct NewTemplateChoice {
    int id;
    const char *caption;
    int picture;
    const char *description;
    int kind;
};

// The entries become rows from top to bottom in this order. A picture number that KindPicture does
// not test for is drawn as the board.
constexpr NewTemplateChoice kNewTemplateChoices[] = {
    {CDesignNewDlg::IDC_PAGE, "Page", 578,
     "Page Layout - a template used to position the various elements on a composite group page", 5},
    {CDesignNewDlg::IDC_BLOCK, "Block", 579,
     "Subject Block - a template used to define the design for each image/details pair on a composite group page", 6},
    {CDesignNewDlg::IDC_BOARD, "Board", 644,
     "Board - a template used to define the design for a 'board' that can optionally be placed on the page", 7},
};

} // namespace

QPixmap CDesignNewDlg::KindPicture(int resource)
{
    // A sheet in the button face colour; the page shows a grid of blocks, the block one portrait
    // with its caption lines, the board a framed title panel.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(0, 0, 0));
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(3, 1, 25, 29);
    p.setBrush(QColor(128, 128, 128));
    if (resource == 578) {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                p.drawRect(6 + col * 7, 4 + row * 8, 5, 6);
    } else if (resource == 579) {
        p.drawEllipse(10, 5, 11, 13);
        p.drawLine(8, 22, 23, 22);
        p.drawLine(10, 25, 21, 25);
    } else {
        // The grey brush set above would fill the frame, so it is switched off and the panel stays
        // white behind its lines.
        p.setBrush(Qt::NoBrush);
        p.drawRect(6, 4, 19, 23);
        p.drawLine(9, 10, 22, 10);
        p.drawLine(9, 14, 22, 14);
    }
    return pixmap;
}

CDesignNewDlg::CDesignNewDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("New Template Design"));
    const ui::DialogLayout place(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });
    // Rows start at 7, 47 and 87. After the loop y is 127, which puts Cancel at 129 and makes the
    // dialog 150 high.
    int y = 7;
    for (const NewTemplateChoice &choice : kNewTemplateChoices) {
        QPushButton *button = place.Button(QString::fromLatin1(choice.caption), choice.id, 7, y, 50, 34);
        button->setIcon(QIcon(KindPicture(choice.picture)));
        button->setIconSize(QSize(32, 32));
        QLabel *text = place.Label(QString::fromLatin1(choice.description), 64, y + 3, 180, 28);
        text->setWordWrap(true);
        const int kind = choice.kind;
        connect(button, &QPushButton::clicked, this, [this, kind] { Choose(kind); });
        y += 40;
    }
    QPushButton *cancel = place.Button(QStringLiteral("Cancel"), 2, 194, y + 2, 50, 14);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    place.FixedSize(251, y + 23);
}

void CDesignNewDlg::Choose(int kind)
{
    // Stored before accept(), whose signals may reach a handler that already reads Kind().
    m_kind = kind;
    accept();
}
