// SPDX-License-Identifier: GPL-3.0-or-later
// The tethering wire format: its constants and limits, the message records, and pure
// encoders and parsers (bytes in, result out) for discovery datagrams and TCP frames.
// docs/protocol.md describes the same bytes for writers of other clients.
#pragma once

#include "tether/TetherTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace TetherProtocol {

using TBytes = std::vector<std::uint8_t>;
using TWireId = std::array<std::uint8_t, 16>; ///< a manager or profile UUID, RFC 4122 byte order

/// Discovery datagrams are unchanged since the first version.
inline constexpr std::uint8_t cDatagramVersion = 1;
/// Sessions: 2 acknowledges after the receiving handler ran, with its status, numbers
/// resources per profile pair across sessions and answers CONNECT with the last one handled;
/// 3 adds admission: a listener takes resources only from devices it admitted; 4 runs every
/// session over TLS 1.3 and binds admission's proofs to both certificates.
inline constexpr std::uint8_t cVersion = 4;
inline constexpr std::array<std::uint8_t, 4> cDatagramMagic{'T', 'V', 'L', 'D'};
inline constexpr std::array<std::uint8_t, 4> cGreetingMagic{'T', 'V', 'L', 'T'};

inline constexpr std::size_t cMaxDatagramSize = 1200;
inline constexpr std::size_t cMaxManagerText = 128;
inline constexpr std::size_t cMaxProfileText = 128;
inline constexpr std::size_t cMaxGroupLength = 64;
inline constexpr std::size_t cMaxProfiles = 4;
inline constexpr std::size_t cMaxHintLength = 255;

inline constexpr std::size_t cFrameHeaderSize = 8;
inline constexpr std::uint32_t cMaxGreetingBody = 4096;
/// A 1,000,000-point stroke is 12 + 8,000,000 bytes; 8 MiB holds it with room to spare.
inline constexpr std::uint32_t cMaxResourceValue = 8u * 1024u * 1024u;
inline constexpr std::uint32_t cResourceFixedSize = 42;
inline constexpr std::uint32_t cMaxResourceBody = cResourceFixedSize + cMaxHintLength + cMaxResourceValue;

enum class TDatagramKind : std::uint8_t { dkProbe = 1, dkReply = 2 };

enum class TFrameType : std::uint8_t {
  ftHello = 1,     ///< client's greeting
  ftWelcome = 2,   ///< listener's greeting in reply
  ftRefuse = 3,    ///< listener turns the greeting down, then closes
  ftConnect = 4,   ///< a profile asks to connect to a profile of the peer
  ftConnected = 5, ///< the answer to ftConnect
  ftResource = 6,  ///< a string or stream resource
  ftAck = 7,       ///< the answer to ftResource
  ftUnpair = 8,    ///< the sender unpairs, then closes
  ftPing = 9,      ///< keepalive, no answer
  ftChallenge = 10, ///< listener, after its welcome: its board id and a fresh nonce
  ftAdmit = 11,     ///< client asks to be admitted, answers a code or proves its secret
  ftAdmission = 12, ///< listener's answer to ftAdmit
};

using TNonce = std::array<std::uint8_t, 16>;
using TMac = std::array<std::uint8_t, 32>;
using TShare = std::array<std::uint8_t, 65>; ///< an uncompressed P-256 point
inline constexpr std::uint32_t cChallengeSize = 33;
inline constexpr std::uint32_t cAdmitSize = 65;
inline constexpr std::uint32_t cAdmitExchangeSize = 98; ///< an ADMIT that carries a share
inline constexpr std::uint32_t cAdmissionSize = 2;
inline constexpr std::uint32_t cAdmissionExchangeSize = 99; ///< an ADMISSION that carries a share
/// The highest admission status a listener sends.
inline constexpr std::uint8_t cMaxAdmissionStatus = 10;
/// The status whose ADMISSION carries the desktop's share and confirmation.
inline constexpr std::uint8_t cCodeExchangedStatus = 9;

enum class TAdmitMethod : std::uint8_t {
  amAsk = 0,      ///< no secret for this board: show a code
  amProof = 1,    ///< Mac proves the secret this board and device agreed
  amOldCode = 2,  ///< a code answer of before the code exchange: refused
  amCode = 3,     ///< Share opens a code exchange over the code on the board's screen
  amConfirm = 4,  ///< Mac confirms the code exchange this session opened
};

enum class TRefuseReason : std::uint8_t { rrVersion = 1, rrWrongManager = 2, rrSelf = 3 };
enum class TConnectStatus : std::uint8_t { csConnected = 0, csNoSuchProfile = 1, csOtherGroup = 2 };

struct TWireProfile {
  TWireId Id{};
  std::string Group;
  std::string Text;
};

/// What a manager announces about itself, in discovery replies and greetings.
struct TWireIdentity {
  TWireId ManagerId{};
  std::uint16_t TcpPort = 0;
  std::string Text;
  std::vector<TWireProfile> Profiles;
};

struct TDatagram {
  TDatagramKind Kind = TDatagramKind::dkProbe;
  TWireIdentity Identity; ///< a probe fills only ManagerId
};

struct TGreeting {
  TWireIdentity Identity;
  TWireId Target{}; ///< the manager the greeting is meant for; all zero: any
};

struct TRefuse {
  TRefuseReason Reason = TRefuseReason::rrVersion;
  std::uint8_t Version = cVersion; ///< highest version the refusing side speaks
};

struct TConnect {
  TWireProfile From; ///< the asking profile, with its group
  TWireId To{};
};

struct TConnected {
  TWireId From{}; ///< the asking profile
  TWireId To{};
  TConnectStatus Status = TConnectStatus::csConnected;
  /// The sequence of the last resource from To to From whose handler the answering side
  /// started, in this session or an earlier one; 0 when none.
  std::uint32_t LastHandled = 0;
};

