/*
 * Checks and produces the hexadecimal text form of the app's secret.
 */
#include "local_api_token.hpp"

namespace tellaro {

bool is_local_api_token(std::string_view text) {
  // Only one line feed is dropped; a second one makes the length 65 and the text is refused.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.size() != kLocalApiTokenLength) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string hex_token(const std::array<std::uint8_t, kLocalApiTokenBytes>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(kLocalApiTokenLength);
  for (std::uint8_t byte : bytes) {
    // The high half comes first: 0xa7 becomes "a7".
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0f]);
  }
  return text;
}

}  // namespace tellaro
