// Loading and saving the control file of the translation environment.
//
// Start-up and a change of control name load the settings table and the
// control file here; the dictionary-settings check writes the repaired
// table back.  Both are meant to run under the control-file lock (lock
// kind 0): shared around denv_load, exclusive around denv_save.  The lock
// layer is not part of this file yet; the two calls mark where it goes.
#pragma once

// Loads the settings dictionary and the control file `ctlpath`.  When the
// control file cannot be used the table starts from the dictionary's
// defaults: 0.  When the settings dictionary itself cannot be loaded:
// records error 211 and returns 211.
int denv_load(const char *ctlpath);
// Writes every current value to the control file `ctlpath`: 0 written,
// -1 not writable, 1 a line too long (the file is left as it was).
int denv_save(const char *ctlpath);
