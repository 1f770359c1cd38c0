// SPDX-License-Identifier: GPL-3.0-or-later
// Encoders and parsers of the tethering wire format. Every length is checked against the
// bytes present and against its documented maximum before anything is allocated.
#include "tether/Protocol.h"

#include "tether/ProtocolCodec.h"

#include <algorithm>
#include <cstring>

namespace TetherProtocol {

namespace Codec {

bool IsZero(const TWireId &Id) {
  return std::all_of(Id.begin(), Id.end(), [](std::uint8_t Byte) { return Byte == 0; });
}

// Writes the layout ReadIdentity reads back: id, port, text, a count byte, then the profiles.
// Texts are clipped to fit, but a profile whose group is too long or not valid UTF-8 is left out
// whole, so no altered group name is announced.
void WriteIdentity(TWriter &Out, const TWireIdentity &Identity) {
  Out.Raw(Identity.ManagerId);
  Out.U16(Identity.TcpPort);
  Out.Text8(ClipUtf8(Identity.Text, cMaxManagerText));
  std::vector<const TWireProfile *> Announced;
  // Chosen before anything is written, because the count byte comes first and must match the
  // profiles that follow. With six profiles of which the second has a 70-byte group, the first,
  // third, fourth and fifth go out. The pointers refer into Identity.Profiles.
  for (const auto &Profile : Identity.Profiles)
    if (Announced.size() < cMaxProfiles && Profile.Group.size() <= cMaxGroupLength && IsValidUtf8(Profile.Group))
      Announced.push_back(&Profile);
  Out.U8(static_cast<std::uint8_t>(Announced.size()));
  for (const auto *Profile : Announced) {
    Out.Raw(Profile->Id);
    Out.Text8(Profile->Group);
    Out.Text8(ClipUtf8(Profile->Text, cMaxProfileText));
  }
}

TWireProfile ReadProfile(TReader &In) {
  TWireProfile Profile;
  Profile.Id = In.Id();
  Profile.Group = In.Text8(cMaxGroupLength);
  Profile.Text = In.Text8(cMaxProfileText);
  // An all-zero id marks the reader bad, which makes the whole enclosing message fail in IfExact.
  if (IsZero(Profile.Id))
    In.Fail();
  return Profile;
}

TWireIdentity ReadIdentity(TReader &In) {
  TWireIdentity Identity;
  Identity.ManagerId = In.Id();
  Identity.TcpPort = In.U16();
  Identity.Text = In.Text8(cMaxManagerText);
  const std::size_t Count = In.U8();
  if (Count > cMaxProfiles || IsZero(Identity.ManagerId))
    In.Fail();
  // A count over cMaxProfiles has already made the reader bad, so the loop does not start; a bad
  // profile stops it early.
  for (std::size_t i = 0; i < Count && In.Good(); ++i)
    Identity.Profiles.push_back(ReadProfile(In));
  return Identity;
}

TWriter FrameWriter(TFrameType Type, std::uint32_t BodyLength) {
  // The reservation is capped because EncodeResourceHead passes a length that includes value bytes
  // it never appends, up to 8 MiB.
  TWriter Out(cFrameHeaderSize + std::min<std::size_t>(BodyLength, 512));
  Out.U8(static_cast<std::uint8_t>(Type));
  Out.U8(0);
  Out.U16(0);
  Out.U32(BodyLength);
  return Out;
}

// Needs a writer from FrameWriter, since the header size is subtracted from the total. Bytes 4 to
// 7 get the length in little-endian order: a 300-byte body gives 2C 01 00 00. The bytes are moved
// out of the writer.
TBytes Sealed(TWriter &Out) {
  auto Bytes = Out.Take();
  const auto Length = static_cast<std::uint32_t>(Bytes.size() - cFrameHeaderSize);
  for (std::size_t i = 0; i < 4; ++i)
    Bytes[4 + i] = static_cast<std::uint8_t>(Length >> (8 * i));
  return Bytes;
}

} // namespace Codec

using namespace Codec;

bool IsValidUtf8(std::string_view Text) {
  const auto *Bytes = reinterpret_cast<const std::uint8_t *>(Text.data());
  const std::size_t Size = Text.size();
  for (std::size_t i = 0; i < Size;) {
    const std::uint8_t Lead = Bytes[i];
    if (Lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t Extra = 0;
    std::uint32_t Code = 0;
    if ((Lead & 0xE0) == 0xC0) {
      Extra = 1;
      Code = Lead & 0x1F;
    } else if ((Lead & 0xF0) == 0xE0) {
      Extra = 2;
      Code = Lead & 0x0F;
    } else if ((Lead & 0xF8) == 0xF0) {
      Extra = 3;
      Code = Lead & 0x07;
    } else {
      // Reached by a stray continuation byte (0x80 to 0xBF) or a lead of 0xF8 and above.
      return false;
    }
    // The lead and its Extra continuation bytes must all be present before they are read. A
    // three-byte lead with only two bytes left gives 2 <= 2 and is refused.
    if (Size - i <= Extra)
      return false;
    for (std::size_t k = 1; k <= Extra; ++k) {
      if ((Bytes[i + k] & 0xC0) != 0x80)
        return false;
      Code = (Code << 6) | (Bytes[i + k] & 0x3F);
    }
    // Smallest code that needs each number of extra bytes, which exposes overlong forms: C0 80
    // decodes to 0, below 0x80. ED A0 80 decodes to 0xD800 and falls to the surrogate test.
    static constexpr std::uint32_t cSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (Code < cSmallest[Extra] || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
      return false;
    i += Extra + 1;
  }
  return true;
}

std::string ClipUtf8(std::string_view Text, std::size_t MaxBytes) {
  if (Text.size() <= MaxBytes)
    return std::string(Text);
  // Text[End] is the first byte to be cut off, and it exists because Text is longer than MaxBytes.
  // For 61 C3 A9 with a limit of 2, it is A9, a continuation byte, so End drops to 1 and only 61
  // remains.
  std::size_t End = MaxBytes;
  // Steps back over continuation bytes so no character is split.
  while (End > 0 && (static_cast<std::uint8_t>(Text[End]) & 0xC0) == 0x80)
    --End;
  return std::string(Text.substr(0, End));
}

// --- Datagrams -----------------------------------------------------------------------------

namespace {
TWriter DatagramWriter(TDatagramKind Kind, const TWireId &Sender) {
  TWriter Out(cMaxDatagramSize);
  Out.Raw(cDatagramMagic);
  Out.U8(cDatagramVersion);
  Out.U8(static_cast<std::uint8_t>(Kind));
  Out.U16(0);
  // Only a probe gets the sender here; a reply's id is written by WriteIdentity, and writing it
  // twice would shift every later field.
  if (Kind == TDatagramKind::dkProbe)
    Out.Raw(Sender);
  return Out;
}
} // namespace

TBytes EncodeProbe(const TWireId &Sender) { return DatagramWriter(TDatagramKind::dkProbe, Sender).Take(); }

// The largest reply is 996 bytes: 8 of header, 148 for the manager's part with its count, and 4
// profiles of 210. That stays under cMaxDatagramSize, so raising a text or profile limit means
// redoing this sum.
TBytes EncodeReply(const TWireIdentity &Identity) {
  auto Out = DatagramWriter(TDatagramKind::dkReply, Identity.ManagerId);
  WriteIdentity(Out, Identity);
  return Out.Take();
}

std::optional<TDatagram> ParseDatagram(std::span<const std::uint8_t> Bytes) {
  if (Bytes.size() > cMaxDatagramSize)
    return std::nullopt;
  TReader In(Bytes);
  In.Expect(cDatagramMagic);
  // A wrong or short magic ends here too: the reader is then bad and U8 returns 0, which is not
  // the version.
  if (In.U8() != cDatagramVersion)
    return std::nullopt;
  TDatagram Datagram;
  const auto Kind = In.U8();
  In.ExpectZeros(2);
  if (Kind == static_cast<std::uint8_t>(TDatagramKind::dkProbe)) {
    Datagram.Kind = TDatagramKind::dkProbe;
    Datagram.Identity.ManagerId = In.Id();
    if (IsZero(Datagram.Identity.ManagerId))
      return std::nullopt;
  } else if (Kind == static_cast<std::uint8_t>(TDatagramKind::dkReply)) {
    Datagram.Kind = TDatagramKind::dkReply;
    Datagram.Identity = ReadIdentity(In);
  } else {
    return std::nullopt;
  }
  return IfExact(In, std::move(Datagram));
}

// --- Frames --------------------------------------------------------------------------------

std::uint32_t MaxBodyOf(TFrameType Type) {
  switch (Type) {
  case TFrameType::ftHello:
  case TFrameType::ftWelcome:
    return cMaxGreetingBody;
  case TFrameType::ftRefuse:
    return 2;
  case TFrameType::ftConnect:
    // Two ids, then group and text with a length byte each: 226 bytes at most.
    return 32 + 1 + cMaxGroupLength + 1 + cMaxProfileText;
  case TFrameType::ftConnected:
    return 37;
  case TFrameType::ftResource:
    return cMaxResourceBody;
  case TFrameType::ftAck:
    return 5;
  case TFrameType::ftUnpair:
  case TFrameType::ftPing:
    return 0;
  case TFrameType::ftChallenge:
    return cChallengeSize;
  // The longer of the two ADMIT forms; DecodeAdmit settles which length fits the method.
  case TFrameType::ftAdmit:
    return cAdmitExchangeSize;
  case TFrameType::ftAdmission:
    return cAdmissionExchangeSize;
  }
  return 0;
}

TFrameParse ParseFrame(std::span<const std::uint8_t> Buffer) {
  TFrameParse Result;
  if (Buffer.size() < cFrameHeaderSize)
    return Result;
  TReader In(Buffer);
  const auto Type = In.U8();
  const auto Flags = In.U8();
  const auto Reserved = In.U16();
  const auto Length = In.U32();
  // The type range is tested first, so MaxBodyOf sees only declared types.
  if (Type < static_cast<std::uint8_t>(TFrameType::ftHello) || Type > static_cast<std::uint8_t>(TFrameType::ftAdmission) ||
      Flags != 0 || Reserved != 0 || Length > MaxBodyOf(static_cast<TFrameType>(Type))) {
    Result.Status = TFrameStatus::fsMalformed;
    return Result;
  }
  // Still incomplete, with Consumed at 0: the caller tries again with more bytes. An ACK
  // announcing 5 body bytes needs 13 in the buffer.
  if (In.Left() < Length)
    return Result;
  Result.Status = TFrameStatus::fsComplete;
  Result.Consumed = cFrameHeaderSize + Length;
  // Body points into Buffer, so it must be used before the caller drops the Consumed bytes or
  // changes the buffer.
  Result.Frame = {static_cast<TFrameType>(Type), Buffer.subspan(cFrameHeaderSize, Length)};
  return Result;
}

} // namespace TetherProtocol
