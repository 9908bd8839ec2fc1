#pragma once
// What stays process-wide, and the one guard through which a test swaps it.
//
// The services the libraries and screens ask the application for are handed in: the
// application builds one ProgramServices value (app/ProgramServices.h) and passes each part to
// what uses it by constructor. What is left here stands for something the process has once:
// the system's dialogs, its printers, the message loop's idle time, the beeper, the windows a
// busy message disables, the controls' face, the print cutter, file syncs, the colour folders
// and the settings store. Each is a hook `T Install(T)` that puts a value in place and
// answers the one it replaced:
//
// | hook                                   | declared in                        | stands for                         |
// |----------------------------------------|------------------------------------|------------------------------------|
// | ui::InstallDialogs                     | platform/ui/DialogSeam.h           | message boxes, file, colour and print dialogs |
// | UsePrinterDriver                       | print/PrinterDriverHooks.h         | the printers: printing::InstallPrinterDriver and the printer records' answers |
// | PRINTERDEVICE::SetDriverHooks          | print/PrinterDevice.h              | the printer records' answers alone (tests) |
// | SetIdleHook                            | common/PumpMessagesAndIdle.h       | the application's idle processing  |
// | SetControlBeepHook                     | controls/ControlCommon.h           | the beep                           |
// | SetDefaultControlFaceHook              | controls/ControlCommon.h           | the owner-drawn controls' face ("DefaultFontName") |
// | CPrint::SetCutterMaker                 | print/Cutter.h                     | the print cutter                   |
// | busy::InstallBusyHost                  | shell/BusyMessage.h                | the windows a busy message disables |
// | jvqImage::InstallFileSyncCall          | engine/imaging/ImageCodecs.h       | fdatasync / fsync of written files |
// | icm::SetColorFoldersForTesting, icm::SetDisplayProfileProviderForTesting, icm::SetIcmSupportedForTesting | platform/icm/Icm.h | the colour folders, the display's profile, colour management on or off |
// | SetAppSettings                         | platform/registry/SettingsStore.h  | the settings store                 |
//
// Beside them, two registries the libraries fill with what they offer, each entry under its
// own key: ComponentRegistry (common/ComponentRegistry.h: the chroma-key and bitmap-dump
// components) and SetPrintTargetMaker (print/PrintTo.h: the print targets by kind). A test
// that registers an entry of its own takes it out again.
//
// The program installs its values once at start-up. A test never calls a hook bare: it holds a
// ScopedProcessWide for as long as it wants its value, and the previous value is back when the
// guard goes, so no later test of the same program sees the swap.
//
// UI thread only, as the hooks are.

#include <utility>

template <class T>
class ScopedProcessWide
{
public:
    using Install = T (*)(T);

    template <class V>
    ScopedProcessWide(Install install, V &&value) : m_install(install), m_previous(install(T(std::forward<V>(value))))
    {
    }
    ~ScopedProcessWide() { m_install(std::move(m_previous)); }
    ScopedProcessWide(const ScopedProcessWide &) = delete;
    ScopedProcessWide &operator=(const ScopedProcessWide &) = delete;

    /// The value the guard will put back.
    const T &Previous() const { return m_previous; }

private:
    Install m_install;
    T m_previous;
};

template <class T, class V>
ScopedProcessWide(T (*)(T), V &&) -> ScopedProcessWide<T>;
