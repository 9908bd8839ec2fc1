/*
 * Builds the options sheet as a tabbed dialog and carries its values between the controls and the
 * program. COptionsDialogRunner::Run hands the sheet a copy of the members, and each page's
 * constructor fills its controls from that copy, from GetOptions() or from the search-path lists.
 * OK runs COptionsDlg::accept, which calls OnOK page by page in tab order and stops at the first
 * page that returns false. In OnOK the pages write values outside OptionsMembers straight to the
 * program, so what Run copies back is only part of the result. The Default page's Edit and Import
 * buttons do not wait for OK.
 */
#include "app/OptionsDlg.h"

#include "app/SearchPaths.h"
#include "app/WorkspacesDlg.h"
#include "common/MyException.h"
#include "controls/ControlCommon.h"
#include "design/DesignDialogs.h"
#include "document/Document.h"
#include "document/JobApplication.h"
#include "orders/JobOrders.h"
#include "orders/Packages.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/DialogSeam.h"
#include "screens/details/DetailsFieldsDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Pages are laid out in "Microsoft Sans Serif" 8 where it exists; the dialog-units helper
// measures whatever face the system gives.
void SetPageFont(QWidget *page)
{
    QFont font(QStringLiteral("Microsoft Sans Serif"), 8);
    page->setFont(font);
}

// The position of a label is the KeypadAction value and also the index in each key's list, so the
// order must match the enum: index 3 is "+G", KeypadGreenUp. A new action needs its label here,
// the larger array size and the larger limit in the range check of the Image Correct page.
const char *const kActionLabels[13] = {"--",    "+R",    "-R",    "+G",    "-G",    "+B",   "-B",
                                       "+Int.", "-Int.", "+Con.", "-Con.", "+Sat.", "-Sat."};

// The two conversions are a pair: FoldersOf fills the Paths page from the program's lists,
// PathsFrom builds their replacements on OK. Both keep the order of the folders.
SEARCHPATHS PathsFrom(const QStringList &folders)
{
    SEARCHPATHS paths;
    for (const QString &folder : folders)
        paths.push_back(folder);
    return paths;
}

