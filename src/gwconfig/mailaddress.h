// What the dialogs take as one e-mail address: a mailbox and a domain
// joined by the one at sign, with a full stop in it, and nothing that would
// make it two addresses or a header of its own (blanks, control characters,
// separators, brackets, quotes).
#pragma once

#include <string>

#include "contracts/export.h"

AW_EXPORT bool IsMailAddress(const std::string& address);
