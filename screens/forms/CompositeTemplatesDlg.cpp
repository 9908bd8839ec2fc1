/*
 * Lets the operator choose page, block and board templates, page size, board placement and
 * arrangement for one or several composites. The lists are filled from the design catalogs,
 * narrowed by the job's template folder when the filter is on, and each selection goes into
 * m_designs and its preview. The arrangement is kept as a word with a mask of the bits that count
 * as set, so mixed values can stay untouched. Each way of closing except Cancel passes through
 * Finish, which settles the main block, and RunCompositeTemplatesDlg then copies the result back.
 * Template folder, filter and saved defaults change at once, outside that result.
 */
#include "screens/forms/CompositeTemplatesDlg.h"

#include "color/IcmRender.h"
#include "common/AppEvents.h"
#include "common/MemDC.h"
#include "controls/ControlCommon.h"
#include "controls/MenuListCtl.h"
#include "document/Document.h"
#include "platform/ui/DialogLayout.h"
#include "screens/forms/CompositeFormFrame.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <set>

namespace {

// Board placements in menu order, with their texts.
const std::pair<int, const char *> kTemplatesPlacements[] = {
    {0, "[none]"}, {2, "top"}, {3, "top 1 down"}, {1, "middle"}, {5, "bottom 1 up"}, {4, "bottom"},
};

// The part of the arrangement word that holds the style, stored as the radio button's index plus
// one.
constexpr std::uint16_t kTemplatesStyleBits = 0x00FF;

// "Keep rotated with rest" starts indeterminate for mixed composites; once clicked it only
// toggles between clear and ticked, as there is no way to ask for "mixed" again.
class KeepRotatedCheck : public QCheckBox
{
public:
    using QCheckBox::QCheckBox;

protected:
    // Qt calls this before it emits clicked, so the handler connected in Build already reads the
    // new state. The first click on an indeterminate box ticks it, because anything but Checked
    // turns on.
    void nextCheckState() override
    {
        const bool on = checkState() != Qt::Checked;
        setTristate(false);
        setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
};

} // namespace

// The filter setting lives with the caller when accessors are given, else in m_ownFilter for the
// life of the dialog. Get and set belong together: with just one of them, reads and writes would
// go to different places.
bool CCompositeDesignsDlg::FilterOn() const
{
    return m_filter.get ? m_filter.get() : m_ownFilter;
}

void CCompositeDesignsDlg::SetFilterOn(bool on)
{
    if (m_filter.set)
        m_filter.set(on);
    else
        m_ownFilter = on;
}

// ---- preview

void CCompositeDesignsDlg::CPreviewCtl::SetImage(const DesignImagePtr &image)
{
    m_image = image;
    viewport()->update();
}

// Fits the page into the control and centres it; an empty result means there is nothing to draw. A
// control of 102 by 52 at the origin leaves 100 by 50. A page of 8 by 10 gets the scale min(12.5,
// 5) = 5, becomes 40 by 50 and lands at left 1 + (100 - 40) / 2 = 31, top 1.
QRect CCompositeDesignsDlg::CPreviewCtl::TargetRect(const QRect &control) const
{
    if (!m_image)
        return {};
    // The outline is drawn one pixel outside the page: the page keeps a pixel clear of the
    // control's edges for it.
    const QRect client = control.adjusted(1, 1, -1, -1);
    const jvqImage::Frame frame = m_image->GetFrame();
    if (!(frame.width > 0 && frame.height > 0) || client.isEmpty())
        return {};
    double w = 0, h = 0;
    if (frame.units == jvqImage::UNITS_PARENT) {
        // A relative frame takes its share of the control.
        w = frame.width * client.width();
        h = frame.height * client.height();
    } else {
        const double scale = std::min(client.width() / frame.width, client.height() / frame.height);
        w = frame.width * scale;
        h = frame.height * scale;
    }
    const int tw = int(w), th = int(h);
    if (tw <= 0 || th <= 0)
        return {};
    return QRect(client.left() + (client.width() - tw) / 2, client.top() + (client.height() - th) / 2, tw, th);
}

void CCompositeDesignsDlg::CPreviewCtl::Paint(QPainter *dc, const QRect &rcUpdate, const QRect &rcClient)
{
    jvq::TMemDC<> mem;
    // An empty update rectangle means the whole control is painted. The page's place still comes
    // from rcClient, so a partial repaint puts it on the same pixels.
    mem.Create(dc, rcUpdate.isEmpty() ? rcClient : rcUpdate);
    QPainter *p = mem.GetDC();
    p->fillRect(mem.GetRect(), ColorFromRef(GetSysColor(COLOR_BTNFACE)));
    const QRect target = TargetRect(rcClient);
    // A target that is not empty also proves that m_image is set, which the drawing below relies
    // on.
    if (!target.isEmpty()) {
        p->fillRect(target, Qt::white);
        {
            // QRect::right() and bottom() name the last pixel inside, while these rectangles end
            // one past it, hence the + 1: a page at left 31 and 40 wide has right() 70 and is
            // passed as 71.
            jvqImage::TJvqMapping mapping(jvqImage::RECT{rcClient.left(), rcClient.top(), rcClient.right() + 1,
                                               rcClient.bottom() + 1});
            const jvqImage::Frame frame = m_image->GetFrame();
            mapping.SetFrameToRect(frame, jvqImage::RECT{target.left(), target.top(), target.right() + 1, target.bottom() + 1});
            p->save();
            // Keeps a template that draws beyond its page off the outline and the background;
            // restore() lifts the clip again before the outline is drawn.
            p->setClipRect(target);
            IcmTarget icmTarget(p);
            IcmDisplay icm(icmTarget);
            // A template that cannot be drawn leaves its white page; an exception cannot
            // leave a paint event.
            icm.RenderImage(QString(), m_image, mapping, frame, jvqImage::RenderOptions(), 0);
            p->restore();
        }
        // One pixel outside the page on every side.
        p->setPen(QPen(QColor(0x80, 0x80, 0x80), 0));
        p->setBrush(Qt::NoBrush);
        // With a one-pixel pen the right and bottom lines fall at left + width and top + height. A
        // page over columns 31 to 70 gets a rectangle at 30 that is 41 wide, so its lines stand at
        // 30 and 71.
        p->drawRect(QRect(target.left() - 1, target.top() - 1, target.width() + 1, target.height() + 1));
    }
    mem.BlitBack();
}

// ---- the dialog

CCompositeDesignsDlg::CCompositeDesignsDlg(CTheDocument &doc, const COMPOSITE_DESIGNS &designs, std::uint32_t word,
                                           int keepRotated, bool wizard, OptionAccess filter, QWidget *parent,
                                           int wordMask)
    : QDialog(parent),
      m_doc(doc),
      m_designs(designs),
      m_word(word),
      m_wordMask(wordMask >= 0 ? std::uint16_t(wordMask) : std::uint16_t(word != 0 ? 0xFFFF : 0)),
      m_keepRotated(keepRotated),
      m_wizard(wizard),
      m_filter(std::move(filter))
{
    setWindowTitle(QStringLiteral("Composite Page Templates"));
    // The order matters: Init fills the controls Build makes, and the dialog attaches last because
    // OnEvent uses them all.
    Build();
    Init();
    AppEventSource().Attach(this);
}

// Without the detach the event source would go on calling a dialog that no longer exists.
CCompositeDesignsDlg::~CCompositeDesignsDlg()
{
    AppEventSource().Detach(this);
}

// A change in the designs rebuilds everything read from the catalogs. m_designs is left alone: a
// chosen template that is gone keeps its name but shows no picture.
int32_t CCompositeDesignsDlg::OnEvent(EventSource *, Event *event)
{
    if (!IsEventOf<DesignsChange>(event))
        return 0;
    // Taken before FillFolders clears the box. Setting the index again by code does not raise
    // activated, so the job's template folder is not changed by a refresh.
    const QString folder = m_folderBox->currentText();
    FillFolders();
    const auto found = m_folderIndex.find(folder);
    m_folderBox->setCurrentIndex(found == m_folderIndex.end() ? -1 : found->second);
    // FillFolders enables the box by its number of entries; here the filter decides instead.
    m_folderBox->setEnabled(FilterOn());
    FillLists();
    ShowChosenPreviews();
    return 0;
}

// With the placement [none] the board counts as not chosen, so its preview gets an empty name even
// if a template name is still stored. FillLists applies the same rule to the board buttons.
void CCompositeDesignsDlg::ShowChosenPreviews()
{
    ShowTemplatePreview(m_previews[0], GetPageDesignCatalog(), m_designs.pageTemplate);
    ShowTemplatePreview(m_previews[1], GetBlockDesignCatalog(), m_designs.blockTemplate);
    ShowTemplatePreview(m_previews[2], GetBlockDesignCatalog(), m_designs.mainBlockTemplate);
    ShowTemplatePreview(m_previews[3], GetBoardDesignCatalog(),
                        m_designs.boardPlacement != 0 ? m_designs.boardTemplate : QString());
}

void CCompositeDesignsDlg::Build()
{
    ui::DialogLayout L(this);
    L.FixedSize(404, 268);

    auto *templatesGroup = L.Group(QStringLiteral("Templates"), QString(), 7, 4, 185, 44);
    // The group's ids carry meaning: 0 is all and 1 is folder, as Init and OnTemplatesRadio
    // expect.
    m_filterGroup = new QButtonGroup(this);
    L.Radio(m_filterGroup, QStringLiteral("&all"), IDC_ALL, 0, 14, 15, 40);
    L.Radio(m_filterGroup, QStringLiteral("&folder"), IDC_FOLDER, 1, 60, 15, 50);
    m_folderBox = L(new QComboBox(this), IDC_FOLDERS, 14, 29, 170, 14);
    Q_UNUSED(templatesGroup);

    const char *headings[4] = {"Pages", "Blocks", "Blocks", "Boards"};
    const int listIds[4] = {IDC_PAGES, IDC_BLOCKS, IDC_MAIN_BLOCKS, IDC_BOARDS};
    const int previewIds[4] = {IDC_PAGE_PREVIEW, IDC_BLOCK_PREVIEW, IDC_MAIN_PREVIEW, IDC_BOARD_PREVIEW};
    const int columns[4] = {7, 104, 206, 304};
    m_differentMain = L.Check(QStringLiteral("Different main subject block"), IDC_DIFFERENT_MAIN, 201, 8, 130);
    m_mainGroup = L.Group(QStringLiteral("Main subject block"), IDC_MAIN_GROUP, 201, 48, 98, 168);
    L.Label(QStringLiteral("Page template"), columns[0], 50, 88);
    L.Label(QStringLiteral("Subject block"), columns[1], 50, 88);
    L.Label(QStringLiteral("Board"), columns[3], 50, 88);
    // The index ties list and preview together and is used by number elsewhere: 0 page, 1 block, 2
    // main subject block, 3 board.
    for (int i = 0; i < 4; ++i) {
        // The main block column (206) already lies five units inside its group (201 to 299).
        const int x = columns[i];
        auto *list = L(new CButtonListCtl(this, this), listIds[i], x, 60, 88, 86);
        list->setWindowTitle(QString::fromLatin1(headings[i]));
        m_lists[std::size_t(i)] = list;
        m_previews[std::size_t(i)] = L(new CPreviewCtl(this), previewIds[i], x, 150, 88, 56);
    }
    m_sizeList = L(new CMenuListCtl(this), IDC_SIZE, 7, 210, 88, 12);
    m_sizeList->setWindowTitle(QStringLiteral("size"));
    m_placeList = L(new CMenuListCtl(this), IDC_PLACE, 304, 210, 88, 12);
    m_placeList->setWindowTitle(QStringLiteral("place"));

    L.Group(QStringLiteral("Arrangement"), QString(), 7, 226, 290, 38);
    m_arrangementGroup = new QButtonGroup(this);
    L.Radio(m_arrangementGroup, QStringLiteral("&Original"), IDC_ORIGINAL, 0, 14, 237, 50);
    L.Radio(m_arrangementGroup, QStringLiteral("&Rectangular"), IDC_RECTANGULAR, 1, 66, 237, 60);
    L.Radio(m_arrangementGroup, QStringLiteral("&Theater"), IDC_THEATER, 2, 128, 237, 50);
    m_tightest = L.Check(QStringLiteral("Use tightest &positioning (if possible)"), IDC_TIGHTEST, 14, 250, 140);
    m_namesSame = L.Check(QStringLiteral("&Names same size"), IDC_NAMES_SAME, 160, 250, 80);
    m_keepBox = L(new KeepRotatedCheck(QStringLiteral("&Keep rotated with rest"), this), IDC_KEEP_ROTATED, 190, 237,
                  100, 10);
    m_keepBox->setTristate(true);
    m_keepBox->setCheckState(Qt::PartiallyChecked);

    auto *save = L.Button(QStringLiteral("Save as &Default"), IDC_SAVE_DEFAULT, 304, 226, 88, 14);
    m_back = L.Button(QStringLiteral("< &Back"), IDBACK, 304, 250, 28, 14);
    m_ok = L(new QPushButton(QStringLiteral("OK|Finish"), this), 1, 334, 250, 28, 14);
    m_ok->setDefault(true);
    auto *cancel = L(new QPushButton(QStringLiteral("Cancel"), this), 2, 364, 250, 30, 14);

    // These signals follow the operator's actions and not changes made by code. Init can therefore
    // set the controls without running the handlers, and calls the ones it needs itself.
    connect(m_filterGroup, &QButtonGroup::idClicked, this, [this](int) { OnTemplatesRadio(); });
    connect(m_folderBox, &QComboBox::activated, this, [this](int index) { OnFolderChosen(index); });
    connect(m_arrangementGroup, &QButtonGroup::idClicked, this, [this](int index) { OnArrangementRadio(index); });
    connect(m_tightest, &QCheckBox::clicked, this, [this](bool on) { OnOptionBox(ArrangementTightest, on); });
    connect(m_namesSame, &QCheckBox::clicked, this, [this](bool on) { OnOptionBox(ArrangementNamesSameSize, on); });
    connect(m_keepBox, &QCheckBox::clicked, this, [this] {
        const Qt::CheckState state = m_keepBox->checkState();
        m_keepRotated = state == Qt::PartiallyChecked ? -1 : (state == Qt::Checked ? 1 : 0);
    });
    connect(m_differentMain, &QCheckBox::clicked, this, [this] { OnDifferentMain(); });
    connect(save, &QPushButton::clicked, this, [this] { OnSaveAsDefault(); });
    // Back closes with a code of its own and bypasses accept, so the job's template folder stays
    // as it is, but the main block is still settled by Finish.
    connect(m_back, &QPushButton::clicked, this, [this] { Finish(IDBACK); });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_sizeList->SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
        if (code == CMenuListCtl::NM_CHOSEN)
            ChooseSize(m_sizeList->GetCurrentKey());
        return 0;
    });
    m_placeList->SetNotifyHandler([this](QWidget *, int code, void *) -> LRESULT {
        if (code == CMenuListCtl::NM_CHOSEN)
            ChoosePlacement(m_placeList->GetCurrentKey());
        return 0;
    });
}

