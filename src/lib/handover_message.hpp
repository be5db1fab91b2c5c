#pragma once
// What a second start passes to the running instance.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tellaro {

struct HandoverMessage {
  std::string working_directory;
  std::vector<std::string> arguments;
};

// Fields separated by NUL bytes: the working directory, then each argument.
std::string encode_handover(const HandoverMessage& message);
std::optional<HandoverMessage> decode_handover(std::string_view bytes);

}  // namespace tellaro
