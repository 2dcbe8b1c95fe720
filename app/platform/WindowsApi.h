#pragma once

// windows.h for the window's Windows side and the window tests that reach past Qt
// (the registry, the process's code page), without its min/max macros and with the
// window's own MessageBox.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#undef MessageBox
