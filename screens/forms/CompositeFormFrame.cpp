/*
 * Runs the screen where composite pages are listed, previewed and edited, with a list pane and a
 * preview pane side by side in an embedded main window. The list's choice reaches SetSelection,
 * which keeps a copy in m_selection and passes it to the preview; the edit commands then act on
 * that copy. Dialogs come in as functions in FORM_DIALOGS, so a command whose function is absent
 * is disabled. The commands read and write composites through JobComposites, with
 * MergeCompositeDesigns and ApplyCompositeDesigns as the two halves of editing several composites'
 * templates at once. Layout is loaded while the frame is built and saved once when it closes.
 */
#include "screens/forms/CompositeFormFrame.h"

#include "common/AppEvents.h"
#include "common/MyException.h"
#include "composite/JobComposites.h"
#include "controls/GridCtrl.h"
#include "controls/SplitterWnd.h"
#include "document/Document.h"
#include "document/ItemsSet.h"
#include "platform/ui/MessageBox.h"
#include "screens/forms/CompositeSettingsDlg.h"
#include "screens/forms/CompositeTemplatesDlg.h"
#include "screens/forms/NewPage.h"
#include "screens/forms/PagePreviewView.h"
#include "screens/forms/SubjectsIncludeDlg.h"
#include "screens/forms/CompositesListView.h"
#include "screens/forms/TweakPage.h"
#include "shell/BarRows.h"
#include "shell/BarState.h"
#include "shell/MenuResources.h"
#include "shell/ToolPictures.h"

#include <QApplication>
#include <QIcon>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

const QString kFormSplit = QStringLiteral("Composite Form Frame\\Split\\");
const QString kFormBars = QStringLiteral("Composite Form Frame\\Bars\\");

// One size shared by all frames of the process. It starts as an invalid QSize, for which isEmpty()
// is true, and ApplyDefaultLayout then falls back to the grid's own units.
QSize &FormBaseUnits()
{
    static QSize units;
    return units;
}

