// SPDX-License-Identifier: GPL-3.0-or-later
// The bar's link text for each state of the link.
#include "LinkStatus.h"

#include <gtest/gtest.h>

TEST(LinkStatusText, SaysNameAddressAndStateOrThatNothingCanArrive) {
  // Facts is filled by position, so a reordered field shifts every row. With the flag after the
  // ports true, a row expects name, addresses and device count, then the last string if there is
  // one; with it false, the ports replace addresses and count.
  const struct {
    const char *What;
    TLinkFacts Facts;
    const char *Expected;
  } cCases[] = {
      {"no device yet", {"Studio", {"192.168.1.20"}, 47800, 47801, true, 0, {}}, "Studio \u00b7 192.168.1.20 \u00b7 waiting for a device"},
      {"one device", {"Studio", {"192.168.1.20"}, 47800, 47801, true, 1, {}}, "Studio \u00b7 192.168.1.20 \u00b7 1 device connected"},
      {"two devices, two networks", {"Studio", {"10.0.0.5", "192.168.1.20"}, 47800, 47801, true, 2, {}},
       "Studio \u00b7 10.0.0.5, 192.168.1.20 \u00b7 2 devices connected"},
      {"no network", {"Studio", {}, 47800, 47801, true, 0, {}}, "Studio \u00b7 no network \u00b7 waiting for a device"},
      {"ports taken", {"Studio", {"192.168.1.20"}, 47800, 47801, false, 0, {}},
       "Studio cannot receive drawings: network ports 47800 and 47801 are in use (is another Tolvane Desktop running?)"},
      {"admitted devices not kept",
       {"Studio", {"192.168.1.20"}, 47800, 47801, true, 1, "cannot keep the admitted devices in /c/a.json: Permission denied"},
       "Studio \u00b7 192.168.1.20 \u00b7 1 device connected \u00b7 cannot keep the admitted devices in /c/a.json: Permission denied"},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; What names the row.
  for (const auto &Case : cCases)
    EXPECT_EQ(LinkStatusText(Case.Facts).toStdString(), Case.Expected) << Case.What;
}

TEST(ReachableAddresses, AListenAddressNarrowsThemToItself) {
  EXPECT_EQ(ReachableAddresses("127.0.0.1"), std::vector<std::string>{"127.0.0.1"});
  for (const auto &Address : ReachableAddresses("0.0.0.0"))
    EXPECT_NE(Address.rfind("127.", 0), 0U) << "loopback is no use to another device: " << Address;
}
