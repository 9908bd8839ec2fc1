/*
 * Tests the storing of bar layouts, the activation and painting of mode frames, the building of
 * screens through a factory, and the lookup of registered menus and keys. The bar tests save the
 * layout of one window through SaveBarState into the scoped settings store and read it back with
 * SafeLoadBarState, usually after damaging the stored value or changing the set of bars. The frame
 * tests drive a CChildFrame subclass that counts its activation calls, with a document that has no
 * job. Both bar functions use the same section, so a value written straight into the store under
 * "BarState" is what the next load reads.
 */
#include "shell/BarState.h"
#include "shell/ChildFrame.h"
#include "shell/CommandTarget.h"
#include "shell/MenuResources.h"
#include "shell/ShellDocument.h"

#include "platform/registry/SettingsStore.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QDockWidget>
#include <QImage>
#include <QPalette>
#include <QIODevice>
#include <QMainWindow>
#include <QToolBar>

#include <memory>

namespace {

const QString kSection = QStringLiteral("Images Mode");

// A mode frame's bars: two tool bars and a pane, each named as the layout stores them.
struct BarFrame {
    // Passing false builds a window without the second bar, so a layout saved by a full frame
    // names a bar that this one lacks.
    explicit BarFrame(bool withSecondBar = true)
    {
        window.resize(600, 400);
        window.setCentralWidget(new QWidget);
        first = new QToolBar(QStringLiteral("Standard"));
        // QMainWindow matches saved bars and panes by object name, so the saving and the loading
        // frame must use the same names.
        first->setObjectName(QStringLiteral("standardBar"));
        window.addToolBar(Qt::TopToolBarArea, first);
        if (withSecondBar) {
            second = new QToolBar(QStringLiteral("Tools"));
            second->setObjectName(QStringLiteral("toolsBar"));
            window.addToolBar(Qt::TopToolBarArea, second);
        }
        pane = new QDockWidget(QStringLiteral("Folders"));
        pane->setObjectName(QStringLiteral("foldersPane"));
        window.addDockWidget(Qt::LeftDockWidgetArea, pane);
        window.show();
    }

