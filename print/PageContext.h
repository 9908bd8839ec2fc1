#pragma once
// CPgContext: the printer device context of a printer target, prepared for every page: the
// copies, print quality, paper and orientation are written into a copy of the printer's
// settings, the device is reset with them, and device point (0, 0) is the paper's corner.
// Three kinds answer the print setup's paper choice: the default keeps the operator's paper
// and only turns it to match the page, the picker takes the best of the printer's papers,
// the custom sizer asks for a paper of the page's own size.
//
// UI thread only.

#include "platform/printing/PrinterDriver.h"
#include "print/PaperChoice.h"
#include "print/PrinterDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

class CPgContext
{
public:
    CPgContext();
    virtual ~CPgContext();
    CPgContext(const CPgContext &) = delete;
    CPgContext &operator=(const CPgContext &) = delete;

    /// Takes the print settings' printer and makes its device context; a printer that
    /// cannot be opened shows "Cannot open printer" and gives false (GetLastError says why).
    virtual bool Open();
    /// The sheet about to be printed, w × h inches, cut across (1), down (2) or not (0).
    virtual bool SetCutSheet(float width, float height, int kind);
    /// The device ready for a page of w × h inches; null when the device refused the
    /// settings. cutKind is that of the sheet's soft cuts.
    virtual printing::PrinterDevice *PreparePage(float width, float height, int copies, int cutKind) = 0;

    printing::PrinterDevice *GetDC() const { return m_dc.get(); }
    float GetOutputRotation() const { return m_fOutputRotation; }
    /// The settings the device was last reset with.
    const DEVMODE &GetDevMode() const { return m_devMode; }
    /// The error of the last failure (a Win32 code).
    std::int32_t GetLastError() const { return m_nLastError; }

protected:
    void CommonStart(int copies);
    printing::PrinterDevice *CommonEnd();
    bool Reset();
    /// Whether the device takes cuts of the kind with these settings (the maker's driver
    /// alone can refuse).
    bool AcceptsCuts(const DEVMODE &devMode, int kind);
    bool DeviceLandscape() const;

    PRINTERDEVICE m_printer;
    int m_nDriverOrientation = 0;
    float m_fOutputRotation = 0;
    std::unique_ptr<printing::PrinterDevice> m_dc;
    DEVMODE m_devMode;
    std::int32_t m_nLastError = 0;
};

class CDefaultPgContext : public CPgContext
{
public:
    printing::PrinterDevice *PreparePage(float width, float height, int copies, int cutKind) override;
};

class CPaperPickerPgContext : public CPgContext
{
public:
    bool Open() override;
    printing::PrinterDevice *PreparePage(float width, float height, int copies, int cutKind) override;

private:
    std::vector<PAPER> m_papers;
};

class CCustomSizerPgContext : public CPgContext
{
public:
    bool SetCutSheet(float width, float height, int kind) override;
    printing::PrinterDevice *PreparePage(float width, float height, int copies, int cutKind) override;

private:
    CutSheet m_sheet;
};

/// The context the print settings' paper choice selects (0 and any other value the default,
/// 1 the picker, 2 the custom sizer).
std::unique_ptr<CPgContext> MakePageContext(int pickBestSize);
