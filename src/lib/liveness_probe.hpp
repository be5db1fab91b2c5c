#pragma once
#include <chrono>
#include <functional>

#include "tcp.hpp"

namespace tellaro {

inline constexpr std::chrono::milliseconds kProbeConnectTimeout{250};
// Generous: a busy companion on a loaded machine must not be taken for a hung one.
inline constexpr std::chrono::milliseconds kProbeAnswerTimeout{2000};

enum class Liveness {
  kAnswers,  // an HTTP status line came back
  kSilent,   // connections are accepted, but nothing answers (a hung server)
  kRefused,  // nothing accepts connections
};

// A small HTTP request, GET /local-api/health, without the app's secret: any
// status line counts as an answer (a refusal too), as it shows a server whose
// event loop runs. `cancelled` is asked while waiting; once it says yes the
// probe gives up and reports an answer, so nothing is restarted.
Liveness probe_companion(TcpConnector& connector, const Endpoint& endpoint,
                         const std::function<bool()>& cancelled = {});

}  // namespace tellaro