// The tool bar's pictures, drawn at the bar's 16 x 15 so that they need no image files: a
// page is white with a dark outline; the page commands show what they act on.
QIcon FormToolIcon(int id)
{
    QPixmap pixmap = tool_pictures::Blank();
    QPainter p(&pixmap);
    const QColor &ink = tool_pictures::kInk, &blue = tool_pictures::kBlue, &green = tool_pictures::kGreen,
                 &red = tool_pictures::kRed;
    // With a one-pixel pen, drawRect covers one pixel more than the rectangle's width and height:
    // QRect(1, 0, 9, 12) paints 10 by 13 pixels. Keep that in mind when placing a page near the
    // picture's edge.
    auto page = [&](const QRect &rc) {
        p.setPen(ink);
        p.setBrush(Qt::white);
        p.drawRect(rc);
    };
    // Draws a cross centred on x, y that reaches three pixels each way. At 12, 11 it spans columns
    // 9 to 15 and rows 8 to 14, which just fits the 16 x 15 picture.
    auto plus = [&](int x, int y) {
        p.fillRect(QRect(x - 1, y - 3, 3, 7), green);
        p.fillRect(QRect(x - 3, y - 1, 7, 3), green);
    };
    switch (id) {
    case CTheDocument::ID_FILE_OPEN: // Open: a folder
        p.fillRect(QRect(1, 3, 6, 2), QColor(200, 160, 40));
        p.fillRect(QRect(1, 5, 13, 8), QColor(240, 200, 80));
        p.setPen(ink);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(1, 5, 12, 7));
        break;
    case CTheDocument::ID_FILE_SAVE: // Save: a disk
        p.fillRect(QRect(1, 1, 14, 13), QColor(40, 60, 140));
        p.fillRect(QRect(4, 1, 8, 5), Qt::white);
        p.fillRect(QRect(4, 9, 8, 5), QColor(200, 200, 200));
        break;
    case CCompositeFormFrame::ID_NEW_PAGE: // a page with a plus
        page(QRect(1, 0, 9, 12));
        plus(12, 11);
        break;
    case CCompositeFormFrame::ID_NEW_PAGES: // pages stacked, with a plus
        page(QRect(4, 0, 8, 10));
        page(QRect(1, 2, 8, 10));
        plus(12, 11);
        break;
    case CCompositeFormFrame::ID_SUBJECTS: // a subject: head and shoulders
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawEllipse(QRect(5, 1, 6, 6));
        // Qt counts these angles in sixteenths of a degree, so 180 * 16 is the upper half of the
        // circle, drawn as the shoulders.
        p.drawChord(QRect(2, 8, 12, 12), 0, 180 * 16);
        break;
    case CCompositeFormFrame::ID_TEMPLATES: // a page with its blocks in rows
        page(QRect(1, 0, 13, 14));
        // Steps of 4 with blocks of 3 leave a one-pixel gap: columns start at 3, 7 and 11, rows at
        // 2, 6 and 10.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                p.fillRect(QRect(3 + col * 4, 2 + row * 4, 3, 3), blue);
        break;
    case CCompositeFormFrame::ID_SETTINGS: // three lines with their sliders
        for (int row = 0; row < 3; ++row) {
            p.fillRect(QRect(1, 2 + row * 5, 14, 1), ink);
            // The remainder staggers the sliders: they start at x = 3, 8 and 4 for rows 0, 1 and
            // 2. Each is 5 high and begins two pixels above its line, so the line runs through its
            // middle.
            p.fillRect(QRect(3 + ((row * 5) % 9), 0 + row * 5, 3, 5), QColor(200, 120, 0));
        }
        break;
    case CCompositeFormFrame::ID_TWEAK_PAGE: // a page with a pencil over it
        page(QRect(1, 0, 10, 14));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(220, 150, 0), 3, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(14.5, 2.5), QPointF(6.5, 10.5));
        p.setPen(QPen(ink, 2));
        p.drawLine(QPointF(6, 11), QPointF(4.5, 12.5));
        break;
    case CCompositeFormFrame::ID_REMOVE: // a red cross
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(red, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(3, 2, 13, 12);
        p.drawLine(13, 2, 3, 12);
        break;
    case ID_FILE_PRINT: // a printer with its sheet
        p.fillRect(QRect(4, 0, 8, 5), Qt::white);
        p.setPen(ink);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(4, 0, 7, 5));
        p.fillRect(QRect(1, 5, 14, 7), QColor(120, 120, 120));
        p.fillRect(QRect(4, 10, 8, 5), Qt::white);
        p.fillRect(QRect(12, 7, 2, 1), green);
        break;
    default:
        break;
    }
    // The painter has to let go of the pixmap before the icon takes it.
    p.end();
    return QIcon(pixmap);
}

// The text after a tab is a label for the shortcut and binds no key. The keys themselves are in
// FormsModeKeys, so a changed shortcut has to be changed in both places.
MenuDef FormsModeMenu()
{
    using M = MenuItemDef;
    auto S = [](const char *text) { return QString::fromUtf8(text); };
    MenuDef menu;
    menu.popups.push_back(ApplicationFileMenu());
    menu.popups.push_back(M::Popup(S("&Edit"), {
                                                   M::Command(CCompositeFormFrame::ID_NEW_PAGE, S("&New page ...\tCtrl+Space")),
                                                   M::Command(CCompositeFormFrame::ID_NEW_PAGES, S("New &pages ...\tShift+Ctrl+Space")),
                                                   M::Command(CCompositeFormFrame::ID_REMOVE, S("&Remove\tDel")),
                                                   M::Separator(),
                                                   M::Command(CCompositeFormFrame::ID_SUBJECTS, S("&Subjects to include ...")),
                                                   M::Command(CCompositeFormFrame::ID_TEMPLATES, S("&Templates ...")),
                                                   M::Command(CCompositeFormFrame::ID_SETTINGS, S("S&ettings ...")),
                                                   M::Separator(),
                                                   M::Command(CCompositeFormFrame::ID_TWEAK_PAGE, S("T&weak page ...")),
                                                   M::Command(CCompositeFormFrame::ID_REMOVE_TWEAKS, S("Remo&ve page tweaks")),
                                               }));
    menu.popups.push_back(M::Popup(S("&View"), {
                                                   M::Command(CCompositeFormImagesView::ID_NEXT_COMPOSITE, S("Next selected &composite\tPgDn")),
                                                   M::Command(CCompositeFormImagesView::ID_PREV_COMPOSITE, S("P&revious selected composite\tPgUp")),
                                                   M::Separator(),
                                                   M::Command(CCompositeFormImagesView::ID_NEXT_PAGE, S("&Next rotated page\tRight")),
                                                   M::Command(CCompositeFormImagesView::ID_PREV_PAGE, S("&Previous rotated page\tLeft")),
                                                   M::Command(CCompositeFormImagesView::ID_STATIC_PAGE, S("&Static version of rotated page\tSpace")),
                                                   M::Separator(),
                                                   M::Command(CCompositeFormImagesView::ID_DESCRIPTION_POPUP, S("&Description pop-up")),
                                               }));
    return menu;
}

