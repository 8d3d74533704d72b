#pragma once

#include <string_view>

namespace orvanic {

// Writes every byte to the descriptor, going on after a signal and after a
// write that took only part; false once the system refuses the rest.
bool writeAll(int fd, std::string_view bytes);

}  // namespace orvanic
