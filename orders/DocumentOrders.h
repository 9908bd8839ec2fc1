#pragma once
// The orders' parts of the job file: "@Notes", "@Orders", "@Packages" and "@Payments" in
// their places of the document's part table. Linking the orders registers them; the shell
// calls this too so that the registration does not depend on what the linker keeps.

void RegisterOrdersJobParts();
