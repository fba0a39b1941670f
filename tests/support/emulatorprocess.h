#pragma once

// The emulator launcher of the tests is the one of the benchmarks: standins/emulatorprocess.h.
#include "standins/emulatorprocess.h"
