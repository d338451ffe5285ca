#include "detect/cAutoComm.h"

namespace velq {

cAutoComm::cAutoComm() = default;
cAutoComm::~cAutoComm() = default;

}  // namespace velq
