// SPDX-License-Identifier: GPL-3.0-or-later
// The tethering layer on loopback, every session over TLS: latency from SendStream to the
// receiving handler having the bytes (median and p99) beside a plain TCP round trip of the
// same bytes, throughput of small actions and of 1,000-point strokes with none lost, and the
// time a remembered device takes to join (connect, TLS handshake, greeting, proof).
#include "BenchRatio.h"

#include "admission/AdmissionGate.h"
#include "admission/DeviceStore.h"
#include "rtl/Stream.h"
#include "tether/TetheringAppProfile.h"
#include "tether/TetheringManager.h"
#include "tether/TlsThread.h"

#include <QCoreApplication>
#include <QThread>

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;
constexpr std::int64_t cSmall = 20;         // a colour or pen-width action
constexpr std::int64_t cStroke = 12 + 8000; // a 1,000-point stroke

// The receiving side: a manager and profile created on a thread of their own, which is
// their "main" thread, so the handler runs while the bench thread blocks in SendStream.
struct TReceiver {
  TReceiver() : Manager(TTetheringSettings::Loopback()), Profile(Manager) {
    Profile.SetGroup(cTolvaneGroup);
    Profile.OnResourceReceived = [this](TTetheringAppProfile &, const TRemoteResource &Resource) {
      auto &Stream = Resource.Value.AsStream();
      std::vector<std::uint8_t> Bytes(static_cast<std::size_t>(Stream.Size()));
      Stream.ReadBuffer(Bytes.data(), Stream.Size());
      benchmark::DoNotOptimize(Bytes.data());
      const std::lock_guard Lock(Mutex);
      LastArrival = TClock::now();
      ++Count;
      Arrived.notify_all();
    };
  }
  TTetheringManager Manager;
  TTetheringAppProfile Profile;
  std::mutex Mutex;
  std::condition_variable Arrived;
  std::int64_t Count = 0;
  TClock::time_point LastArrival;
};

class TLink {
public:
  TLink() : fApp(fArgc, fArgv) {
    fWorker.start();
    fAnchor.moveToThread(&fWorker);
    QMetaObject::invokeMethod(&fAnchor, [this] { Receiver = std::make_unique<TReceiver>(); }, Qt::BlockingQueuedConnection);
    Sender = std::make_unique<TTetheringManager>(TTetheringSettings::Loopback());
    SenderProfile = std::make_unique<TTetheringAppProfile>(*Sender);
    SenderProfile->SetGroup(cTolvaneGroup);
    TTetheringManagerInfo Desktop;
    Desktop.Address = "127.0.0.1";
    Desktop.TcpPort = Receiver->Manager.TcpPort();
    Ready = Sender->PairManager(Desktop) && SenderProfile->Connect(Receiver->Profile.Info());
    Target = Receiver->Profile.Info();
  }
  ~TLink() {
    SenderProfile.reset();
    Sender.reset();
    QMetaObject::invokeMethod(&fAnchor, [this] { Receiver.reset(); }, Qt::BlockingQueuedConnection);
    fWorker.quit();
    fWorker.wait();
  }

  [[nodiscard]] std::int64_t Received() {
    const std::lock_guard Lock(Receiver->Mutex);
    return Receiver->Count;
  }
  /// Waits until the receiver has handled Count resources; false after 3 s.
  bool WaitReceived(std::int64_t Count) {
    std::unique_lock Lock(Receiver->Mutex);
    return Receiver->Arrived.wait_for(Lock, std::chrono::seconds(3), [&] { return Receiver->Count >= Count; });
  }

  std::unique_ptr<TReceiver> Receiver;
  std::unique_ptr<TTetheringManager> Sender;
  std::unique_ptr<TTetheringAppProfile> SenderProfile;
  TTetheringProfileInfo Target;
  bool Ready = false;

private:
  int fArgc = 1;
  char fName[8] = "bench";
  char *fArgv[2] = {fName, nullptr};
  QCoreApplication fApp;
  TTlsThread fWorker;
  QObject fAnchor;
};

// The link, once paired and connected; otherwise the benchmark is skipped.
TLink *ReadyLink(benchmark::State &State) {
  static TLink Instance;
  if (Instance.Ready)
    return &Instance;
  State.SkipWithError("pairing on loopback failed");
  return nullptr;
}

