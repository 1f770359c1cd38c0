// SPDX-License-Identifier: GPL-3.0-or-later
// The wire codec alone: round trips, the size limits, and tables of malformed datagrams and
// frames that must be rejected.
#include "tether/Protocol.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace TetherProtocol;

namespace {

// Runs sample values through the codec's encoders and back through its parsers, then damages good
// bytes and expects a refusal. Datagrams go through ParseDatagram in one step. Stream frames take
// two: ParseFrame judges the header and length, and a Decode function then reads the body alone,
// which is why many tests strip cFrameHeaderSize bytes first. The malformed cases use fixed byte
// offsets, so a change to the wire layout has to be carried into them. No state is shared between
// tests.
TWireId Id(std::uint8_t Seed) {
  TWireId Value{};
  for (std::size_t i = 0; i < Value.size(); ++i)
    Value[i] = static_cast<std::uint8_t>(Seed + i);
  return Value;
}

TWireIdentity SampleIdentity() {
  return {Id(1), 47801, "TetheringManager", {{Id(40), "Tolvane", "TetheringAppProfile"}, {Id(80), "Other", "é"}}};
}

// The largest identity a reply can carry: every text at its limit, every profile slot used.
TWireIdentity LargestIdentity() {
  // The 500-byte texts and six profiles deliberately exceed what a reply holds, so EncodeReply has
  // to shorten them. Group names sit exactly at their limit instead.
  TWireIdentity Identity{Id(1), 1, std::string(500, 'm'), {}};
  // Seeds run 20, 40, up to 120. Each id spans 16 consecutive byte values, so a step of 20 keeps
  // the ids from sharing any.
  for (std::uint8_t i = 0; i < 6; ++i)
    Identity.Profiles.push_back({Id(static_cast<std::uint8_t>(20 + 20 * i)), std::string(cMaxGroupLength, 'g'),
                                 std::string(500, 't')});
  return Identity;
}

void ExpectSameIdentity(const TWireIdentity &A, const TWireIdentity &B) {
  EXPECT_EQ(A.ManagerId, B.ManagerId);
  EXPECT_EQ(A.TcpPort, B.TcpPort);
  EXPECT_EQ(A.Text, B.Text);
  // The loop indexes both lists by A's size, so unequal sizes must stop here. ASSERT leaves only
  // this helper; the calling test carries on.
  ASSERT_EQ(A.Profiles.size(), B.Profiles.size());
  for (std::size_t i = 0; i < A.Profiles.size(); ++i) {
    EXPECT_EQ(A.Profiles[i].Id, B.Profiles[i].Id);
    EXPECT_EQ(A.Profiles[i].Group, B.Profiles[i].Group);
    EXPECT_EQ(A.Profiles[i].Text, B.Profiles[i].Text);
  }
}

TEST(TetherProtocol, ProbeAndReplyRoundTrip) {
  const auto Probe = ParseDatagram(EncodeProbe(Id(7)));
  ASSERT_TRUE(Probe);
  EXPECT_EQ(Probe->Kind, TDatagramKind::dkProbe);
  EXPECT_EQ(Probe->Identity.ManagerId, Id(7));
  // An 8-byte header and the 16-byte id make 24, the size the cut and trailing-byte cases further
  // down build on.
  EXPECT_EQ(EncodeProbe(Id(7)).size(), 24u);

  const auto Reply = ParseDatagram(EncodeReply(SampleIdentity()));
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->Kind, TDatagramKind::dkReply);
  ExpectSameIdentity(Reply->Identity, SampleIdentity());
}

TEST(TetherProtocol, TheLargestReplyStaysUnderTheDatagramLimitAndIsClipped) {
  const auto Bytes = EncodeReply(LargestIdentity());
  EXPECT_LE(Bytes.size(), 1000u);
  const auto Reply = ParseDatagram(Bytes);
  ASSERT_TRUE(Reply);
  EXPECT_EQ(Reply->Identity.Text.size(), cMaxManagerText);
  EXPECT_EQ(Reply->Identity.Profiles.size(), cMaxProfiles);
  EXPECT_EQ(Reply->Identity.Profiles[0].Text.size(), cMaxProfileText);
}