// Starts from the shell's shared keys and appends this screen's own. Space serves three commands,
// told apart by its modifiers: alone, with Ctrl, and with Shift and Ctrl.
std::vector<AccelDef> FormsModeKeys()
{
    const auto C = Qt::ControlModifier, S = Qt::ShiftModifier, N = Qt::NoModifier;
    std::vector<AccelDef> keys = ShellModeAndFileKeys();
    const std::vector<AccelDef> own = {
        {Qt::Key_Space, C, CCompositeFormFrame::ID_NEW_PAGE},   {Qt::Key_Space, C | S, CCompositeFormFrame::ID_NEW_PAGES}, {Qt::Key_Delete, N, CCompositeFormFrame::ID_REMOVE},
        {Qt::Key_PageDown, N, CCompositeFormImagesView::ID_NEXT_COMPOSITE}, {Qt::Key_PageUp, N, CCompositeFormImagesView::ID_PREV_COMPOSITE},   {Qt::Key_Right, N, CCompositeFormImagesView::ID_NEXT_PAGE},
        {Qt::Key_Left, N, CCompositeFormImagesView::ID_PREV_PAGE},     {Qt::Key_Space, N, CCompositeFormImagesView::ID_STATIC_PAGE},
    };
    keys.insert(keys.end(), own.begin(), own.end());
    return keys;
}

} // namespace

