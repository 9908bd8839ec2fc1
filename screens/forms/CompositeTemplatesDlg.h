#pragma once
// "Composite Page Templates": the page, block, main block and board templates of one
// composite or of several at once, the page size and board placement, the arrangement
// style with its two options and whether rotated subjects stay with the rest, each template
// shown in a small preview. Used by the Templates command (plain, "OK") and as the second
// step of the New page wizards ("Finish", with "< &Back" ending the dialog with 100).
//
// The dialog edits a working copy; the caller reads it back after OK, Finish or Back. A
// value the composites do not share comes in as "not set" (an empty name, the page size
// ":", placement -1, word 0, keep-rotated -1) and comes back so unless the operator chose
// something for it. The arrangement word reports only the parts the operator set (WordMask):
// a style by its radio, each option by its box.
//
// Picking a template folder sets the job's template folder at once. UI thread only.

#include "common/Events.h"
#include "composite/CompositeRecords.h"
#include "controls/ButtonListCtl.h"
#include "controls/OwnerCtl.h"
#include "design/Design.h"
#include "design/DesignCatalog.h"
#include "design/DesignSizes.h"
#include "screens/forms/FormsOptions.h"

#include <QCheckBox>
#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>

class CMenuListCtl;
class CTheDocument;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
struct COMPOSITE_DESIGNS_CHOICE;

class CCompositeDesignsDlg : public QDialog, public CButtonListCtlOwner, public EventSink
{
public:
    enum : int {
        IDD = 649,
        IDBACK = 100,
        IDC_ALL = 1008,
        IDC_FOLDER = 1009,
        IDC_FOLDERS = 1004,
        IDC_PAGES = 3114,
        IDC_SIZE = 3075,
        IDC_BLOCKS = 3116,
        IDC_DIFFERENT_MAIN = 3122,
        IDC_MAIN_GROUP = 3123,
        IDC_MAIN_BLOCKS = 3124,
        IDC_BOARDS = 3118,
        IDC_PLACE = 3251,
        IDC_PAGE_PREVIEW = 3117,
        IDC_BLOCK_PREVIEW = 3120,
        IDC_MAIN_PREVIEW = 3125,
        IDC_BOARD_PREVIEW = 3121,
        IDC_ORIGINAL = 3678,
        IDC_RECTANGULAR = 3679,
        IDC_THEATER = 3680,
        IDC_TIGHTEST = 3752,
        IDC_NAMES_SAME = 3802,
        IDC_KEEP_ROTATED = 3900,
        IDC_SAVE_DEFAULT = 3264,
    };

    /// One template's picture: the design image fitted into the control on a white page with
    /// a grey outline, drawn colour-managed for the display into an off-screen image.
    class CPreviewCtl : public COwnerCtl
    {
    public:
        explicit CPreviewCtl(QWidget *parent = nullptr) : COwnerCtl(nullptr, parent) {}
        /// Keeps the image (or none) and repaints.
        void SetImage(const DesignImagePtr &image);
        const DesignImagePtr &Image() const { return m_image; }
        /// Where the page goes in a client rectangle, a pixel inside its edges so that the
        /// outline around the page shows whole; empty without an image or size.
        QRect TargetRect(const QRect &client) const;
        void Paint(QPainter *dc, const QRect &rcUpdate, const QRect &rcClient) override;

    private:
        DesignImagePtr m_image;
    };

    /// Where the "FilterTemplates" option lives (the program's options, handed in through
    /// the Form pages screen's dialogs).
    using OptionAccess = FormsOption;

    /// `wordMask`: the bits of `word` that stand for every composite (all of them for a
    /// word other than 0 unless given).
    CCompositeDesignsDlg(CTheDocument &doc, const COMPOSITE_DESIGNS &designs, std::uint32_t word, int keepRotated,
                         bool wizard, OptionAccess filter, QWidget *parent = nullptr, int wordMask = -1);
    ~CCompositeDesignsDlg() override;

