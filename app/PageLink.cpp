// SPDX-License-Identifier: GPL-3.0-or-later
// The page's requests come on the window's thread, like the link's resources.
#include "PageLink.h"

#include "BoardFeed.h"
#include "ui/HandlerErrors.h"

#include <algorithm>
#include <cstdio>

namespace {

// Turns what the page server reports into board requests through fRequest, each under the name
// TBoard::WebDevice makes from the page's id. Actions and undos hand the board's status back as a
// reply, while progress gets none. A page that joins is followed by the feed, whose messages go
// out through the server's SendTo; Sessions() ends that for pages that have left. The byte views
// made here borrow the QByteArray, so they hold only while it lives unchanged.
std::span<const std::uint8_t> AsBytes(const QByteArray &Bytes) {
  return {reinterpret_cast<const std::uint8_t *>(Bytes.constData()), static_cast<std::size_t>(Bytes.size())};
}

// A page hears the same statuses as a LAN client, with words it can show.
TWebReply Reply(TResourceStatus Status) { return {static_cast<std::uint8_t>(Status), TBoard::StatusText(Status)}; }

} // namespace

TPageLink::TPageLink(TAdmissionGate &Gate, const TWebSettings &Settings, const QString &DesktopName, QSize Surface,
                     TRequest Request, TBoardFeed &Feed, QObject *Parent)
    : QObject(Parent), fServer(std::make_unique<TWebServer>(Gate, Settings)), fRequest(std::move(Request)),
      fFeed(Feed) {
  fServer->SetDesktopName(DesktopName);
  fServer->SetSurface(Surface);
  fServer->SetActionHandler([this](const QByteArray &Bytes, const TWebDevice &Device) {
    return Reply(fRequest({TRequestKind::rkAction, TBoard::WebDevice(Device.Id), AsBytes(Bytes), Device.Watching},
                          "WebServer.Action"));
  });
  fServer->SetProgressHandler([this](const QByteArray &Bytes, const TWebDevice &Device) {
    CallReported("WebServer.Progress", [&] {
      fRequest({TRequestKind::rkProgress, TBoard::WebDevice(Device.Id), AsBytes(Bytes), Device.Watching},
               "WebServer.Progress");
    });
  });
  fServer->SetUndoHandler([this](const TWebDevice &Device) {
    return Reply(
        fRequest({TRequestKind::rkUndoStroke, TBoard::WebDevice(Device.Id), {}, Device.Watching}, "WebServer.Undo"));
  });
  // Id is captured by value, so the feed's callback does not depend on the signal's argument,
  // which is only a reference.
  connect(fServer.get(), &TWebServer::PageJoined, this, [this](const QByteArray &Id) {
    CallReported("WebServer.PageJoined", [&] {
      fFeed.Follow(TBoard::WebDevice(Id), [Server = fServer.get(), Id](const QByteArray &Message) {
        Server->SendTo(Id, Message);
      });
    });
  });
  connect(fServer.get(), &TWebServer::SessionsChanged, this,
          [this] { CallReported("WebServer.SessionsChanged", [this] { Sessions(); }); });
  // Listening comes after the handlers and connections are in place. A failure is printed and
  // construction goes on.
  if (!fServer->Listen())
    std::fprintf(stderr, "TolvaneDesktop: the drawing page is not served: %s\n", qPrintable(fServer->ErrorText()));
}

TPageLink::~TPageLink() = default;

void TPageLink::Sessions() {
  std::vector<QByteArray> Joined;
  for (const TWebDevice &Device : fServer->Joined())
    Joined.push_back(Device.Id);
  // Pages in the old list but not in the new one have left: with fJoined {A, B} and Joined {B, C},
  // only A is unfollowed and sent rkLeave. C gets its feed through PageJoined, not here.
  for (const QByteArray &Id : fJoined)
    if (std::find(Joined.begin(), Joined.end(), Id) == Joined.end()) {
      fFeed.Unfollow(TBoard::WebDevice(Id));
      fRequest({TRequestKind::rkLeave, TBoard::WebDevice(Id), {}}, "WebServer.SessionsChanged");
    }
  // Stored before the signal, so a slot that leads back here compares with the new list and no
  // page leaves twice.
  fJoined = std::move(Joined);
  emit SessionsChanged();
}