// Builds the set of dialog functions used by the real screen. The designer is required and checked
// here, so its absence shows up at once and not when a page is first tweaked. The preview function
// is left as it is by default.
FORM_DIALOGS FormsScreenDialogs(std::shared_ptr<IDesignerDialogs> designer, const FORMS_OPTIONS &options)
{
    if (!designer)
        throw std::invalid_argument("the page tweak needs the designer's dialogs");
    FORM_DIALOGS d;
    // Capturing the shared pointer by value keeps the designer's dialogs alive as long as this
    // function or a copy of it exists.
    d.tweak = [designer](CTheDocument *doc, const QString &key, QWidget *owner) {
        RunTweakPage(doc, key, *designer, owner);
    };
    d.subjects = [](CTheDocument &doc, QString &name, CItemsSet &items, QWidget *parent) {
        return RunSubjectsInclude(doc, name, items, false, parent);
    };
    d.settings = [](CTheDocument &doc, std::vector<COMPOSITE_SETTINGS> &settings, QWidget *parent) {
        CCompositeSettingsDlg dialog(doc, settings, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    // The filter is copied into the lambda, since options is a reference that may be gone by the
    // time the dialog opens.
    d.templates = [filter = options.filterTemplates](CTheDocument &doc, COMPOSITE_DESIGNS_CHOICE &choice,
                                                     QWidget *parent) {
        return RunCompositeTemplatesDlg(doc, choice, filter, parent);
    };
    d.newPage = [filter = options.filterTemplates](CCompositeFormFrame &frame, bool pages) {
        RunNewPageCommand(frame, pages, NewPageScreenSteps(filter));
    };
    d.pagePopup = options.pagePopup;
    return d;
}

// The menu and its keys are registered under the same id, which ties them together as one
// resource. The frame's constructor calls this before it registers commands.
void RegisterFormsModeResources()
{
    RegisterMenuResource(IDR_FORMS_MENU, FormsModeMenu());
    RegisterAcceleratorResource(IDR_FORMS_MENU, FormsModeKeys());
}

// Reduces the designs of several composites to one starting value for the templates dialog. The
// first composite supplies the values, and each later one that differs turns that part into a
// "mixed" mark: empty for template names, ":" for the page size, -1 for board placement and
// keepRotated, 0 for the word. An empty key list gives back a default choice.
COMPOSITE_DESIGNS_CHOICE MergeCompositeDesigns(CTheDocument &doc, const ID_LIST &keys)
{
    COMPOSITE_DESIGNS_CHOICE merged;
    JobComposites &composites = JobComposites::Of(doc);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const COMPOSITE_DESIGNS &d = composites.GetCompositeDesigns(keys.At(i));
        const std::uint16_t word = composites.GetCompositeFlags(keys.At(i));
        const int keep = (d.options & COMPOSITE_DESIGNS::KeepRotatedWithRest) ? 1 : 0;
        if (i == 0) {
            merged.designs = d;
            // The option bits are not merged as a whole; the one bit the dialog handles travels
            // separately in keepRotated, as 0, 1 or -1.
            merged.designs.options = 0;
            merged.word = word;
            merged.keepRotated = keep;
            continue;
        }
        // A difference is lasting: for templates A, B, A the second clears the text, and the third
        // differs from the empty text and clears it again.
        auto mergeText = [](QString &working, const QString &value) {
            if (working != value)
                working.clear();
        };
        mergeText(merged.designs.pageTemplate, d.pageTemplate);
        mergeText(merged.designs.blockTemplate, d.blockTemplate);
        mergeText(merged.designs.mainBlockTemplate, d.mainBlockTemplate);
        mergeText(merged.designs.boardTemplate, d.boardTemplate);
        // An empty page size is a value that ApplyCompositeDesigns does write, so it cannot also
        // mean "mixed"; the colon takes that part.
        if (merged.designs.pageSize != d.pageSize)
            merged.designs.pageSize = QStringLiteral(":");
        if (merged.designs.boardPlacement != d.boardPlacement)
            merged.designs.boardPlacement = -1;
        if (merged.word != word)
            merged.word = 0;
        if (merged.keepRotated != keep)
            merged.keepRotated = -1;
    }
    // A word all composites share is the dialog's whole word; a mixed one sets nothing
    // until the operator touches its parts.
    merged.wordMask = merged.word != 0 ? 0xFFFF : 0;
    return merged;
}

// Writes a choice to each listed composite, leaving alone whatever still carries its "mixed" mark.
// Untouched differences between the composites thus survive the dialog.
void ApplyCompositeDesigns(CTheDocument &doc, const ID_LIST &keys, const COMPOSITE_DESIGNS_CHOICE &choice)
{
    const COMPOSITE_DESIGNS &from = choice.designs;
    // A whole word handed back without a mask replaces every bit, as a word always did.
    const std::uint16_t mask = choice.wordMask != 0 ? choice.wordMask : (choice.word != 0 ? 0xFFFF : 0);
    JobComposites &composites = JobComposites::Of(doc);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const QString &key = keys.At(i);
        COMPOSITE_DESIGNS designs = composites.GetCompositeDesigns(key);
        // An empty template name means "leave as it is", so this function cannot clear a template
        // that a composite already has.
        auto take = [](QString &own, const QString &value) {
            if (!value.isEmpty())
                own = value;
        };
        take(designs.pageTemplate, from.pageTemplate);
        take(designs.blockTemplate, from.blockTemplate);
        take(designs.mainBlockTemplate, from.mainBlockTemplate);
        take(designs.boardTemplate, from.boardTemplate);
        if (from.pageSize != QStringLiteral(":"))
            designs.pageSize = from.pageSize;
        if (from.boardPlacement != -1)
            designs.boardPlacement = from.boardPlacement;
        // Both values are tested explicitly, because -1 has to pass through with the composite's
        // own bit unchanged.
        if (choice.keepRotated == 1)
            designs.options |= COMPOSITE_DESIGNS::KeepRotatedWithRest;
        else if (choice.keepRotated == 0)
            designs.options &= ~std::uint32_t(COMPOSITE_DESIGNS::KeepRotatedWithRest);
        composites.SetCompositeDesigns(key, designs);
        const std::uint16_t own = composites.GetCompositeFlags(key);
        // Bits inside the mask come from the choice and the rest from the composite: own 0x0013,
        // mask 0x000F and word 0x0004 give 0x0010 | 0x0004 = 0x0014. A mask of 0 gives back own
        // unchanged.
        composites.SetCompositeFlags(key, std::uint16_t((own & ~mask) | (choice.word & mask)));
    }
}

