#pragma once

#include <map>
#include <string>

#include "serial/PortMap.h"

namespace velq {

// The serial numbers of the USB adapters behind the port numbers: port
// number to the number its adapter reports. A port that is no USB adapter,
// or whose adapter reports none, is not listed. An adapter unplugged and
// plugged in again may come back as another device (ttyUSB1 for ttyUSB0), so
// its serial number is how it is found again.
std::map<int, std::string> AdapterSerials(const PortMap& map);

}  // namespace velq
