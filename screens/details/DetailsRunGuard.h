#pragma once
// The bracket of a long run over subjects: the wait cursor, ItemMultipleBeginEvent ...
// ItemMultipleEndEvent on the job, optionally the main window disabled and a screen's
// self-change flag set. Whatever way the run ends (an error thrown half-way included), the
// guard closes the bracket, enables the window again, clears the flag and ends the wait
// cursor, so the table draws again and the program stays usable; what was done stays done.
//
// UI thread only.

class CTheDocument;
class QWidget;

class CDetailsRunGuard
{
public:
    struct Options {
        bool bracket = true;
        QWidget *disable = nullptr;
        bool *selfChange = nullptr;
    };
    CDetailsRunGuard(CTheDocument &doc, const Options &options);
    ~CDetailsRunGuard();
    CDetailsRunGuard(const CDetailsRunGuard &) = delete;
    CDetailsRunGuard &operator=(const CDetailsRunGuard &) = delete;

private:
    CTheDocument &m_doc;
    Options m_options;
    bool m_wasDisabled = false;
};

/// Lets pending window messages and the application's idle processing run between the
/// items of a long run.
void DetailsPumpMessages();
