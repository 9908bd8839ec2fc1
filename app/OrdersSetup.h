#pragma once
// Connects the job's orders to the rest of the shell: the job-file parts and the packages
// dialog, the "has ordered" options and the Options dialog's default packages.

class CTheDocument;

/// Once at start-up, before the document is made.
void RegisterOrdersServices();
/// On the program's document once it is made.
void InstallOrdersOnDocument(CTheDocument &doc);
