// How the host program points the engine at a dictionary folder.
#pragma once

#include <string>

// Prepares the configuration for dicdir and returns the key to initialise
// with; false when the folder cannot be used.
bool ejmt_setup(const std::string &dicdir, std::string &key);
// Removes what ejmt_setup prepared.
void ejmt_cleanup(const std::string &key);
