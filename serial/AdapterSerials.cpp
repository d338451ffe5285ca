/*
 * Asks for the facts of each port number from kFirstPort to kLastPort and keeps the ports that
 * show both a device and a serial number.
 */
#include "serial/AdapterSerials.h"

#include <numeric>
#include <vector>

#include "serial/PortFacts.h"

namespace velq {

std::map<int, std::string> AdapterSerials(const PortMap& map) {
    // Both ends count, hence the + 1.
    std::vector<int> ports(PortMap::kLastPort - PortMap::kFirstPort + 1);
    std::iota(ports.begin(), ports.end(), PortMap::kFirstPort);
    std::map<int, std::string> serials;
    for (const PortFacts& facts : DescribePorts(map, ports))
        if (!facts.device.empty() && !facts.serialNumber.empty())
            serials[facts.port] = facts.serialNumber;
    return serials;
}

}  // namespace velq
