#pragma once
// Every feature's settings are loaded at start-up and saved at exit in one fixed order.
// The order is a table of named slots; each feature puts its routine into its own slot,
// and an empty slot does nothing. The shell's own state kept here: the main window's
// placement and its last mode (section "Window State"), and small helpers other features
// call (sharpening profiles, the default face name).
//
// UI thread only.

#include "common/Sharpen.h"

#include <QByteArray>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace ui {
struct WindowEdges;
}

struct SettingsSlot {
    const char *name;
    std::function<void()> routine;
};

constexpr std::size_t kLoadSlotCount = 28;
constexpr std::size_t kSaveSlotCount = 29;

/// The load and save tables, in the order the routines run.
std::array<SettingsSlot, kLoadSlotCount> &LoadSettingsSlots();
std::array<SettingsSlot, kSaveSlotCount> &SaveSettingsSlots();
/// The slot of the named routine (e.g. "LoadPaths"), or null.
SettingsSlot *FindSettingsSlot(const char *name);

void LoadAllSettings();
void SaveAllSettings();

/// The saved placement of the main window: a 44-byte little-endian record of length, flags,
/// show command, minimised and maximised positions and the normal rectangle.
struct WindowPlacement {
    static constexpr int kSize = 44;
    static constexpr std::int32_t SW_SHOWNORMAL = 1;
    static constexpr std::int32_t SW_SHOWMINIMIZED = 2;
    static constexpr std::int32_t SW_SHOWMAXIMIZED = 3;

    std::uint32_t length = 0;
    std::uint32_t flags = 0;
    std::uint32_t showCmd = 0;
    std::int32_t minX = 0, minY = 0;
    std::int32_t maxX = 0, maxY = 0;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;

    bool IsEmpty() const { return length == 0; }
    /// The normal rectangle's edges as stored: any values at all, so in 64 bits
    /// (platform/ui/ScreenPlacement.h).
    ui::WindowEdges NormalRect() const;
    /// The normal rectangle fitted to the screen it lies on (with no frame counted); none when
    /// nothing is stored or it lies on no screen.
    std::optional<QRect> NormalRectOnScreen() const;
    void SetNormalRect(const QRect &r);
    QByteArray ToBytes() const;
    /// False unless the bytes are exactly 44 long.
    bool FromBytes(const QByteArray &bytes);
    bool operator==(const WindowPlacement &) const = default;
};

/// The shell's saved window state.
struct MainWindowState {
    WindowPlacement placement;
    bool placementLoaded = false;
    /// 1 to 6, or -1 when none is known.
    int lastMode = -1;
};
MainWindowState &GetMainWindowState();

void LoadMainPlacement();
void SaveMainPlacement();

/// "Settings"/"DefaultFontName" when set, else the first installed of "Microsoft Sans
/// Serif", "Liberation Sans", "DejaVu Sans".
QString GetDefaultFontName();
/// prefix, a backslash and name.
QString MakeSharpenSection(const QString &prefix, const QString &name);
/// Section "Sharpen\<name>".
void LoadSharpenProfile(const QString &name, SharpenValues &values);
void SaveSharpenProfile(const QString &name, const SharpenValues &values);
