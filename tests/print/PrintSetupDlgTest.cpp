// "Print setup" and "Print Bitmap Setup" driven by clicks and keys: the targets and the names
// offered, what OK stores (and refuses), the enabling rules per target, the colour profile
// page it hosts, a component's own settings dialog, and the bitmap options.

#include "PrintTestSupport.h"

#include "color/ColorManagementDlg.h"
#include "color/ColorManagementSettings.h"
#include "common/ComponentRegistry.h"
#include "controls/ControlCommon.h"
#include "controls/LutChoice.h"
#include "controls/MenuListCtl.h"
#include "platform/com/ProcessWide.h"
#include "platform/icm/Icm.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "print/PrintSetupDlg.h"
#include "support/DialogControls.h"
#include "tests/color/ColorTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

using namespace printtest;

namespace {

using SetupDlg = CPrintSetupDlg;
using BitmapDlg = CPrintBitmapSetupDlg;

constexpr CLSID kDumpClsid{0x5E0A2001, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x77}};

// A bitmap-dump component with a colour profile, a settings dialog and one stored value.
class SetupDumpTarget : public IPersistPropertyBag, public IBitmapDumpTarget, public IBitmapDumpColorProfile,
                        public IBitmapDumpSetup
{
public:
    // The answer is what Setup will return: S_OK for a confirmed dialog, S_FALSE for a cancelled
    // one.
    explicit SetupDumpTarget(HRESULT answer) : m_answer(answer) {}
    HRESULT GetClassID(CLSID *clsid) override
    {
        *clsid = kDumpClsid;
        return S_OK;
    }
    HRESULT Load(IPropertyBag *bag, IErrorLog *log) override
    {
        Variant v;
        // An empty string is put in first so that the variant asks the bag for text. When the
        // value is missing the profile stays as it was and the load still succeeds, so a component
        // without stored settings is usable.
        v.SetBstr(QString());
        if (SUCCEEDED(bag->Read("ColorProfile", &v, log)))
            profile = v.Text();
        return S_OK;
    }
    HRESULT Save(IPropertyBag *bag, bool, bool) override
    {
        Variant v(profile);
        return bag->Write("ColorProfile", &v);
    }
    HRESULT GetColorProfile(QString *text) override
    {
        *text = profile;
        return S_OK;
    }
    HRESULT SetColorProfile(const QString &text) override
    {
        profile = text;
        return S_OK;
    }
    // The profile changes whatever the answer is, so after a cancel this object already differs
    // from what is stored. Whoever calls it must skip the save in that case; the properties test
    // relies on this.
    HRESULT Setup(QWidget *) override
    {
        // The component's dialog changes its setting.
        profile = QStringLiteral("set-up.icc");
        // S_FALSE counts as success for SUCCEEDED, so a caller has to compare with S_OK to tell a
        // confirmed dialog from a cancelled one.
        return m_answer;
    }

    QString profile;

private:
    HRESULT m_answer;
};

struct ScopedComponent
{
    // Read when a target is created, not when the class is registered, so a test can change it
    // between two clicks of the same dialog.
    HRESULT answer = S_OK;
    ScopedComponent()
    {
        // The factory makes a new target on each call, so a profile passes from one target to the
        // next just through its property bag. It captures this object's address, which is why the
        // destructor has to take the registration back.
        ComponentRegistry::Instance().Register(ComponentClass{
            kDumpClsid, "Dump target", "Test.Dump.1", {CATID_BitmapDumpTargets},
            [this] { return std::shared_ptr<IUnknown>(std::make_shared<SetupDumpTarget>(answer)); }});
    }
    ~ScopedComponent() { ComponentRegistry::Instance().Unregister(kDumpClsid); }
};

// Builds a driver layer that lists the given printers and knows a colour profile for "Office
// Laser" alone; another printer gets an empty name. The list is captured by value because the
// hooks outlive the call.
PRINTERDEVICE::DriverHooks NamedPrinters(std::vector<QString> names)
{
    PRINTERDEVICE::DriverHooks hooks;
    hooks.printers = [names] { return names; };
    hooks.deviceIcmProfile = [](const QString &printer, const QByteArray &) {
        return printer == QStringLiteral("Office Laser") ? QStringLiteral("laser.icc") : QString();
    };
    return hooks;
}