// Sets the units for frames laid out afterwards; a size already applied is not recalculated. If
// either number is zero or less, the pair counts as empty and the grid's units are used.
void CCompositeFormFrame::SetBaseUnits(int x, int y)
{
    FormBaseUnits() = QSize(x, y);
}

// The order matters: commands are registered before Build adds their tool bar buttons, and
// application events are attached last, because OnEvent updates a tool bar that Build creates.
CCompositeFormFrame::CCompositeFormFrame(CTheDocument &doc, FORM_DIALOGS dialogs, QWidget *parent)
    : CChildFrame(parent), CTheDocumentUser(&doc), m_doc(doc), m_dialogs(std::move(dialogs))
{
    RegisterFormsModeResources();
    RegisterCommands();
    Build();
    AppEventSource().Attach(this);
}

CCompositeFormFrame::~CCompositeFormFrame()
{
    // Events stop first, so that no idle update reaches the frame while it is taken apart. The
    // state is saved next, while the splitter and bars it reads still exist.
    AppEventSource().Detach(this);
    SaveState();
    // The panes go before the frame's members: they call the frame while they close.
    delete m_inner;
    m_inner = nullptr;
}

// Pairs each command with its action and with a test for whether it is enabled. The tests read the
// document, m_selection and m_dialogs at the time of asking, so they follow changes as long as the
// tool bar is updated. Actions run inside ReportExceptions, which keeps a failure from passing out
// into the command routing.
void CCompositeFormFrame::RegisterCommands()
{
    const auto open = [this](CmdUI &ui) { ui.enabled = m_doc.IsOpen(); };
    const auto some = [this](CmdUI &ui) { ui.enabled = !m_selection.empty(); };
    // Neither an empty nor a multiple selection will do: the subjects and tweak commands work on a
    // single composite.
    const auto one = [this](CmdUI &ui) { ui.enabled = m_selection.size() == 1; };
    OnCommand(ID_NEW_PAGE, [this] { ReportExceptions([this] { m_dialogs.newPage(*this, false); }); },
              [this, open](CmdUI &ui) {
                  open(ui);
                  ui.enabled = ui.enabled && bool(m_dialogs.newPage);
              });
    OnCommand(ID_NEW_PAGES, [this] { ReportExceptions([this] { m_dialogs.newPage(*this, true); }); },
              [this, open](CmdUI &ui) {
                  open(ui);
                  ui.enabled = ui.enabled && bool(m_dialogs.newPage);
              });
    OnCommand(ID_REMOVE, [this] { ReportExceptions([this] { OnRemove(); }); }, some);
    OnCommand(ID_SUBJECTS, [this] { ReportExceptions([this] { OnSubjects(); }); }, [this, one](CmdUI &ui) {
        one(ui);
        ui.enabled = ui.enabled && bool(m_dialogs.subjects);
    });
    OnCommand(ID_TEMPLATES, [this] { ReportExceptions([this] { OnTemplates(); }); }, [this, some](CmdUI &ui) {
        some(ui);
        ui.enabled = ui.enabled && bool(m_dialogs.templates);
    });
    OnCommand(ID_SETTINGS, [this] { ReportExceptions([this] { OnSettings(); }); }, [this, some](CmdUI &ui) {
        some(ui);
        ui.enabled = ui.enabled && bool(m_dialogs.settings);
    });
    OnCommand(ID_TWEAK_PAGE, [this] { ReportExceptions([this] { OnTweakPage(); }); }, [this, one](CmdUI &ui) {
        one(ui);
        // A tweak page that is already running disables the command, so a second one is not
        // started from here.
        ui.enabled = ui.enabled && bool(m_dialogs.tweak) && !IsTweakPageRunning();
    });
    OnCommand(ID_REMOVE_TWEAKS, [this] { ReportExceptions([this] { OnRemoveTweaks(); }); }, some);
}

