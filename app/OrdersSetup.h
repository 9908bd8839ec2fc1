#pragma once
// Connects the job's orders to the rest of the shell: the job-file parts and the "has
// ordered" options.

class CTheDocument;

/// Once at start-up, before the document is made.
void RegisterOrdersServices();
/// On the program's document once it is made.
void InstallOrdersOnDocument(CTheDocument &doc);
