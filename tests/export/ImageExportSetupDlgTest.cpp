// "Images Export Setup" driven by clicks and keys: what it shows from the settings, the
// enabling rules, and what OK and Cancel leave in the settings.

#include "controls/MenuListCtl.h"
#include "export/ImageExportSettings.h"
#include "export/ImagesExportDlg.h"
#include "export/ImagesExportSetupDlg.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/DialogSeam.h"
#include "platform/ui/MessageBox.h"
#include "support/DialogControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using Setup = CImagesExportSetupDlg;

// The dialog puts "[name]" ahead of these, so "Lastname" is item 1 of its field list.
const QStringList kFields{"Lastname", "Firstname", "Nickname"};

// Holds a shown setup dialog together with the recorder that answers its message boxes and colour
// choices. The member order matters: the dialog is destroyed first, then the scope that refers to
// the recorder, and the recorder last.
struct SetupDialog {
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped{dialogs};
    std::unique_ptr<CImagesExportSetupDlg> dlg;

    explicit SetupDialog(ILUTListEditor *editor = nullptr)
    {
        dlg = std::make_unique<CImagesExportSetupDlg>(kFields, editor);
        dlg->show();
    }
    template <class W>
    W *Control(int id)
    {
        return ControlOf<W>(*dlg, id);
    }
    void Click(int id) { ClickControl(Control<QWidget>(id)); }
    void Type(int id, const QString &text)
    {
        auto *edit = Control<QLineEdit>(id);
        // With the old text selected, the typed keys replace it; otherwise they would be added to
        // what the settings had filled in.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    /// Opens the menu list and picks the entry with that text from its popup.
    void Choose(int id, const QString &text)
    {
        // Queued before the click, so that the entry can be picked even while the click is still
        // busy running the popup. The text is captured by value because the lambda runs later from
        // the event loop. A failed ASSERT in here leaves only the lambda, not the test.
        QTimer::singleShot(0, [text] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction *action : menu->actions()) {
                if (action->text() == text) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            // Closes the popup before reporting, so that a missing entry does not leave the menu
            // open and the test waiting on it.
            menu->close();
            ADD_FAILURE() << "no entry " << text.toStdString();
        });
        Click(id);
    }
    QString Shown(int id)
    {
        auto *list = Control<CMenuListCtl>(id);
        return list->GetItemText(list->GetCurrentKey());
    }
};

// Resets the one settings object that all dialogs share, before and after a test, so no values
// leak in either direction. Declare it before any SetupDialog: the dialog fills its controls from
// the settings when it is built.
struct FreshSettings {
    FreshSettings() { CImageExportSettings::Get() = CImageExportSettings(); }
    ~FreshSettings() { CImageExportSettings::Get() = CImageExportSettings(); }
};

// The name is what the settings store as the chosen LUT; the description is what the combo box
// shows.
LUT Entry(const QString &name, const QString &description)
{
    LUT entry;
    entry.name = name;
    entry.description = description;
    return entry;
}

} // namespace

