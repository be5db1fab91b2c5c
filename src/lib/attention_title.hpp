#pragma once
#include <string>

namespace tellaro {

// The tray's title: how many workers work and how many wait for the user.
std::string attention_title(int working, int waiting);

}  // namespace tellaro
