// Splitting a command line into program and arguments, so that a configured
// command runs without a shell: words are separated by blanks; double or
// single quotes group blanks into a word; a backslash takes the next
// character literally (outside quotes and inside double quotes). Nothing
// else is special: no variables, globbing, redirection or command chaining.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "contracts/export.h"

// Fills words with the words of line. Returns false (words cleared) when a
// quote is not closed or the line ends in a lone backslash.
AW_EXPORT bool SplitCommandLine(std::string_view line, std::vector<std::string>& words);
