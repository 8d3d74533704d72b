#include <gtest/gtest.h>

#include "collect/collected_row.h"

namespace orvanic::collect {
namespace {

TEST(ReadKinds, NamesBothWays)
{
    for (const ReadKind kind : {ReadKind::Current, ReadKind::Clock, ReadKind::Hourly, ReadKind::Daily, ReadKind::Monthly})
        EXPECT_EQ(kindFromName(kindName(kind)), kind) << kindName(kind);
    EXPECT_EQ(kindFromName("Daily"), std::nullopt);
    EXPECT_EQ(kindFromName(""), std::nullopt);
}

}  // namespace
}  // namespace orvanic::collect