// Installs the named printers process-wide through SetDriverHooks. A second one inside a test is
// destroyed before the fixture's, so the two are undone in reverse order.
struct ScopedPrinters : ScopedProcessWide<PRINTERDEVICE::DriverHooks>
{
    explicit ScopedPrinters(std::vector<QString> names)
        : ScopedProcessWide(PRINTERDEVICE::SetDriverHooks, NamedPrinters(std::move(names)))
    {
    }
};

struct ScopedColourManagement
{
    // Initialised before the constructor's body runs, so it holds the old switch and not the new
    // one. This also makes nesting work: a test can turn colour management on over the fixture's
    // "off".
    bool previous = ColorManagementSettings::Instance().enabled;
    explicit ScopedColourManagement(bool on) { ColorManagementSettings::Instance().enabled = on; }
    ~ScopedColourManagement() { ColorManagementSettings::Instance().enabled = previous; }
};

/// Runs `act` on the modal dialog that the next click opens.
void WhenModal(std::function<void(QDialog *)> act)
{
    // Must be queued before the click, because a modal dialog keeps the click from returning and
    // the timer fires in that dialog's event loop. The action is copied as this function has long
    // returned by then. It has to close the dialog, or the click never comes back.
    QTimer::singleShot(0, [act] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // Leaves just the timer's function, not the test, so callers that depend on the action
        // check its outcome themselves.
        ASSERT_NE(dlg, nullptr);
        act(dlg);
    });
}

// Gives a test fresh settings, recorded message boxes, one component, two printers and colour
// management off. A test changes the settings or services first, then calls Open, works the
// controls and ends with Ok or a cancel.
class PrintSetupTest : public ::testing::Test
{
protected:
    void Open()
    {
        // A second call replaces the dialog, which is how the tests check what a newly opened one
        // makes of the stored settings. The new dialog is built before the old one is destroyed.
        dlg = std::make_unique<CPrintSetupDlg>(services);
        dlg->show();
    }
    template <class W>
    W *Control(int id)
    {
        return ControlOf<W>(*dlg, id);
    }
    void Click(int id) { ClickControl(Control<QWidget>(id)); }
    bool Enabled(int id) { return Control<QWidget>(id)->isEnabled(); }
    QStringList Names()
    {
        QStringList out;
        auto *names = Control<QComboBox>(SetupDlg::IDC_NAME);
        for (int i = 0; i < names->count(); ++i)
            out << names->itemText(i);
        return out;
    }
    /// Picks the entry of "&Name:" by keys, as the operator would.
    void ChooseName(const QString &text)
    {
        auto *names = Control<QComboBox>(SetupDlg::IDC_NAME);
        const int index = names->findText(text);
        // A missing name gives index -1, and the second loop below would then press Up for ever,
        // since the selection can't move above the first entry.
        ASSERT_GE(index, 0) << text.toStdString();
        names->setFocus();
        // At most one of the two loops does anything. A list with nothing selected starts at -1,
        // so the first Down reaches entry 0.
        while (names->currentIndex() < index)
            QTest::keyClick(names, Qt::Key_Down);
        while (names->currentIndex() > index)
            QTest::keyClick(names, Qt::Key_Up);
    }
    bool Ok()
    {
        Click(IDOK);
        // Both conditions are needed to tell success from refusal: a refused OK leaves the dialog
        // open and without the accepted result.
        return dlg->result() == QDialog::Accepted && !dlg->isVisible();
    }

    ScopedPrintSettings settings;
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scopedDialogs{dialogs};
    // Off by default because OK demands a colour profile for some targets when it is on, which
    // would get in the way of tests about other options.
    ScopedColourManagement colour{false};
    ScopedComponent component;
    // Deliberately not in alphabetical order, so the list test can see that the dialog sorts the
    // names.
    ScopedPrinters printers{{QStringLiteral("Office Laser"), QStringLiteral("Acme (Z)")}};
    int setupChanges = 0;
    PrintServices services{[this] { ++setupChanges; }, nullptr};
    // Declared last and therefore destroyed first, while the services, printers, component and
    // settings it works with still exist.
    std::unique_ptr<CPrintSetupDlg> dlg;
};

TEST_F(PrintSetupTest, ListsThePrintersAndTheBitmapDumpTargetsSorted)
{
    Open();
    EXPECT_EQ(dlg->windowTitle(), "Print setup");
    EXPECT_EQ(Names(), (QStringList{"Acme (Z)", "Dump target", "Office Laser"}));
    // With no printer and no component stored, nothing is preselected.
    EXPECT_EQ(Control<QComboBox>(SetupDlg::IDC_NAME)->currentIndex(), -1);

    ScopedPrinters none{{}};
    Open();
    EXPECT_EQ(Names(), (QStringList{"Dump target"})) << "no printer without a driver layer";
}

