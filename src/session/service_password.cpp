#include "session/service_password.h"

namespace orvanic {

std::string_view servicePassword(TOrvanDevice model)
{
    return model == TOrvanDevice::mcuB8 ? "K*P*W*" : "B*X*Q*";
}

bool isServicePassword(TOrvanDevice model, std::string_view entry)
{
    return entry == servicePassword(model);
}

}  // namespace orvanic
