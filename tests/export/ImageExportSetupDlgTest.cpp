// "Images Export Setup" driven by clicks and keys: what it shows from the settings, the
// enabling rules, and what OK and Cancel leave in the settings.

#include "controls/MenuListCtl.h"
#include "export/ImageExportSettings.h"
#include "export/ImagesExportDlg.h"
#include "export/ImagesExportSetupDlg.h"
#include "platform/ui/ColorButton.h"
#include "platform/ui/DialogSeam.h"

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

const QStringList kFields{"Lastname", "Firstname", "Nickname"};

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
    W *Control(const char *id)
    {
        W *w = dlg->findChild<W *>(QString::fromLatin1(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    void Click(const char *id)
    {
        QWidget *w = Control<QWidget>(id);
        const bool indicator = qobject_cast<QRadioButton *>(w) || qobject_cast<QCheckBox *>(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, indicator ? QPoint(6, w->height() / 2) : w->rect().center());
    }
    void Type(const char *id, const QString &text)
    {
        auto *edit = Control<QLineEdit>(id);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    /// Opens the menu list and picks the entry with that text from its popup.
    void Choose(const char *id, const QString &text)
    {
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
            menu->close();
            ADD_FAILURE() << "no entry " << text.toStdString();
        });
        Click(id);
    }
    QString Shown(const char *id)
    {
        auto *list = Control<CMenuListCtl>(id);
        return list->GetItemText(list->GetCurrentKey());
    }
};

struct FreshSettings {
    FreshSettings() { CImageExportSettings::Get() = CImageExportSettings(); }
    ~FreshSettings() { CImageExportSettings::Get() = CImageExportSettings(); }
};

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
    CImageExportSettings::Get().Field = "nickname";
    SetupDialog s;
    auto *types = s.Control<QComboBox>("1925");
    QStringList listed;
    for (int i = 0; i < types->count(); ++i)
        listed << QStringLiteral("%1=%2").arg(types->itemText(i)).arg(types->itemData(i).toInt());
    EXPECT_EQ(listed, (QStringList{"JPEG (JPG)=10", "PNG (PNG)=75", "TIFF (TIF)=3", "TARGA (TGA)=4",
                                   "Windows bitmap (BMP)=6", "PCX (PCX)=1", "MacPict (PCT)=56"}));
    EXPECT_EQ(types->currentText(), QStringLiteral("TARGA (TGA)"));

    auto *fields = s.Control<CMenuListCtl>("3325");
    QStringList items;
    for (int key = 0; key < fields->GetItemCount(); ++key)
        items << fields->GetItemText(key);
    EXPECT_EQ(items, (QStringList{"[name]", "Lastname", "Firstname", "Nickname"}));
    EXPECT_EQ(s.Shown("3325"), QStringLiteral("Nickname"));
    EXPECT_EQ(s.Shown("1825"), QStringLiteral("3"));

    CImageExportSettings::Get().Field = "Shoe size";
    SetupDialog other;
    EXPECT_EQ(other.Shown("3325"), QStringLiteral("[name]"));
}

