#pragma once
// Puts every job-file part the program keeps into the table new documents copy, and hands
// the image store the shell's options. Called once at start-up, before the first document.
void RegisterShellJobParts();