// The program hears of a setup that closed with OK (it rebuilds the printer colour transform
// then), not of one cancelled or refused.
TEST_F(PrintSetupTest, TheSetupChangeRunsAfterOkOnly)
{
    Open();
    Click(IDCANCEL);
    EXPECT_EQ(setupChanges, 0);

    ScopedColourManagement on(true);
    // Makes the PDF target available; it is the way to a successful OK here, since it needs no
    // colour profile.
    PrintSettings::Instance()->PDF_On = true;
    Open();
    Click(SetupDlg::IDC_JOB_FILE);
    EXPECT_FALSE(Ok()) << "colour management without a profile";
    EXPECT_EQ(setupChanges, 0);
    // The refused dialog is still open, so the same one is used again with another target. The
    // count goes from 0 to 1, which shows that the refused attempt did not add to it.
    Click(SetupDlg::IDC_PDF_FILE);
    ASSERT_TRUE(Ok());
    EXPECT_EQ(setupChanges, 1);
}

TEST_F(PrintSetupTest, StoredPdfWithPdfHiddenOpensOnPrinterAndStoresByTheItem)
{
    PrintSettings &s = *PrintSettings::Instance();
    s.TargetType = PrintSettings::ToPdf;
    // The stored target is one the dialog may not offer now, so it falls back to the printer
    // button with the stored printer selected.
    s.PDF_On = false;
    s.SetPrinter(PRINTERDEVICE(QStringLiteral("Office Laser")));
    Open();
    EXPECT_FALSE(Control<QRadioButton>(SetupDlg::IDC_PDF_FILE)->isVisible());
    EXPECT_TRUE(Control<QRadioButton>(SetupDlg::IDC_PRINTER)->isChecked());
    EXPECT_EQ(Control<QComboBox>(SetupDlg::IDC_NAME)->currentText(), "Office Laser");
    ASSERT_TRUE(Ok());
    EXPECT_EQ(s.TargetType, PrintSettings::ToPrinter);

    // Set again because the OK above stored ToPrinter. This time the component is picked while the
    // printer button is checked, so the selected name decides the stored target, which becomes
    // ToBitmapDump.
    s.TargetType = PrintSettings::ToPdf;
    Open();
    ChooseName(QStringLiteral("Dump target"));
    ASSERT_TRUE(Ok());
    EXPECT_EQ(s.TargetType, PrintSettings::ToBitmapDump);

    s.PDF_On = true;
    s.TargetType = PrintSettings::ToPdf;
    Open();
    EXPECT_TRUE(Control<QRadioButton>(SetupDlg::IDC_PDF_FILE)->isVisible());
    EXPECT_TRUE(Control<QRadioButton>(SetupDlg::IDC_PDF_FILE)->isChecked());
}

TEST_F(PrintSetupTest, ChoosingAPrinterClearsTheComponentAndTheReverse)
{
    PrintSettings &s = *PrintSettings::Instance();
    s.SetBmpDumpComponent(COMPONENT_INFO::FromClsid(kDumpClsid));
    s.TargetType = PrintSettings::ToBitmapDump;
    Open();
    EXPECT_EQ(Control<QComboBox>(SetupDlg::IDC_NAME)->currentText(), "Dump target");
    // Printer and component share one list, and OK keeps just the one selected: storing a printer
    // empties the component, and further down storing the component empties the printer's name.
    ChooseName(QStringLiteral("Acme (Z)"));
    ASSERT_TRUE(Ok());
    EXPECT_EQ(s.TargetType, PrintSettings::ToPrinter);
    EXPECT_EQ(s.Printer.GetName(), "Acme (Z)");
    EXPECT_FALSE(s.BmpDumpComponent.filled);

    Open();
    EXPECT_EQ(Control<QComboBox>(SetupDlg::IDC_NAME)->currentText(), "Acme (Z)");
    ChooseName(QStringLiteral("Dump target"));
    ASSERT_TRUE(Ok());
    EXPECT_EQ(s.TargetType, PrintSettings::ToBitmapDump);
    EXPECT_TRUE(s.BmpDumpComponent.filled);
    EXPECT_TRUE(s.Printer.GetName().isEmpty());
}

