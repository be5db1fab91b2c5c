#pragma once
// Identity of the application, fixed at build time. The asset scheme and host
// come from the repository's hosting.json, the version from its package.json,
// so the office view and the shell cannot drift apart.
#include <string_view>

#include "app_version.hpp"
#include "hosting_config.hpp"

namespace tellaro {

inline constexpr std::string_view kProductName = "Tellaro";
inline constexpr std::string_view kAppIdentifier = "com.brimwick.quorvane";
inline constexpr std::string_view kVersion = build::kVersion;
inline constexpr std::string_view kBackgroundArgument = "--background";

inline constexpr std::string_view kAssetScheme = hosting::kScheme;
inline constexpr std::string_view kAssetHost = hosting::kHost;
inline constexpr std::string_view kBridgeObject = hosting::kBridgeObject;
inline constexpr std::string_view kHostedFlag = hosting::kHostedFlag;

// The only bridge command the office view sends.
inline constexpr std::string_view kAppVersionCommand = "app_version";

}  // namespace tellaro
