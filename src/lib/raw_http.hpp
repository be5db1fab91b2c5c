#pragma once
// The shell's few raw HTTP exchanges with the companion, over TcpStream.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tcp.hpp"

namespace tellaro {

// Continues partial and interrupted writes; false once a write fails or sends nothing.
bool send_all(TcpStream& stream, std::string_view data);

// Everything the peer sends until it closes, at most `limit` bytes; nothing
// when the deadline passes first or `cancelled` says yes.
std::optional<std::string> receive_until_closed(TcpStream& stream, std::size_t limit,
                                                std::chrono::steady_clock::time_point deadline,
                                                const std::function<bool()>& cancelled = {});

}  // namespace tellaro
