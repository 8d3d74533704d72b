#pragma once

#include <string>

namespace orvanic {

// Why a file could not be opened, read or written (an errno value), in words
// for the user.
std::string fileErrorText(int error);

}  // namespace orvanic