TEST(ImageExportSetupDlg, OkStoresWhatWasChosen)
{
    FreshSettings fresh;
    SetupDialog s;
    s.Click("1709");
    s.Choose("3325", "Firstname");
    s.Type("1704", "pre-");
    s.Type("1706", "-post");
    s.Type("1707", "png");
    s.Click("3323");
    auto *types = s.Control<QComboBox>("1925");
    types->setFocus();
    QTest::keyClick(types, Qt::Key_Down); // PNG
    s.Click("1927");
    s.Click("1929");
    s.Type("1930", "300");
    s.Type("1931", "200");
    s.Type("1827", "300");
    s.Click("1824");
    s.Choose("1825", "5");
    s.Type("1826", "80");
    s.Click("3800");
    s.dialogs.colorAnswers.push_back(QColor(255, 0, 0));
    s.Click("3801");
    s.Click("1");

    const CImageExportSettings &r = CImageExportSettings::Get();
    EXPECT_FALSE(r.OriginalFilename);
    EXPECT_EQ(r.Folder, 2);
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
    EXPECT_EQ(r.TransparencyColor, 0x0000FFu);
    EXPECT_EQ(s.dlg->result(), QDialog::Accepted);

    // "[name]" stores no field; Cancel leaves everything as it was.
    SetupDialog again;
    again.Choose("3325", "[name]");
    again.Type("1704", "other");
    again.Click("2");
    EXPECT_EQ(CImageExportSettings::Get().Field, QStringLiteral("FIRSTNAME"));
    EXPECT_EQ(CImageExportSettings::Get().FilenamePre, QStringLiteral("pre-"));
    SetupDialog third;
    third.Choose("3325", "[name]");
    third.Click("1");
    EXPECT_EQ(CImageExportSettings::Get().Field, QString());
}

TEST(ImageExportSetupDlg, ControlsFollowTheirRadioOrCheck)
{
    FreshSettings fresh;
    CImageExportSettings::Get().OriginalFilename = true;
    CImageExportSettings::Get().FilenamePre = "kept";
    SetupDialog s;
    auto enabled = [&](std::initializer_list<const char *> ids) {
        QStringList on;
        for (const char *id : ids)
            if (s.Control<QWidget>(id)->isEnabled())
                on << id;
        return on;
    };
    const auto all = {"1704", "1706", "3325", "1930", "1931", "1825", "1826", "3801", "1707", "1827"};
    EXPECT_EQ(enabled(all), (QStringList{"1707", "1827"}));
    s.Click("1709");
    EXPECT_EQ(enabled(all), (QStringList{"1704", "1706", "3325", "1707", "1827"}));
    s.Click("1929");
    s.Click("1824");
    s.Click("3800");
    EXPECT_EQ(enabled(all), (QStringList{"1704", "1706", "3325", "1930", "1931", "1825", "1826", "3801", "1707", "1827"}));
    s.Click("1708");
    s.Click("1928");
    s.Click("1824");
    s.Click("3800");
    EXPECT_EQ(enabled(all), (QStringList{"1707", "1827"}));
    // The texts stay stored while "original" is chosen.
    s.Click("1");
    EXPECT_EQ(CImageExportSettings::Get().FilenamePre, QStringLiteral("kept"));
    EXPECT_TRUE(CImageExportSettings::Get().OriginalFilename);
}

TEST(ImageExportSetupDlg, LutListAndItsEditor)
{
    FreshSettings fresh;
    CImageExportSettings &settings = CImageExportSettings::Get();
    settings.LUTs.Add(Entry("warm", "Warm tones"));
    settings.LUTs.Add(Entry("cool", "Cool tones"));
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
        settings.LUT = "gone";
        SetupDialog s;
        auto *luts = s.Control<QComboBox>("1932");
        EXPECT_EQ(luts->currentText(), QStringLiteral("[none]"));
        EXPECT_EQ(luts->count(), 3);
        EXPECT_FALSE(s.Control<QWidget>("1933")->isEnabled()); // no editor offered
        s.Click("1");
        EXPECT_EQ(settings.LUT, QString());
    }
    {
        settings.LUT = "cool";
        SetupDialog s(&editor);
        auto *luts = s.Control<QComboBox>("1932");
        EXPECT_EQ(luts->currentText(), QStringLiteral("Cool tones"));
        s.Click("1933");
        EXPECT_EQ(editor.given, QStringLiteral("cool"));
        EXPECT_TRUE(editor.flag);
        EXPECT_EQ(luts->count(), 4);
        EXPECT_EQ(luts->currentText(), QStringLiteral("Brand new"));
        s.Click("1");
        EXPECT_EQ(settings.LUT, QStringLiteral("new"));
    }
}
