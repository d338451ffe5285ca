#pragma once

#include <cstddef>
#include <optional>

#include "serial/Bytes.h"

namespace velq::sim {

// The longest frame the module takes; more than this without a pause is noise.
inline constexpr std::size_t kMaxFrame = 256;

// Length of the request at the start of `buffer` once its first bytes tell
// it (0 until then, and for functions the module does not know, which end by
// silence only).
std::size_t ExpectedRequestLength(const Bytes& buffer);

// The request at the start of `buffer`, taken out of it, once its length is
// known and its CRC holds: such a request is answered without waiting for the
// gap after it. Nothing otherwise; then the silence decides.
std::optional<Bytes> TakeRequest(Bytes& buffer);

}  // namespace velq::sim