void CCompositeDesignsDlg::Init()
{
    // "OK|Finish": the first text in a plain dialog, the second as a wizard step.
    const QStringList texts = m_ok->text().split(QLatin1Char('|'));
    m_ok->setText(m_wizard && texts.size() > 1 ? texts[1] : texts[0]);
    m_back->setVisible(m_wizard);

    FillFolders();
    const auto found = m_folderIndex.find(m_doc.GetTemplateFolder());
    m_folderBox->setCurrentIndex(found == m_folderIndex.end() ? -1 : found->second);

    m_filterGroup->button(FilterOn() ? 1 : 0)->setChecked(true);
    // setChecked has not run the handler, so it is called here to store the filter, set the folder
    // box and fill the lists.
    OnTemplatesRadio();

    ShowChosenPreviews();

    // A word of 0 means the composites differ or nothing is set, and the arrangement controls stay
    // blank. Otherwise a low byte of 2 gives index 1, Rectangular; a value without a button checks
    // none.
    if (m_word != 0) {
        const int index = int(m_word & 0xFF) - 1;
        if (QAbstractButton *radio = m_arrangementGroup->button(index))
            radio->setChecked(true);
        m_tightest->setChecked(m_word & ArrangementTightest);
        m_namesSame->setChecked(m_word & ArrangementNamesSameSize);
    }
    // For -1 the box stays indeterminate as Build left it; a known value leaves no third state to
    // click through.
    if (m_keepRotated != -1) {
        m_keepBox->setTristate(false);
        m_keepBox->setChecked(m_keepRotated != 0);
    }

    // The box is derived, not stored: it is ticked when the two block templates differ. If both
    // are mixed, both names are empty and the box stays clear.
    m_differentMain->setChecked(m_designs.mainBlockTemplate != m_designs.blockTemplate);
    OnDifferentMain();
}

