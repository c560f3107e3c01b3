// ampwardenctl: the admin's command-line tool over the service's channel
// and the event database. RunCtl is the whole program, so that tests run it
// as it stands; main only hands it the command line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Runs one command line (without the program's name), writing to out and
// err. Returns the exit status (ctlexit.h).
int RunCtl(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// The help text.
std::string CtlHelp();
