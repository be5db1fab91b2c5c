/*
 * Packs a second start's folder and arguments into bytes and unpacks them again. Each field ends
 * with a NUL, so empty arguments survive: "/tmp", "a", "" travels as "/tmp", NUL, "a", NUL, NUL.
 */
#include "handover_message.hpp"

namespace tellaro {

std::string encode_handover(const HandoverMessage& message) {
  std::string bytes = message.working_directory;
  bytes += '\0';
  for (const std::string& argument : message.arguments) {
    bytes += argument;
    bytes += '\0';
  }
  return bytes;
}

std::optional<HandoverMessage> decode_handover(std::string_view bytes) {
  // The required final NUL rejects a cut-off last field and guarantees that each find() below
  // succeeds.
  if (bytes.empty() || bytes.back() != '\0') return std::nullopt;
  HandoverMessage message;
  bool first = true;
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\0');
    std::string field(bytes.substr(0, end));
    if (first) {
      message.working_directory = std::move(field);
      first = false;
    } else {
      message.arguments.push_back(std::move(field));
    }
    bytes.remove_prefix(end + 1);
  }
  return message;
}

}  // namespace tellaro