void CCompositeFormFrame::Build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_inner = new QMainWindow(this);
    // A QMainWindow is a top-level window by default; this flag makes it an ordinary child that
    // the layout can place inside the frame.
    m_inner->setWindowFlags(Qt::Widget);
    m_inner->setObjectName(QStringLiteral("CompositeFormFrame"));
    layout->addWidget(m_inner);

    m_toolBar = new QToolBar(QStringLiteral("Control Bar"), m_inner);
    m_toolBar->setObjectName(QString::number(IDR_FORMS_TOOLBAR));
    m_toolBar->setIconSize(QSize(16, 15));
    // The buttons in display order; an id of 0 stands for a separator and its null text is never
    // read.
    const std::pair<int, const char *> buttons[] = {
        {CTheDocument::ID_FILE_OPEN, "Open"},
        {CTheDocument::ID_FILE_SAVE, "Save"},
        {0, nullptr},
        {ID_NEW_PAGE, "New Composite Page"},
        {ID_NEW_PAGES, "New Composite Pages"},
        {0, nullptr},
        {ID_SUBJECTS, "Subjects to Include"},
        {ID_TEMPLATES, "Templates"},
        {ID_SETTINGS, "Settings"},
        {0, nullptr},
        {ID_TWEAK_PAGE, "Tweak Page"},
        {0, nullptr},
        {ID_REMOVE, "Remove Composite(s)"},
        {0, nullptr},
        {ID_FILE_PRINT, "Print"},
    };
    for (const auto &[id, text] : buttons) {
        if (id == 0)
            m_toolBar->addSeparator();
        else
            AddToolBarCommand(m_toolBar, id, QString::fromLatin1(text), FormToolIcon(id));
    }
    m_inner->addToolBar(Qt::TopToolBarArea, m_toolBar);
    // The bars are set up before SafeLoadBarState below, since a stored bar layout can be put back
    // only onto bars that exist.
    WrapBarRows(*m_inner);

    if (!CreateClient())
        throw CMyException(E_FAIL, "E_FAIL", "CompositeFormFrame", 1);
    // A damaged stored layout is ignored; the default stays.
    ReportExceptions([this] { SafeLoadBarState(*m_inner, kFormBars); });
}

// Creates the splitter and both panes and reads the stored layout. A false result means the
// splitter could not make its two columns, and Build turns it into an exception.
bool CCompositeFormFrame::CreateClient()
{
    m_split = new CMySplitterWnd(m_inner);
    if (!m_split->CreateStatic(m_inner, 1, 2))
        return false;
    m_split->setObjectName(QStringLiteral("CompositeFormSplitter"));
    m_list = new CCompositeFormListView(m_doc, this);
    m_list->setObjectName(QStringLiteral("CompositeFormListView"));
    // A supplied preview function may replace the pane. If there is none, or it returns null, the
    // standard images view is used, so m_preview is set from here on.
    if (m_dialogs.preview)
        m_preview = m_dialogs.preview(m_doc, *this, nullptr);
    if (!m_preview)
        m_preview = new CCompositeFormImagesView(&m_doc, m_dialogs.pagePopup);
    m_preview->setObjectName(QStringLiteral("CompositeFormImagesView"));
    m_split->SetPane(0, 0, m_list);
    m_split->SetPane(0, 1, m_preview);
    m_inner->setCentralWidget(m_split);
    for (QWidget *w : std::initializer_list<QWidget *>{m_inner, m_split, m_list, m_preview})
        w->show();
    // The frame watches the splitter for its first real size, because the call to
    // ApplyDefaultLayout below returns early while the frame is still hidden.
    m_split->installEventFilter(this);
    // When no stored layout could be loaded, m_defaults asks ApplyDefaultLayout to work out the
    // first widths.
    m_defaults = !m_split->LoadLayout(kFormSplit);
    ApplyDefaultLayout();
    m_split->RecalcLayout();
    return true;
}

