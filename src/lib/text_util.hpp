/*
 * Small text helpers; the trimming functions return views into the caller's text, so that text
 * must outlive the result.
 */
#pragma once
#include <string>
#include <string_view>

namespace tellaro {

// A fixed ASCII set, so the result does not depend on the locale.
inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

inline std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

inline std::string_view trim_end(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool is_valid_utf8(std::string_view text);

}  // namespace tellaro