    const COMPOSITE_DESIGNS &Designs() const { return m_designs; }
    std::uint32_t Word() const { return m_word; }
    /// The bits of Word() that are set: those given whole, and those the operator touched.
    std::uint16_t WordMask() const { return m_wordMask; }
    /// -1 not set, else 0 or 1.
    int KeepRotated() const { return m_keepRotated; }

    // Controls, for the callers' tests.
    CButtonListCtl *PageList() const { return m_lists[0]; }
    CButtonListCtl *BlockList() const { return m_lists[1]; }
    CButtonListCtl *MainBlockList() const { return m_lists[2]; }
    CButtonListCtl *BoardList() const { return m_lists[3]; }
    CMenuListCtl *SizeList() const { return m_sizeList; }
    CMenuListCtl *PlacementList() const { return m_placeList; }
    CPreviewCtl *Preview(int which) const { return m_previews[std::size_t(which)]; }
    QComboBox *FolderBox() const { return m_folderBox; }
    QCheckBox *DifferentMain() const { return m_differentMain; }
    QCheckBox *KeepRotatedBox() const { return m_keepBox; }
    QPushButton *OkButton() const { return m_ok; }
    QPushButton *BackButton() const { return m_back; }

    // CButtonListCtlOwner.
    void OnButtonSelected(CButtonListCtl *ctl, const QString &key) override;
    void OnButtonDoubleClick(CButtonListCtl *ctl) override;

    void accept() override;

    // EventSink: a template added, removed or changed on disk while the dialog is open shows
    // in its lists and previews at once.
    int32_t OnEvent(EventSource *source, Event *event) override;

    /// Runs the placement menu's choice as the menu does.
    void ChoosePlacement(int key);
    /// Runs the page size menu's choice as the menu does.
    void ChooseSize(int key);

private:
    void Build();
    void Init();
    void FillFolders();
    void FillLists();
    void ShowChosenPreviews();
    void FillSizes();
    void FillPlacements();
    void OnTemplatesRadio();
    void OnFolderChosen(int index);
    void OnArrangementRadio(int index);
    void OnOptionBox(std::uint32_t bit, bool on);
    void OnDifferentMain();
    void OnSaveAsDefault();
    void ShowTemplatePreview(CPreviewCtl *preview, CDesignCatalog &catalog, const QString &name);
    /// With "Different main subject block" clear, a named block is the main block too.
    void MainBlockFollowsBlock();
    /// Ends the dialog with the code after the main block rule.
    void Finish(int code);
    bool FilterOn() const;
    void SetFilterOn(bool on);

    CTheDocument &m_doc;
    COMPOSITE_DESIGNS m_designs;
    std::uint32_t m_word;
    std::uint16_t m_wordMask;
    int m_keepRotated;
    bool m_wizard;
    OptionAccess m_filter;
    bool m_ownFilter = false;
    EXTRA_SIZES m_extraSizes;
    std::map<QString, int, DesignNoCaseLess> m_folderIndex;

    std::array<CButtonListCtl *, 4> m_lists{};
    std::array<CPreviewCtl *, 4> m_previews{};
    CMenuListCtl *m_sizeList = nullptr;
    CMenuListCtl *m_placeList = nullptr;
    QComboBox *m_folderBox = nullptr;
    QButtonGroup *m_filterGroup = nullptr;
    QButtonGroup *m_arrangementGroup = nullptr;
    QCheckBox *m_tightest = nullptr;
    QCheckBox *m_namesSame = nullptr;
    QCheckBox *m_keepBox = nullptr;
    QCheckBox *m_differentMain = nullptr;
    QGroupBox *m_mainGroup = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_back = nullptr;
};

/// The dialog as the Form pages screen's code calls it.
using CCompositeTemplatesDlg = CCompositeDesignsDlg;

/// The Templates command's dialog: a plain 649 over the merged choice; on OK the choice holds
/// what the operator set. True on OK.
bool RunCompositeTemplatesDlg(CTheDocument &doc, COMPOSITE_DESIGNS_CHOICE &choice,
                              const CCompositeDesignsDlg::OptionAccess &filter, QWidget *parent);
