#pragma once
// Connects the design templates to the shell: the options they read, the default template
// folders of the path settings, the options dialog's rescan and the folder watch's notice.
// Called once at start-up, before the template folder watch starts. UI thread only.

void InstallDesignTemplatesShell();
