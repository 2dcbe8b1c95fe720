#pragma once

// What the tests, the benchmark and the fuzz corpus writer share, in one include:
// temporary folders, shape files written and read back through shapelib, file
// bytes, the in-memory type list and run log, one conversion with its type set
// for the call, and child processes (forked bodies, and korvel-convert spawned).
// No test framework: the fuzz build links it without GoogleTest.

#include "Bytes.h"
#include "ChildProcess.h"
#include "Conversion.h"
#include "FolderFiles.h"
#include "MemoryControls.h"
#include "Shapes.h"
#include "Spawn.h"
#include "TempDir.h"
