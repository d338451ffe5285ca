#pragma once

namespace velq {

// The icon of a message box the window shows for a refusal.
enum class MsgIcon { None, Information, Warning, Critical };

}  // namespace velq