// Median and p99 of the per-iteration latencies, as counters in microseconds.
void ReportLatencies(benchmark::State &State, std::vector<double> &Micros) {
  if (Micros.empty())
    return;
  std::sort(Micros.begin(), Micros.end());
  State.counters["median_us"] = Micros[Micros.size() / 2];
  State.counters["p99_us"] = Micros[std::min(Micros.size() - 1, Micros.size() * 99 / 100)];
}

double &PlainMedianMicros(std::int64_t Bytes) {
  static double Small = 0;
  static double Stroke = 0;
  return Bytes == cSmall ? Small : Stroke;
}

int NoDelaySocket() {
  const int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
  const int One = 1;
  ::setsockopt(Socket, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
  return Socket;
}

bool ReadAll(int Socket, std::uint8_t *Buffer, std::size_t Count) {
  while (Count > 0) {
    const auto Got = ::read(Socket, Buffer, Count);
    if (Got <= 0)
      return false;
    Buffer += Got;
    Count -= static_cast<std::size_t>(Got);
  }
  return true;
}

// The baseline: the same bytes over a plain blocking TCP socket on loopback, answered with
// one byte once all of them arrived.
void BM_PlainTcpRoundTrip(benchmark::State &State) {
  const auto Bytes = static_cast<std::size_t>(State.range(0));
  const int Listener = NoDelaySocket();
  sockaddr_in Address{};
  Address.sin_family = AF_INET;
  Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t Length = sizeof Address;
  ::bind(Listener, reinterpret_cast<sockaddr *>(&Address), sizeof Address);
  ::listen(Listener, 1);
  ::getsockname(Listener, reinterpret_cast<sockaddr *>(&Address), &Length);
  std::thread Echo([&] {
    const int Peer = ::accept(Listener, nullptr, nullptr);
    const int One = 1;
    ::setsockopt(Peer, IPPROTO_TCP, TCP_NODELAY, &One, sizeof One);
    std::vector<std::uint8_t> Buffer(Bytes);
    const std::uint8_t Ack = 1;
    while (ReadAll(Peer, Buffer.data(), Bytes) && ::write(Peer, &Ack, 1) == 1) {
    }
    ::close(Peer);
  });
  const int Client = NoDelaySocket();
  ::connect(Client, reinterpret_cast<sockaddr *>(&Address), sizeof Address);
  std::vector<std::uint8_t> Payload(Bytes, 7);
  std::vector<double> Micros;
  for (auto _ : State) {
    const auto Start = TClock::now();
    std::uint8_t Ack = 0;
    if (::write(Client, Payload.data(), Bytes) != static_cast<ssize_t>(Bytes) || !ReadAll(Client, &Ack, 1)) {
      State.SkipWithError("plain TCP round trip failed");
      break;
    }
    const std::chrono::duration<double> Took = TClock::now() - Start;
    State.SetIterationTime(Took.count());
    Micros.push_back(Took.count() * 1e6);
  }
  ::close(Client);
  Echo.join();
  ::close(Listener);
  ReportLatencies(State, Micros);
  if (!Micros.empty())
    PlainMedianMicros(State.range(0)) = State.counters["median_us"];
}

void BM_TetherSendToHandler(benchmark::State &State) {
  auto *Ready = ReadyLink(State);
  if (Ready == nullptr)
    return;
  auto &L = *Ready;
  TMemoryStream Stream;
  Stream.SetSize(State.range(0));
  std::vector<double> Micros;
  for (auto _ : State) {
    const auto Before = L.Received();
    const auto Start = TClock::now();
    if (!L.SenderProfile->SendStream(L.Target, cSceneUpdateHint, Stream) || !L.WaitReceived(Before + 1)) {
      State.SkipWithError("a resource was not acknowledged or not handled");
      break;
    }
    TClock::time_point Arrival;
    {
      const std::lock_guard Lock(L.Receiver->Mutex);
      Arrival = L.Receiver->LastArrival;
    }
    const std::chrono::duration<double> Took = Arrival - Start;
    State.SetIterationTime(Took.count());
    Micros.push_back(Took.count() * 1e6);
  }
  ReportLatencies(State, Micros);
  if (const double Plain = PlainMedianMicros(State.range(0)); Plain > 0) {
    State.counters["budget_us"] = 2 * Plain + 1000; // median within 2 x plain RTT + 1 ms
    State.counters["within_budget"] = State.counters["median_us"] <= 2 * Plain + 1000 ? 1 : 0;
  }
}

// Resources per second as a client pushes them, each waiting for its acknowledgement.
void BM_TetherThroughput(benchmark::State &State) {
  auto *Ready = ReadyLink(State);
  if (Ready == nullptr)
    return;
  auto &L = *Ready;
  TMemoryStream Stream;
  Stream.SetSize(State.range(0));
  const auto First = L.Received();
  std::int64_t Sent = 0;
  for (auto _ : State) {
    if (!L.SenderProfile->SendStream(L.Target, cSceneUpdateHint, Stream)) {
      State.SkipWithError("a resource was not acknowledged");
      break;
    }
    ++Sent;
  }
  L.WaitReceived(First + Sent);
  State.SetItemsProcessed(Sent);
  State.SetBytesProcessed(Sent * State.range(0));
  State.counters["lost"] = static_cast<double>(First + Sent - L.Received());
}

// From nothing to admitted, as a device the desktop remembers joins again: TCP connect, TLS
// handshake, greeting, the profile's connect, the challenge and the proof of its secret.
void BM_TetherJoin(benchmark::State &State) {
  auto *Ready = ReadyLink(State);
  if (Ready == nullptr)
    return;
  auto &L = *Ready;
  TDeviceStore Store({});
  auto Gate = std::make_shared<TAdmissionGate>(Store);
  Gate->SetFixedCode(QStringLiteral("123456"));
  L.Receiver->Manager.SetAdmissionGate(Gate);
  TTetheringManager Client(TTetheringSettings::Loopback());
  TTetheringAppProfile Profile(Client);
  Profile.SetGroup(cTolvaneGroup);
  TTetheringManagerInfo Desktop;
  Desktop.Address = "127.0.0.1";
  Desktop.TcpPort = L.Receiver->Manager.TcpPort();
  const QByteArray Device(16, 'j');
  using enum TetherProtocol::TAdmitMethod;
  QByteArray Secret;
  if (Client.PairManager(Desktop)) {
    const auto Paired = Client.PairedManagers().at(0);
    (void)Client.Admit(Paired, {amAsk, Device, {}, {}});
    Secret = Client.Admit(Paired, {amCode, Device, {}, QStringLiteral("123456")}).Secret;
  }
  if (Secret.isEmpty()) {
    State.SkipWithError("the first admission by code failed");
    return;
  }
  std::vector<double> Micros;
  for (auto _ : State) {
    Client.SetEnabled(false); // a new session for each join
    Client.SetEnabled(true);
    const auto Start = TClock::now();
    const bool Joined = Client.PairManager(Desktop) && Profile.Connect(L.Target) &&
                        Client.Admit(Client.PairedManagers().at(0), {amProof, Device, Secret, {}}).Status ==
                            TAdmissionStatus::asAdmitted;
    const std::chrono::duration<double> Took = TClock::now() - Start;
    if (!Joined) {
      State.SkipWithError("a join failed");
      break;
    }
    State.SetIterationTime(Took.count());
    Micros.push_back(Took.count() * 1e6);
  }
  ReportLatencies(State, Micros);
}

BENCHMARK(BM_PlainTcpRoundTrip)->Arg(cSmall)->Arg(cStroke)->UseManualTime()->Iterations(3000);
BENCHMARK(BM_TetherSendToHandler)->Arg(cSmall)->Arg(cStroke)->UseManualTime()->Iterations(3000);
BENCHMARK(BM_TetherThroughput)->Arg(cSmall)->Arg(cStroke)->MinTime(1.0)->UseRealTime();
// Last: it puts a gate on the receiver.
BENCHMARK(BM_TetherJoin)->UseManualTime()->Iterations(200);

const bool cRatios = RegisterBenchRatios({
    {"BM_TetherSendToHandler/20/iterations:3000/manual_time", "BM_PlainTcpRoundTrip/20/iterations:3000/manual_time",
     "mean latency of a small action / plain TCP round trip", 0},
    {"BM_TetherSendToHandler/8012/iterations:3000/manual_time", "BM_PlainTcpRoundTrip/8012/iterations:3000/manual_time",
     "mean latency of a 1,000-point stroke / plain TCP round trip", 0},
});

} // namespace