TEST(ImageExportSetupDlg, ShowsTheTypesAndTheJobsFields)
{
    FreshSettings fresh;
    CImageExportSettings::Get().Type = 4;
    // Lower case on purpose: the field is found whatever its case, which matters because OK stores
    // the name in capitals.
    CImageExportSettings::Get().Field = "nickname";
    SetupDialog s;
    auto *types = s.Control<QComboBox>(Setup::IDC_TYPE);
    QStringList listed;
    // The item data carries the type code that the settings hold, so a Type of 4 selects the TARGA
    // entry.
    for (int i = 0; i < types->count(); ++i)
        listed << QStringLiteral("%1=%2").arg(types->itemText(i)).arg(types->itemData(i).toInt());
    EXPECT_EQ(listed, (QStringList{"JPEG (JPG)=10", "PNG (PNG)=75", "TIFF (TIF)=3", "TARGA (TGA)=4",
                                   "Windows bitmap (BMP)=6", "PCX (PCX)=1", "MacPict (PCT)=56"}));
    EXPECT_EQ(types->currentText(), QStringLiteral("TARGA (TGA)"));

    auto *fields = s.Control<CMenuListCtl>(Setup::IDC_FIELD);
    QStringList items;
    // Keys run from 0 without gaps, so they can be counted up like indexes.
    for (int key = 0; key < fields->GetItemCount(); ++key)
        items << fields->GetItemText(key);
    EXPECT_EQ(items, (QStringList{"[name]", "Lastname", "Firstname", "Nickname"}));
    EXPECT_EQ(s.Shown(Setup::IDC_FIELD), QStringLiteral("Nickname"));
    EXPECT_EQ(s.Shown(Setup::IDC_KERNEL), QStringLiteral("3"));

    // A field that this job does not have falls back to "[name]". A second dialog is needed
    // because the first has already read its settings.
    CImageExportSettings::Get().Field = "Shoe size";
    SetupDialog other;
    EXPECT_EQ(other.Shown(Setup::IDC_FIELD), QStringLiteral("[name]"));
}

TEST(ImageExportSetupDlg, OkStoresWhatWasChosen)
{
    FreshSettings fresh;
    SetupDialog s;
    // Prefix, suffix and field are enabled only with this naming choice, so it has to be clicked
    // before they are filled in. The size, sharpening and transparency controls below likewise
    // need their own radio button or check box first.
    s.Click(Setup::IDC_FORMAT_NAME);
    s.Choose(Setup::IDC_FIELD, "Firstname");
    s.Type(Setup::IDC_PRE, "pre-");
    s.Type(Setup::IDC_POST, "-post");
    s.Type(Setup::IDC_EXT, "png");
    s.Click(Setup::IDC_HOME_PREFIX);
    auto *types = s.Control<QComboBox>(Setup::IDC_TYPE);
    types->setFocus();
    // One step down from JPEG, the first entry, reaches the second, whose code 75 is checked
    // below.
    QTest::keyClick(types, Qt::Key_Down); // PNG
    s.Click(Setup::IDC_8_BIT);
    s.Click(Setup::IDC_TO_SIZE);
    s.Type(Setup::IDC_SIZE_X, "300");
    s.Type(Setup::IDC_SIZE_Y, "200");
    s.Type(Setup::IDC_DPI, "300");
    s.Click(Setup::IDC_SHARPEN);
    s.Choose(Setup::IDC_KERNEL, "5");
    s.Type(Setup::IDC_STRENGTH, "80");
    s.Click(Setup::IDC_TRANSPARENCY);
    // The answer must be waiting before the click, since the click is what asks for a colour.
    s.dialogs.colorAnswers.push_back(QColor(255, 0, 0));
    s.Click(Setup::IDC_TRANSPARENCY_COLOUR);
    s.Click(IDOK);

    const CImageExportSettings &r = CImageExportSettings::Get();
    EXPECT_FALSE(r.OriginalFilename);
    EXPECT_EQ(r.Folder, 2);
    // Stored in capitals, not as the list shows it.
    EXPECT_EQ(r.Field, QStringLiteral("FIRSTNAME"));
    EXPECT_EQ(r.FilenamePre, QStringLiteral("pre-"));
    EXPECT_EQ(r.FilenamePost, QStringLiteral("-post"));
    EXPECT_EQ(r.FilenameExt, QStringLiteral("png"));
    EXPECT_EQ(r.Type, 75);
    EXPECT_EQ(r.Bits, 8);
    EXPECT_FALSE(r.SameSize);
    EXPECT_EQ(r.SizeX, 300);
    EXPECT_EQ(r.SizeY, 200);
    EXPECT_EQ(r.DPI, 300);
    EXPECT_EQ(r.Sharpen, (SharpenValues{1, 5, 80}));
    EXPECT_TRUE(r.TransparencyUse);
    // Red sits in the lowest byte, as in a Windows COLORREF, so QColor(255, 0, 0) becomes 0x0000FF
    // and not 0xFF0000.
    EXPECT_EQ(r.TransparencyColor, 0x0000FFu);
    EXPECT_EQ(s.dlg->result(), QDialog::Accepted);

    // "[name]" stores no field; Cancel leaves everything as it was.
    SetupDialog again;
    // The field list and prefix are enabled at once here, because the first dialog stored
    // OriginalFilename as false.
    again.Choose(Setup::IDC_FIELD, "[name]");
    again.Type(Setup::IDC_PRE, "other");
    again.Click(IDCANCEL);
    EXPECT_EQ(CImageExportSettings::Get().Field, QStringLiteral("FIRSTNAME"));
    EXPECT_EQ(CImageExportSettings::Get().FilenamePre, QStringLiteral("pre-"));
    SetupDialog third;
    third.Choose(Setup::IDC_FIELD, "[name]");
    third.Click(IDOK);
    // Choosing "[name]" clears the stored "FIRSTNAME" instead of leaving it in place.
    EXPECT_EQ(CImageExportSettings::Get().Field, QString());
}

