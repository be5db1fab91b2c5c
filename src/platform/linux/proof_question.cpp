/*
 * Draws a random nonce from the kernel and computes the keyed hash that a holder of the same
 * secret would give for it.
 */
#include "proof_question.hpp"

#include <glib.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "glib_ptr.hpp"
#include "local_api_token.hpp"

namespace tellaro::platform {

Result<ProofQuestion> new_proof_question(const std::string& secret) {
  std::array<std::uint8_t, kLocalApiTokenBytes> bytes{};
  std::size_t filled = 0;
  // getrandom may be interrupted or deliver fewer bytes than asked, so each round requests only
  // the part still unfilled.
  while (filled < bytes.size()) {
    ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{"Could not draw random bytes for the companion's proof"};
    filled += static_cast<std::size_t>(n);
  }
  ProofQuestion question;
  question.nonce = hex_token(bytes);
  // The hash covers the label followed by the nonce's hex text, not its raw bytes; the answering
  // side must build the same message.
  const std::string message = std::string(kCompanionProofLabel) + question.nonce;
  GCharPtr proof(g_compute_hmac_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(secret.data()),
                                         secret.size(), reinterpret_cast<const guchar*>(message.data()),
                                         message.size()));
  question.expected = proof ? proof.get() : "";
  return question;
}

}  // namespace tellaro::platform
