// The texts that GET DESC and GET CMDDESC answer: what each variable and
// instant command that this server may serve means, in a line of plain
// English of our own.
#pragma once

#include <string_view>

// The description of a variable, or nullptr when this server has none.
const char* NutVariableDescription(std::string_view name);
// The description of an instant command, or nullptr.
const char* NutCommandDescription(std::string_view name);