    // The window owns the bars and the pane as their Qt parent; the raw pointers below are valid
    // only as long as it lives, and second stays null without the second bar.
    QMainWindow window;
    QToolBar *first = nullptr;
    QToolBar *second = nullptr;
    QDockWidget *pane = nullptr;
};

TEST(ShellBarStateTest, LayoutComesBackWhenEveryBarStillExists)
{
    ScopedAppSettings settings;
    {
        // The saving frame is destroyed at the end of this block, so the layout checked later can
        // only have come from the store.
        BarFrame saved;
        // Adding a bar that is already placed moves it. The second bar and the pane leave their
        // default areas while the first bar stays on top as the control.
        saved.window.addToolBar(Qt::LeftToolBarArea, saved.second);
        saved.window.addDockWidget(Qt::RightDockWidgetArea, saved.pane);
        SaveBarState(saved.window, kSection);
    }
    ASSERT_TRUE(settings.store().Binary(kSection, QStringLiteral("BarState")).has_value());

    BarFrame frame;
    // The fresh frame starts with the default area, which proves that the later change to the left
    // comes from the load.
    ASSERT_EQ(frame.window.toolBarArea(frame.second), Qt::TopToolBarArea);
    EXPECT_TRUE(SafeLoadBarState(frame.window, kSection));
    EXPECT_EQ(frame.window.toolBarArea(frame.second), Qt::LeftToolBarArea);
    EXPECT_EQ(frame.window.dockWidgetArea(frame.pane), Qt::RightDockWidgetArea);
    EXPECT_EQ(frame.window.toolBarArea(frame.first), Qt::TopToolBarArea);
}

TEST(ShellBarStateTest, LayoutNamingAMissingBarLeavesTheDefaults)
{
    ScopedAppSettings settings;
    {
        BarFrame saved;
        // The first bar and the pane exist in the older frame too, so they are moved here: a load
        // that applied just the parts it knew would show up as a bar at the bottom or a pane on
        // the right.
        saved.window.addToolBar(Qt::BottomToolBarArea, saved.first);
        saved.window.addToolBar(Qt::LeftToolBarArea, saved.second);
        saved.window.addDockWidget(Qt::RightDockWidgetArea, saved.pane);
        SaveBarState(saved.window, kSection);
    }
    BarFrame older(false);
    EXPECT_FALSE(SafeLoadBarState(older.window, kSection));
    EXPECT_EQ(older.window.toolBarArea(older.first), Qt::TopToolBarArea) << "nothing half-applied";
    EXPECT_EQ(older.window.dockWidgetArea(older.pane), Qt::LeftDockWidgetArea);
}

TEST(ShellBarStateTest, MissingOrDamagedValuesAreRefused)
{
    ScopedAppSettings settings;
    BarFrame frame;
    EXPECT_FALSE(SafeLoadBarState(frame.window, kSection)) << "nothing stored";

    SaveBarState(frame.window, kSection);
    const QByteArray good = *settings.store().Binary(kSection, QStringLiteral("BarState"));
    QByteArray otherMagic = good;
    // QDataStream writes big-endian, so bytes 0 to 3 are the magic and bytes 4 to 7 the format
    // number; byte 7 is its low byte, and adding one there gives the next format.
    otherMagic[0] = char(otherMagic[0] ^ 0x40);
    QByteArray otherFormat = good;
    otherFormat[7] = char(otherFormat[7] + 1);
    // A value as the program ends it: the SHA-256 of what comes before.
    const auto sealed = [](const QByteArray &bytes) {
        // Appending a matching digest lets a bad value get past the digest check, so that its
        // content has to be the reason for the refusal.
        return bytes + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    };
    QByteArray unknownBar;
    {
        QDataStream out(&unknownBar, QIODevice::WriteOnly);
        // The stream version is pinned so that the bytes do not depend on the Qt release the test
        // is built with.
        out.setVersion(QDataStream::Qt_6_0);
        // The window state is a real one from this frame; only the list of names mentions a bar
        // that the frame does not have.
        out << quint32(0x51564253) << quint32(2) << QStringList{QStringLiteral("goneBar")} << frame.window.saveState(2);
    }
    // Our magic and format, then a count of names far beyond what the value holds.
    QByteArray hugeCount;
    {
        QDataStream out(&hugeCount, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        // The last number stands where the count of a QStringList would be. It claims over a
        // thousand million names, yet the value ends right after it, at 12 bytes before the
        // digest.
        out << quint32(0x51564253) << quint32(2) << quint32(0x3FFFFFF0);
    }
    // The layout as the first format stored it, without the digest.
    QByteArray firstFormat;
    {
        QDataStream out(&firstFormat, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << quint32(0x51564253) << quint32(1) << QStringList{} << frame.window.saveState(1);
    }
    // One byte of Qt's layout changed after the program wrote it: its reader trusts the counts
    // in there, so the value is refused before Qt sees it.
    QByteArray changedLayout = good;
    // The digest takes the last 32 bytes, so the byte 40 from the end lies 8 bytes before it,
    // inside Qt's layout. The XOR with a non-zero mask guarantees that the byte differs.
    changedLayout[good.size() - 40] = char(changedLayout[good.size() - 40] ^ 0x7f);
    const struct {
        const char *what;
        QByteArray value;
    } cases[] = {
        {"empty", QByteArray()},
        {"a name count the value cannot hold", sealed(hugeCount)},
        {"the first format", firstFormat},
        {"the first format sealed", sealed(firstFormat)},
        {"a byte of the layout changed", changedLayout},
        {"truncated", good.left(good.size() / 2)},
        {"trailing bytes", good + QByteArray("xx")},
        {"another magic", otherMagic},
        {"another format", otherFormat},
        {"a bar the frame lacks", sealed(unknownBar)},
        {"garbage", QByteArray(64, '\x7f')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        settings.store().SetBinary(kSection, QStringLiteral("BarState"), c.value);
        EXPECT_FALSE(SafeLoadBarState(frame.window, kSection));
    }
    // Loading the good value last shows that the refusals came from the values and not from a
    // frame or loader that refuses everything.
    settings.store().SetBinary(kSection, QStringLiteral("BarState"), good);
    EXPECT_TRUE(SafeLoadBarState(frame.window, kSection)) << "the untouched value still loads";
}

// A mode frame as a screen builds one: its own commands, a menu id, the activation calls.
class SpyFrame : public CChildFrame
{
public:
    explicit SpyFrame(QWidget *parent) : CChildFrame(parent) {}
    int GetMenuId() const override { return 4711; }
    void OnActivateMode() override { ++activations; }
    void OnDeactivateMode() override { ++deactivations; }
    int activations = 0;
    int deactivations = 0;
};

TEST(ShellModeFrameTest, ActivationShowsAndHidesTheFrameOnce)
{
    QWidget host;
    host.show();
    SpyFrame frame(&host);
    EXPECT_FALSE(frame.isVisible()) << "frames start hidden";
    // The second call in a row must have no effect: the counter stays at 1, and the same holds for
    // the deactivation below.
    frame.ActivateMode();
    frame.ActivateMode();
    EXPECT_TRUE(frame.IsActiveMode());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(frame.activations, 1);
    frame.DeactivateMode();
    frame.DeactivateMode();
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(frame.deactivations, 1);
}

// A mode whose panes leave part of the frame uncovered (a narrow bar, a hidden pane) must
// show the window's background there, not whatever the previous mode left on the screen.
TEST(ShellModeFrameTest, PartsNoPaneCoversShowTheWindowBackground)
{
    QWidget host;
    QPalette palette = host.palette();
    // This colour differs from both the red pane and the black image, so a pixel tells which of
    // the three it came from.
    palette.setColor(QPalette::Window, QColor(0x33, 0x66, 0xcc));
    host.setPalette(palette);
    host.resize(200, 100);
    SpyFrame frame(&host);
    frame.setGeometry(0, 0, 200, 100);
    auto *pane = new QWidget(&frame);
    QPalette red = pane->palette();
    red.setColor(QPalette::Window, Qt::red);
    pane->setPalette(red);
    pane->setAutoFillBackground(true);
    // The pane covers x from 0 to 99 of the 200 wide frame and leaves the right half bare.
    pane->setGeometry(0, 0, 100, 100);
    host.show();
    frame.ActivateMode();

    QImage shot(host.size(), QImage::Format_RGB32);
    // Black plays the part of the previous screen: where nothing paints, it would still be there
    // after the render.
    shot.fill(Qt::black);
    host.render(&shot);
    EXPECT_EQ(shot.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(150, 50), QColor(0x33, 0x66, 0xcc)) << "the uncovered half is the window's colour";
}

// No job: the frames under test never ask the document.
class NoDocument : public IShellDocument
{
public:
    bool OpenDocumentFile(const QString &) override { return false; }
    bool NewJob() override { return false; }
    QString DisplayPath() const override { return {}; }
    bool IsFrozen() const override { return false; }
    bool SaveModified() override { return true; }
    bool CloseFile() override { return true; }
    CCmdTarget &Commands() override { return m_commands; }
    CTheDocument *Document() override { return nullptr; }

private:
    // Commands() returns a reference, so there has to be a real target even though no command is
    // registered on it.
    CCmdTarget m_commands;
};

TEST(ShellModeFrameTest, TheFactoryBuildsScreensWithoutTheApplication)
{
    QWidget host;
    int made = 0;
    const ModeFrameFactory factory = [&](int mode, IShellDocument &, QWidget *parent) -> CChildFrame * {
        ++made;
        // Null is a valid answer for a mode the factory has no screen for; made counts that call
        // as well, hence 2 below.
        return mode == ModeImages ? new SpyFrame(parent) : nullptr;
    };
    NoDocument doc;
    // The frame also has host as its parent. Declared after host, it is deleted first and leaves
    // the host's children, so it is not deleted twice.
    std::unique_ptr<CChildFrame> images(factory(ModeImages, doc, &host));
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->GetMenuId(), 4711);
    EXPECT_EQ(factory(ModeDesigner, doc, &host), nullptr) << "the shell's own frame stands in";
    EXPECT_EQ(made, 2);

    bool ran = false;
    bool enabled = false;
    // The update reads enabled by reference whenever it is asked, so the same registration is
    // refused first and runs once the flag changes.
    images->OnCommand(ID_MODE_IMAGES, [&] { ran = true; }, [&](CmdUI &ui) { ui.enabled = enabled; });
    EXPECT_FALSE(ExecuteCommand(*images, ID_MODE_IMAGES)) << "disabled by its update";
    enabled = true;
    EXPECT_TRUE(ExecuteCommand(*images, ID_MODE_IMAGES));
    EXPECT_TRUE(ran);
}

TEST(ShellMenuResourcesTest, ScreensRegisterTheirMenusAndKeys)
{
    // The test does not take its registration back, so the id must be one that nothing else
    // registers, and id + 1 must stay free for the last check.
    const int id = 64001;
    RegisterMenuResource(id, MenuDef{{MenuItemDef::Popup(QStringLiteral("&View"),
                                                        {MenuItemDef::Command(ID_MODE_IMAGES, QStringLiteral("&Images")),
                                                         MenuItemDef::Separator()})}});
    RegisterAcceleratorResource(id, {{Qt::Key_F5, Qt::NoModifier, ID_MODE_IMAGES}});
    const MenuDef *menu = FindMenuResource(id);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->popups.size(), 1u);
    // The separator counts as an item of its own, next to the command.
    EXPECT_EQ(menu->popups[0].items.size(), 2u);
    EXPECT_TRUE(menu->popups[0].items[1].IsSeparator());
    const std::vector<AccelDef> *keys = FindAcceleratorResource(id);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->at(0).command, ID_MODE_IMAGES);
    EXPECT_EQ(FindMenuResource(id + 1), nullptr);
}

} // namespace