TEST_F(PrintSetupTest, EnablingFollowsTheTarget)
{
    struct Case {
        int radio;
        QString name;
        // Some flags stand for two controls that must agree: toFile also covers individual files,
        // cutMarks also covers mirror, and prefix also covers the use of the file name.
        bool name_, properties, bitmapSetup, paper, toFile, cutMarks, align, copiesFiles, prefix, separate;
    };
    // One dialog serves the whole table, so a row starts from the state the previous one left.
    // Controls must therefore be switched back on as well as off, as the properties button is
    // between the bitmap row and the printer row.
    Open();
    for (const Case &c :
         {Case{SetupDlg::IDC_JOB_FILE, "", false, false, false, false, false, false, true, false, false, false},
          Case{SetupDlg::IDC_BITMAP_FILE, "", false, false, true, false, false, true, false, true, true, false},
          Case{SetupDlg::IDC_PRINTER, "Office Laser", true, true, false, true, true, true, true, false, false, true},
          Case{SetupDlg::IDC_PRINTER, "Dump target", true, true, false, false, false, true, true, false, false,
               false}}) {
        Click(c.radio);
        // The first two rows have no name because the list is disabled for their targets. The last
        // two share a radio button and differ by the chosen name alone: a component has no paper,
        // file or separate-page options.
        if (!c.name.isEmpty())
            ChooseName(c.name);
        EXPECT_EQ(Enabled(SetupDlg::IDC_NAME), c.name_) << c.radio;
        EXPECT_EQ(Enabled(SetupDlg::IDC_PROPERTIES), c.properties) << c.radio;
        EXPECT_EQ(Enabled(SetupDlg::IDC_BITMAP_SETUP), c.bitmapSetup) << c.radio;
        EXPECT_EQ(Enabled(SetupDlg::IDC_DEFAULT_SIZE), c.paper) << c.radio;
        EXPECT_EQ(Enabled(SetupDlg::IDC_PRINT_TO_FILE), c.toFile) << c.radio;
        EXPECT_EQ(Enabled(SetupDlg::IDC_INDIVIDUAL_FILES), c.toFile) << c.radio;
        EXPECT_EQ(Enabled(SetupDlg::IDC_CUT_MARKS), c.cutMarks) << c.radio;
        EXPECT_EQ(Enabled(SetupDlg::IDC_MIRROR), c.cutMarks) << c.radio;
        EXPECT_EQ(Enabled(SetupDlg::IDC_ALIGN), c.align) << c.radio;
        EXPECT_EQ(Enabled(SetupDlg::IDC_COPIES_FILES), c.copiesFiles) << c.radio;
        EXPECT_EQ(Enabled(SetupDlg::IDC_PREFIX), c.prefix) << c.radio;
        EXPECT_EQ(Enabled(SetupDlg::IDC_FILENAME_USE), c.prefix) << c.radio;
        EXPECT_EQ(Enabled(SetupDlg::IDC_SEPARATE_PAGES), c.separate) << c.radio;
    }

    // A printer: custom sizes with "Pick the best", names with individual files, and the two
    // file options exclude each other and the separate pages.
    ChooseName(QStringLiteral("Office Laser"));
    EXPECT_FALSE(Enabled(SetupDlg::IDC_CUSTOM_SIZES_ONLY));
    Click(SetupDlg::IDC_PICK_BEST_SIZE);
    EXPECT_TRUE(Enabled(SetupDlg::IDC_CUSTOM_SIZES_ONLY));
    // Of the two file options this one needs names, so the prefix becomes available. Checking
    // "print to file" next clears it and disables the prefix again.
    Click(SetupDlg::IDC_INDIVIDUAL_FILES);
    EXPECT_TRUE(Enabled(SetupDlg::IDC_PREFIX));
    EXPECT_FALSE(Enabled(SetupDlg::IDC_SEPARATE_PAGES));
    Click(SetupDlg::IDC_PRINT_TO_FILE);
    EXPECT_FALSE(Control<QCheckBox>(SetupDlg::IDC_INDIVIDUAL_FILES)->isChecked());
    EXPECT_FALSE(Enabled(SetupDlg::IDC_PREFIX));
    Click(SetupDlg::IDC_INDIVIDUAL_FILES);
    EXPECT_FALSE(Control<QCheckBox>(SetupDlg::IDC_PRINT_TO_FILE)->isChecked());
    ASSERT_TRUE(Ok());
    // Individual files was clicked last and cleared the other option, so ToFile is stored as 2.
    // PickBestSize is 1 with "custom sizes only" left unchecked.
    EXPECT_EQ(PrintSettings::Instance()->ToFile, 2);
    EXPECT_EQ(PrintSettings::Instance()->PickBestSize, 1);
}

