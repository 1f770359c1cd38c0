// TApplication: starts Qt, makes the program's forms and runs the event loop.
#pragma once

#include "Form.h"

#include <functional>
#include <memory>
#include <vector>

class QApplication;

/// Owns the Qt application and every form it made; the forms are destroyed (OnDestroy
/// first) before Qt shuts down. An exception escaping any event handler, including ones
/// Qt calls directly, is reported on one line of standard error and the loop goes on.
class TApplication {
public:
  /// Argc and Argv must outlive the application, as Qt keeps them.
  TApplication(int &Argc, char **Argv);
  TApplication(const TApplication &) = delete;
  TApplication &operator=(const TApplication &) = delete;
  ~TApplication();

  /// Starts Qt, which takes its own options (-platform, -display, ...) from the command line.
  void Initialize();

  /// Makes a form of that class and stores it in Reference until the application ends.
  /// The first form made is the main form: Run shows it, and closing it ends Run.
  template <class TFormClass> void CreateForm(TFormClass *&Reference) {
    auto Form = ::CreateForm<TFormClass>();
    Reference = Form.get();
    Adopt(TFormPtr<TForm>(Form.release()), [&Reference] { Reference = nullptr; });
  }

  /// Shows the main form and runs the event loop until the last window closes.
  int Run();

private:
  void Adopt(TFormPtr<TForm> Form, std::function<void()> ClearReference);

  int &fArgc;
  char **fArgv;
  std::unique_ptr<QApplication> fQtApplication;
  struct TOwnedForm {
    TFormPtr<TForm> Form;
    std::function<void()> ClearReference;
  };
  std::vector<TOwnedForm> fForms; // after fQtApplication: destroyed before it
};
