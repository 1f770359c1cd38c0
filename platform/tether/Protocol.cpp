// SPDX-License-Identifier: GPL-3.0-or-later
// Encoders and parsers of the tethering wire format. Every length is checked against the
// bytes present and against its documented maximum before anything is allocated.
#include "tether/Protocol.h"

#include <algorithm>
#include <cstring>

namespace TetherProtocol {
namespace {

// Appends little-endian values to a byte vector.
class TWriter {
public:
  explicit TWriter(std::size_t Reserve = 64) { fBytes.reserve(Reserve); }
  void U8(std::uint8_t Value) { fBytes.push_back(Value); }
  void U16(std::uint16_t Value) {
    U8(static_cast<std::uint8_t>(Value));
    U8(static_cast<std::uint8_t>(Value >> 8));
  }
  void U32(std::uint32_t Value) {
    for (int Shift = 0; Shift < 32; Shift += 8)
      U8(static_cast<std::uint8_t>(Value >> Shift));
  }
  void Raw(std::span<const std::uint8_t> Bytes) { fBytes.insert(fBytes.end(), Bytes.begin(), Bytes.end()); }
  void Text8(std::string_view Text) {
    U8(static_cast<std::uint8_t>(Text.size()));
    Raw({reinterpret_cast<const std::uint8_t *>(Text.data()), Text.size()});
  }
  TBytes Take() { return std::move(fBytes); }
  TBytes &Bytes() { return fBytes; }

private:
  TBytes fBytes;
};

// Reads little-endian values; any read past the end turns the reader bad for good.
class TReader {
public:
  explicit TReader(std::span<const std::uint8_t> Bytes) : fBytes(Bytes) {}
  [[nodiscard]] bool Good() const { return fGood; }
  [[nodiscard]] bool AtEnd() const { return fGood && fPos == fBytes.size(); }
  [[nodiscard]] std::size_t Left() const { return fBytes.size() - fPos; }

