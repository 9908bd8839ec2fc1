#pragma once
// The program's options the Form pages screen shows and changes: the page preview's pop-up
// descriptions ("PagePopup") and the templates dialog's folder filter ("FilterTemplates").
// The application hands them in (FormsScreenDialogs); a test gives its own. UI thread only.

#include <functional>

/// Where one on/off option lives. Empty: the view or dialog keeps the setting itself, off at
/// first.
struct FormsOption
{
    std::function<bool()> get;
    std::function<void(bool)> set;
};

struct FORMS_OPTIONS
{
    /// "PagePopup": the page preview shows a composite's description when the mouse rests.
    FormsOption pagePopup;
    /// "FilterTemplates": the templates dialog lists the job's template folder alone.
    FormsOption filterTemplates;
};
