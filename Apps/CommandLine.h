// The programs inside the tree include the command-line helper by this path; the samples and
// programs outside the tree include it as <corvane/apps/CommandLine.h> (target Corvane::commandline).
#pragma once
#include "Apps/CommandLine/CommandLine.h"