TEST(ImageExportSetupDlg, EnterAnswersOkFromARadioButtonOrAField)
{
    // The template names no default button, so OK wears no default border; Enter still gives
    // OK, from a radio button or from a field, as in any dialog.
    for (const int from : {int(Setup::IDC_ORIGINAL_NAME), int(Setup::IDC_SIZE_Y)}) {
        SCOPED_TRACE(from);
        // Reset on each pass, so the second cannot succeed on values stored by the first.
        FreshSettings fresh;
        SetupDialog s;
        EXPECT_FALSE(s.Control<QPushButton>(IDOK)->isDefault());
        // Enables the size fields, one of which has to take the focus in the second pass.
        s.Click(Setup::IDC_TO_SIZE);
        s.Type(Setup::IDC_SIZE_X, "200");
        s.Type(Setup::IDC_SIZE_Y, "250");
        s.Click(Setup::IDC_ORIGINAL_NAME);
        QWidget *focus = s.Control<QWidget>(from);
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Return);
        EXPECT_FALSE(s.dlg->isVisible());
        EXPECT_EQ(s.dlg->result(), QDialog::Accepted);
        EXPECT_TRUE(CImageExportSettings::Get().OriginalFilename);
        // The typed height is stored even when Enter is pressed inside that very field, without
        // leaving it first.
        EXPECT_EQ(CImageExportSettings::Get().SizeY, 250);
    }
}