TEST_F(PrintSetupTest, WithColourManagementOffTheProfilesStayAsTheyWere)
{
    PrintSettings &s = *PrintSettings::Instance();
    s.IcmProfileVQP = QStringLiteral("vqp.icc");
    s.IcmProfileBitmap = QStringLiteral("bitmap.icc");
    Open();
    // The field shows a notice where the profile's name would be. OK must not store that text as a
    // profile, which is why both stored profiles are compared afterwards.
    EXPECT_EQ(Control<QLineEdit>(SetupDlg::IDC_PROFILE)->text(), "Color Management is not enabled");
    EXPECT_FALSE(Enabled(SetupDlg::IDC_PROFILE));
    EXPECT_FALSE(Enabled(SetupDlg::IDC_PROFILE_BROWSE));
    Click(SetupDlg::IDC_BITMAP_FILE);
    EXPECT_EQ(Control<QLineEdit>(SetupDlg::IDC_PROFILE)->text(), "Color Management is not enabled");
    ASSERT_TRUE(Ok());
    EXPECT_EQ(s.TargetType, PrintSettings::ToBitmapFiles);
    EXPECT_EQ(s.IcmProfileVQP, "vqp.icc");
    EXPECT_EQ(s.IcmProfileBitmap, "bitmap.icc");
    EXPECT_TRUE(dialogs.messageBoxes.empty());
}

TEST_F(PrintSetupTest, ColourManagementOnRequiresAProfileExceptForPdf)
{
    ScopedColourManagement on(true);
    PrintSettings &s = *PrintSettings::Instance();
    s.PDF_On = true;
    // Just the bitmap target gets a stored profile, so the job file's field is empty and its OK is
    // refused, while switching to bitmap files shows "bitmap.icc".
    s.IcmProfileBitmap = QStringLiteral("bitmap.icc");
    Open();
    EXPECT_TRUE(Enabled(SetupDlg::IDC_PROFILE_BROWSE));
    Click(SetupDlg::IDC_JOB_FILE);
    EXPECT_EQ(Control<QLineEdit>(SetupDlg::IDC_PROFILE)->text(), "");
    EXPECT_FALSE(Ok());
    // Stops the test when no message was recorded, because the next lines read the first one.
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text,
              "Color management is currently enabled, which requires that a color profile be selected.");
    // Masked so that the test depends on the icon alone and not on the buttons or other flags.
    EXPECT_EQ(dialogs.messageBoxes[0].flags & MB_ICONMASK, MB_ICONWARNING);
    EXPECT_TRUE(dlg->isVisible());

    Click(SetupDlg::IDC_PRINTER);
    ChooseName(QStringLiteral("Office Laser"));
    EXPECT_EQ(Control<QLineEdit>(SetupDlg::IDC_PROFILE)->text(), "laser.icc") << "the printer's own profile";
    Click(SetupDlg::IDC_BITMAP_FILE);
    EXPECT_EQ(Control<QLineEdit>(SetupDlg::IDC_PROFILE)->text(), "bitmap.icc");
    Click(SetupDlg::IDC_PDF_FILE);
    ASSERT_TRUE(Ok()) << "PDF needs no profile";
    EXPECT_EQ(s.TargetType, PrintSettings::ToPdf);
    // Still the one message from the refused job file; accepting PDF added none.
    EXPECT_EQ(dialogs.messageBoxes.size(), 1u);
}

