// Where a test warning goes: asked of the user before the e-mail and SMS
// tests. It goes through AskTestAddress, so that a test can answer instead
// of a person (SetTestAddressSink).
#pragma once

#include <QString>
#include <functional>

#include "contracts/export.h"

class QWidget;

// The address or number typed; empty when the user cancelled.
AW_EXPORT QString AskTestAddress(QWidget* parent, const QString& label, const QString& preset);

using TestAddressSink = std::function<QString(const QString& label, const QString& preset)>;
AW_EXPORT void SetTestAddressSink(TestAddressSink sink);
