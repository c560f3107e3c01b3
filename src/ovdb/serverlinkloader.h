// Loading the server backend's client library (the plugin OvDBMySql, beside
// OvDB in the program directory) on the first connection to a server; it
// stays loaded for the process's life.
#pragma once

#include <memory>
#include <string>

#include "ovdb/serverlink.h"

// The plugin's file name.
inline constexpr const char* kServerLinkPlugin = "libOvDBMySql.so";

// A new, unconnected link; null with the reason in *error when the plugin
// cannot be loaded (missing, or built for another interface).
std::unique_ptr<CServerLink> NewServerLink(std::string* error);
