// SPDX-License-Identifier: GPL-3.0-or-later
// The page's handshake and seal on the desktop's side: the standards' own vectors for X25519
// and HKDF, the protocol document's worked example as the page's library computes it, and
// every way a sealed message may be altered.
#include "web/WebKeys.h"
#include "web/WebSeal.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Fills consecutive byte values, so Range(0x40, 32) is 0x40 to 0x5f and Range(0xf0, 10) is 0xf0 to
// 0xf9. From + Count must stay within 256, or the narrowing cast wraps and values repeat.
QByteArray Range(int From, int Count) {
  QByteArray Bytes(Count, '\0');
  for (int I = 0; I < Count; ++I)
    Bytes[I] = static_cast<char>(From + I);
  return Bytes;
}

// QByteArray::fromHex skips characters that are not hex digits, so a mistyped vector raises no
// error here; it shows up as a mismatch in the test that uses it.
QByteArray Hex(const char *Text) { return QByteArray::fromHex(Text); }

TEST(WebKeys, AgreeWithTheStandardsVectors) {
  // RFC 7748, 6.1: Alice's and Bob's keys and what they share.
  const auto Alice = WebKeys::KeyPairOf(Hex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
  const auto Bob = WebKeys::KeyPairOf(Hex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
  EXPECT_EQ(Alice.Public.toHex(), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  EXPECT_EQ(Bob.Public.toHex(), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
  // value_or turns a refused exchange into an empty array, so a failure is reported as a mismatch
  // instead of dereferencing an empty optional.
  EXPECT_EQ(WebKeys::Shared(Alice.Private, Bob.Public).value_or("").toHex(),
            "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
  // Two empty optionals would also compare equal; the fixed value expected just above is what
  // rules that out.
  EXPECT_EQ(WebKeys::Shared(Bob.Private, Alice.Public), WebKeys::Shared(Alice.Private, Bob.Public));
  // A peer's key of small order would give the all-zero key; a short one is no key.
  EXPECT_FALSE(WebKeys::Shared(Alice.Private, QByteArray(32, '\0')));
  EXPECT_FALSE(WebKeys::Shared(Alice.Private, Bob.Public.left(31)));
  // RFC 5869, A.1.
  EXPECT_EQ(WebKeys::Hkdf(QByteArray(22, '\x0b'), Range(0, 13), Range(0xf0, 10), 42).toHex(),
            "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
}

TEST(WebKeys, JoinAndSealAsThePagesLibraryDoesInTheWorkedExample) {
  // Fixed private keys make every later value reproducible. The steps build on each other: the
  // shared key and token give the secret, and the secret and shared key give the session keys, so
  // the first mismatch shows the step that broke.
  const auto Desktop = WebKeys::KeyPairOf(Range(0x40, 32));
  const auto Page = WebKeys::KeyPairOf(Range(0x60, 32));
  EXPECT_EQ(Desktop.Public.toHex(), "79a631eede1bf9c98f12032cdeadd0e7a079398fc786b88cc846ec89af85a51a");
  EXPECT_EQ(Page.Public.toHex(), "675dd574ed7789310b3d2e7681f3790b466c773b1521fecf36577958371ea52f");
  // Initialised by position. The four 16-byte ranges have no byte in common, so exchanging two of
  // them changes the handshake's content.
  const WebKeys::THandshake Handshake{Range(0x00, 16), Range(0x10, 16), Range(0x20, 16), Desktop.Public, Range(0x30, 16),
                                      Page.Public};
  const auto Shared = WebKeys::Shared(Desktop.Private, Page.Public);
  ASSERT_TRUE(Shared);
  EXPECT_EQ(Shared->toHex(), "d6fb939511b2381bc8599b4b8edc5968829450dfd7a87aebe78a703cd04cd54e");
  const QString Token = QStringLiteral("h3vB0Q-wcgMAMOyO9yJxxg");
  EXPECT_EQ(WebKeys::TokenProof(Token, Handshake).toHex(), "7204871178a75ca9350ab4bf7aa6bb9cc035336af00690166c4e4a3b9293383d");
  const QByteArray Secret = WebKeys::SecretFromToken(Token, *Shared, Handshake);
  EXPECT_EQ(Secret.toHex(), "90240822f831ee1854d7409cc086874c87fe977d9c4845edeb182e5d8c7ebcc1");
  EXPECT_EQ(WebKeys::SecretProof(Secret, Handshake).toHex(), "ac398bae710c391b738a59a2a85d20241a322e1d7397ca9191ce41acf5e4b231");
  const auto Keys = WebKeys::SessionKeys(*Shared, Secret, Handshake);
  EXPECT_EQ(Keys.ToDesktop.toHex(), "ea97799fc5fc624cac4b319a0de7916cb71c12e2a4acabc0592c952e85e8c2f3");
  EXPECT_EQ(Keys.ToPage.toHex(), "9a992c3b8cddde99ab29a558da030659b969fd5704081621267a45a0527a6a3d");
  // The desktop's end: the key it seals with comes first, the one it opens with second. The page's
  // end takes the same two the other way round.
  TWebSeal FromPage(Keys.ToPage, Keys.ToDesktop);
  // These 32 bytes carry a 15-byte payload, which leaves 17 for what the seal adds.
  const auto Ping = FromPage.Open(Hex("7e764c16692213d19c4bb75093076d5103cf213bda3e2767311d52e94acbd13c"));
  ASSERT_TRUE(Ping);
  EXPECT_EQ(Ping->Kind, TSealedKind::skText);
  EXPECT_EQ(Ping->Payload, R"({"type":"ping"})");
  // Without the shared key a secret, or a token read off the screen, gives other keys.
  EXPECT_NE(WebKeys::SessionKeys(QByteArray(32, '\1'), Secret, Handshake).ToDesktop, Keys.ToDesktop);
  EXPECT_NE(WebKeys::SecretFromToken(Token, QByteArray(32, '\1'), Handshake), Secret);
}

TEST(WebSeal, OpensEachMessageOnceInOrderUnalteredAndNothingAfterAFailure) {
  const QByteArray Up(32, 'u');
  const QByteArray Down(32, 'd');
  const struct {
    const char *Case;
    // Returns what is delivered in place of Next, the message that is due. Before has already been
    // opened and After is sealed later than Next, so handing over either unaltered tests order
    // alone.
    std::function<QByteArray(const QByteArray &Next, const QByteArray &After, const QByteArray &Before)> Instead;
  } Cases[] = {
      {"a bit flipped", [](const QByteArray &Next, const QByteArray &, const QByteArray &) { QByteArray M = Next; M[3] = static_cast<char>(M[3] ^ 0x20); return M; }},
      {"the tag cut", [](const QByteArray &Next, const QByteArray &, const QByteArray &) { return Next.chopped(1); }},
      {"a byte added", [](const QByteArray &Next, const QByteArray &, const QByteArray &) { return Next + '\0'; }},
      {"nothing", [](const QByteArray &, const QByteArray &, const QByteArray &) { return QByteArray(); }},
      {"reordered", [](const QByteArray &, const QByteArray &After, const QByteArray &) { return After; }},
      {"replayed", [](const QByteArray &, const QByteArray &, const QByteArray &Before) { return Before; }},
      {"reflected", [&](const QByteArray &, const QByteArray &, const QByteArray &) { return TWebSeal(Down, Up).Seal(TSealedKind::skBytes, "two"); }},
  };
  for (const auto &Case : Cases) {
    SCOPED_TRACE(Case.Case);
    // Each case needs a new pair, because a seal that has failed to open one message refuses the
    // rest.
    TWebSeal Page(Up, Down);
    TWebSeal Desktop(Down, Up);
    const QByteArray Before = Page.Seal(TSealedKind::skBytes, "one");
    const auto First = Desktop.Open(Before);
    ASSERT_TRUE(First);
    EXPECT_EQ(First->Kind, TSealedKind::skBytes);
    EXPECT_EQ(First->Payload, "one");
    EXPECT_EQ(Before.size(), 3 + TWebSeal::cOverhead);
    // Both are sealed before either is delivered, and in this order: Next has to be the page's
    // second message and After its third for the reordered case to skip one.
    const QByteArray Next = Page.Seal(TSealedKind::skBytes, "two");
    const QByteArray After = Page.Seal(TSealedKind::skBytes, "three");
    EXPECT_FALSE(Desktop.Open(Case.Instead(Next, After, Before)));
    // Next is genuine and was the one due, so its refusal comes from the failure before it and not
    // from its own bytes.
    EXPECT_FALSE(Desktop.Open(Next)); // nothing opens after it
  }
  // Each direction counts on its own.
  TWebSeal Page(Up, Down);
  TWebSeal Desktop(Down, Up);
  EXPECT_TRUE(Page.Open(Desktop.Seal(TSealedKind::skText, "pong")));
  EXPECT_TRUE(Desktop.Open(Page.Seal(TSealedKind::skText, "ping")));
  // The desktop's second message with the same text as its first; it opens as the next one in that
  // direction, although the page has sealed only one.
  EXPECT_TRUE(Page.Open(Desktop.Seal(TSealedKind::skText, "pong")));
}

} // namespace