TEST(TetherProtocol, ClippingNeverSplitsACharacter) {
  // "aé" takes 3 bytes, as é is C3 A9. A limit of 2 falls inside é, so the whole character goes
  // and "a" is left. The four-byte character under a limit of 3 leaves nothing.
  EXPECT_EQ(ClipUtf8("aé", 2), "a");
  EXPECT_EQ(ClipUtf8("aé", 3), "aé");
  EXPECT_EQ(ClipUtf8("\xF0\x9F\x99\x82", 3), "");
}

TEST(TetherProtocol, MalformedDatagramsAreRejected) {
  const auto Probe = EncodeProbe(Id(7));
  const auto Reply = EncodeReply(SampleIdentity());
  // Offsets follow the layout: magic at 0, version at 4, kind at 5, reserved at 6, id at 8 to 23.
  // A reply adds the port at 24, the text length at 26 and the text from 27. "TetheringManager"
  // has 16 letters, so the profile count is at 27 + 16 = 43; renaming the sample manager to
  // another length would move it.
  struct {
    const char *Name;
    TBytes Base;
    std::size_t Offset; ///< byte to change, or the new size when Resize is set
    std::uint8_t Value;
    bool Resize;
  } const Cases[] = {
      {"empty", Probe, 0, 0, true},
      {"magic", Probe, 0, 'X', false},
      {"version", Probe, 4, 2, false},
      {"kind", Probe, 5, 3, false},
      {"reserved", Probe, 6, 1, false},
      {"probe cut", Probe, 23, 0, true},
      {"probe trailing byte", Probe, 25, 0, true},
      {"reply cut", Reply, Reply.size() - 1, 0, true},
      {"reply trailing byte", Reply, Reply.size() + 1, 0, true},
      {"text length past the limit", Reply, 26, 200, false},
      {"text length past the end", Reply, 26, 120, false},
      {"profile count past the limit", Reply, 27 + 16, 5, false},
      {"invalid UTF-8 in text", Reply, 27, 0xFF, false},
      {"too large", Probe, cMaxDatagramSize + 1, 0, true},
  };
  // Each case changes a fresh copy in one way, so a refusal can be traced to that change. Growing
  // the copy adds zero bytes.
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Name);
    auto Bytes = Case.Base;
    if (Case.Resize)
      Bytes.resize(Case.Offset);
    else
      Bytes.at(Case.Offset) = Case.Value;
    EXPECT_FALSE(ParseDatagram(Bytes));
  }
  // Bytes 8 to 23 are the sender's id. The header stays valid, so it is the all-zero id that gets
  // the probe refused.
  auto ZeroId = Probe;
  std::fill(ZeroId.begin() + 8, ZeroId.end(), 0);
  EXPECT_FALSE(ParseDatagram(ZeroId));
}

TEST(TetherProtocol, FramesAreCompleteOnlyWithTheirWholeBody) {
  const auto Frame = EncodeAck({42, TResourceStatus::rsApplied});
  ASSERT_EQ(Frame.size(), cFrameHeaderSize + 5);
  // Tries every prefix, from no bytes to one short of the whole, as a stream may deliver a frame
  // in any pieces. None may be taken for malformed.
  for (std::size_t Size = 0; Size < Frame.size(); ++Size)
    EXPECT_EQ(ParseFrame(std::span(Frame).first(Size)).Status, TFrameStatus::fsIncomplete) << Size;

  // Two frames back to back stand for a read that picks up more than one. Consumed must cover the
  // first alone, since that is where the next parse starts.
  auto Two = Frame;
  Two.insert(Two.end(), Frame.begin(), Frame.end());
  const auto Parse = ParseFrame(Two);
  ASSERT_EQ(Parse.Status, TFrameStatus::fsComplete);
  EXPECT_EQ(Parse.Consumed, Frame.size());
  EXPECT_EQ(Parse.Frame.Type, TFrameType::ftAck);
  const auto Ack = DecodeAck(Parse.Frame.Body);
  ASSERT_TRUE(Ack);
  EXPECT_EQ(Ack->Sequence, 42u);
}

