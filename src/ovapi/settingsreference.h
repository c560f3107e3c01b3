// The reference page of the settings file, ampwarden.ini(5), made from the
// settings table itself so that it cannot drift from what the programs
// read: every section and key with its type, allowed values, unit, default
// and meaning, as roff with the man macros. The build writes it (awpkgfiles
// settings-man) and installs it with the other man pages.
#pragma once

#include <string>
#include <vector>

#include "contracts/export.h"
#include "ovapi/settingstable.h"

// The whole page; date as YYYY-MM-DD and version go into its title line.
AW_EXPORT std::string SettingsReferencePage(const std::string& date, const std::string& version);

// The rows that have no meaning to print; the page is incomplete while any
// is left.
AW_EXPORT std::vector<const SettingRow*> SettingsWithoutMeaning();
