#pragma once

// The module's whole configuration: the values (ConfigModel.h), the file that
// keeps them (ConfigFile.h) and the registers that hold them in the module
// (ConfigRegisters.h).
#include "device/ConfigFile.h"
#include "device/ConfigModel.h"
#include "device/ConfigRegisters.h"
