/*
 * Checks the exact title text for pairs of worker counts, one row per pair.
 */
#include "attention_title.hpp"

#include <gtest/gtest.h>

namespace tellaro {
namespace {

TEST(AttentionTitle, NamesWhoWorksAndWhoWaits) {
  struct Case {
    int working, waiting;
    const char* title;
  };
  // In these rows a count of 1 takes the singular, and the waiting part appears only above zero.
  const Case cases[] = {
      {0, 0, "Tellaro: no worker is busy"},
      {1, 0, "Tellaro: 1 worker working"},
      {3, 0, "Tellaro: 3 workers working"},
      {2, 1, "Tellaro: 2 workers working, 1 waiting for you"},
      {0, 2, "Tellaro: 0 workers working, 2 waiting for you"},
  };
  for (const Case& c : cases) EXPECT_EQ(attention_title(c.working, c.waiting), c.title);
}

}  // namespace
}  // namespace tellaro
