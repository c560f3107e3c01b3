// What the shutdown sequence finally asks of the system: a power-off or a
// hibernation. The power backends carry it out; the power-attempt item tells
// the session agents which one was asked for.
#pragma once

enum class PowerAction { kPowerOff, kHibernate };