// Builds a bare 8-byte header: type, flags, two zero bytes, then the body length in bytes 4 to 7.
// A length of 256 is stored as 00 01 00 00.
TBytes Header(std::uint8_t Type, std::uint32_t Length, std::uint8_t Flags = 0) {
  TBytes Bytes{Type, Flags, 0, 0, 0, 0, 0, 0};
  std::memcpy(Bytes.data() + 4, &Length, 4); // the tests run on little-endian machines
  return Bytes;
}

TEST(TetherProtocol, BadHeadersAreMalformedBeforeTheirBodyArrives) {
  // No body follows these headers, so an answer of incomplete would leave a receiver waiting for,
  // and storing, a body it should never accept. The 4 GiB case also guards the arithmetic:
  // 0xFFFFFFFF plus the 8 header bytes wraps to 7 in 32 bits.
  const struct {
    const char *Name;
    TBytes Bytes;
  } Cases[] = {
      {"type 0", Header(0, 0)},
      {"unknown type", Header(13, 0)},
      {"challenge too long", Header(10, cChallengeSize + 1)},
      {"admit too long", Header(11, cAdmitExchangeSize + 1)},
      {"admission too long", Header(12, cAdmissionExchangeSize + 1)},
      {"flags", Header(9, 0, 1)},
      {"greeting over 4 KiB", Header(1, cMaxGreetingBody + 1)},
      {"resource over the cap", Header(6, cMaxResourceBody + 1)},
      {"resource of 4 GiB", Header(6, 0xFFFFFFFFu)},
      {"ping with a body", Header(9, 1)},
      {"ack too long", Header(7, 6)},
  };
  for (const auto &Case : Cases)
    EXPECT_EQ(ParseFrame(Case.Bytes).Status, TFrameStatus::fsMalformed) << Case.Name;
  // A length exactly at the cap is allowed, so the parser just asks for more bytes.
  EXPECT_EQ(ParseFrame(Header(6, cMaxResourceBody)).Status, TFrameStatus::fsIncomplete);
}

TEST(TetherProtocol, GreetingConnectAndResourceRoundTrip) {
  const auto Greeting = EncodeGreeting(TFrameType::ftHello, {SampleIdentity(), Id(99)});
  const auto Frame = ParseFrame(Greeting);
  ASSERT_EQ(Frame.Status, TFrameStatus::fsComplete);
  const auto Hello = DecodeGreeting(Frame.Frame.Body);
  ASSERT_TRUE(Hello);
  EXPECT_EQ(Hello->Target, Id(99));
  ExpectSameIdentity(Hello->Identity, SampleIdentity());

  // Parsing and decoding share one expression, so the temporary frame bytes live until
  // DecodeConnect has returned.
  const auto Connect = DecodeConnect(ParseFrame(EncodeConnect({{Id(3), "Tolvane", "P"}, Id(4)})).Frame.Body);
  ASSERT_TRUE(Connect);
  EXPECT_EQ(Connect->From.Group, "Tolvane");
  EXPECT_EQ(Connect->To, Id(4));

  const std::string Value = "12 bytes+";
  // The head carries only the value's length; the caller appends the value itself. The two must
  // agree, and the length here is 9, whatever the text says.
  auto Bytes = EncodeResourceHead(5, Id(3), Id(4), TResourceType::rtString, "DesktopName",
                                  static_cast<std::uint32_t>(Value.size()));
  Bytes.insert(Bytes.end(), Value.begin(), Value.end());
  const auto Resource = DecodeResource(ParseFrame(Bytes).Frame.Body);
  ASSERT_TRUE(Resource);
  EXPECT_EQ(Resource->Sequence, 5u);
  EXPECT_EQ(Resource->Kind, TResourceType::rtString);
  EXPECT_EQ(Resource->Hint, "DesktopName");
  EXPECT_EQ(std::string(Resource->Value.begin(), Resource->Value.end()), Value);
}

