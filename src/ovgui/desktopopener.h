// Opening a document or address with the desktop's default application
// (xdg-open, found on PATH), without a shell and without waiting: the
// result comes back through the callback, on the GUI thread, once the
// opener has ended (xdg-open ends when it has handed the target over).
#pragma once

#include <QString>
#include <functional>

#include "contracts/export.h"

// What went wrong, in the words the link widgets show after "Can't open
// link:\n\n" (translated): xdg-open's exit codes 2 (a missing file), 3 (no
// application for it) and others; "" for 0.
AW_EXPORT QString OpenFailureReason(int exitCode);

// Starts the opener for target. done(exitCode, reason) follows: 0 and "" on
// success; the opener's exit code, or -1 when it could not be started.
AW_EXPORT void OpenInDesktop(const QString& target,
                             std::function<void(int exitCode, const QString& reason)> done = {});
