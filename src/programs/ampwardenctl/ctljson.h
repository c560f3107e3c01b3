// JSON lines of the tool: the shared writer.
#pragma once

#include "ovapi/jsonobject.h"
