// The Qt application with its last-resort catch of handler errors, and the form list.
#include "Application.h"

#include "HandlerErrors.h"

#include <QApplication>

#include <stdexcept>

namespace {

/// Qt must never unwind an exception through its own frames: stop it at delivery.
class TGuardedQtApplication final : public QApplication {
public:
  using QApplication::QApplication;

  bool notify(QObject *Receiver, QEvent *Event) override {
    try {
      return QApplication::notify(Receiver, Event);
    } catch (...) {
      const QByteArray Class = Receiver ? Receiver->metaObject()->className() : "event";
      ReportHandlerError(Class.toStdString(), std::current_exception());
      return false;
    }
  }
};

} // namespace

TApplication::TApplication(int &Argc, char **Argv) : fArgc(Argc), fArgv(Argv) {}

TApplication::~TApplication() {
  while (!fForms.empty()) {
    auto Owned = std::move(fForms.back());
    fForms.pop_back();
    Owned.Form.reset();
    Owned.ClearReference();
  }
}

void TApplication::Initialize() {
  if (!fQtApplication)
    fQtApplication = std::make_unique<TGuardedQtApplication>(fArgc, fArgv);
}

void TApplication::Adopt(TFormPtr<TForm> Form, std::function<void()> ClearReference) {
  fForms.push_back({std::move(Form), std::move(ClearReference)});
}

int TApplication::Run() {
  if (!fQtApplication)
    throw std::logic_error("TApplication::Run before Initialize");
  if (!fForms.empty())
    fForms.front().Form->show();
  return QApplication::exec();
}
