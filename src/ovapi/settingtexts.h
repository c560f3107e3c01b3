// The words in which the settings table is told to people: a row's type,
// unit, allowed values and default, and why a value is refused. The watch
// log, the settings check and the reference page all say it the same way.
#pragma once

#include <string>

#include "contracts/export.h"
#include "ovapi/settingstable.h"

// "integer", "decimal number" or "string".
AW_EXPORT const char* SettingTypeName(const SettingRow& row);
// "seconds", "minutes", ...; empty for kNone.
AW_EXPORT const char* SettingUnitName(SettingUnit unit);
// What a value may be: "0 or 1", "1 to 999 minutes", "1 to 255, 300, 301", "at most
// 255 bytes, without blanks", "one of sqlite, mysql, mariadb".
AW_EXPORT std::string SettingAllowedText(const SettingRow& row);
// The value a faulty one is replaced by, as text ("2", "" for empty).
AW_EXPORT std::string SettingFallbackText(const SettingRow& row);
// Why a value is refused: "is not a number", "is out of range", ...
AW_EXPORT const char* SettingFaultText(SettingFault fault);
