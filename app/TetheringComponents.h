// SPDX-License-Identifier: GPL-3.0-or-later
// The tethering layer's manager and app profile as QObjects of the window, with their
// events as signals.
#pragma once

#include "tether/TetheringAppProfile.h"
#include "tether/TetheringManager.h"

#include <QObject>

#include <optional>

/// A TTetheringManager owned by the window. Its events are raised on the thread that made
/// it (the main thread) and emitted as signals there.
class TTetheringManagerComponent final : public QObject, public TTetheringManager {
  Q_OBJECT

public:
  /// Settings says where the manager listens: the documented defaults, or test ports.
  explicit TTetheringManagerComponent(TTetheringSettings Settings = {}, QObject *Parent = nullptr);

signals:
  void UnPairManager(const TTetheringManagerInfo &AManagerInfo);
  void PairedManager(const TTetheringManagerInfo &AManagerInfo);
  void LostConnection(const TTetheringManagerInfo &AManagerInfo);
  /// The admission code on show changed; nothing: no code is on show.
  void AdmissionCode(const std::optional<TPendingCode> &ACode);
  void Admitted(const TTetheringManagerInfo &AManagerInfo);
};

/// A TTetheringAppProfile of a TTetheringManagerComponent, owned by the window; the manager
/// must outlive it. AfterConnectProfile is emitted on the communication thread,
/// ResourceReceived on the main thread; both carry references that live only during the
/// emission, so their slots must be connected with Qt::DirectConnection.
class TTetheringAppProfileComponent final : public QObject, public TTetheringAppProfile {
  Q_OBJECT

public:
  explicit TTetheringAppProfileComponent(TTetheringManagerComponent &AManager, QObject *Parent = nullptr);

signals:
  void AfterConnectProfile(const TTetheringProfileInfo &AProfileInfo);
  void ResourceReceived(const TRemoteResource &AResource);
};
