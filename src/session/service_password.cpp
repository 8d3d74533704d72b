/*
 * Picks the service password by device model and checks an entry against it byte for byte.
 */
#include "session/service_password.h"

namespace orvanic {

std::string_view servicePassword(DeviceModel model)
{
    return model == DeviceModel::mcuB8 ? "K*P*W*" : "B*X*Q*";
}

bool isServicePassword(DeviceModel model, std::string_view entry)
{
    return entry == servicePassword(model);
}

}  // namespace orvanic
