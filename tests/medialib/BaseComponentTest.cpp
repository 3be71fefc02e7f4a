// What every component of the library starts with.
#include <gtest/gtest.h>

#include "medialib/FFBaseComponent.h"

namespace {

TEST(BaseComponent, StartsWithItsVersionTimeoutsAndAnEmptyWritableAbout) {
  TFFBaseComponent component;
  EXPECT_STREQ(component.Version(), "7.5");
  EXPECT_EQ(component.ReadTimeout(), 30000);
  EXPECT_EQ(component.WriteTimeout(), 30000);
  EXPECT_EQ(component.About(), "");
  component.SetAbout("Wavelark U");
  EXPECT_EQ(component.About(), "Wavelark U");
}

}  // namespace
