#pragma once
#include <chrono>
#include <string_view>

#include "companion_slot.hpp"
#include "tcp.hpp"

namespace tellaro {

// The whole quit sequence stays within this, however the companion behaves.
inline constexpr std::chrono::milliseconds kQuitBudget{900};
// Even after a slow tunnel stop, the companion gets this long to end its runs.
inline constexpr std::chrono::milliseconds kQuitMinimumGrace{100};

// Empties the slot; when it held the companion, asks it to stop its tunnel
// (with the secret, only when the listener proved to be ours: else `secret` is empty),
// then to end (so it ends its Codex runs first), and terminates it if it has
// not ended within the budget. The lock is held throughout, so a watchdog
// restart in progress finishes first. The slot is closed, so the watchdog
// cannot start another companion while the process winds down.
void stop_companion_for_quit(CompanionSlot& slot, TcpConnector& connector, const Endpoint& endpoint,
                             std::string_view secret);

}  // namespace tellaro
