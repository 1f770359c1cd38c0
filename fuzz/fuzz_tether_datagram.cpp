// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a discovery datagram: parse, and what parses encodes back to bytes that
// parse to the same message.
#include "tether/Protocol.h"

using namespace TetherProtocol;

namespace {

bool SameIdentity(const TWireIdentity &A, const TWireIdentity &B) {
  if (A.ManagerId != B.ManagerId || A.TcpPort != B.TcpPort || A.Text != B.Text || A.Profiles.size() != B.Profiles.size())
    return false;
  for (std::size_t i = 0; i < A.Profiles.size(); ++i)
    if (A.Profiles[i].Id != B.Profiles[i].Id || A.Profiles[i].Group != B.Profiles[i].Group ||
        A.Profiles[i].Text != B.Profiles[i].Text)
      return false;
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  const auto Datagram = ParseDatagram({Data, Size});
  if (!Datagram)
    return 0;
  if (Size > cMaxDatagramSize || Datagram->Identity.Profiles.size() > cMaxProfiles)
    __builtin_trap();
  const auto Again = Datagram->Kind == TDatagramKind::dkProbe ? EncodeProbe(Datagram->Identity.ManagerId)
                                                              : EncodeReply(Datagram->Identity);
  // A valid datagram is canonical: encoding what it says gives back the same bytes.
  if (Again.size() != Size || !std::equal(Again.begin(), Again.end(), Data))
    __builtin_trap();
  const auto Reparsed = ParseDatagram(Again);
  if (!Reparsed || !SameIdentity(Reparsed->Identity, Datagram->Identity))
    __builtin_trap();
  return 0;
}