void CCompositeFormFrame::ApplyDefaultLayout()
{
    // The first-run width is a share of the client width, known once the frame has a size.
    if (!m_layoutPending || !isVisible() || width() <= 0 || height() <= 0)
        return;
    // Cleared before the columns are set, so that a resize caused by the layout itself does not
    // come back here through eventFilter.
    m_layoutPending = false;
    if (m_defaults) {
        const int dbuX = FormBaseUnits().isEmpty() ? CGridCtrl::DialogBaseUnits().width() : FormBaseUnits().width();
        // For a frame 1000 wide and a base unit of 8, the list column gets 1000 * 3 / 10 = 300 and
        // 8 * 50 * 0.25 = 100.
        m_split->SetColumnInfo(0, width() * 3 / 10, int(dbuX * 50 * 0.25));
        m_split->SetColumnInfo(1, 0, 0);
        m_defaults = false;
    }
    m_split->RecalcLayout();
}

bool CCompositeFormFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_split && event->type() == QEvent::Resize && m_layoutPending)
        ApplyDefaultLayout();
    // The event is passed on even after it has been used here, so the splitter still handles its
    // own resize.
    return CChildFrame::eventFilter(watched, event);
}

// Saves the layout once; later calls return at once, and so does a frame that has no splitter. The
// bars are saved even when the column widths are not.
void CCompositeFormFrame::SaveState()
{
    if (m_stateSaved || !m_split)
        return;
    m_stateSaved = true;
    // Sizes of a frame never laid out would hide the list at the next start.
    if (!m_layoutPending)
        m_split->SaveLayout(kFormSplit);
    SaveBarState(*m_inner, kFormBars);
}

void CCompositeFormFrame::OnActivateMode()
{
    // Brings the title and buttons up to date with the current job and gives the keyboard to the
    // list's grid, so that its keys work without a click.
    ShowJobInTitle(m_doc.GetDisplayPath());
    UpdateToolBarCommands(m_toolBar);
    if (m_list)
        m_list->List()->Grid()->setFocus();
}

int32_t CCompositeFormFrame::OnEvent(EventSource *source, Event *event)
{
    // Idle updates are limited to the active screen, so hidden frames do no work. The event goes
    // on to the base class in either case.
    if (IsEventOf<IdleTimeEvent>(event) && IsActiveMode())
        UpdateToolBarCommands(m_toolBar);
    return CTheDocumentUser::OnEvent(source, event);
}

// Offers a command to the list, then to the preview, and last to the frame's own handlers; the
// first to accept it ends the search. A pane that handles one of the frame's ids would therefore
// take it over. The same path serves state queries and execution, depending on execute and ui.
bool CCompositeFormFrame::RouteCommand(int id, bool execute, CmdUI *ui)
{
    if (m_list && m_list->RouteCommand(id, execute, ui))
        return true;
    if (auto *pane = dynamic_cast<CCmdTarget *>(m_preview); pane && pane->RouteCommand(id, execute, ui))
        return true;
    return HandleOwnCommand(id, execute, ui);
}

// Gives null when the pane does not implement the interface; callers then try
// CCompositeFormImagesView directly.
IFormPreviewPane *CCompositeFormFrame::Preview() const
{
    return dynamic_cast<IFormPreviewPane *>(m_preview);
}

// The frame keeps its own deep copy, so later changes to the caller's list do not alter what the
// commands act on. The buttons are updated at once, as most of the edit commands depend on how
// many composites are selected.
void CCompositeFormFrame::SetSelection(const ID_LIST &keys)
{
    m_selection = ID_LIST::DeepCopy(keys);
    if (IFormPreviewPane *preview = Preview())
        preview->SetComposites(m_selection);
    else if (auto *view = dynamic_cast<CCompositeFormImagesView *>(m_preview))
        view->SetComposites(m_selection);
    if (m_toolBar)
        UpdateToolBarCommands(m_toolBar);
}

// Opens the subjects dialog for a single selected composite and does nothing for none or several.
void CCompositeFormFrame::OpenSelected()
{
    if (m_selection.size() == 1 && m_dialogs.subjects)
        OnSubjects();
}

