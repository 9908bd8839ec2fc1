#pragma once
// The Options sheet: General, Default, Paths and Image Correct pages over a copy of the
// options; the copy and the three search-path lists reach the program only on OK. The Default
// page's buttons change the application's defaults for new jobs at once, whatever the sheet's
// end: they edit the defaults or import them from another job file.
//
// Pages are laid out in dialog units; every control is named by its id. UI thread only.

#include "app/ApplicationServices.h"
#include "app/Options.h"

#include <QDialog>

#include <array>
#include <functional>
#include <utility>

class CTemplateFolderList;
class CTheDocument;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class COptionsDlg : public QDialog
{
public:
    enum { IDC_TABS = 3068 };
    /// page: 0 all four, 1 General, 2 Default, 3 Paths, 4 Image Correct. The Default page edits
    /// the default aspect ratios and packages with the services' dialogs; without one its
    /// "Edit" is off.
    COptionsDlg(OptionsMembers &members, int page, ApplicationServices services, QWidget *parent = nullptr);
    ~COptionsDlg() override;
    void accept() override;

    QTabWidget *Tabs() const { return m_tabs; }
    OptionsMembers &Members() { return m_members; }
    const AspectRatiosEditor &AspectRatios() const { return m_services.aspectRatios; }
    const PackagesEditor &Packages() const { return m_services.packages; }

    class CMyPropertyPage;
    class COptionsGeneralPpg;
    class COptionsDefaultPpg;
    class COptionsPathsPpg;
    class COptionsImageCorrectPpg;

private:
    OptionsMembers &m_members;
    ApplicationServices m_services;
    QTabWidget *m_tabs = nullptr;
    std::vector<CMyPropertyPage *> m_pages;
};

class COptionsDlg::CMyPropertyPage : public QWidget
{
public:
    explicit CMyPropertyPage(COptionsDlg *sheet);
    /// Values back into the sheet's copy; false keeps the sheet open.
    virtual bool OnOK() = 0;

protected:
    COptionsDlg *m_sheet;
};

class COptionsDlg::COptionsGeneralPpg : public CMyPropertyPage
{
public:
    enum {
        IDD = 190,
        IDC_IMPERIAL = 1301,
        IDC_METRIC = 1302,
        IDC_EDITOR = 1303,
        IDC_EDITOR_BROWSE = 1305,
        IDC_HEIGHT = 1306,
        IDC_WIDTH = 1307,
        IDC_RESIZE = 1312,
        IDC_RESAMPLE = 1313
    };
    explicit COptionsGeneralPpg(COptionsDlg *sheet);
    bool OnOK() override;

private:
    /// Sizes in inches shown in millimetres ("%d", rounded) or inches ("%.1f").
    void ShowSizes(bool metric, double width, double height);
    bool ReadSizes(double &width, double &height) const;
    void OnUnits();
    void OnBrowse();

    QRadioButton *m_imperial = nullptr;
    QRadioButton *m_metric = nullptr;
    QLineEdit *m_width = nullptr;
    QLineEdit *m_height = nullptr;
    QLineEdit *m_editor = nullptr;
    QRadioButton *m_resize = nullptr;
    QRadioButton *m_resample = nullptr;
    bool m_shownMetric = false;
};

class COptionsDlg::COptionsDefaultPpg : public CMyPropertyPage
{
public:
    enum {
        IDD = 189,
        IDC_ASPECT_EDIT = 1308,
        IDC_ASPECT_IMPORT = 1309,
        IDC_DETAILS_EDIT = 3060,
        IDC_DETAILS_IMPORT = 3061,
        IDC_PACKAGES_EDIT = 3062,
        IDC_PACKAGES_IMPORT = 3063,
        IDC_MATCH_LOCKED = 3817,
        IDC_PRIMARY_FIRST = 3818
    };
    explicit COptionsDefaultPpg(COptionsDlg *sheet);
    bool OnOK() override;

private:
    /// Opens the chosen job read-only in a document of its own and hands it to take.
    void ImportFrom(const QString &title, const std::function<void(CTheDocument &)> &take);

    QCheckBox *m_matchLocked = nullptr;
    QCheckBox *m_primaryFirst = nullptr;
};

class COptionsDlg::COptionsPathsPpg : public CMyPropertyPage
{
public:
    enum { IDD = 571, IDC_HINT = 3084 };
    explicit COptionsPathsPpg(COptionsDlg *sheet);
    bool OnOK() override;
    CTemplateFolderList *List(int tab) const { return m_lists[tab]; }

private:
    std::array<CTemplateFolderList *, 3> m_lists{};
};

class COptionsDlg::COptionsImageCorrectPpg : public CMyPropertyPage
{
public:
    enum {
        IDD = 746,
        IDC_ARROW_KEYS = 3661,
        IDC_USE_KEYBOARD = 3662,
        IDC_SPINS = 3686,
        IDC_DEVICE = 3708,
        IDC_CHROMA_KEY = 3729,
        // The keys' lists: digits 0 to 9, then "/", "*", "-", "+", ".".
        IDC_KEY_0 = 3665,
        IDC_KEY_1 = 3666,
        IDC_KEY_2 = 3667,
        IDC_KEY_3 = 3668,
        IDC_KEY_4 = 3669,
        IDC_KEY_5 = 3670,
        IDC_KEY_6 = 3671,
        IDC_KEY_7 = 3672,
        IDC_KEY_8 = 3673,
        IDC_KEY_9 = 3674,
        IDC_KEY_SLASH = 3663,
        IDC_KEY_STAR = 3664,
        IDC_KEY_MINUS = 3675,
        IDC_KEY_PLUS = 3676,
        IDC_KEY_DOT = 3677
    };
    explicit COptionsImageCorrectPpg(COptionsDlg *sheet);
    bool OnOK() override;
    /// The list of a key: digits 0 to 9, then "/", "*", "-", "+", ".".
    QComboBox *KeyList(int index) const { return m_lists[index]; }

private:
    void EnableLists();

    QCheckBox *m_arrowKeys = nullptr;
    QCheckBox *m_spins = nullptr;
    QCheckBox *m_useKeyboard = nullptr;
    QCheckBox *m_device = nullptr;
    QCheckBox *m_chromaKey = nullptr;
    std::array<QComboBox *, 15> m_lists{};
};

/// The sheet as COptions::Edit runs it, with the aspect-ratio and packages dialogs it offers.
class COptionsDialogRunner : public IOptionsDialog
{
public:
    explicit COptionsDialogRunner(ApplicationServices services) : m_services(std::move(services)) {}
    bool Run(QWidget *parent, int page, OptionsMembers &members) override;

private:
    ApplicationServices m_services;
};