  std::span<const std::uint8_t> Take(std::size_t Count) {
    if (!fGood || Count > Left()) {
      fGood = false;
      return {};
    }
    const auto Part = fBytes.subspan(fPos, Count);
    fPos += Count;
    return Part;
  }
  std::uint8_t U8() {
    const auto Part = Take(1);
    return Part.empty() ? 0 : Part[0];
  }
  std::uint16_t U16() {
    const auto Part = Take(2);
    return Part.empty() ? 0 : static_cast<std::uint16_t>(Part[0] | (Part[1] << 8));
  }
  std::uint32_t U32() {
    const auto Part = Take(4);
    std::uint32_t Value = 0;
    for (std::size_t i = 0; i < Part.size(); ++i)
      Value |= std::uint32_t{Part[i]} << (8 * i);
    return Value;
  }
  TWireId Id() {
    TWireId Value{};
    const auto Part = Take(Value.size());
    if (!Part.empty())
      std::memcpy(Value.data(), Part.data(), Value.size());
    return Value;
  }
  /// A text of one length byte and that many UTF-8 bytes, at most MaxBytes long.
  std::string Text8(std::size_t MaxBytes) {
    const std::size_t Length = U8();
    if (Length > MaxBytes)
      fGood = false;
    const auto Part = Take(Length);
    std::string Text(reinterpret_cast<const char *>(Part.data()), Part.size());
    if (!IsValidUtf8(Text))
      fGood = false;
    return Text;
  }
  void Expect(std::span<const std::uint8_t> Bytes) {
    const auto Part = Take(Bytes.size());
    if (!fGood || !std::equal(Part.begin(), Part.end(), Bytes.begin()))
      fGood = false;
  }
  void ExpectZeros(std::size_t Count) {
    for (const auto Byte : Take(Count))
      if (Byte != 0)
        fGood = false;
  }
  void Fail() { fGood = false; }

private:
  std::span<const std::uint8_t> fBytes;
  std::size_t fPos = 0;
  bool fGood = true;
};

bool IsZero(const TWireId &Id) {
  return std::all_of(Id.begin(), Id.end(), [](std::uint8_t Byte) { return Byte == 0; });
}

void WriteIdentity(TWriter &Out, const TWireIdentity &Identity) {
  Out.Raw(Identity.ManagerId);
  Out.U16(Identity.TcpPort);
  Out.Text8(ClipUtf8(Identity.Text, cMaxManagerText));
  std::vector<const TWireProfile *> Announced;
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
  for (std::size_t i = 0; i < Count && In.Good(); ++i)
    Identity.Profiles.push_back(ReadProfile(In));
  return Identity;
}

// A frame's header with room for the body, which the caller appends.
TWriter FrameWriter(TFrameType Type, std::uint32_t BodyLength) {
  TWriter Out(cFrameHeaderSize + std::min<std::size_t>(BodyLength, 512));
  Out.U8(static_cast<std::uint8_t>(Type));
  Out.U8(0);
  Out.U16(0);
  Out.U32(BodyLength);
  return Out;
}

// Writes the body length into a frame built with a placeholder of 0.
TBytes Sealed(TWriter &Out) {
  auto Bytes = Out.Take();
  const auto Length = static_cast<std::uint32_t>(Bytes.size() - cFrameHeaderSize);
  for (std::size_t i = 0; i < 4; ++i)
    Bytes[4 + i] = static_cast<std::uint8_t>(Length >> (8 * i));
  return Bytes;
}

template <typename T> std::optional<T> IfExact(TReader &In, T Value) {
  if (!In.AtEnd())
    return std::nullopt;
  return Value;
}

} // namespace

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
      return false;
    }
    if (Size - i <= Extra)
      return false;
    for (std::size_t k = 1; k <= Extra; ++k) {
      if ((Bytes[i + k] & 0xC0) != 0x80)
        return false;
      Code = (Code << 6) | (Bytes[i + k] & 0x3F);
    }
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
  if (Kind == TDatagramKind::dkProbe)
    Out.Raw(Sender);
  return Out;
}
} // namespace

TBytes EncodeProbe(const TWireId &Sender) { return DatagramWriter(TDatagramKind::dkProbe, Sender).Take(); }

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
  case TFrameType::ftAdmit:
    return cAdmitSize;
  case TFrameType::ftAdmission:
    return cAdmissionSize;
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
  if (Type < static_cast<std::uint8_t>(TFrameType::ftHello) || Type > static_cast<std::uint8_t>(TFrameType::ftAdmission) ||
      Flags != 0 || Reserved != 0 || Length > MaxBodyOf(static_cast<TFrameType>(Type))) {
    Result.Status = TFrameStatus::fsMalformed;
    return Result;
  }
  if (In.Left() < Length)
    return Result;
  Result.Status = TFrameStatus::fsComplete;
  Result.Consumed = cFrameHeaderSize + Length;
  Result.Frame = {static_cast<TFrameType>(Type), Buffer.subspan(cFrameHeaderSize, Length)};
  return Result;
}

TBytes EncodeGreeting(TFrameType Type, const TGreeting &Greeting) {
  auto Out = FrameWriter(Type, 0);
  Out.Raw(cGreetingMagic);
  Out.U8(cVersion);
  Out.U8(0);
  Out.U16(0);
  Out.Raw(Greeting.Target);
  WriteIdentity(Out, Greeting.Identity);
  return Sealed(Out);
}

TBytes EncodeRefuse(const TRefuse &Refuse) {
  auto Out = FrameWriter(TFrameType::ftRefuse, 2);
  Out.U8(static_cast<std::uint8_t>(Refuse.Reason));
  Out.U8(Refuse.Version);
  return Out.Take();
}

