#pragma once

#include <string>
#include <string_view>

namespace orvanic {

// A message box's text and caption, as the operator reads them.
struct UserMessage {
    std::string text;
    std::string caption;
    bool operator==(const UserMessage&) const = default;
};

namespace caption {
inline constexpr std::string_view kError = "Сообщение об ошибке";
inline constexpr std::string_view kAttention = "Внимание";
}  // namespace caption

namespace text {
inline constexpr std::string_view kPortUnavailable = "Порт либо отсутствует, либо занят другим устройством.";
// Added under kPortUnavailable when the system refused the port to the user.
inline constexpr std::string_view kPortPermissionHint =
    "Нет прав на работу с портом. Добавьте пользователя в группу dialout "
    "(sudo usermod -aG dialout имя_пользователя) и войдите в систему заново.";
inline constexpr std::string_view kNoAnswer = "Устройство не отвечает.";
inline constexpr std::string_view kCrcError = "Ошибка CRC";
inline constexpr std::string_view kNotConnected = "Прибор не подключен";
inline constexpr std::string_view kNoSelfDescription =
    "Прибор не сообщил свой номер и название. Подключение отменено. Проверьте адрес и протокол прибора.";
}  // namespace text

}  // namespace orvanic