void CCompositeDesignsDlg::FillFolders()
{
    m_folderBox->setUpdatesEnabled(false);
    m_folderBox->clear();
    m_folderIndex.clear();
    // Folders that occur in several catalogs are listed once, and names equal under
    // DesignNoCaseLess count as one.
    std::set<QString, DesignNoCaseLess> folders;
    for (CDesignCatalog *catalog : {&GetPageDesignCatalog(), &GetBlockDesignCatalog(), &GetBoardDesignCatalog()}) {
        for (QString folder = catalog->GetNextFolder(QString()); !folder.isEmpty();
             folder = catalog->GetNextFolder(folder))
            folders.insert(folder);
    }
    for (const QString &folder : folders) {
        // Parent folders are offered too, even if no catalog reports them itself. School/Fall adds
        // School and School/Fall; School/Spring then adds just itself, since School is already in
        // the index.
        const QStringList parts = folder.split(QLatin1Char('/'));
        QString prefix;
        for (const QString &part : parts) {
            prefix = prefix.isEmpty() ? part : prefix + QLatin1Char('/') + part;
            if (m_folderIndex.count(prefix))
                continue;
            // The count before adding is the index the new item will get, so this has to come
            // before addItem.
            m_folderIndex[prefix] = m_folderBox->count();
            m_folderBox->addItem(prefix);
        }
    }
    m_folderBox->setUpdatesEnabled(true);
    m_folderBox->setEnabled(m_folderBox->count() > 1);
}