void CCompositeFormFrame::OnSubjects()
{
    if (m_selection.size() != 1 || !m_dialogs.subjects)
        return;
    const QString key = m_selection.At(0);
    JobComposites &composites = JobComposites::Of(m_doc);
    // The dialog edits these local copies, so cancelling leaves the composite unchanged. Both
    // parts are written back together after it is accepted.
    CItemsSet items = composites.GetCompositeItemsSet(key);
    QString name = composites.GetCompositeName(key);
    if (!m_dialogs.subjects(m_doc, name, items, this))
        return;
    composites.SetCompositeName(key, name);
    composites.SetCompositeItemsSet(key, items);
}

void CCompositeFormFrame::OnTemplates()
{
    if (m_selection.empty() || !m_dialogs.templates)
        return;
    // The key list is fixed before the dialog opens. Merge and apply thus work on the same
    // composites even if m_selection changes in the meantime.
    const ID_LIST keys = ID_LIST::DeepCopy(m_selection);
    COMPOSITE_DESIGNS_CHOICE choice = MergeCompositeDesigns(m_doc, keys);
    if (!m_dialogs.templates(m_doc, choice, this))
        return;
    ApplyCompositeDesigns(m_doc, keys, choice);
}

void CCompositeFormFrame::OnSettings()
{
    if (m_selection.empty() || !m_dialogs.settings)
        return;
    const ID_LIST keys = ID_LIST::DeepCopy(m_selection);
    JobComposites &composites = JobComposites::Of(m_doc);
    std::vector<COMPOSITE_SETTINGS> settings;
    // The settings are gathered in key order, and position i ties an entry to its key when they
    // are written back. The dialog must keep that order; should it return fewer entries, the
    // remaining composites keep their settings.
    for (const QString &key : keys.Items())
        settings.push_back(composites.GetCompositeSettings(key));
    if (!m_dialogs.settings(m_doc, settings, this))
        return;
    for (std::size_t i = 0; i < keys.size() && i < settings.size(); ++i)
        composites.SetCompositeSettings(keys.At(i), settings[i]);
}

void CCompositeFormFrame::OnRemove()
{
    if (m_selection.empty())
        return;
    if (ShowMessageBox(QStringLiteral("Are you sure you want to delete these composite(s)?"), QString(), MB_YESNO,
                       this) != IDYES)
        return;
    // The preview is emptied before the composites are removed, so that it does not go on showing
    // pages whose data is gone.
    if (IFormPreviewPane *preview = Preview())
        preview->ClearAll();
    else if (auto *view = dynamic_cast<CCompositeFormImagesView *>(m_preview))
        view->ClearAll();
    // The loop runs over a copy, because removing a composite may lead to a new selection being
    // set while it is under way.
    const ID_LIST keys = ID_LIST::DeepCopy(m_selection);
    for (const QString &key : keys.Items())
        JobComposites::Of(m_doc).RemoveComposite(key);
    // The removed keys must not stay selected, or the next command would look them up. The update
    // then disables the buttons that need a selection.
    m_selection = ID_LIST();
    UpdateToolBarCommands(m_toolBar);
}

// Resets the selected pages after a confirmation. Unlike OnRemove it keeps the selection, as the
// composites themselves still exist.
void CCompositeFormFrame::OnRemoveTweaks()
{
    if (m_selection.empty())
        return;
    if (ShowMessageBox(QStringLiteral("Are you sure you want to remove all tweaks and reset page(s) to normal?"),
                       QString(), MB_YESNO, this) != IDYES)
        return;
    const ID_LIST keys = ID_LIST::DeepCopy(m_selection);
    for (const QString &key : keys.Items())
        JobComposites::Of(m_doc).RemovePageTweaks(key);
}

void CCompositeFormFrame::OnTweakPage()
{
    // The conditions are tested again although the command is disabled without them, since calling
    // an empty std::function throws.
    if (m_selection.size() != 1 || !m_dialogs.tweak)
        return;
    m_dialogs.tweak(&m_doc, m_selection.At(0), this);
}