TEST_F(PrintSetupTest, TheDotsHostTheColourProfilePageAndKeepItsChoice)
{
    ScopedColourManagement on(true);
    QTemporaryDir folder;
    {
        // The braces around the file close it, and so write it out, before the colour page looks
        // through the folder.
        QFile file(folder.filePath(QStringLiteral("Proof Printer.icc")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cmyk::PrinterProfile());
    }
    // Held in an optional so that the folder list can be put back as soon as the page has closed,
    // instead of at the end of the test.
    std::optional<ScopedProcessWide<QStringList>> folders;
    folders.emplace(icm::SetColorFoldersForTesting, QStringList{folder.path()});
    Open();
    Click(SetupDlg::IDC_BITMAP_FILE);
    QString offered;
    WhenModal([&offered](QDialog *sheet) {
        EXPECT_EQ(sheet->windowTitle(), "Color Management");
        auto *page = sheet->findChild<CColorManagementPrinterPpg *>();
        ASSERT_NE(page, nullptr);
        const auto &entries = page->Combo()->Entries();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].path.contains(QStringLiteral("Proof Printer"))) {
                // Selected by position, with the path noted for the checks below. If the profile
                // is not listed, "offered" stays empty and the test stops after the click.
                page->Combo()->Select(int(i));
                offered = entries[i].path;
            }
        }
        auto *box = sheet->findChild<QDialogButtonBox *>();
        ClickControl(box->button(QDialogButtonBox::Ok));
    });
    // Returns after the action above has pressed OK in the sheet, so "offered" can be read from
    // here on.
    Click(SetupDlg::IDC_PROFILE_BROWSE);
    folders.reset();
    ASSERT_FALSE(offered.isEmpty());
    EXPECT_EQ(Control<QLineEdit>(SetupDlg::IDC_PROFILE)->text(), offered);
    ASSERT_TRUE(Ok());
    // The profile chosen in the page shows in the field at once, and OK stores it for the target
    // that was selected, here bitmap files.
    EXPECT_EQ(PrintSettings::Instance()->IcmProfileBitmap, offered);
}

TEST_F(PrintSetupTest, ComponentPropertiesSaveTheComponentsSettingsOnlyWhenConfirmed)
{
    const COMPONENT_INFO info = COMPONENT_INFO::FromClsid(kDumpClsid);
    component.answer = S_FALSE;
    Open();
    ChooseName(QStringLiteral("Dump target"));
    Click(SetupDlg::IDC_PROPERTIES);
    // The target had already changed its own profile when it reported the cancel, so an empty
    // result shows that the dialog did not save it.
    EXPECT_TRUE(info.GetColorProfile().isEmpty()) << "cancelled: nothing saved";
    component.answer = S_OK;
    Click(SetupDlg::IDC_PROPERTIES);
    EXPECT_EQ(info.GetColorProfile(), "set-up.icc");
    EXPECT_TRUE(dialogs.messageBoxes.empty());

    // Registers the same class again without a factory, so the entry is still selected in the open
    // dialog but can no longer be created. The properties button must then report this in a
    // message.
    ComponentRegistry::Instance().Register(
        ComponentClass{kDumpClsid, "Dump target", "Test.Dump.1", {CATID_BitmapDumpTargets}, {}});
    Click(SetupDlg::IDC_PROPERTIES);
    ASSERT_EQ(dialogs.messageBoxes.size(), 1u);
    EXPECT_EQ(dialogs.messageBoxes[0].text, "Cannot create printer plug-in.");
}

TEST_F(PrintSetupTest, OkStoresTheOptions)
{
    Open();
    // Comes first because the copies and prefix controls are enabled for this target and not for
    // all the others.
    Click(SetupDlg::IDC_BITMAP_FILE);
    Click(SetupDlg::IDC_COPIES_FILES);
    Click(SetupDlg::IDC_MIRROR);
    Click(SetupDlg::IDC_CUT_MARKS);
    Click(SetupDlg::IDC_CUTTER);
    auto *prefix = Control<QLineEdit>(SetupDlg::IDC_PREFIX);
    // Selects the old prefix so that the typed text replaces it instead of being added to it.
    prefix->selectAll();
    QTest::keyClicks(prefix, QStringLiteral("S_"));
    auto *align = Control<QComboBox>(SetupDlg::IDC_ALIGN);
    EXPECT_FALSE(align->isEnabled()) << "bitmap files have no alignment";
    ASSERT_TRUE(Ok());
    const PrintSettings &s = *PrintSettings::Instance();
    EXPECT_TRUE(s.ToFileCopies);
    EXPECT_TRUE(s.Mirror);
    EXPECT_FALSE(s.CutMarksOn);
    EXPECT_TRUE(s.PrintCutter);
    EXPECT_EQ(s.FilenamePre, "S_");
    // Alignment and the use of the file name were not touched, so OK must leave them at their
    // defaults, 1 and 2. Cut marks start switched on, so the single click above turned them off.
    EXPECT_EQ(s.Align, 1);
    EXPECT_EQ(s.FilenameUse, 2);
}