void CCompositeDesignsDlg::FillLists()
{
    for (CButtonListCtl *list : m_lists)
        list->RemoveAllButtons();
    const bool filter = FilterOn();
    // The folder's templates and those of every folder above it, the outermost first.
    std::vector<QString> prefixes{QString()};
    if (filter) {
        QString prefix;
        // For the job folder School/Fall the list becomes the empty prefix, School and
        // School/Fall, and each catalog is searched once for each of them.
        for (const QString &part : m_doc.GetTemplateFolder().split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            prefix = prefix.isEmpty() ? part : prefix + QLatin1Char('/') + part;
            prefixes.push_back(prefix);
        }
    }
    auto each = [&](CDesignCatalog &catalog, const std::function<void(const QString &, const QString &)> &add) {
        auto walk = [&](CDesignCatalog::POSITION at) {
            for (; at.valid; at = catalog.GetNextPosition(at)) {
                const QString name = at.GetName();
                add(catalog.GetDescription(name), name);
            }
        };
        if (!filter) {
            walk(catalog.GetStartPosition(1));
            return;
        }
        for (const QString &prefix : prefixes)
            walk(catalog.FindPosition(prefix));
    };
    each(GetPageDesignCatalog(), [this](const QString &caption, const QString &name) {
        m_lists[0]->AddButton(caption, name, name == m_designs.pageTemplate);
    });
    // One pass over the block catalog fills both block lists, which differ just in the name they
    // show as chosen.
    each(GetBlockDesignCatalog(), [this](const QString &caption, const QString &name) {
        m_lists[1]->AddButton(caption, name, name == m_designs.blockTemplate);
        m_lists[2]->AddButton(caption, name, name == m_designs.mainBlockTemplate);
    });
    each(GetBoardDesignCatalog(), [this](const QString &caption, const QString &name) {
        m_lists[3]->AddButton(caption, name, m_designs.boardPlacement != 0 && name == m_designs.boardTemplate);
    });
    FillPlacements();
    FillSizes();
}

