#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "serial/PortMap.h"

namespace velq {

// What the system knows of the device behind a port number.
struct PortFacts {
    int port = 0;
    std::string device;  // the device it opens, every link followed; empty when none
    // From the adapter itself, where the system has them (USB adapters do).
    std::string description;
    std::string manufacturer;
    std::string serialNumber;
    // A name under /dev/serial/by-id that leads to the same device: it stays
    // with the adapter whichever socket it is plugged into.
    std::string byIdPath;
};

// One entry per port of `ports`, in that order; the system's device list is
// read once for all of them.
std::vector<PortFacts> DescribePorts(const PortMap& map, const std::vector<int>& ports,
                                     const std::filesystem::path& byIdFolder = "/dev/serial/by-id");

// The port numbers 1..100 whose device is there and is a terminal that
// opens, ascending: what the window lists (a port another program holds
// counts; it is there).
std::vector<int> PresentPorts(const PortMap& map);

}  // namespace velq