TBytes EncodeConnect(const TConnect &Connect) {
  auto Out = FrameWriter(TFrameType::ftConnect, 0);
  Out.Raw(Connect.From.Id);
  Out.Raw(Connect.To);
  Out.Text8(ClipUtf8(Connect.From.Group, cMaxGroupLength));
  Out.Text8(ClipUtf8(Connect.From.Text, cMaxProfileText));
  return Sealed(Out);
}

TBytes EncodeConnected(const TConnected &Connected) {
  auto Out = FrameWriter(TFrameType::ftConnected, 37);
  Out.Raw(Connected.From);
  Out.Raw(Connected.To);
  Out.U8(static_cast<std::uint8_t>(Connected.Status));
  Out.U32(Connected.LastHandled);
  return Out.Take();
}

TBytes EncodeResourceHead(std::uint32_t Sequence, const TWireId &From, const TWireId &To, TResourceType Kind,
                          std::string_view Hint, std::uint32_t ValueLength) {
  const auto HintLength = static_cast<std::uint32_t>(Hint.size());
  auto Out = FrameWriter(TFrameType::ftResource, cResourceFixedSize + HintLength + ValueLength);
  Out.U32(Sequence);
  Out.Raw(From);
  Out.Raw(To);
  Out.U8(static_cast<std::uint8_t>(Kind));
  Out.Text8(Hint);
  Out.U32(ValueLength);
  return Out.Take();
}

TBytes EncodeAck(const TAck &Ack) {
  auto Out = FrameWriter(TFrameType::ftAck, 5);
  Out.U32(Ack.Sequence);
  Out.U8(static_cast<std::uint8_t>(Ack.Status));
  return Out.Take();
}

TBytes EncodeEmpty(TFrameType Type) { return FrameWriter(Type, 0).Take(); }

TBytes EncodeChallenge(const TChallenge &Challenge) {
  auto Out = FrameWriter(TFrameType::ftChallenge, cChallengeSize);
  Out.Raw(Challenge.Board);
  Out.Raw(Challenge.Nonce);
  Out.U8(Challenge.OpenBoard ? 1 : 0);
  return Out.Take();
}

TBytes EncodeAdmit(const TAdmit &Admit) {
  auto Out = FrameWriter(TFrameType::ftAdmit, cAdmitSize);
  Out.Raw(Admit.Device);
  Out.Raw(Admit.Nonce);
  Out.U8(static_cast<std::uint8_t>(Admit.Method));
  Out.Raw(Admit.Mac);
  return Out.Take();
}

TBytes EncodeAdmission(const TAdmission &Admission) {
  auto Out = FrameWriter(TFrameType::ftAdmission, cAdmissionSize);
  Out.U8(Admission.Status);
  Out.U8(Admission.TriesLeft);
  return Out.Take();
}

std::optional<std::uint8_t> GreetingVersion(std::span<const std::uint8_t> Body) {
  TReader In(Body);
  In.Expect(cGreetingMagic);
  const auto Version = In.U8();
  if (!In.Good())
    return std::nullopt;
  return Version;
}

std::optional<TGreeting> DecodeGreeting(std::span<const std::uint8_t> Body) {
  TReader In(Body);
  In.Expect(cGreetingMagic);
  if (In.U8() != cVersion)
    return std::nullopt;
  In.ExpectZeros(3);
  TGreeting Greeting;
  Greeting.Target = In.Id();
  Greeting.Identity = ReadIdentity(In);
  return IfExact(In, std::move(Greeting));
}

std::optional<TRefuse> DecodeRefuse(std::span<const std::uint8_t> Body) {
  TReader In(Body);
  TRefuse Refuse;
  Refuse.Reason = static_cast<TRefuseReason>(In.U8());
  Refuse.Version = In.U8();
  return IfExact(In, Refuse);
}

