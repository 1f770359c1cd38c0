// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the page's JSON messages, hex fields of exact sizes.
#include "web/WebMessages.h"

#include <QJsonDocument>

namespace {

// Exactly Size bytes as hex (either case), else empty.
QByteArray HexField(const QJsonObject &Message, const char *Key, int Size) {
  const QString Text = Message.value(QLatin1String(Key)).toString();
  if (Text.size() != 2 * Size)
    return {};
  for (const QChar C : Text)
    if (!(C >= QLatin1Char('0') && C <= QLatin1Char('9')) && !(C.toLower() >= QLatin1Char('a') && C.toLower() <= QLatin1Char('f')))
      return {};
  return QByteArray::fromHex(Text.toLatin1());
}

} // namespace

std::optional<QJsonObject> ParsePageMessage(const QString &Text, qint64 MaxBytes) {
  // The cap is on the bytes that came, in UTF-8: a character may take up to four of them.
  const QByteArray Bytes = Text.toUtf8();
  if (Bytes.size() > MaxBytes)
    return std::nullopt;
  QJsonParseError Error;
  const QJsonDocument Document = QJsonDocument::fromJson(Bytes, &Error);
  if (Error.error != QJsonParseError::NoError || !Document.isObject())
    return std::nullopt;
  return Document.object();
}

int JoinVersion(const QJsonObject &Message) {
  const QJsonValue Version = Message.value(QStringLiteral("version"));
  return Version.isDouble() ? Version.toInt(0) : 0;
}

std::optional<TJoinRequest> ParseJoin(const QJsonObject &Message) {
  TJoinRequest Join;
  Join.Device = HexField(Message, "device", 16);
  Join.Nonce = HexField(Message, "nonce", 16);
  Join.Key = HexField(Message, "key", 32);
  if (Join.Device.isEmpty() || Join.Device == QByteArray(16, '\0') || Join.Nonce.isEmpty() || Join.Key.isEmpty())
    return std::nullopt;
  Join.Name = Message.value(QStringLiteral("name")).toString().left(64).simplified();
  const QJsonValue With = Message.value(QStringLiteral("with"));
  if (With == QLatin1String("token"))
    Join.With = TJoinProof::jpToken;
  else if (With == QLatin1String("secret"))
    Join.With = TJoinProof::jpSecret;
  else if (!With.isUndefined())
    return std::nullopt;
  Join.Proof = HexField(Message, "proof", 32);
  return Join;
}
