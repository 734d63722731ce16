// The line reader every data builder shares: a readable source is read line
// by line, each line trimmed of blanks, tabs and carriage returns, blank
// lines and '#' comments passed over, and the lines counted so that a
// builder's messages can name "file:line".
#pragma once

#include <string>
#include <string_view>
#include <vector>

// s without blanks, tabs and carriage returns at either end.
std::string_view ejd_trim(std::string_view s);

// The words of s, split at blanks, tabs and carriage returns.
std::vector<std::string> ejd_words(std::string_view s);

// Hands the next line of *rest that is not blank or a '#' comment, trimmed,
// into *line and advances *rest past it; *lineno counts every line read,
// so it is the number of the line handed.  false at the end of the text.
bool ejd_srcline(std::string_view *rest, int *lineno, std::string_view *line);