QStringList FoldersOf(const SEARCHPATHS &paths)
{
    const std::vector<QString> &items = paths.items();
    return QStringList(items.begin(), items.end());
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

COptionsDlg::COptionsDlg(OptionsMembers &members, int page, ApplicationServices services, QWidget *parent)
    : QDialog(parent), m_members(members), m_services(std::move(services))
{
    setObjectName(QStringLiteral("Options"));
    setWindowTitle(QStringLiteral("Options"));
    auto *box = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    // The Paths page has a tab control of its own that uses 3068, so the sheet's is named 4068 to
    // keep the two apart in a lookup by name.
    m_tabs->setObjectName(QString::number(IDC_TABS + 1000)); // the sheet's own tab control
    box->addWidget(m_tabs);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The names 1 and 2 are the standard Windows ids of OK and Cancel.
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    box->addWidget(buttons);
    // accept is virtual, so this connection reaches COptionsDlg::accept and the pages get their
    // say before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // m_pages only points at the pages; Qt's parent chain owns them. Its order is the tab order
    // and also the order in which accept calls OnOK.
    auto add = [this](CMyPropertyPage *p, const char *caption) {
        m_pages.push_back(p);
        m_tabs->addTab(p, QString::fromLatin1(caption));
    };
    // Page 0 passes all four tests, while 1 to 4 pass one each. Any other number gives a sheet
    // without pages.
    if (page == 0 || page == 1)
        add(new COptionsGeneralPpg(this), "General");
    if (page == 0 || page == 2)
        add(new COptionsDefaultPpg(this), "Default");
    if (page == 0 || page == 3)
        add(new COptionsPathsPpg(this), "Paths");
    if (page == 0 || page == 4)
        add(new COptionsImageCorrectPpg(this), "Image Correct");
    // Pages are laid out control by control in dialog units and have no size of their own:
    // each asks for the room its controls take, with the template's 7-unit margin, so the
    // sheet opens large enough to show every page whole.
    for (CMyPropertyPage *p : m_pages) {
        // QRect::right() is the last pixel inside the rectangle, hence the + 1: a rightmost
        // control at x 100 with width 50 has right() 149 and needs 150 pixels before the margin.
        // This runs after the page constructors, since the children must already have their
        // places.
        const QRect used = p->childrenRect();
        const QSize margin = ui::DialogLayout(p).Rect(0, 0, 7, 7).size();
        p->setMinimumSize(used.right() + 1 + margin.width(), used.bottom() + 1 + margin.height());
    }
}

COptionsDlg::~COptionsDlg() = default;

void COptionsDlg::accept()
{
    // General comes first and is the only page whose OnOK can return false, and it checks its
    // sizes before it writes to GetOptions(). A refused OK therefore leaves the program's options
    // and search paths as they were. A further page that can refuse has to keep to this, or the
    // pages before it will already have written.
    for (CMyPropertyPage *page : m_pages) {
        if (!page->OnOK()) {
            m_tabs->setCurrentWidget(page);
            return;
        }
    }
    QDialog::accept();
}

COptionsDlg::CMyPropertyPage::CMyPropertyPage(COptionsDlg *sheet) : QWidget(sheet), m_sheet(sheet)
{
    // The font is set in the base constructor because the derived constructors lay out their
    // controls in dialog units, which are measured from the page's font.
    SetPageFont(this);
}

// ---------------------------------------------------------------------------------------------------------
// General

COptionsDlg::COptionsGeneralPpg::COptionsGeneralPpg(COptionsDlg *sheet) : CMyPropertyPage(sheet)
{
    setObjectName(QString::number(IDD));
    ui::DialogLayout layout(this);
    layout.Group(QStringLiteral("Units"), "units", 7, 7, 95, 40);
    auto *units = new QButtonGroup(this);
    m_imperial = layout.Radio(units, QStringLiteral("&Imperial (inch)"), IDC_IMPERIAL, 0, 14, 19, 80);
    m_metric = layout.Radio(units, QStringLiteral("&Metric (mm)"), IDC_METRIC, 1, 14, 32, 80);
    layout.Group(QStringLiteral("View size"), "viewSize", 109, 7, 95, 40);
    layout.Label(QStringLiteral("Size when viewing pages is"), 114, 17, 88);
    layout.Label(QStringLiteral("&width"), 114, 30, 22)->setBuddy(m_width = layout.Edit(IDC_WIDTH, 136, 28, 22));
    layout.Label(QStringLiteral("&height"), 160, 30, 22)->setBuddy(m_height = layout.Edit(IDC_HEIGHT, 182, 28, 20));
    layout.Group(QStringLiteral("Image &editing application (EXE filename)"), "editor", 7, 51, 197, 28);
    m_editor = layout.Edit(IDC_EDITOR, 14, 62, 160);
    QPushButton *browse = layout.Button(QStringLiteral("..."), IDC_EDITOR_BROWSE, 180, 61, 18, 14);
    layout.Group(QStringLiteral("When importing/refreshing image thumbnails"), "thumbnails", 7, 83, 197, 32);
    // The four radio buttons share one parent, so the units and the thumbnail choice each need a
    // button group; otherwise checking one would clear the others.
    auto *thumbs = new QButtonGroup(this);
    m_resize = layout.Radio(thumbs, QStringLiteral("&Resize (faster)"), IDC_RESIZE, 0, 14, 96, 80);
    m_resample = layout.Radio(thumbs, QStringLiteral("Re&sample (better quality)"), IDC_RESAMPLE, 1, 100, 96, 100);

    // Units, sizes and editor come from the sheet's copy. resizeDraftOnly is a member of COptions,
    // not of OptionsMembers, so it is read from GetOptions() and written back there in OnOK.
    const OptionsMembers &m = sheet->Members();
    (m.metricUnits ? m_metric : m_imperial)->setChecked(true);
    m_editor->setText(m.editorProgram);
    (GetOptions().resizeDraftOnly ? m_resize : m_resample)->setChecked(true);
    // This also sets m_shownMetric, which ReadSizes and OnUnits depend on, so it has to run before
    // either of them.
    ShowSizes(m.metricUnits, m.viewWidth, m.viewHeight);
    connect(m_imperial, &QRadioButton::clicked, this, [this] { OnUnits(); });
    connect(m_metric, &QRadioButton::clicked, this, [this] { OnUnits(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

// Gives both sizes in inches whatever unit is shown. Text that is not a number reads as 0, and so
// does a fraction in millimetres such as "279.5", because toInt takes whole numbers only.
bool COptionsDlg::COptionsGeneralPpg::ReadSizes(double &width, double &height) const
{
    auto read = [this](const QLineEdit *edit) {
        // The unit is that of the text in the fields, not of the radio buttons: when OnUnits runs,
        // the button has already changed but the text has not.
        if (m_shownMetric) {
            const int mm = edit->text().trimmed().toInt();
            // 1 mm is 3.937 hundredths of an inch. 279 mm gives 1098.4, plus 0.5 and cut to 1098,
            // so 10.98 inches; ShowSizes turns that into 279 mm again.
            return int(mm * 3.937007874015748 + 0.5) * 0.01; // inches to the hundredth
        }
        return edit->text().trimmed().toDouble();
    };
    width = read(m_width);
    height = read(m_height);
    return width > 0 && height > 0;
}

void COptionsDlg::COptionsGeneralPpg::ShowSizes(bool metric, double width, double height)
{
    // The flag and the two texts change together here; setting one without the other would make
    // ReadSizes convert with the wrong unit.
    m_shownMetric = metric;
    auto show = [metric](QLineEdit *edit, double inches) {
        edit->setText(metric ? QString::number(int(inches * 25.4 + 0.5)) : QString::asprintf("%.1f", inches));
    };
    show(m_width, width);
    show(m_height, height);
}

void COptionsDlg::COptionsGeneralPpg::OnUnits()
{
    const bool metric = m_metric->isChecked();
    // A click on the button that is already checked also arrives here. Returning at once keeps the
    // typed text from being converted and rounded for nothing.
    if (metric == m_shownMetric)
        return;
    double width = 0, height = 0;
    // The result is ignored, so unreadable text becomes 0 in the new unit, and OnOK refuses it
    // later.
    ReadSizes(width, height);
    ShowSizes(metric, width, height);
}

void COptionsDlg::COptionsGeneralPpg::OnBrowse()
{
    ui::FileDialogRequest request;
    request.mode = ui::FileDialogRequest::OpenFile;
    request.caption = QStringLiteral("Image Editing Application");
    request.fileName = m_editor->text();
    // Programs here carry no extension of their own.
    request.filter = QStringLiteral("Application Files (*)");
    request.parent = this;
    const auto result = ui::CurrentDialogs().FileDialog(request);
    // Cancelling leaves the text as it was. A chosen file only goes into the field; OnOK stores
    // it.
    if (result && !result->files.isEmpty())
        m_editor->setText(result->files.front());
}

bool COptionsDlg::COptionsGeneralPpg::OnOK()
{
    OptionsMembers &m = m_sheet->Members();
    // Written before the sizes are checked, which does no harm: m is the copy made by Run, and it
    // is dropped if the sheet is cancelled.
    m.metricUnits = m_metric->isChecked();
    double width = 0, height = 0;
    ReadSizes(width, height);
    if (width <= 0 || height <= 0) {
        ControlBeep();
        // When both sizes are bad the width is shown first, and the height gets its turn at the
        // next OK.
        QLineEdit *bad = width <= 0 ? m_width : m_height;
        m_sheet->Tabs()->setCurrentWidget(this);
        bad->setFocus();
        bad->selectAll();
        return false;
    }
    m.viewWidth = float(width);
    m.viewHeight = float(height);
    m.editorProgram = m_editor->text();
    // Goes straight to the program's options, so it must stay below the size check; above it, a
    // refused OK followed by Cancel would still change the value.
    GetOptions().resizeDraftOnly = m_resize->isChecked();
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Default

COptionsDlg::COptionsDefaultPpg::COptionsDefaultPpg(COptionsDlg *sheet) : CMyPropertyPage(sheet)
{
    setObjectName(QString::number(IDD));
    ui::DialogLayout layout(this);
    QLabel *text = layout.Label(QStringLiteral("These are the default values that are assigned to newly created files (with "
                                               "no workspace). You may edit them or import them from an existing file."),
                                7, 4, 197, 24);
    text->setWordWrap(true);
    struct Row {
        const char *group;
        int edit, import;
        int y;
    } rows[3] = {{"Aspect ratio && head guides", IDC_ASPECT_EDIT, IDC_ASPECT_IMPORT, 28},
                 {"Details Fields", IDC_DETAILS_EDIT, IDC_DETAILS_IMPORT, 53},
                 {"Packages", IDC_PACKAGES_EDIT, IDC_PACKAGES_IMPORT, 78}};
    QPushButton *edit[3], *import[3];
    for (int i = 0; i < 3; ++i) {
        layout.Group(QString::fromLatin1(rows[i].group),
                     QStringLiteral("group%1").arg(i), 7, rows[i].y, 197, 24);
        edit[i] = layout.Button(QStringLiteral("Edit"), rows[i].edit, 14, rows[i].y + 8, 60, 13);
        import[i] = layout.Button(QStringLiteral("Import from file"), rows[i].import, 80, rows[i].y + 8, 70, 13);
    }
    m_matchLocked = layout.Check(QStringLiteral("&Match table is locked by default"), IDC_MATCH_LOCKED, 7, 104, 100);
    m_primaryFirst = layout.Check(QStringLiteral("&Primary image is first"), IDC_PRIMARY_FIRST, 110, 104, 94);
    // Both flags belong to COptions rather than to OptionsMembers, so they bypass the sheet's copy
    // here and in OnOK.
    m_matchLocked->setChecked(GetOptions().matchTableLocked);
    m_primaryFirst->setChecked(GetOptions().primaryIsFirst);

    // Without an aspect-ratio or packages dialog their "Edit" stays off.
    edit[0]->setEnabled(bool(m_sheet->AspectRatios()));
    edit[2]->setEnabled(bool(m_sheet->Packages()));

    connect(edit[0], &QPushButton::clicked, this, [this] {
        // The editor works on a local copy, and the defaults are replaced only when it returns
        // true. The editor is tested again before the call because calling an empty one would
        // fail.
        CAspectRatios settings = GetDefaultAspectRatios();
        if (const AspectRatiosEditor &editor = m_sheet->AspectRatios(); editor && editor(settings, false, this))
            SetDefaultAspectRatios(settings);
    });
    connect(import[0], &QPushButton::clicked, this, [this] {
        ImportFrom(QStringLiteral("Import aspect ratios from"),
                   [](CTheDocument &job) { SetDefaultAspectRatios(job.GetAspectRatios()); });
    });
    connect(edit[1], &QPushButton::clicked, this, [this] {
        // Same pattern as the aspect ratios: edit a local copy, store it only on success. This
        // dialog does not come from the services, so its button is never switched off.
        DETAILSDEF definition = GetDefaultDetailsDef();
        if (EditDetailsFieldsWithDialog(definition, this))
            SetDefaultDetailsDef(definition);
    });
    connect(import[1], &QPushButton::clicked, this, [this] {
        ImportFrom(QStringLiteral("Import detail fields from"),
                   [](CTheDocument &job) { SetDefaultDetailsDef(job.GetDetailsDef()); });
    });
    connect(edit[2], &QPushButton::clicked, this, [this] { EditDefaultPackages(m_sheet->Packages(), this); });
    // The opened job's price list becomes the defaults (and is saved).
    connect(import[2], &QPushButton::clicked, this, [this] {
        ImportFrom(QStringLiteral("Import packages from"),
                   [](CTheDocument &job) { SetDefaultPackages(JobOrders::Of(job).GetPackages()); });
    });
}

// Shared by the three Import buttons, which differ only in the title and in what take copies out
// of the job. take must copy what it needs, because the document is gone once the import ends.
void COptionsDlg::COptionsDefaultPpg::ImportFrom(const QString &title, const std::function<void(CTheDocument &)> &take)
{
    ui::FileDialogRequest request;
    request.mode = ui::FileDialogRequest::OpenFile;
    request.caption = title;
    request.directory = GetOptions().filesPath;
    request.filter = ui::QtFileFilter(GetJobFileFilter());
    request.parent = this;
    const auto result = ui::CurrentDialogs().FileDialog(request);
    if (!result || result->files.isEmpty())
        return;
    const QString path = result->files.front();
    // The job opens in a document of its own, read-only, with an application that asks nothing;
    // the defaults change only after it was read whole.
    ReportExceptions([&] {
        // Declared before the document that holds its address, so that it is destroyed after it.
        HeadlessJobApplication quiet;
        CTheDocument job(&quiet);
        if (!job.OpenFile(path, true)) {
            // A failure that left a message is thrown, so ReportExceptions deals with it like any
            // other error. A failure without a message ends the import silently. Either way take
            // is not called and the defaults stay.
            if (!quiet.lastError.isEmpty())
                throw CMyException(E_FAIL, quiet.lastError);
            return;
        }
        take(job);
    });
}

bool COptionsDlg::COptionsDefaultPpg::OnOK()
{
    GetOptions().matchTableLocked = m_matchLocked->isChecked();
    GetOptions().primaryIsFirst = m_primaryFirst->isChecked();
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Paths

COptionsDlg::COptionsPathsPpg::COptionsPathsPpg(COptionsDlg *sheet) : CMyPropertyPage(sheet)
{
    setObjectName(QString::number(IDD));
    ui::DialogLayout layout(this);
    auto *tabs = layout(new QTabWidget(this), 3068, 4, 4, 203, 114);
    const char *captions[3] = {"Image Files", "Graphic Files", "Template Files"};
    // The order must match the captions above and the same array in OnOK, because the tab index
    // alone ties a grid to its list.
    const SEARCHPATHS *lists[3] = {&ImagesSearchPaths(), &GraphicsSearchPaths(), &DesignsSearchPaths()};
    for (int i = 0; i < 3; ++i) {
        auto *child = new QWidget;
        child->setObjectName(QStringLiteral("572-%1").arg(i));
        // The child has no parent yet and so inherits no font; it needs its own before the layout
        // helper measures dialog units. addTab gives it a parent further down.
        SetPageFont(child);
        ui::DialogLayout inner(child);
        m_lists[i] = new CTemplateFolderList(child);
        ui::SetTemplateGeometry(m_lists[i], QRect(QPoint(0, 0), m_lists[i]->size()));
        m_lists[i]->SetFolders(FoldersOf(*lists[i]));
        // Only the image tab has a hint text; the other two get an empty label in the same place,
        // one unit below the list.
        QLabel *hint = inner.Label(i == 0 ? QStringLiteral("Use @+ to substitute Ostrane job (.vqk) file name") : QString(), 3,
                                   CTemplateFolderList::kHeightDu + 1, 174);
        hint->setObjectName(QString::number(IDC_HINT));
        tabs->addTab(child, QString::fromLatin1(captions[i]));
    }
}

bool COptionsDlg::COptionsPathsPpg::OnOK()
{
    SEARCHPATHS *lists[3] = {&ImagesSearchPaths(), &GraphicsSearchPaths(), &DesignsSearchPaths()};
    for (int i = 0; i < 3; ++i) {
        // An open cell editor is ended before the folders are read, so that Folders() is not
        // called in the middle of an edit. The program's whole list is then replaced, not merged.
        m_lists[i]->Grid()->EndEditing();
        *lists[i] = PathsFrom(m_lists[i]->Folders());
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Image Correct

COptionsDlg::COptionsImageCorrectPpg::COptionsImageCorrectPpg(COptionsDlg *sheet) : CMyPropertyPage(sheet)
{
    setObjectName(QString::number(IDD));
    ui::DialogLayout layout(this);
    m_arrowKeys = layout.Check(QStringLiteral("&Arrow keys always select images"), IDC_ARROW_KEYS, 7, 4, 120);
    m_spins = layout.Check(QStringLiteral("Show +/- &buttons"), IDC_SPINS, 130, 4, 75);
    m_useKeyboard = layout.Check(QStringLiteral("Use numberic &keyboard to color correct"), IDC_USE_KEYBOARD, 7, 16, 150);
    m_device = layout.Check(QStringLiteral("Use Kodak &Digital Input Module"), IDC_DEVICE, 7, 28, 120);
    m_chromaKey = layout.Check(QStringLiteral("Use &chroma key"), IDC_CHROMA_KEY, 130, 28, 75);

    // Positions of a numeric keypad: (list index, column, row); digits are indexes 0 to 9,
    // then "/", "*", "-", "+", ".".
    struct Key {
        // One index serves both option arrays: below 10 it is the digit itself, from 10 on it is
        // the place in keypadKeys plus 10. "+" has 13 and so uses keypadKeys[3].
        int index;
        const char *label;
        int id;
        int col, row;
    } keys[15] = {{10, "/", IDC_KEY_SLASH, 1, 0}, {11, "*", IDC_KEY_STAR, 2, 0}, {12, "-", IDC_KEY_MINUS, 3, 0},
                  {7, "7", IDC_KEY_7, 0, 1},      {8, "8", IDC_KEY_8, 1, 1},     {9, "9", IDC_KEY_9, 2, 1},
                  {13, "+", IDC_KEY_PLUS, 3, 1},  {4, "4", IDC_KEY_4, 0, 2},     {5, "5", IDC_KEY_5, 1, 2},
                  {6, "6", IDC_KEY_6, 2, 2},      {1, "1", IDC_KEY_1, 0, 3},     {2, "2", IDC_KEY_2, 1, 3},
                  {3, "3", IDC_KEY_3, 2, 3},      {0, "0", IDC_KEY_0, 0, 4},     {14, ".", IDC_KEY_DOT, 2, 4}};
    const OptionsMembers &m = sheet->Members();
    for (const Key &k : keys) {
        // Cells are 50 by 15 units, starting at 7, 42. Key "5" in column 1, row 2 lands at 57, 72;
        // its list starts at 65 and is 40 wide, which leaves 2 units before the next column.
        const int x = 7 + k.col * 50, y = 42 + k.row * 15;
        layout.Label(QString::fromLatin1(k.label), x, y + 2, 6);
        auto *list = layout(new QComboBox(this), k.id, x + 8, y, 40, 12);
        for (const char *label : kActionLabels)
            list->addItem(QString::fromLatin1(label));
        const int action = k.index < 10 ? m.keypadDigits[k.index] : m.keypadKeys[k.index - 10];
        // A stored action outside 0 to 12 is shown as "--", and OK then stores it as 0.
        list->setCurrentIndex(action >= 0 && action < 13 ? action : 0);
        m_lists[k.index] = list;
    }
    m_arrowKeys->setChecked(m.arrowKeysSelect);
    m_spins->setChecked(m.correctionSpins);
    m_useKeyboard->setChecked(m.keypadCorrects);
    m_device->setChecked(m.useKeypadDevice);
    m_chromaKey->setChecked(m.useChromaKey);
    // setChecked does not emit clicked, so the first state of the lists has to be set by hand.
    EnableLists();
    connect(m_useKeyboard, &QCheckBox::clicked, this, [this] { EnableLists(); });
}

void COptionsDlg::COptionsImageCorrectPpg::EnableLists()
{
    // Disabled lists keep their selection and OnOK still stores it, so switching the keypad off
    // does not lose the assignments.
    for (QComboBox *list : m_lists)
        list->setEnabled(m_useKeyboard->isChecked());
}

bool COptionsDlg::COptionsImageCorrectPpg::OnOK()
{
    OptionsMembers &m = m_sheet->Members();
    m.arrowKeysSelect = m_arrowKeys->isChecked();
    m.correctionSpins = m_spins->isChecked();
    m.keypadCorrects = m_useKeyboard->isChecked();
    m.useKeypadDevice = m_device->isChecked();
    m.useChromaKey = m_chromaKey->isChecked();
    // The list index is the action value, since the items were added in the order of
    // kActionLabels. The lists are never empty and cannot be typed into, so the index stays within
    // 0 to 12.
    for (int i = 0; i < 10; ++i)
        m.keypadDigits[i] = m_lists[i]->currentIndex();
    for (int i = 0; i < 5; ++i)
        m.keypadKeys[i] = m_lists[10 + i]->currentIndex();
    return true;
}

// ---------------------------------------------------------------------------------------------------------

bool COptionsDialogRunner::Run(QWidget *parent, int page, OptionsMembers &members)
{
    // Declared before the sheet, which keeps a reference to it. The caller's members change only
    // after OK, so after Cancel they hold exactly what was passed in.
    OptionsMembers copy = members;
    COptionsDlg sheet(copy, page, m_services, parent);
    if (sheet.exec() != QDialog::Accepted)
        return false;
    members = copy;
    return true;
}
