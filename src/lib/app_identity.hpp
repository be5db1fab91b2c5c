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
// WebKitWebDriver adds this argument to the program it drives.
inline constexpr std::string_view kAutomationArgument = "--automation";
// Set by the end-to-end test rig only; see is_automation_start.
inline constexpr std::string_view kAutomationRigVariable = "TELLARO_TEST_AUTOMATION";

inline constexpr std::string_view kAssetScheme = hosting::kScheme;
inline constexpr std::string_view kAssetHost = hosting::kHost;
inline constexpr std::string_view kBridgeObject = hosting::kBridgeObject;
inline constexpr std::string_view kHostedFlag = hosting::kHostedFlag;

// The bridge commands the office view sends.
inline constexpr std::string_view kAppVersionCommand = "app_version";
inline constexpr std::string_view kLocalApiTokenCommand = "local_api_token";

}  // namespace tellaro
