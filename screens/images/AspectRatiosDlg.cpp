/*
 * Builds and runs a modal dialog that edits a trim ratio, a list of guides and a head guide. The
 * constructor lays out the controls and copies the settings into m_values. Exchange then moves
 * those values to and from the controls, while the guides live only in the grid. User actions lead
 * to Refresh, which reads the controls back and decides whether OK is enabled. The caller's
 * settings, the shared head-guide display and the line-style option are written only in accept,
 * after the fields pass their checks. Two free functions at the end move the head-guide display
 * between memory and the profile.
 */
#include "screens/images/AspectRatiosDlg.h"

#include "controls/ControlCommon.h"
#include "controls/GridCtrl.h"
#include "controls/GridValue.h"
#include "controls/MenuListCtl.h"
#include "platform/registry/Profile.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "screens/images/ImagesOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

namespace {

// Load and save share this section name, so changing it makes values already stored under the old
// name unreachable.
const QString kHeadGuideSection = QStringLiteral("Head Guide");

// Red sits in the lowest byte and blue in the third: 0x00FF8000 gives red 0, green 128, blue 255.
// The top byte is ignored.
QColor FromColorRef(std::uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The inverse of FromColorRef. Alpha is dropped and the top byte stays 0, so the result also fits
// a signed 32-bit cell value without turning negative.
std::uint32_t ToColorRef(const QColor &c)
{
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
}

// An unsigned whole number, blanks around it allowed.
bool ParseUnsigned(const QString &text, unsigned &value)
{
    // The text is parsed as 64 bits so that a number too large for 32 bits can be told apart and
    // refused: 4294967295 passes, 4294967296 fails. Empty text fails too, and value is left
    // untouched on failure.
    bool ok = false;
    const qulonglong v = text.trimmed().toULongLong(&ok);
    if (!ok || v > 0xFFFFFFFFull)
        return false;
    value = unsigned(v);
    return true;
}

QPixmap ArrowIcon(bool up)
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents, so it is cleared before the triangle is drawn;
    // otherwise stray pixels could show around the arrow.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::black);
    p.setPen(Qt::NoPen);
    if (up)
        p.drawPolygon(QPolygon({QPoint(8, 3), QPoint(14, 11), QPoint(2, 11)}));
    else
        p.drawPolygon(QPolygon({QPoint(2, 5), QPoint(14, 5), QPoint(8, 13)}));
    return pixmap;
}

// Columns count from 1 because column 0 is the grid's fixed heading column. Headings are therefore
// looked up at column - 1.
enum GuideColumn : int { ColDescription = 1, ColWidth = 2, ColHeight = 3, ColColour = 4, ColOn = 5 };

} // namespace