TEST(TetherProtocol, MalformedBodiesAreRejected) {
  auto Resource = EncodeResourceHead(1, Id(3), Id(4), TResourceType::rtStream, "SceneUpdate", 3);
  Resource.insert(Resource.end(), {1, 2, 3});
  const TBytes Body(Resource.begin() + cFrameHeaderSize, Resource.end());
  // The untouched body must decode first, or the refusals below would prove nothing about the
  // changes.
  ASSERT_TRUE(DecodeResource(Body));
  const auto Changed = [&](std::size_t Offset, std::uint8_t Value) {
    auto Copy = Body;
    Copy.at(Offset) = Value;
    return Copy;
  };
  auto Cut = Body;
  Cut.pop_back();
  auto Long = Body;
  Long.push_back(0);
  // After the 4-byte sequence and two 16-byte ids, the kind is at 36, the hint's length at 37 and
  // its first byte at 38. 0xC0 never occurs in UTF-8. Cut and Long leave 2 and 4 value bytes where
  // the length says 3.
  const TBytes Bad[] = {Changed(36, 3), Changed(36, 0), Changed(37, 200), Changed(38, 0xC0), Cut, Long};
  for (const auto &Bytes : Bad)
    EXPECT_FALSE(DecodeResource(Bytes));

  // The lengths agree here; the string is refused because 0xFF is not UTF-8.
  auto StringValue = EncodeResourceHead(1, Id(3), Id(4), TResourceType::rtString, "", 1);
  StringValue.push_back(0xFF);
  EXPECT_FALSE(DecodeResource(TBytes(StringValue.begin() + cFrameHeaderSize, StringValue.end())));
  // Every status a handler can leave travels; the next value is not one.
  for (std::uint8_t Status = 0; Status <= static_cast<std::uint8_t>(TResourceStatus::rsNotAdmitted); ++Status) {
    const auto Ack = DecodeAck(TBytes{1, 0, 0, 0, Status});
    ASSERT_TRUE(Ack) << int(Status);
    EXPECT_EQ(static_cast<std::uint8_t>(Ack->Status), Status);
  }
  // The 8 is written out, so adding a status after rsNotAdmitted means moving this value too.
  EXPECT_FALSE(DecodeAck(TBytes{1, 0, 0, 0, 8}));
  // 37 bytes are two ids, an answer code at 32 and the last handled sequence at 33 to 36, lowest
  // byte first. The 33-byte form below ends before that sequence.
  TBytes Connected(37, 0);
  Connected[33] = 0x2A; // last handled sequence 42
  const auto Answer = DecodeConnected(Connected);
  ASSERT_TRUE(Answer);
  EXPECT_EQ(Answer->LastHandled, 42u);
  EXPECT_FALSE(DecodeConnected(TBytes(33, 0))); // the first version's answer
  Connected[32] = 3;
  EXPECT_FALSE(DecodeConnected(Connected));
  EXPECT_FALSE(DecodeGreeting(TBytes(40, 0)));
}

