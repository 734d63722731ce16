// Folder listing for the operating-system seam.
#pragma once

#include <string>
#include <vector>

// The names of the regular files in folder `dir` (no "." or "..", no
// sub-folders), in the order the system gives them.  False when the folder
// cannot be read; `names` then holds what was read so far.
bool plat_listdir(const char *dir, std::vector<std::string> *names);
