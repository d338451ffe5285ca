#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "serial/PortFacts.h"

class QComboBox;

namespace velq {

struct AppServices;

// "/dev/ttyUSB0 · FT232R USB UART · FTDI · A10K5R3L": the device and what the
// adapter says of itself, each part only where it is known.
QString PortTooltip(const PortFacts& facts);

// Refills the port list: one entry "COMn" per port, in the order given, each
// with the tooltip of its device. Selects nothing; the caller chooses.
void FillPortList(QComboBox& list, const std::vector<std::int32_t>& ports,
                  const AppServices& services);

}  // namespace velq
