// Whether a device numbers its reports decides where a report's bytes start.
#include <gtest/gtest.h>

#include <vector>

#include "platform/hid.hpp"

namespace vedad::platform {
namespace {

TEST(HidDescriptor, ReportIDsAreFoundByWalkingTheItems) {
  struct Case {
    const char* name;
    std::vector<uint8_t> descriptor;
    bool numbered;
  };
  const Case cases[] = {
      // Vendor page, 64-byte input and output reports, no IDs.
      {"plain",
       {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75,
        0x08, 0x95, 0x40, 0x09, 0x01, 0x81, 0x02, 0x09, 0x01, 0x91, 0x02, 0xC0},
       false},
      {"report id 1",
       {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08, 0x95, 0x40, 0x09, 0x01,
        0x81, 0x02, 0xC0},
       true},
      // 0x85 as the data of a logical maximum, and inside a long item, is no Report ID.
      {"0x85 as data", {0x26, 0x85, 0x00, 0xFE, 0x02, 0x10, 0x85, 0x85, 0x81, 0x02}, false},
      {"four data bytes", {0x27, 0x85, 0x85, 0x85, 0x85, 0x81, 0x02}, false},
      {"empty", {}, false},
      {"cut short", {0xFE}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(declaresReportIDs(c.descriptor), c.numbered) << c.name;
}

}  // namespace
}  // namespace vedad::platform
