#pragma once
// The app's secret: every request to the companion's local API carries it.
// The shell and the companion both read it from one private file in the
// companion's data folder, so a companion of ours that outlived its shell
// stays usable.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tellaro {

inline constexpr std::string_view kLocalApiTokenFile = "local-api-token";
inline constexpr std::string_view kLocalApiTokenVariable = "QUORVANE_LOCAL_API_TOKEN";
inline constexpr std::size_t kLocalApiTokenBytes = 32;
inline constexpr std::size_t kLocalApiTokenLength = 2 * kLocalApiTokenBytes;

// 64 lower-case hexadecimal characters, optionally followed by one line feed.
bool is_local_api_token(std::string_view text);

std::string hex_token(const std::array<std::uint8_t, kLocalApiTokenBytes>& bytes);

}  // namespace tellaro
