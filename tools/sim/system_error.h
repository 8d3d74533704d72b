#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace orvanic::sim {

// `what` with the system's reason for the call that just failed.
inline std::runtime_error systemError(const std::string& what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace orvanic::sim
