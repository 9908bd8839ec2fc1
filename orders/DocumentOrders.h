#pragma once
// The orders' parts of the job file: "@Notes", "@Orders", "@Packages" and "@Payments" in
// their places of the document's part table. Linking the orders registers them; the shell
// calls this too so that the registration does not depend on what the linker keeps.

#include <functional>

void RegisterOrdersJobParts();

/// Runs before every order is stored by SetOrderText and AppendOrderText; a throw stands
/// for a store that fails (out of memory). Tests only; empty to remove.
void SetOrderStoreFaultForTests(std::function<void()> fault);
