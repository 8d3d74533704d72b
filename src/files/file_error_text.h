#pragma once

#include <string>

namespace orvanic {

// Why a file could not be opened, read or written (an errno value or
// kNotRegularFile), in words for the user.
std::string fileErrorText(int error);

}  // namespace orvanic
