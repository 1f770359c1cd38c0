// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as what a TCP peer sends: split into frames as a session does, decode each
// body by its type, and check that what decodes encodes back to the same frame.
#include "tether/Protocol.h"

#include <algorithm>

using namespace TetherProtocol;

namespace {

// Compares an encoding with a received frame held as two pieces. The length test must come first:
// it keeps both std::equal calls, which read Encoded without an end of their own, inside its
// bytes.
bool SameBytes(const TBytes &Encoded, std::span<const std::uint8_t> Header, std::span<const std::uint8_t> Body) {
  return Encoded.size() == Header.size() + Body.size() && std::equal(Header.begin(), Header.end(), Encoded.begin()) &&
         std::equal(Body.begin(), Body.end(), Encoded.begin() + static_cast<std::ptrdiff_t>(Header.size()));
}

// Re-encodes a decoded frame; false when the bytes differ from what was received.
bool RoundTrips(const TFrameView &Frame, std::span<const std::uint8_t> Header) {
  // A body its decoder refuses counts as true, since malformed input is expected from a peer; only
  // a body that decodes has to encode back to the received header and body.
  switch (Frame.Type) {
  case TFrameType::ftHello:
  case TFrameType::ftWelcome:
    if (const auto Greeting = DecodeGreeting(Frame.Body))
      return SameBytes(EncodeGreeting(Frame.Type, *Greeting), Header, Frame.Body);
    return true;
  case TFrameType::ftRefuse:
    if (const auto Refuse = DecodeRefuse(Frame.Body))
      return SameBytes(EncodeRefuse(*Refuse), Header, Frame.Body);
    return true;
  case TFrameType::ftConnect:
    if (const auto Connect = DecodeConnect(Frame.Body))
      return SameBytes(EncodeConnect(*Connect), Header, Frame.Body);
    return true;
  case TFrameType::ftConnected:
    if (const auto Connected = DecodeConnected(Frame.Body))
      return SameBytes(EncodeConnected(*Connected), Header, Frame.Body);
    return true;
  case TFrameType::ftResource:
    if (const auto Resource = DecodeResource(Frame.Body)) {
      // A decoded value or hint above its limit returns false, which the caller turns into a trap.
      if (Resource->Value.size() > cMaxResourceValue || Resource->Hint.size() > cMaxHintLength)
        return false;
      // The head encoder is given only the value's length, so the value's bytes are appended
      // afterwards to make the whole frame before comparing.
      auto Encoded = EncodeResourceHead(Resource->Sequence, Resource->From, Resource->To, Resource->Kind, Resource->Hint,
                                        static_cast<std::uint32_t>(Resource->Value.size()));
      Encoded.insert(Encoded.end(), Resource->Value.begin(), Resource->Value.end());
      return SameBytes(Encoded, Header, Frame.Body);
    }
    return true;
  case TFrameType::ftAck:
    if (const auto Ack = DecodeAck(Frame.Body))
      return SameBytes(EncodeAck(*Ack), Header, Frame.Body);
    return true;
  case TFrameType::ftUnpair:
  case TFrameType::ftPing:
    // There is no decoder here and so no refusal: any difference from the empty encoding, extra
    // body bytes included, returns false.
    return SameBytes(EncodeEmpty(Frame.Type), Header, Frame.Body);
  case TFrameType::ftChallenge:
    if (const auto Challenge = DecodeChallenge(Frame.Body))
      return SameBytes(EncodeChallenge(*Challenge), Header, Frame.Body);
    return true;
  case TFrameType::ftAdmit:
    if (const auto Admit = DecodeAdmit(Frame.Body))
      return SameBytes(EncodeAdmit(*Admit), Header, Frame.Body);
    return true;
  case TFrameType::ftAdmission:
    if (const auto Admission = DecodeAdmission(Frame.Body))
      return SameBytes(EncodeAdmission(*Admission), Header, Frame.Body);
    return true;
  }
  // Reached only by a type that matches no case, so a complete frame of an unlisted type traps.
  return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size) {
  std::span<const std::uint8_t> Rest(Data, Size);
  while (true) {
    const auto Parse = ParseFrame(Rest);
    if (Parse.Status != TFrameStatus::fsComplete)
      return 0;
    // These bounds must hold before Rest is sliced: first() needs a whole header and subspan() an
    // offset within Rest. Consuming at least a header also moves each pass forward, so the loop
    // ends.
    if (Parse.Consumed < cFrameHeaderSize || Parse.Consumed > Rest.size() ||
        Parse.Frame.Body.size() > MaxBodyOf(Parse.Frame.Type))
      __builtin_trap();
    if (!RoundTrips(Parse.Frame, Rest.first(cFrameHeaderSize)))
      __builtin_trap();
    // Two frames back to back take two passes; the first status other than fsComplete ends the
    // run.
    Rest = Rest.subspan(Parse.Consumed);
  }
}
