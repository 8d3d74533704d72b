#pragma once

// Small pieces the data file's writer and reader both use in their messages.

#include <algorithm>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "link/self_description.h"
#include "link/user_message.h"

namespace orvanic {

// A data file that could not be written or opened.
inline UserMessage fileFailure(std::string text)
{
    return UserMessage::error(std::move(text), caption::kFileError);
}

inline std::string inQuotes(std::string_view text)
{
    return "«" + std::string(text) + "»";
}

inline std::string quotedFileName(const std::filesystem::path& file)
{
    return inQuotes(file.string());
}

inline std::span<const ShortText> statusNamesOf(const DeviceLayout& d)
{
    return std::span(d.StructStatus).first(std::min<std::size_t>(d.CountStatus, d.StructStatus.size()));
}

}  // namespace orvanic