/// A decoded resource; Hint and Value point into the frame's bytes.
struct TResourceView {
  std::uint32_t Sequence = 0;
  TWireId From{};
  TWireId To{};
  TResourceType Kind = TResourceType::rtStream;
  std::string_view Hint;
  std::span<const std::uint8_t> Value;
};

struct TChallenge {
  TWireId Board{};   ///< the listener's stable board id (zero when it admits everyone)
  TNonce Nonce{};    ///< fresh for this session
  bool OpenBoard = false; ///< every device is admitted without a code
};

struct TAdmit {
  TWireId Device{}; ///< the client device's stable id (not zero)
  TNonce Nonce{};   ///< fresh for this request
  TAdmitMethod Method = TAdmitMethod::amAsk;
  TMac Mac{};       ///< zero for amAsk; not sent with amCode
  TShare Share{};   ///< sent with amCode only
};

struct TAdmission {
  std::uint8_t Status = 0;    ///< TAdmissionStatus's wire code
  std::uint8_t TriesLeft = 0; ///< wrong code answers left in this attempt
  TShare Share{};             ///< sent with cCodeExchangedStatus only, as is Mac
  TMac Mac{};
};

struct TAck {
  std::uint32_t Sequence = 0;
  TResourceStatus Status = TResourceStatus::rsApplied;
};

// --- Discovery datagrams -------------------------------------------------------------------

[[nodiscard]] TBytes EncodeProbe(const TWireId &Sender);
/// Texts are cut at a character boundary to their limits; profiles past cMaxProfiles or with
/// a group longer than cMaxGroupLength are left out.
[[nodiscard]] TBytes EncodeReply(const TWireIdentity &Identity);
/// Any datagram that is not exactly a valid probe or reply of this version yields nothing.
[[nodiscard]] std::optional<TDatagram> ParseDatagram(std::span<const std::uint8_t> Bytes);

// --- TCP frames ----------------------------------------------------------------------------

enum class TFrameStatus { fsIncomplete, fsComplete, fsMalformed };

struct TFrameView {
  TFrameType Type = TFrameType::ftPing;
  std::span<const std::uint8_t> Body;
};

struct TFrameParse {
  TFrameStatus Status = TFrameStatus::fsIncomplete;
  std::size_t Consumed = 0; ///< bytes of the buffer the frame took, when complete
  TFrameView Frame;
};

/// The largest body a frame of that type may announce.
[[nodiscard]] std::uint32_t MaxBodyOf(TFrameType Type);
/// Looks at the start of Buffer: a header with an unknown type, non-zero reserved bytes or a
/// length over MaxBodyOf is malformed at once, before any body byte arrives.
[[nodiscard]] TFrameParse ParseFrame(std::span<const std::uint8_t> Buffer);

/// Frames, header included. Texts are cut to their limits as in EncodeReply.
[[nodiscard]] TBytes EncodeGreeting(TFrameType Type, const TGreeting &Greeting);
[[nodiscard]] TBytes EncodeRefuse(const TRefuse &Refuse);
[[nodiscard]] TBytes EncodeConnect(const TConnect &Connect);
[[nodiscard]] TBytes EncodeConnected(const TConnected &Connected);
/// The header and the fixed part of a resource frame; the ValueLength value bytes follow it.
/// Hint must hold at most cMaxHintLength bytes and ValueLength at most cMaxResourceValue.
[[nodiscard]] TBytes EncodeResourceHead(std::uint32_t Sequence, const TWireId &From, const TWireId &To,
                                        TResourceType Kind, std::string_view Hint, std::uint32_t ValueLength);
[[nodiscard]] TBytes EncodeAck(const TAck &Ack);
[[nodiscard]] TBytes EncodeEmpty(TFrameType Type);
[[nodiscard]] TBytes EncodeChallenge(const TChallenge &Challenge);
[[nodiscard]] TBytes EncodeAdmit(const TAdmit &Admit);
[[nodiscard]] TBytes EncodeAdmission(const TAdmission &Admission);

/// Body decoders: nothing when the body is not exactly a valid message of that type.
[[nodiscard]] std::optional<TGreeting> DecodeGreeting(std::span<const std::uint8_t> Body);
/// The version a greeting body claims, when it at least starts with the magic.
[[nodiscard]] std::optional<std::uint8_t> GreetingVersion(std::span<const std::uint8_t> Body);
[[nodiscard]] std::optional<TRefuse> DecodeRefuse(std::span<const std::uint8_t> Body);
[[nodiscard]] std::optional<TConnect> DecodeConnect(std::span<const std::uint8_t> Body);
[[nodiscard]] std::optional<TConnected> DecodeConnected(std::span<const std::uint8_t> Body);
[[nodiscard]] std::optional<TResourceView> DecodeResource(std::span<const std::uint8_t> Body);
[[nodiscard]] std::optional<TAck> DecodeAck(std::span<const std::uint8_t> Body);
[[nodiscard]] std::optional<TChallenge> DecodeChallenge(std::span<const std::uint8_t> Body);
[[nodiscard]] std::optional<TAdmit> DecodeAdmit(std::span<const std::uint8_t> Body);
[[nodiscard]] std::optional<TAdmission> DecodeAdmission(std::span<const std::uint8_t> Body);

/// Whether Text is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
[[nodiscard]] bool IsValidUtf8(std::string_view Text);
/// Text cut to at most MaxBytes bytes without splitting a character.
[[nodiscard]] std::string ClipUtf8(std::string_view Text, std::size_t MaxBytes);

} // namespace TetherProtocol