TEST(ImageExportSetupDlg, ControlsFollowTheirRadioOrCheck)
{
    FreshSettings fresh;
    // Set before the dialog is built, so the first check below sees the enabling done at opening,
    // before any click.
    CImageExportSettings::Get().OriginalFilename = true;
    CImageExportSettings::Get().FilenamePre = "kept";
    SetupDialog s;
    // Returns the enabled ids in the order they were passed in, so the expected lists must follow
    // the order of `all`.
    auto enabled = [&](const std::vector<int> &ids) {
        std::vector<int> on;
        for (int id : ids)
            if (s.Control<QWidget>(id)->isEnabled())
                on.push_back(id);
        return on;
    };
    // The extension and DPI depend on no radio button or check box; they come last and must appear
    // in every result.
    const std::vector<int> all = {
        Setup::IDC_PRE,    Setup::IDC_POST,   Setup::IDC_FIELD,    Setup::IDC_SIZE_X,
        Setup::IDC_SIZE_Y, Setup::IDC_KERNEL, Setup::IDC_STRENGTH, Setup::IDC_TRANSPARENCY_COLOUR,
        Setup::IDC_EXT,    Setup::IDC_DPI};
    EXPECT_EQ(enabled(all), (std::vector<int>{Setup::IDC_EXT, Setup::IDC_DPI}));
    s.Click(Setup::IDC_FORMAT_NAME);
    EXPECT_EQ(enabled(all),
              (std::vector<int>{Setup::IDC_PRE, Setup::IDC_POST, Setup::IDC_FIELD, Setup::IDC_EXT, Setup::IDC_DPI}));
    s.Click(Setup::IDC_TO_SIZE);
    s.Click(Setup::IDC_SHARPEN);
    s.Click(Setup::IDC_TRANSPARENCY);
    EXPECT_EQ(enabled(all), (std::vector<int>{Setup::IDC_PRE, Setup::IDC_POST, Setup::IDC_FIELD, Setup::IDC_SIZE_X,
                                              Setup::IDC_SIZE_Y, Setup::IDC_KERNEL, Setup::IDC_STRENGTH,
                                              Setup::IDC_TRANSPARENCY_COLOUR, Setup::IDC_EXT, Setup::IDC_DPI}));
    // Radio buttons are undone by clicking their counterpart, check boxes by a second click on the
    // same one. The result must equal the opening state.
    s.Click(Setup::IDC_ORIGINAL_NAME);
    s.Click(Setup::IDC_SAME_SIZE);
    s.Click(Setup::IDC_SHARPEN);
    s.Click(Setup::IDC_TRANSPARENCY);
    EXPECT_EQ(enabled(all), (std::vector<int>{Setup::IDC_EXT, Setup::IDC_DPI}));
    // The texts stay stored while "original" is chosen.
    s.Click(IDOK);
    EXPECT_EQ(CImageExportSettings::Get().FilenamePre, QStringLiteral("kept"));
    EXPECT_TRUE(CImageExportSettings::Get().OriginalFilename);
}

TEST(ImageExportSetupDlg, LutListAndItsEditor)
{
    FreshSettings fresh;
    CImageExportSettings &settings = CImageExportSettings::Get();
    settings.LUTs.Add(Entry("warm", "Warm tones"));
    settings.LUTs.Add(Entry("cool", "Cool tones"));
    // Stands in for the LUT editor: it notes what it was given, adds an entry to the list and
    // reports success. The name goes both ways, so it is copied before being replaced by the new
    // entry's name.
    struct Editor : ILUTListEditor {
        QString given;
        bool flag = false;
        bool Edit(LUTList &list, bool f, QString &name, QWidget *) override
        {
            given = name;
            flag = f;
            list.Add(Entry("new", "Brand new"));
            name = "new";
            return true;
        }
    } editor;

    {
        // No entry has this name, so the dialog shows "[none]", and OK then replaces the stale
        // name with an empty one. The count of 3 is "[none]" plus the two entries.
        settings.LUT = "gone";
        SetupDialog s;
        auto *luts = s.Control<QComboBox>(Setup::IDC_LUT);
        EXPECT_EQ(luts->currentText(), QStringLiteral("[none]"));
        EXPECT_EQ(luts->count(), 3);
        EXPECT_FALSE(s.Control<QWidget>(Setup::IDC_EDIT_LUTS)->isEnabled()); // no editor offered
        s.Click(IDOK);
        EXPECT_EQ(settings.LUT, QString());
    }
    {
        settings.LUT = "cool";
        SetupDialog s(&editor);
        auto *luts = s.Control<QComboBox>(Setup::IDC_LUT);
        EXPECT_EQ(luts->currentText(), QStringLiteral("Cool tones"));
        s.Click(Setup::IDC_EDIT_LUTS);
        EXPECT_EQ(editor.given, QStringLiteral("cool"));
        EXPECT_TRUE(editor.flag);
        // The combo box is refilled after the editor returns: "[none]", the two first entries and
        // the new one make 4. The name handed back becomes the selection, replacing "cool".
        EXPECT_EQ(luts->count(), 4);
        EXPECT_EQ(luts->currentText(), QStringLiteral("Brand new"));
        s.Click(IDOK);
        // OK stores the entry's name, not the description "Brand new" that was on show.
        EXPECT_EQ(settings.LUT, QStringLiteral("new"));
    }
}