// The settings and the options store are held by reference and written in accept, so both must
// outlive the dialog. The order matters: controls are made, filled from the values, and only then
// connected, so that filling them does not run Refresh on a half-filled dialog.
CAspectRatiosDlg::CAspectRatiosDlg(CAspectRatios &settings, bool showGeneral, CImagesOptionsStore &options,
                                   QWidget *parent)
    : QDialog(parent), m_settings(settings), m_showGeneral(showGeneral), m_options(options)
{
    // Controls are found again by their decimal id as object name. Exchange, Refresh and accept
    // call findChild with that string and use the result without a null check, so a control they
    // look up must keep its id as its name.
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Aspect Ratio & Head Guides"));
    setModal(true);
    QFont font(DefaultControlFaceName());
    font.setPointSize(8);
    setFont(font);
    ui::DialogLayout layout(this, [](QWidget *control, int id) { SetDlgCtrlID(control, id); });

    auto digits = [&](int id, int x, int y, int w, Qt::Alignment align) {
        QLineEdit *edit = layout.Edit(id, x, y, w);
        edit->setAlignment(align);
        // The pattern also matches empty text, so a field can be cleared while typing. Ranges are
        // not checked here but in Refresh, and the unsigned fields again in accept.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        SetDlgCtrlID(edit, id);
        return edit;
    };
    QCheckBox *trim = layout.Check(QStringLiteral("&Trim images to an aspect ratio of"), IDC_TRIM, 7, 8, 118);
    digits(IDC_TRIM_WIDTH, 127, 7, 22, Qt::AlignCenter);
    layout.Label(QStringLiteral(":"), 152, 8, 8);
    digits(IDC_TRIM_HEIGHT, 157, 7, 22, Qt::AlignCenter);
    auto *line = layout(new QFrame(this), -1, 7, 24, 222, 1);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout.Label(QStringLiteral("Indicate the following guides:"), 8, 29, 92);
    // The group's button ids are the guideStyle values: 0 for dotted and 1 for solid, which is
    // what accept compares against.
    m_style = new QButtonGroup(this);
    layout.Radio(m_style, QStringLiteral("&dotted"), IDC_DOTTED, 0, 144, 29, 33);
    layout.Radio(m_style, QStringLiteral("&solid"), IDC_SOLID, 1, 182, 29, 27);

    m_table = new CGridCtrl(this);
    m_table->Create(layout.Rect(7, 41, 203, 103), this, IDC_GUIDES);
    ui::MarkTemplatePlaced(m_table);
    m_table->setObjectName(QString::number(IDC_GUIDES));
    // The window title only carries the column headings; SetUpTable splits it at the bars, so it
    // must be set before that call.
    m_table->setWindowTitle(QStringLiteral("Description|Width|Height|Color|On"));
    QPushButton *up = layout.Button(QString(), IDC_MOVE_UP, 215, 112, 14, 14);
    QPushButton *down = layout.Button(QString(), IDC_MOVE_DOWN, 215, 128, 14, 14);
    up->setIcon(ArrowIcon(true));
    down->setIcon(ArrowIcon(false));
    QPushButton *add = layout.Button(QStringLiteral("&New"), IDC_NEW, 7, 151, 50, 14);
    QPushButton *remove = layout.Button(QStringLiteral("&Remove"), IDC_REMOVE, 60, 151, 50, 14);

    layout.Group(QString(), -1, 7, 172, 222, 70);
    QCheckBox *head = layout.Check(QStringLiteral("Enable &head guide"), IDC_HEAD_GUIDE, 12, 172, 75);
    layout(new QLabel(QStringLiteral("Indicate &oval with relative width/height of"), this), IDC_OVAL_LABEL, 13, 185, 130, 8);
    digits(IDC_OVAL_WIDTH, 164, 184, 22, Qt::AlignCenter);
    layout.Label(QStringLiteral(":"), 189, 185, 8);
    digits(IDC_OVAL_HEIGHT, 194, 184, 22, Qt::AlignCenter);
    auto *position = layout(new QLabel(QStringLiteral("&Position of top && bottom (% of image height from the top)"), this),
                            IDC_POSITION_LABEL, 13, 200, 142, 16);
    position->setWordWrap(true);
    digits(IDC_TOP, 164, 202, 22, Qt::AlignCenter);
    digits(IDC_BOTTOM, 194, 202, 22, Qt::AlignCenter);
    auto *centre = layout(new QLabel(QStringLiteral("Position of horizontal &center (% of image width from the left)"), this),
                          IDC_CENTRE_LABEL, 13, 219, 142, 16);
    centre->setWordWrap(true);
    digits(IDC_CENTRE, 164, 221, 22, Qt::AlignCenter);

    QGroupBox *general = layout.Group(QStringLiteral("General head guide parameters"), IDC_GENERAL, 7, 246, 222, 45);
    layout(new QLabel(QStringLiteral("Outline"), this), IDC_OUTLINE_LABEL, 13, 258, 23, 8);
    // The button ids 0, 1 and 2 are the stored outlineStyle values, so they cannot be renumbered
    // without changing what saved settings mean.
    m_outline = new QButtonGroup(this);
    layout.Radio(m_outline, QStringLiteral("non&e"), IDC_OUTLINE_NONE, 0, 41, 258, 29);
    layout.Radio(m_outline, QStringLiteral("&dotted"), IDC_OUTLINE_DOTTED, 1, 74, 258, 33);
    layout.Radio(m_outline, QStringLiteral("&solid"), IDC_OUTLINE_SOLID, 2, 111, 258, 27);
    layout(new QLabel(QStringLiteral("Co&lor"), this), IDC_COLOR_LABEL, 149, 258, 17, 8);
    m_colour = layout(new CColorButton(this), IDC_COLOR, 171, 256, 34, 12);
    m_colour->SetMenuEntries(true, true, 0xFFFFFF);
    QCheckBox *fade = layout.Check(QStringLiteral("&Fade background"), IDC_FADE, 13, 272, 68);
    layout(new QLabel(QStringLiteral("- b&y"), this), IDC_FADE_BY, 83, 274, 13, 8);
    digits(IDC_FADE_AMOUNT, 99, 272, 18, Qt::AlignRight);
    layout(new QLabel(QStringLiteral("%"), this), IDC_PERCENT, 120, 274, 8, 8);
    const ui::DialogLayout::OkCancelButtons buttons = layout.OkCancel(126, 297, 179, 297);
    m_ok = buttons.ok;
    m_cancel = buttons.cancel;
    layout.FixedSize(236, 318);

    if (!m_showGeneral) {
        // OK and Cancel move up to just under the head-guide group, and the dialog shrinks.
        const int dy = (layout.Units().cx * 2 / 4) + general->geometry().top() - m_ok->geometry().top();
        // dy is negative. The general group is laid out at 246 and OK at 297, so the buttons rise
        // by 51 vertical dialog units less a small gap, and the same dy shortens the dialog.
        m_ok->move(m_ok->x(), m_ok->y() + dy);
        m_cancel->move(m_cancel->x(), m_cancel->y() + dy);
        setFixedHeight(height() + dy);
        general->hide();
        // The loop relies on the ids from IDC_OUTLINE_LABEL to IDC_PERCENT being consecutive and
        // belonging to this group alone. An id inserted into that range would be hidden as well.
        // The hidden controls still exist, and Exchange goes on filling and reading them.
        for (int id = IDC_OUTLINE_LABEL; id <= IDC_PERCENT; ++id)
            if (QWidget *w = findChild<QWidget *>(QString::number(id)))
                w->hide();
    }

    // Values in.
    const CAspectRatios::HEADGUIDE &hg = m_settings.headGuide;
    m_values.trimOn = m_settings.trim.on;
    m_values.trimWidth = m_settings.trim.width;
    m_values.trimHeight = m_settings.trim.height;
    m_values.headGuideOn = hg.on;
    m_values.ovalWidth = hg.ovalWidth;
    m_values.ovalHeight = hg.ovalHeight;
    // Fractions become whole percentages, rounded half up: 0.125 gives 12.5 + 0.5 = 13. accept
    // multiplies by 0.01, so pressing OK writes that position back as 0.13.
    m_values.top = unsigned(std::floor(double(hg.top) * 100.0 + 0.5));
    m_values.bottom = unsigned(std::floor(double(hg.bottom) * 100.0 + 0.5));
    m_values.centre = unsigned(std::floor(double(hg.centre) * 100.0 + 0.5));
    const HEADGUIDE_DISPLAY &display = HeadGuideDisplay();
    m_values.outlineType = display.outlineStyle;
    m_values.outlineColour = display.outlineColour;
    m_values.fadeOn = display.fadeOutside ? 1 : 0;
    // A negative percentage is raised to 0 first, since converting it to unsigned would wrap it to
    // a huge number.
    m_values.fadeAmount = unsigned(std::max(0, display.fadePercent));
    m_values.guideStyle = m_options.Read().solidAspectLines ? 1 : 0;
    // This must come before the connections below. setText emits textChanged, and a Refresh at
    // that point would read controls not yet filled back over m_values.
    Exchange(false);
    SetUpTable();
    FillTable();

    connect(add, &QPushButton::clicked, this, [this] { OnNew(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    connect(up, &QPushButton::clicked, this, [this] { MoveRow(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveRow(1); });
    connect(trim, &QCheckBox::clicked, this, [this] {
        // Only the trim edits follow the box here; OK follows at the next refresh.
        Exchange(true);
        for (int id : {IDC_TRIM_WIDTH, IDC_TRIM_HEIGHT})
            findChild<QWidget *>(QString::number(id))->setEnabled(m_values.trimOn != 0);
    });
    // clicked is emitted for user actions and not for setChecked, so Exchange can set the boxes
    // without causing a refresh.
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(head), static_cast<QAbstractButton *>(fade)})
        connect(b, &QAbstractButton::clicked, this, [this] { Refresh(); });
    connect(m_outline, &QButtonGroup::idClicked, this, [this] { Refresh(); });
    // Top, bottom and centre are not in this list: their text is read at the next refresh from
    // another control, or by accept, which reports the field that fails.
    for (int id : {IDC_TRIM_WIDTH, IDC_TRIM_HEIGHT, IDC_OVAL_WIDTH, IDC_OVAL_HEIGHT, IDC_FADE_AMOUNT})
        connect(findChild<QLineEdit *>(QString::number(id)), &QLineEdit::textChanged, this, [this] { Refresh(); });
    // Only these three notifications are acted on. An edited width or height cell does not refresh
    // the dialog by itself, which is one reason accept calls Refresh again.
    m_table->SetNotifyHandler([this](QWidget *, int code, void *record) -> LRESULT {
        if (code == GRIDN_ROWSELCHANGED) {
            Refresh();
        } else if (code == GRIDN_BEGINEDIT) {
            const auto *n = static_cast<GRIDNOTIFY *>(record);
            OnBeginEdit(n->row, n->col);
        } else if (code == GRIDN_BUTTONDRAWN) {
            // The grid paints its button cell first, and the colour is then drawn over it with the
            // grid's own painter.
            const auto *n = static_cast<GRIDDRAWNOTIFY *>(record);
            DrawSwatch(n->painter, n->row, n->col, n->rect);
        }
        return 0;
    });
    // The first refresh sets the buttons, the head-guide controls and OK. It does not touch the
    // trim edits, so the loop after it enables or disables those.
    Refresh();
    for (int id : {IDC_TRIM_WIDTH, IDC_TRIM_HEIGHT})
        findChild<QWidget *>(QString::number(id))->setEnabled(m_values.trimOn != 0);
}

CAspectRatiosDlg::~CAspectRatiosDlg() = default;

// Moves values from the controls to m_values when save is true and the other way otherwise. Only a
// save can fail: it stops at the first unreadable position or fade field, so the values after that
// field keep what they held before.
bool CAspectRatiosDlg::Exchange(bool save)
{
    auto check = [this](int id) { return findChild<QCheckBox *>(QString::number(id)); };
    auto edit = [this](int id) { return findChild<QLineEdit *>(QString::number(id)); };
    auto exchangeCheck = [&](int id, int &value) {
        if (save)
            value = check(id)->isChecked() ? 1 : 0;
        else
            check(id)->setChecked(value != 0);
    };
    // Positions and fade: a text that is not an unsigned number fails the read.
    auto exchangeUnsigned = [&](int id, unsigned &value) {
        // Writing a number into a field cannot fail, so filling the controls gets through all the
        // fields.
        if (!save) {
            edit(id)->setText(QString::number(value));
            return true;
        }
        return ParseUnsigned(edit(id)->text(), value);
    };
    exchangeCheck(IDC_TRIM, m_values.trimOn);
    // The trim and oval numbers do not make the exchange fail. Refresh judges them instead,
    // because they matter only while their check box is on.
    DDX_IntOrBlank(save, this, IDC_TRIM_WIDTH, m_values.trimWidth, 0, true);
    DDX_IntOrBlank(save, this, IDC_TRIM_HEIGHT, m_values.trimHeight, 0, true);
    // checkedId is -1 when no button is checked, and std::max turns that into 0, the dotted style.
    if (save)
        m_values.guideStyle = std::max(0, m_style->checkedId());
    else if (QAbstractButton *b = m_style->button(m_values.guideStyle))
        b->setChecked(true);
    DDX_IntOrBlank(save, this, IDC_OVAL_WIDTH, m_values.ovalWidth, 0, true);
    DDX_IntOrBlank(save, this, IDC_OVAL_HEIGHT, m_values.ovalHeight, 0, true);
    exchangeCheck(IDC_HEAD_GUIDE, m_values.headGuideOn);
    // The order is top, bottom, centre, then the fade further down. accept searches in the same
    // order, so the field it reports is the one that stopped the exchange.
    for (const auto &[id, value] : {std::pair<int, unsigned *>{IDC_TOP, &m_values.top},
                                    std::pair<int, unsigned *>{IDC_BOTTOM, &m_values.bottom},
                                    std::pair<int, unsigned *>{IDC_CENTRE, &m_values.centre}})
        if (!exchangeUnsigned(id, *value))
            return false;
    // A stored style without a button, such as 7, leaves the outline buttons as they are; with
    // none checked it reads back as 0.
    if (save)
        m_values.outlineType = std::max(0, m_outline->checkedId());
    else if (QAbstractButton *b = m_outline->button(m_values.outlineType))
        b->setChecked(true);
    exchangeCheck(IDC_FADE, m_values.fadeOn);
    if (!exchangeUnsigned(IDC_FADE_AMOUNT, m_values.fadeAmount))
        return false;
    if (save)
        m_values.outlineColour = m_colour->GetColor();
    else
        m_colour->SetColor(m_values.outlineColour);
    return true;
}

// Shapes the empty grid: one heading row, one fixed column and five data columns. It must run
// before FillTable, which adds rows below the heading.
void CAspectRatiosDlg::SetUpTable()
{
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());
    m_table->SetEditable(TRUE);
    m_table->SetListMode(TRUE);
    m_table->SetSingleSelection(TRUE);
    m_table->SetColumnResize(FALSE);
    m_table->SetColumnCount(6);
    // Row 0 is the heading, so the guides start at row 1 and GetRowCount is the number of guides
    // plus one.
    m_table->SetRowCount(1);
    m_table->SetFixedRowCount(1);
    m_table->SetFixedColumnCount(1);
    m_table->SetRowHeight(0, int(units.cy * 9 / 8));
    m_table->SetColumnWidth(0, int(units.cx * 6.5 / 4));
    for (int col = ColWidth; col <= ColOn; ++col)
        m_table->SetColumnWidth(col, int(units.cx * 20 / 4));
    // The description takes the width left by the other columns.
    m_table->SetFillColumn(ColDescription);
    const QStringList headings = m_table->windowTitle().split(QLatin1Char('|'));
    // The second condition keeps the lookup inside the list when the title holds fewer than five
    // headings.
    for (int c = 1; c <= 5 && c - 1 < headings.size(); ++c)
        m_table->SetItemText(0, c, headings[c - 1]);
    // A narrow column is at least as wide as its heading at the dialog's font.
    for (int col = ColWidth; col <= ColOn; ++col)
        m_table->SetColumnWidth(col, std::max(m_table->GetColumnWidth(col), m_table->GetCellExtent(0, col, nullptr).width()));
    // The cell types are set once per column, so FillTable and OnNew put in values only.
    for (int col = ColDescription; col <= ColOn; ++col) {
        GRIDITEM item;
        item.mask = GRID_MASK_TYPE;
        item.type = col == ColDescription ? GRID_TYPE_TEXT
                    : col == ColColour    ? GRID_TYPE_BUTTON
                    : col == ColOn        ? GRID_TYPE_CHECKBOX
                                          : GRID_TYPE_INTEGER;
        m_table->SetColumnDefaults(col, item);
        m_table->SetColumnFlags(col, 1); // a heading click does not sort
    }
}

// Adds a row for each guide in list order, the order accept reads them back in. Redrawing is off
// meanwhile, so the grid is not repainted for each cell.
void CAspectRatiosDlg::FillTable()
{
    m_table->SetRedraw(FALSE);
    for (const CAspectRatios::GUIDE &guide : m_settings.guides) {
        const int row = m_table->InsertRow(QString());
        m_table->SetItemText(row, ColDescription, guide.description);
        m_table->SetItemValue(row, ColWidth, Variant(std::int32_t(guide.width)));
        m_table->SetItemValue(row, ColHeight, Variant(std::int32_t(guide.height)));
        // The unsigned colour is stored as a signed 32-bit value. accept casts it back, which
        // restores the same bits.
        m_table->SetItemValue(row, ColColour, Variant(std::int32_t(guide.colour)));
        m_table->SetItemValue(row, ColOn, Variant(guide.on != 0));
        // The row keeps its guide's identifier, so OK gives it back.
        m_table->SetRowValue(row, Variant(guide.id));
    }
    m_table->SetRedraw(TRUE);
}

// Uses the focus cell's row, not the selection. The result can be the heading row, so callers test
// for at least 1 before touching a guide.
int CAspectRatiosDlg::CurrentRow() const
{
    return m_table->GetFocusCell().row;
}

bool CAspectRatiosDlg::Refresh()
{
    // Reading the controls can emit signals that lead back here. A nested call returns true at
    // once and leaves the work to the outer one.
    if (m_refreshing)
        return true;
    m_refreshing = true;
    const bool read = Exchange(true);
    m_refreshing = false;
    const int row = CurrentRow();
    const int rows = m_table->GetRowCount();
    // Row 1 is the first guide. With three guides rows is 4: at row 1 only Down is enabled, at row
    // 3 only Up, and at row 2 both. The heading row enables none of the three.
    findChild<QWidget *>(QString::number(IDC_REMOVE))->setEnabled(row >= 1);
    findChild<QWidget *>(QString::number(IDC_MOVE_UP))->setEnabled(row >= 2);
    findChild<QWidget *>(QString::number(IDC_MOVE_DOWN))->setEnabled(row >= 1 && row + 1 < rows);
    for (int id : {IDC_OVAL_LABEL, IDC_OVAL_WIDTH, IDC_OVAL_HEIGHT, IDC_POSITION_LABEL, IDC_TOP, IDC_BOTTOM,
                   IDC_CENTRE_LABEL, IDC_CENTRE})
        findChild<QWidget *>(QString::number(id))->setEnabled(m_values.headGuideOn != 0);
    // OK is refused for an unreadable field, a trim or oval side below 1 while its box is on, a
    // fade above 100, or a guide side that is empty or below 1. The fade limit applies even when
    // the fade box is off.
    bool bad = !read;
    bad = bad || (m_values.trimOn && (m_values.trimWidth <= 0 || m_values.trimHeight <= 0));
    bad = bad || (m_values.headGuideOn && (m_values.ovalWidth <= 0 || m_values.ovalHeight <= 0));
    bad = bad || m_values.fadeAmount > 100;
    // A guide side below 1 would break the fitting of every cell that draws the guide.
    for (int r = 1; r < rows && !bad; ++r)
        for (int col : {ColWidth, ColHeight}) {
            const Variant v = m_table->GetItemValue(r, col);
            if (v.IsEmpty() || v.ChangedType(VT_I4).lVal() < 1)
                bad = true;
        }
    m_ok->setEnabled(!bad);
    // The result tells only whether the fields could be read. Range errors show solely in the
    // state of OK, so a caller needing both must test both, as accept does.
    return read;
}

// Adds a black 1:1 guide that is switched on, and opens its description for typing.
void CAspectRatiosDlg::OnNew()
{
    const int row = m_table->InsertRow(QString());
    // A side of 1 is the smallest that Refresh accepts, so a new row does not block OK before the
    // user has typed a ratio.
    m_table->SetItemValue(row, ColWidth, Variant(std::int32_t(1)));
    m_table->SetItemValue(row, ColHeight, Variant(std::int32_t(1)));
    m_table->SetItemValue(row, ColColour, Variant(std::int32_t(0)));
    m_table->SetItemValue(row, ColOn, Variant(true));
    // An empty row value marks a guide that has no identifier yet; accept stores an empty id for
    // it.
    m_table->SetRowValue(row, Variant(QString()));
    m_table->SetCurrentRow(row, true);
    // The focus must be on the description before EditFocusCell, which opens whichever cell has
    // the focus.
    m_table->SetFocusCell(row, ColDescription);
    m_table->setFocus();
    m_table->EditFocusCell();
    Refresh();
}

void CAspectRatiosDlg::OnRemove()
{
    const int row = CurrentRow();
    // The lower bound protects the heading row, and the upper bound guards against a focus row
    // that no longer exists.
    if (row >= 1 && row < m_table->GetRowCount())
        m_table->DeleteRow(row);
    m_table->update();
    Refresh();
}

// direction is -1 for up and 1 for down. A move onto the heading or past the last row is ignored.
void CAspectRatiosDlg::MoveRow(int direction)
{
    const int row = CurrentRow();
    const int other = row + direction;
    if (row < 1 || other < 1 || other >= m_table->GetRowCount())
        return;
    m_table->SwapRows(row, other);
    // Selection and focus follow the moved guide. CurrentRow reads the focus, so repeated clicks
    // keep moving the same guide.
    m_table->SetCurrentRow(other, true);
    m_table->SetFocusCell(other, m_table->GetFocusCell().col);
    m_table->update();
    Refresh();
}

// Opens the colour dialog when editing begins in a guide's colour cell; other columns and the
// heading are left alone.
void CAspectRatiosDlg::OnBeginEdit(int row, int col)
{
    if (col != ColColour || row < 1)
        return;
    const Variant value = m_table->GetItemValue(row, col);
    ui::ColorDialogRequest request;
    // An empty cell starts the dialog at black, the colour DrawSwatch also shows for it.
    request.initial = FromColorRef(value.IsEmpty() ? 0u : std::uint32_t(value.ChangedType(VT_I4).lVal()));
    request.parent = this;
    const std::optional<QColor> chosen = ui::CurrentDialogs().ColorDialog(request);
    // Cancelling leaves the cell as it was.
    if (!chosen || !chosen->isValid())
        return;
    m_table->SetItemValue(row, col, Variant(std::int32_t(ToColorRef(*chosen))));
    m_table->RedrawCell(row, col);
}

void CAspectRatiosDlg::DrawSwatch(QPainter *painter, int row, int col, const QRect &rect)
{
    if (col != ColColour || !painter)
        return;
    const ui::DialogBaseUnits units = ui::MeasureDialogBaseUnits(font());
    // The margin is about 1.1 dialog units a side. With base units of 8 by 16 both come to 2.2,
    // cut to 2 pixels.
    const int dx = int(units.cx * 1.1 / 4), dy = int(units.cy * 1.1 / 8);
    const QRect swatch = rect.adjusted(dx, dy, -dx, -dy);
    // The margins can use up a very small cell, and then nothing is drawn.
    if (swatch.width() <= 0 || swatch.height() <= 0)
        return;
    const Variant value = m_table->GetItemValue(row, col);
    painter->fillRect(swatch, FromColorRef(value.IsEmpty() ? 0u : std::uint32_t(value.ChangedType(VT_I4).lVal())));
    painter->setPen(QPen(Qt::white, 1));
    painter->setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect reaches one pixel beyond the rectangle's width and height, so
    // the rectangle is shrunk to keep the white frame on the swatch.
    painter->drawRect(swatch.adjusted(0, 0, -1, -1));
}

// Checks everything before storing anything: each early return leaves the dialog open and the
// caller's settings as they were.
void CAspectRatiosDlg::accept()
{
    // A cell still open for editing is closed first, so that its text counts in the checks and in
    // the rows read below.
    m_table->EndEditing();
    if (!Exchange(true)) {
        // The field that failed keeps the focus and nothing is stored.
        for (int id : {IDC_TOP, IDC_BOTTOM, IDC_CENTRE, IDC_FADE_AMOUNT}) {
            auto *edit = findChild<QLineEdit *>(QString::number(id));
            unsigned v = 0;
            if (!ParseUnsigned(edit->text(), v)) {
                ShowMessageBox(QStringLiteral("Please enter a positive integer."), QString(), MB_ICONEXCLAMATION | MB_OK, this);
                edit->setFocus();
                edit->selectAll();
                break;
            }
        }
        return;
    }
    // OK may be out of date here: neither a typed guide cell nor a click on the trim box
    // re-evaluates it. This refresh repeats all the checks on the current contents.
    if (!Refresh() || !m_ok->isEnabled())
        return;

    auto &guides = m_settings.guides.GetForWrite(); // a list shared with other settings is copied first
    // The list is rebuilt from the rows, so removals, moves and additions all take effect through
    // row order.
    guides.clear();
    for (int row = 1; row < m_table->GetRowCount(); ++row) {
        CAspectRatios::GUIDE guide;
        guide.description = m_table->GetItemText(row, ColDescription);
        const auto intValue = [&](int col) {
            const Variant v = m_table->GetItemValue(row, col);
            return v.IsEmpty() ? 0 : v.ChangedType(VT_I4).lVal();
        };
        guide.width = intValue(ColWidth);
        guide.height = intValue(ColHeight);
        guide.colour = std::uint32_t(intValue(ColColour));
        const Variant on = m_table->GetItemValue(row, ColOn);
        guide.on = !on.IsEmpty() && on.ChangedType(VT_BOOL).boolVal() != 0 ? 1 : 0;
        const Variant id = m_table->GetRowValue(row);
        // The row value carries the identifier the guide came with. A row without one gets an
        // empty id.
        guide.id = id.IsEmpty() ? QString() : id.ChangedType(VT_BSTR).bstrVal().value_or(QString());
        guides.push_back(guide);
    }
    m_settings.trim.on = std::uint8_t(m_values.trimOn != 0);
    m_settings.trim.width = m_values.trimWidth;
    m_settings.trim.height = m_values.trimHeight;
    CAspectRatios::HEADGUIDE &hg = m_settings.headGuide;
    hg.on = std::uint8_t(m_values.headGuideOn != 0);
    hg.ovalWidth = m_values.ovalWidth;
    hg.ovalHeight = m_values.ovalHeight;
    // The two positions may be entered in either order: 80 and 20 are stored as top 0.2 and bottom
    // 0.8.
    hg.top = float(std::min(m_values.top, m_values.bottom) * 0.01);
    hg.bottom = float(std::max(m_values.top, m_values.bottom) * 0.01);
    hg.centre = float(m_values.centre * 0.01);
    // Without the general group the shared display keeps its values, since the user could not see
    // or change them.
    if (m_showGeneral) {
        HEADGUIDE_DISPLAY &display = HeadGuideDisplay();
        display.outlineStyle = m_values.outlineType;
        display.outlineColour = m_values.outlineColour;
        display.fadeOutside = m_values.fadeOn != 0;
        display.fadePercent = std::int32_t(m_values.fadeAmount);
    }
    // The options are read afresh and only this one is changed, so the others are passed on with
    // their current values.
    IMAGES_OPTIONS options = m_options.Read();
    options.solidAspectLines = m_values.guideStyle == 1;
    m_options.WriteDisplay(options);
    QDialog::accept();
}

// Writes straight into the shared display without range checks. The key names must match those in
// SaveHeadGuideSettings.
void LoadHeadGuideSettings()
{
    HEADGUIDE_DISPLAY &d = HeadGuideDisplay();
    d.outlineStyle = GetProfileInt(kHeadGuideSection, QStringLiteral("LineType"), d.outlineStyle);
    // The profile holds signed integers. The casts here and in the save keep the colour's bits
    // unchanged.
    d.outlineColour = std::uint32_t(GetProfileInt(kHeadGuideSection, QStringLiteral("LineColor"), int(d.outlineColour)));
    d.fadeOutside = GetProfileInt(kHeadGuideSection, QStringLiteral("FadeOn"), d.fadeOutside ? 1 : 0) != 0;
    d.fadePercent = GetProfileInt(kHeadGuideSection, QStringLiteral("FadeAmount"), d.fadePercent);
}

// accept changes the display in memory only; the values reach the profile when this function is
// called.
void SaveHeadGuideSettings()
{
    const HEADGUIDE_DISPLAY &d = HeadGuideDisplay();
    WriteProfileInt(kHeadGuideSection, QStringLiteral("LineType"), d.outlineStyle);
    WriteProfileInt(kHeadGuideSection, QStringLiteral("LineColor"), int(d.outlineColour));
    WriteProfileInt(kHeadGuideSection, QStringLiteral("FadeOn"), d.fadeOutside ? 1 : 0);
    WriteProfileInt(kHeadGuideSection, QStringLiteral("FadeAmount"), d.fadePercent);
}
