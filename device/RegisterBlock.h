#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "modbus/ModbusRequest.h"
#include "serial/Bytes.h"

namespace velq {

// The register words of a read's reply, the one place a block of them is
// taken out of a frame: the readings view, the trend, the recording, the
// configuration transfer, the bus scan and velq-cli all read them from here.

// The words of a whole answer to read (function 03 or 04), first register
// first: the frame carries the read's function, a byte count of two a
// register and exactly that many bytes before its two CRC bytes. Nothing
// for any other frame, an exception reply among them. The CRC and the
// station are the matcher's to check.
std::optional<std::vector<std::uint16_t>> BlockWords(const ModbusRequest& read, const Bytes& reply);

// The words a frame holds from its first data byte on, at most `most`, none
// of them reaching into the CRC: for a reply the window reads by position,
// whatever request it answers.
std::vector<std::uint16_t> WordsByPosition(const Bytes& reply, std::size_t most);

}  // namespace velq
