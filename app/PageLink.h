// SPDX-License-Identifier: GPL-3.0-or-later
// TPageLink: the drawing page's server, wired to the board the way the LAN link is: a page's
// actions, undos and strokes in progress are requests to the board, a joined page follows
// the board, and a page that leaves takes its stroke in progress with it.
#pragma once

#include "board/Board.h"
#include "web/WebServer.h"

#include <QObject>
#include <QSize>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class TAdmissionGate;
class TBoardFeed;

class TPageLink final : public QObject {
  Q_OBJECT

public:
  /// What hands a request to the board (TfrmMain::BoardRequest), on the window's thread.
  using TRequest = std::function<TResourceStatus(const TBoardRequest &Request, std::string_view Where)>;

  /// Feed must outlive the link.
  TPageLink(TAdmissionGate &Gate, const TWebSettings &Settings, const QString &DesktopName, QSize Surface,
            TRequest Request, TBoardFeed &Feed, QObject *Parent = nullptr);
  ~TPageLink() override;

  [[nodiscard]] TWebServer &Server() const { return *fServer; }

signals:
  /// Pages joined or left.
  void SessionsChanged();

private:
  void Sessions();

  std::unique_ptr<TWebServer> fServer;
  TRequest fRequest;
  TBoardFeed &fFeed;
  std::vector<QByteArray> fJoined; // the pages joined when last told
};