class RecordingLutEditor : public ILUTListEditor
{
public:
    // Acts as an operator who adds one table and confirms: the list grows, the new name goes back
    // through the reference, and true reports the change.
    bool Edit(LUTList &list, bool, QString &name, QWidget *) override
    {
        ++runs;
        LUT added;
        added.name = QStringLiteral("Warm");
        // Differs from the name on purpose: the bitmap dialog shows the description, "Warm tones",
        // but the setting stores the name, "Warm".
        added.description = QStringLiteral("Warm tones");
        list.Add(added);
        name = added.name;
        return true;
    }
    int runs = 0;
};

TEST_F(PrintSetupTest, BitmapSetupFormatChangesTheExtensionOnlyOnOk)
{
    Open();
    Click(SetupDlg::IDC_BITMAP_FILE);
    EXPECT_EQ(Control<QLineEdit>(SetupDlg::IDC_EXT)->text(), "jpg");
    WhenModal([](QDialog *bitmap) {
        EXPECT_EQ(bitmap->windowTitle(), "Print Bitmap Setup");
        auto *format = bitmap->findChild<CMenuListCtl *>(QString::number(BitmapDlg::IDC_FORMAT));
        ASSERT_NE(format, nullptr);
        // Choosing key 75 is what turns the extension from "jpg" into "png" once the bitmap dialog
        // is confirmed.
        format->SelectKey(75);
        ClickControl(bitmap->findChild<QPushButton *>(QString::number(IDOK)));
    });
    Click(SetupDlg::IDC_BITMAP_SETUP);
    // Already stored by the bitmap dialog's own OK, while the print setup is still open.
    EXPECT_EQ(PrintSettings::Instance()->BitmapFormat, 75);
    EXPECT_EQ(Control<QLineEdit>(SetupDlg::IDC_EXT)->text(), "png");

    // An extension that belongs to no format, so a cancelled bitmap dialog that still rewrote the
    // field would be noticed.
    Control<QLineEdit>(SetupDlg::IDC_EXT)->setText(QStringLiteral("kept"));
    WhenModal([](QDialog *bitmap) {
        bitmap->findChild<CMenuListCtl *>(QString::number(BitmapDlg::IDC_FORMAT))->SelectKey(3);
        ClickControl(bitmap->findChild<QPushButton *>(QString::number(IDCANCEL)));
    });
    Click(SetupDlg::IDC_BITMAP_SETUP);
    EXPECT_EQ(PrintSettings::Instance()->BitmapFormat, 75);
    EXPECT_EQ(Control<QLineEdit>(SetupDlg::IDC_EXT)->text(), "kept");
}

// The bitmap setup's LUT button runs the LUT editor of the print setup's services, and is off
// without one.
TEST_F(PrintSetupTest, BitmapSetupEditsTheLutsWithTheServicesEditor)
{
    auto editor = std::make_shared<RecordingLutEditor>();
    // Has to be in place before Open, because the dialog gets the services when it is built. The
    // test keeps its own pointer so it can read the run count.
    services.lutEditor = editor;
    Open();
    Click(SetupDlg::IDC_BITMAP_FILE);
    bool enabled = false;
    WhenModal([&](QDialog *bitmap) {
        auto *button = bitmap->findChild<QPushButton *>(QString::number(BitmapDlg::IDC_LUT_EDIT));
        ASSERT_NE(button, nullptr);
        // Read before the click and checked after the dialog has closed, where a failure is
        // reported in the test itself.
        enabled = button->isEnabled();
        ClickControl(button);
        ClickControl(bitmap->findChild<QPushButton *>(QString::number(IDCANCEL)));
    });
    Click(SetupDlg::IDC_BITMAP_SETUP);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(editor->runs, 1);
    // Closes the first dialog before the editor is taken out of the services, so the second one is
    // built without an editor.
    dlg.reset();

    services.lutEditor.reset();
    Open();
    Click(SetupDlg::IDC_BITMAP_FILE);
    WhenModal([&](QDialog *bitmap) {
        // The flag is still true from the first dialog, so finding it false afterwards also proves
        // that this action ran.
        enabled = bitmap->findChild<QPushButton *>(QString::number(BitmapDlg::IDC_LUT_EDIT))->isEnabled();
        ClickControl(bitmap->findChild<QPushButton *>(QString::number(IDCANCEL)));
    });
    Click(SetupDlg::IDC_BITMAP_SETUP);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(editor->runs, 1);
}

