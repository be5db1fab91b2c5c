#include "attention_title.hpp"

#include "app_identity.hpp"

namespace tellaro {

std::string attention_title(int working, int waiting) {
  std::string title(kProductName);
  if (working == 0 && waiting == 0) return title + ": no worker is busy";
  title += ": " + std::to_string(working) + (working == 1 ? " worker" : " workers") + " working";
  if (waiting > 0) title += ", " + std::to_string(waiting) + " waiting for you";
  return title;
}

}  // namespace tellaro