// A placement of -1, for composites that differ, matches none of the keys, so no item is marked as
// chosen.
void CCompositeDesignsDlg::FillPlacements()
{
    m_placeList->RemoveAllItems();
    for (const auto &[key, text] : kTemplatesPlacements)
        m_placeList->AddItem(key, QString::fromLatin1(text), key == m_designs.boardPlacement);
}

// The sizes belong to the page template. Without a known one, the list and m_extraSizes stay as
// they are. Key 0 is the template's default size, stored as an empty text, and key i + 1 is
// m_extraSizes.sizes[i]. The text ":" for differing sizes is not empty, so it does not select
// [default].
void CCompositeDesignsDlg::FillSizes()
{
    CDesignCatalog &pages = GetPageDesignCatalog();
    if (m_designs.pageTemplate.isEmpty() || !pages.Contains(m_designs.pageTemplate))
        return;
    m_extraSizes = pages.GetExtraSizes(m_designs.pageTemplate);
    m_sizeList->RemoveAllItems();
    m_sizeList->AddItem(0, QStringLiteral("[default]"), m_designs.pageSize.isEmpty());
    for (std::size_t i = 0; i < m_extraSizes.sizes.size(); ++i) {
        const PAGE_SIZE &size = m_extraSizes.sizes[i];
        m_sizeList->AddItem(int(i) + 1, FormatSizeCaption(size), FormatPageSizeText(size) == m_designs.pageSize);
    }
}