// Works on the bitmap dialog alone, without the print setup around it. It is refused once with a
// resolution of 0, then corrected and accepted, and the settings are compared after the dialog is
// gone.
TEST(PrintBitmapSetup, ShowsAndStoresTheBitmapOptionsAndRefusesNoResolution)
{
    ScopedPrintSettings settings;
    // Handed to the dialog as a plain pointer, so it is declared first and outlives the dialog.
    RecordingLutEditor editor;
    PrintSettings &s = *PrintSettings::Instance();
    s.BitmapDPI = 150;
    s.BitmapRotate = 2;
    s.Sharpen.on = 0;
    {
        CPrintBitmapSetupDlg dlg(&editor);
        dlg.show();
        auto *dpi = dlg.findChild<QComboBox *>(QString::number(BitmapDlg::IDC_DPI));
        EXPECT_EQ(dpi->currentText(), "150");
        EXPECT_TRUE(dlg.findChild<QRadioButton *>(QString::number(BitmapDlg::IDC_ROTATE_180))->isChecked());
        auto *lut = dlg.findChild<QComboBox *>(QString::number(BitmapDlg::IDC_LUT));
        EXPECT_EQ(lut->itemText(0), "[none]");
        // Strength can't be edited while sharpening is off; ticking the box further down enables
        // it.
        EXPECT_FALSE(dlg.findChild<QLineEdit *>(QString::number(BitmapDlg::IDC_STRENGTH))->isEnabled());

        int beeps = 0;
        {
            // Counts beeps for the refused OK alone. The inner block ends the hook before the
            // remaining clicks, and the counter lives outside it so that it can still be checked.
            ScopedProcessWide beepGuard(SetControlBeepHook, [&beeps](unsigned) { ++beeps; });
            dpi->lineEdit()->selectAll();
            QTest::keyClicks(dpi->lineEdit(), QStringLiteral("0"));
            QTest::mouseClick(dlg.findChild<QPushButton *>(QString::number(IDOK)), Qt::LeftButton);
        }
        EXPECT_EQ(beeps, 1);
        EXPECT_TRUE(dlg.isVisible());
        // Refusal must leave the setting as it was: the typed 0 is not stored and 150 remains.
        EXPECT_EQ(s.BitmapDPI, 150);

        dpi->lineEdit()->selectAll();
        QTest::keyClicks(dpi->lineEdit(), QStringLiteral("600"));
        auto *ninety = dlg.findChild<QRadioButton *>(QString::number(BitmapDlg::IDC_ROTATE_90));
        // Clicked near the left edge, where the button's circle is, because a click in the middle
        // of a wide control can miss the part that reacts.
        QTest::mouseClick(ninety, Qt::LeftButton, {}, QPoint(6, ninety->height() / 2));
        auto *sharpen = dlg.findChild<QCheckBox *>(QString::number(BitmapDlg::IDC_SHARPEN));
        QTest::mouseClick(sharpen, Qt::LeftButton, {}, QPoint(6, sharpen->height() / 2));
        auto *strength = dlg.findChild<QLineEdit *>(QString::number(BitmapDlg::IDC_STRENGTH));
        EXPECT_TRUE(strength->isEnabled());
        strength->selectAll();
        QTest::keyClicks(strength, QStringLiteral("80"));
        QTest::mouseClick(dlg.findChild<QPushButton *>(QString::number(BitmapDlg::IDC_LUT_EDIT)), Qt::LeftButton);
        EXPECT_EQ(editor.runs, 1);
        // The table added by the editor is selected in the list without a further click, so the OK
        // below stores it.
        EXPECT_EQ(lut->currentText(), "Warm tones");
        QTest::mouseClick(dlg.findChild<QPushButton *>(QString::number(IDOK)), Qt::LeftButton);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(s.BitmapDPI, 600);
    // Rotation is stored as a number per button: the 90 degree button gives 1, and the 180 degree
    // one that was checked at the start stands for 2.
    EXPECT_EQ(s.BitmapRotate, 1);
    EXPECT_EQ(s.LUT, "Warm");
    EXPECT_EQ(s.Sharpen.on, 1);
    EXPECT_EQ(s.Sharpen.strength, 80);
}

} // namespace
