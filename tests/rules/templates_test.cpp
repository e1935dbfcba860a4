#include <gtest/gtest.h>
#include "rules/board.h"
TEST(Placeholder, Builds) { askew::cgBoard b; EXPECT_EQ(b.getBoardKey(), 489886980); }
