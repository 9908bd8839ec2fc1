#pragma once
// Connects the design templates to the shell: the options they read and the default template
// folders of the path settings. Called once at start-up, before the template folder watch
// starts. UI thread only. (The Options sheet's rescan is handed in: ApplicationServices.)

void InstallDesignTemplatesShell();