TEST(TetherProtocol, AdmissionFramesRoundTripAndRejectWhatTheyCannotMean) {
  TNonce Nonce{};
  Nonce.fill(7);
  TMac Mac{};
  Mac.fill(9);
  const auto Challenge = DecodeChallenge(ParseFrame(EncodeChallenge({Id(5), Nonce, true})).Frame.Body);
  ASSERT_TRUE(Challenge);
  EXPECT_EQ(Challenge->Board, Id(5));
  EXPECT_EQ(Challenge->Nonce, Nonce);
  EXPECT_TRUE(Challenge->OpenBoard);
  const auto AdmitFrame = EncodeAdmit({Id(6), Nonce, TAdmitMethod::amConfirm, Mac});
  ASSERT_EQ(AdmitFrame.size(), cFrameHeaderSize + cAdmitSize);
  const auto Admit = DecodeAdmit(ParseFrame(AdmitFrame).Frame.Body);
  ASSERT_TRUE(Admit);
  EXPECT_EQ(Admit->Device, Id(6));
  EXPECT_EQ(Admit->Method, TAdmitMethod::amConfirm);
  EXPECT_EQ(Admit->Mac, Mac);
  const auto Answer = DecodeAdmission(ParseFrame(EncodeAdmission({2, 4})).Frame.Body);
  ASSERT_TRUE(Answer);
  EXPECT_EQ(Answer->Status, 2);
  EXPECT_EQ(Answer->TriesLeft, 4);
  // The code exchange's frames carry a share, and the desktop's its confirmation too.
  TShare Share{};
  Share.fill(4);
  // The code method puts a share where the other methods put a MAC, which gives the body its own
  // length.
  const auto ExchangeFrame = EncodeAdmit({Id(6), Nonce, TAdmitMethod::amCode, {}, Share});
  ASSERT_EQ(ExchangeFrame.size(), cFrameHeaderSize + cAdmitExchangeSize);
  const auto Exchange = DecodeAdmit(ParseFrame(ExchangeFrame).Frame.Body);
  ASSERT_TRUE(Exchange);
  EXPECT_EQ(Exchange->Method, TAdmitMethod::amCode);
  EXPECT_EQ(Exchange->Share, Share);
  const auto ExchangedFrame = EncodeAdmission({cCodeExchangedStatus, 3, Share, Mac});
  ASSERT_EQ(ExchangedFrame.size(), cFrameHeaderSize + cAdmissionExchangeSize);
  const auto Exchanged = DecodeAdmission(ParseFrame(ExchangedFrame).Frame.Body);
  ASSERT_TRUE(Exchanged);
  EXPECT_EQ(Exchanged->TriesLeft, 3);
  EXPECT_EQ(Exchanged->Share, Share);
  EXPECT_EQ(Exchanged->Mac, Mac);
  TBytes ExchangeBody(ExchangeFrame.begin() + cFrameHeaderSize, ExchangeFrame.end());
  TBytes ExchangedBody(ExchangedFrame.begin() + cFrameHeaderSize, ExchangedFrame.end());

  TBytes AdmitBody(AdmitFrame.begin() + cFrameHeaderSize, AdmitFrame.end());
  // Takes the body by value, so the originals stay intact for the later cases.
  const auto Changed = [](TBytes Body, std::size_t Offset, std::uint8_t Value) {
    Body.at(Offset) = Value;
    return Body;
  };
  auto ZeroDevice = AdmitBody;
  std::fill_n(ZeroDevice.begin(), 16, 0);
  // Decoding happens while the table is built. Method and length must match: byte 32 holds the
  // method, and giving either form the other's method is refused. Admissions follow the same rule
  // with their status in byte 0.
  const struct {
    const char *Name;
    bool Decoded;
  } Cases[] = {
      {"challenge flag 2", DecodeChallenge(Changed(TBytes(cChallengeSize, 0), 32, 2)).has_value()},
      {"challenge short", DecodeChallenge(TBytes(cChallengeSize - 1, 0)).has_value()},
      {"admit method 5", DecodeAdmit(Changed(AdmitBody, 32, 5)).has_value()},
      {"admit exchange with a MAC's length", DecodeAdmit(Changed(AdmitBody, 32, 3)).has_value()},
      {"admit proof with a share's length", DecodeAdmit(Changed(ExchangeBody, 32, 1)).has_value()},
      {"admit exchange short", DecodeAdmit(TBytes(ExchangeBody.begin(), ExchangeBody.end() - 1)).has_value()},
      {"admit zero device", DecodeAdmit(ZeroDevice).has_value()},
      {"admit short", DecodeAdmit(TBytes(AdmitBody.begin(), AdmitBody.end() - 1)).has_value()},
      {"admission status 11", DecodeAdmission(TBytes{11, 0}).has_value()},
      {"admission exchanged without its share", DecodeAdmission(TBytes{9, 0}).has_value()},
      {"admission exchanged short", DecodeAdmission(TBytes(ExchangedBody.begin(), ExchangedBody.end() - 1)).has_value()},
      {"admission wrong code with a share", DecodeAdmission(Changed(ExchangedBody, 0, 2)).has_value()},
      {"admission long", DecodeAdmission(TBytes{0, 0, 0}).has_value()},
  };
  for (const auto &Case : Cases)
    EXPECT_FALSE(Case.Decoded) << Case.Name;
}

TEST(TetherProtocol, Utf8Validation) {
  // The refused texts are, in order: a two-byte character cut short, an overlong form of "/", the
  // surrogate U+D800, U+110000 just past the last code point, and a continuation byte with nothing
  // before it.
  const struct {
    const char *Text;
    bool Valid;
  } Cases[] = {
      {"plain", true},        {"\xC3\xA9", true},    {"\xF0\x9F\x99\x82", true}, {"\xC3", false},
      {"\xC0\xAF", false},    {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false}, {"\x80", false},
  };
  for (const auto &Case : Cases)
    EXPECT_EQ(IsValidUtf8(Case.Text), Case.Valid) << Case.Text;
}

} // namespace