// Turns the key back into the stored text: key 0 clears it and key 2 takes sizes[1]. A negative
// key changes nothing, and the bound keeps a key without a matching size from reading past the
// end.
void CCompositeDesignsDlg::ChooseSize(int key)
{
    if (key < 0)
        return;
    m_sizeList->SelectKey(key);
    if (key == 0)
        m_designs.pageSize.clear();
    else if (std::size_t(key - 1) < m_extraSizes.sizes.size())
        m_designs.pageSize = FormatPageSizeText(m_extraSizes.sizes[std::size_t(key - 1)]);
}

void CCompositeDesignsDlg::ChoosePlacement(int key)
{
    m_placeList->SelectKey(key);
    m_designs.boardPlacement = key;
    // No placement means no board: the empty key passed on clears the board template and its
    // preview. OnButtonSelected handles the opposite case, a board picked while the placement is
    // [none].
    if (key == 0) {
        m_lists[3]->DeselectAll();
        OnButtonSelected(m_lists[3], QString());
    }
}

void CCompositeDesignsDlg::OnTemplatesRadio()
{
    const bool filter = m_filterGroup->checkedId() == 1;
    // Stored before FillLists, which asks FilterOn and not the radio buttons.
    SetFilterOn(filter);
    m_folderBox->setEnabled(filter);
    FillLists();
}

void CCompositeDesignsDlg::OnFolderChosen(int index)
{
    if (index < 0)
        return;
    // The job's template folder changes at once; Cancel does not take it back.
    m_doc.SetTemplateFolder(m_folderBox->itemText(index));
    // FillLists reads the folder from the job, so it has to follow the change.
    FillLists();
}

void CCompositeDesignsDlg::ShowTemplatePreview(CPreviewCtl *preview, CDesignCatalog &catalog, const QString &name)
{
    // Cleared first, so that an empty or unknown name leaves no picture of the former choice.
    preview->SetImage(nullptr);
    if (name.isEmpty())
        return;
    try {
        if (!catalog.Contains(name))
            return;
        preview->SetImage(catalog.GetOrientedImage(name, true, false));
    } catch (...) {
        // A template that cannot be opened shows no picture.
        preview->SetImage(nullptr);
    }
}

// The list that reports the selection decides which part of m_designs changes. A new page template
// also needs its sizes listed, and the main block takes the subject block's template while the box
// for a different one is clear.
void CCompositeDesignsDlg::OnButtonSelected(CButtonListCtl *ctl, const QString &key)
{
    if (ctl == m_lists[0]) {
        ShowTemplatePreview(m_previews[0], GetPageDesignCatalog(), key);
        m_designs.pageTemplate = key;
        FillSizes();
    } else if (ctl == m_lists[1]) {
        ShowTemplatePreview(m_previews[1], GetBlockDesignCatalog(), key);
        m_designs.blockTemplate = key;
        if (!m_differentMain->isChecked())
            m_designs.mainBlockTemplate = key;
    } else if (ctl == m_lists[2]) {
        ShowTemplatePreview(m_previews[2], GetBlockDesignCatalog(), key);
        m_designs.mainBlockTemplate = key;
    } else if (ctl == m_lists[3]) {
        ShowTemplatePreview(m_previews[3], GetBoardDesignCatalog(), key);
        m_designs.boardTemplate = key;
        // A chosen board needs a place, so [none] becomes 2, top. Other placements are kept.
        if (!key.isEmpty() && m_placeList->GetCurrentKey() == 0) {
            m_designs.boardPlacement = 2;
            m_placeList->SelectKey(2);
        }
    }
}

