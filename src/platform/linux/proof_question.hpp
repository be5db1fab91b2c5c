#pragma once
#include <string>

#include "companion_proof.hpp"
#include "result.hpp"

namespace tellaro::platform {

// A fresh random nonce and the HMAC-SHA256 of it under the app's secret.
Result<ProofQuestion> new_proof_question(const std::string& secret);

}  // namespace tellaro::platform