std::optional<TConnect> DecodeConnect(std::span<const std::uint8_t> Body) {
  TReader In(Body);
  TConnect Connect;
  Connect.From.Id = In.Id();
  Connect.To = In.Id();
  Connect.From.Group = In.Text8(cMaxGroupLength);
  Connect.From.Text = In.Text8(cMaxProfileText);
  if (IsZero(Connect.From.Id))
    return std::nullopt;
  return IfExact(In, std::move(Connect));
}

std::optional<TConnected> DecodeConnected(std::span<const std::uint8_t> Body) {
  TReader In(Body);
  TConnected Connected;
  Connected.From = In.Id();
  Connected.To = In.Id();
  const auto Status = In.U8();
  if (Status > static_cast<std::uint8_t>(TConnectStatus::csOtherGroup))
    return std::nullopt;
  Connected.Status = static_cast<TConnectStatus>(Status);
  Connected.LastHandled = In.U32();
  return IfExact(In, Connected);
}

std::optional<TResourceView> DecodeResource(std::span<const std::uint8_t> Body) {
  TReader In(Body);
  TResourceView Resource;
  Resource.Sequence = In.U32();
  Resource.From = In.Id();
  Resource.To = In.Id();
  const auto Kind = In.U8();
  const auto HintBytes = In.Take(In.U8());
  const auto ValueLength = In.U32();
  if (!In.Good() || ValueLength > cMaxResourceValue || ValueLength != In.Left())
    return std::nullopt;
  if (Kind != static_cast<std::uint8_t>(TResourceType::rtString) &&
      Kind != static_cast<std::uint8_t>(TResourceType::rtStream))
    return std::nullopt;
  Resource.Kind = static_cast<TResourceType>(Kind);
  Resource.Hint = {reinterpret_cast<const char *>(HintBytes.data()), HintBytes.size()};
  Resource.Value = In.Take(ValueLength);
  const std::string_view ValueText{reinterpret_cast<const char *>(Resource.Value.data()), Resource.Value.size()};
  if (!IsValidUtf8(Resource.Hint) || (Resource.Kind == TResourceType::rtString && !IsValidUtf8(ValueText)))
    return std::nullopt;
  return IfExact(In, Resource);
}

std::optional<TAck> DecodeAck(std::span<const std::uint8_t> Body) {
  TReader In(Body);
  TAck Ack;
  Ack.Sequence = In.U32();
  const auto Status = In.U8();
  if (Status > static_cast<std::uint8_t>(TResourceStatus::rsNotAdmitted))
    return std::nullopt;
  Ack.Status = static_cast<TResourceStatus>(Status);
  return IfExact(In, Ack);
}

std::optional<TChallenge> DecodeChallenge(std::span<const std::uint8_t> Body) {
  TReader In(Body);
  TChallenge Challenge;
  Challenge.Board = In.Id();
  Challenge.Nonce = In.Id();
  const auto Flags = In.U8();
  if (Flags > 1)
    In.Fail();
  Challenge.OpenBoard = Flags == 1;
  return IfExact(In, Challenge);
}

std::optional<TAdmit> DecodeAdmit(std::span<const std::uint8_t> Body) {
  TReader In(Body);
  TAdmit Admit;
  Admit.Device = In.Id();
  Admit.Nonce = In.Id();
  const auto Method = In.U8();
  const auto Mac = In.Take(Admit.Mac.size());
  if (In.Good())
    std::copy(Mac.begin(), Mac.end(), Admit.Mac.begin());
  if (Method > static_cast<std::uint8_t>(TAdmitMethod::amCode) || IsZero(Admit.Device))
    In.Fail();
  Admit.Method = static_cast<TAdmitMethod>(Method);
  return IfExact(In, Admit);
}

std::optional<TAdmission> DecodeAdmission(std::span<const std::uint8_t> Body) {
  TReader In(Body);
  TAdmission Admission;
  Admission.Status = In.U8();
  Admission.TriesLeft = In.U8();
  if (Admission.Status > cMaxAdmissionStatus)
    In.Fail();
  return IfExact(In, Admission);
}

} // namespace TetherProtocol
