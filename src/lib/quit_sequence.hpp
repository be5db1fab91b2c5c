#pragma once
#include "companion_slot.hpp"
#include "tcp.hpp"

namespace tellaro {

// Empties the slot; when it held the companion, asks it to stop its tunnel
// and terminates it without waiting. The lock is held throughout, so a
// watchdog restart in progress finishes first. The slot is closed, so the
// watchdog cannot start another companion while the process winds down.
void stop_companion_for_quit(CompanionSlot& slot, TcpConnector& connector, const Endpoint& endpoint);

}  // namespace tellaro