void CCompositeDesignsDlg::OnButtonDoubleClick(CButtonListCtl *)
{
    // A double click takes the choice as it stands: the template folder is left as it is.
    Finish(QDialog::Accepted);
}

void CCompositeDesignsDlg::OnArrangementRadio(int index)
{
    if (index < 0)
        return;
    // Replaces the style and keeps the high byte: 0x0103 with index 1 gives 0x0100 + 1 + 1 =
    // 0x0102. The plus one keeps 0 free for no style.
    m_word = (m_word & 0xFF00) + std::uint32_t(index) + 1;
    m_wordMask |= kTemplatesStyleBits;
}

void CCompositeDesignsDlg::OnOptionBox(std::uint32_t bit, bool on)
{
    if (on)
        m_word |= bit;
    else
        m_word &= ~bit;
    // The bit is marked as set whether the box was ticked or cleared, since both are a choice of
    // the operator.
    m_wordMask |= std::uint16_t(bit);
}

// Just enables or disables the controls. Clearing the box does not touch the main block's template
// here; MainBlockFollowsBlock does that on closing or saving.
void CCompositeDesignsDlg::OnDifferentMain()
{
    const bool on = m_differentMain->isChecked();
    m_mainGroup->setEnabled(on);
    m_lists[2]->setEnabled(on);
    m_previews[2]->setEnabled(on);
}

void CCompositeDesignsDlg::MainBlockFollowsBlock()
{
    // An empty block template can mean that the composites differ; copying it would wipe a main
    // block template they may share.
    if (!m_differentMain->isChecked() && !m_designs.blockTemplate.isEmpty())
        m_designs.mainBlockTemplate = m_designs.blockTemplate;
}

void CCompositeDesignsDlg::OnSaveAsDefault()
{
    // Settled first, so that the default does not take over a main block template left from before
    // the box was cleared.
    MainBlockFollowsBlock();
    PAGE_DEFAULTS &defaults = PageDefaults();
    defaults.designs.boardPlacement = m_designs.boardPlacement;
    defaults.designs.pageTemplate = m_designs.pageTemplate;
    defaults.designs.pageSize = m_designs.pageSize;
    defaults.designs.blockTemplate = m_designs.blockTemplate;
    defaults.designs.mainBlockTemplate = m_designs.mainBlockTemplate;
    defaults.designs.boardTemplate = m_designs.boardTemplate;
    defaults.designs.options = m_designs.options;
    // Only the parts of the word that are set replace the default's.
    const std::uint16_t word = std::uint16_t(m_word);
    // The mask comes from the caller, or is 0xFFFF for a non-zero word given without one, and
    // grows with each choice. A default of 0x0103 with mask 0x00FF and word 0x0002 becomes 0x0100
    // | 0x0002 = 0x0102: the style changes and the high byte stays.
    if (word != 0 && m_wordMask != 0)
        defaults.arrangement = std::uint16_t((defaults.arrangement & ~m_wordMask) | (word & m_wordMask));
}

// OK with all templates shown also takes the template folder out of the job. Back and a double
// click call Finish directly and so skip this.
void CCompositeDesignsDlg::accept()
{
    if (m_filterGroup->checkedId() == 0)
        m_doc.SetTemplateFolder(QString());
    Finish(QDialog::Accepted);
}

void CCompositeDesignsDlg::Finish(int code)
{
    MainBlockFollowsBlock();
    done(code);
}

// Runs the dialog as a plain one, not as a wizard step. The choice is overwritten only after OK or
// a double click; on Cancel it stays as the caller passed it.
bool RunCompositeTemplatesDlg(CTheDocument &doc, COMPOSITE_DESIGNS_CHOICE &choice,
                              const CCompositeDesignsDlg::OptionAccess &filter, QWidget *parent)
{
    CCompositeDesignsDlg dialog(doc, choice.designs, choice.word, choice.keepRotated, false, filter, parent,
                                choice.wordMask);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.designs = dialog.Designs();
    choice.word = std::uint16_t(dialog.Word());
    choice.wordMask = dialog.WordMask();
    choice.keepRotated = dialog.KeepRotated();
    return true;
}
