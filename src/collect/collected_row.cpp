#include "collect/collected_row.h"

#include <array>
#include <utility>

namespace orvanic::collect {
namespace {

constexpr std::array<std::pair<ReadKind, std::string_view>, 5> kKinds = {{
    {ReadKind::Current, "current"},
    {ReadKind::Clock, "clock"},
    {ReadKind::Hourly, "hourly"},
    {ReadKind::Daily, "daily"},
    {ReadKind::Monthly, "monthly"},
}};

}  // namespace

std::string_view kindName(ReadKind kind)
{
    for (const auto& [k, name] : kKinds) {
        if (k == kind)
            return name;
    }
    return {};
}

std::optional<ReadKind> kindFromName(std::string_view name)
{
    for (const auto& [kind, n] : kKinds) {
        if (n == name)
            return kind;
    }
    return std::nullopt;
}

}  // namespace orvanic::collect
