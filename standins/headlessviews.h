#pragma once

// The windows without a screen are the core's own (app/mainview.h: HeadlessMainView, HeadlessClockView),
// which the side-by-side cycle's workers use too; this header names them for the tests' shared fixture.

#include "app/mainview.h"
