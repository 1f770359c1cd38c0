// SPDX-License-Identifier: GPL-3.0-or-later
// Encoders and parsers of the frames' bodies, each checked against its exact layout.
#include "tether/Protocol.h"

#include "tether/ProtocolCodec.h"

namespace TetherProtocol {

using namespace Codec;

// The identity's size is known only once it is written, so the header starts with length 0 and
// Sealed fills it in. The largest body is 1012 bytes, within cMaxGreetingBody.
TBytes EncodeGreeting(TFrameType Type, const TGreeting &Greeting) {
  auto Out = FrameWriter(Type, 0);
  Out.Raw(cGreetingMagic);
  // The version sits directly after the magic, where GreetingVersion looks for it.
  Out.U8(cVersion);
  Out.U8(0);
  Out.U16(0);
  Out.Raw(Greeting.Target);
  WriteIdentity(Out, Greeting.Identity);
  return Sealed(Out);
}

TBytes EncodeRefuse(const TRefuse &Refuse) {
  // A fixed-size body states its length up front and skips Sealed, so the number given here must
  // equal the bytes written below.
  auto Out = FrameWriter(TFrameType::ftRefuse, 2);
  Out.U8(static_cast<std::uint8_t>(Refuse.Reason));
  Out.U8(Refuse.Version);
  return Out.Take();
}

TBytes EncodeConnect(const TConnect &Connect) {
  auto Out = FrameWriter(TFrameType::ftConnect, 0);
  Out.Raw(Connect.From.Id);
  Out.Raw(Connect.To);
  // Unlike WriteIdentity, which leaves out a profile with an overlong group, this clips the group
  // to its limit.
  Out.Text8(ClipUtf8(Connect.From.Group, cMaxGroupLength));
  Out.Text8(ClipUtf8(Connect.From.Text, cMaxProfileText));
  return Sealed(Out);
}

TBytes EncodeConnected(const TConnected &Connected) {
  // Two ids of 16 bytes, a status byte and a 4-byte sequence make 37.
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
  // The frame length already counts the value, which the caller must send right after this head in
  // exactly ValueLength bytes. A 3-byte hint and a 100-byte value announce 42 + 3 + 100 = 145,
  // while the returned head holds 8 + 45 = 53 bytes.
  auto Out = FrameWriter(TFrameType::ftResource, cResourceFixedSize + HintLength + ValueLength);
  Out.U32(Sequence);
  Out.Raw(From);
  Out.Raw(To);
  Out.U8(static_cast<std::uint8_t>(Kind));
  // The hint's length goes into a single byte, hence the limit of cMaxHintLength; a longer hint
  // would wrap it and break the frame.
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

// Meant for types whose MaxBodyOf is 0, ftUnpair and ftPing; the frame is the bare 8-byte header.
TBytes EncodeEmpty(TFrameType Type) { return FrameWriter(Type, 0).Take(); }

TBytes EncodeChallenge(const TChallenge &Challenge) {
  auto Out = FrameWriter(TFrameType::ftChallenge, cChallengeSize);
  Out.Raw(Challenge.Board);
  Out.Raw(Challenge.Nonce);
  Out.U8(Challenge.OpenBoard ? 1 : 0);
  return Out.Take();
}

TBytes EncodeAdmit(const TAdmit &Admit) {
  // The method decides the body's last field and so its length: 33 bytes of device, nonce and
  // method, then a 65-byte share (98) or a 32-byte MAC (65).
  const bool Exchange = Admit.Method == TAdmitMethod::amCode;
  auto Out = FrameWriter(TFrameType::ftAdmit, Exchange ? cAdmitExchangeSize : cAdmitSize);
  Out.Raw(Admit.Device);
  Out.Raw(Admit.Nonce);
  Out.U8(static_cast<std::uint8_t>(Admit.Method));
  if (Exchange)
    Out.Raw(Admit.Share);
  else
    Out.Raw(Admit.Mac);
  return Out.Take();
}

TBytes EncodeAdmission(const TAdmission &Admission) {
  // Only this status is followed by share and MAC: 2 + 65 + 32 = 99 bytes; other statuses send the
  // 2 bytes alone.
  const bool Exchange = Admission.Status == cCodeExchangedStatus;
  auto Out = FrameWriter(TFrameType::ftAdmission, Exchange ? cAdmissionExchangeSize : cAdmissionSize);
  Out.U8(Admission.Status);
  Out.U8(Admission.TriesLeft);
  if (Exchange) {
    Out.Raw(Admission.Share);
    Out.Raw(Admission.Mac);
  }
  return Out.Take();
}

// Looks at the first five bytes only and accepts whatever version they hold, so a greeting that
// DecodeGreeting refuses for its version can still be told apart from one without the magic.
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
  // Checked before the other fields, which are read in this version's layout only.
  if (In.U8() != cVersion)
    return std::nullopt;
  // Covers the zero byte and the zero 16-bit value that EncodeGreeting writes after the version.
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
  // Tested before the cast, so Status holds a declared enumerator. A body cut short reads as 0 and
  // passes here, but IfExact then refuses it.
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
  // The inner U8 reads the length byte, then Take yields that many bytes as a view into Body,
  // without copying.
  const auto HintBytes = In.Take(In.U8());
  const auto ValueLength = In.U32();
  // The value must fill the rest of the body exactly: a 145-byte body with a 3-byte hint has 100
  // bytes left, so ValueLength must be 100. Good is asked first because a failed read leaves the
  // position, and so Left, unchanged.
  if (!In.Good() || ValueLength > cMaxResourceValue || ValueLength != In.Left())
    return std::nullopt;
  if (Kind != static_cast<std::uint8_t>(TResourceType::rtString) &&
      Kind != static_cast<std::uint8_t>(TResourceType::rtStream))
    return std::nullopt;
  Resource.Kind = static_cast<TResourceType>(Kind);
  Resource.Hint = {reinterpret_cast<const char *>(HintBytes.data()), HintBytes.size()};
  Resource.Value = In.Take(ValueLength);
  const std::string_view ValueText{reinterpret_cast<const char *>(Resource.Value.data()), Resource.Value.size()};
  // The hint must be UTF-8 for both kinds, the value only for rtString; stream bytes are passed on
  // unchecked.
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
  // A nonce and an id are both arrays of 16 bytes, so Id reads either.
  Challenge.Nonce = In.Id();
  const auto Flags = In.U8();
  // Only 0 and 1 are accepted, the two values EncodeChallenge writes.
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
  if (Method > static_cast<std::uint8_t>(TAdmitMethod::amConfirm) || IsZero(Admit.Device))
    In.Fail();
  // Selects the same field as EncodeAdmit. IfExact then ties length to method: 98 bytes pass only
  // with amCode, 65 only with the others. After a failure above, Copy leaves the array zeroed and
  // the result is dropped.
  if (Method == static_cast<std::uint8_t>(TAdmitMethod::amCode))
    In.Copy(Admit.Share);
  else
    In.Copy(Admit.Mac);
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
  // A body of this status without its share and MAC fails in Copy, and one of another status with
  // extra bytes fails in IfExact.
  if (Admission.Status == cCodeExchangedStatus) {
    In.Copy(Admission.Share);
    In.Copy(Admission.Mac);
  }
  return IfExact(In, Admission);
}

} // namespace TetherProtocol
