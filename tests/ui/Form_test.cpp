// TForm: loading from a definition, the component registry, alignment, keys and the
// reporting of exceptions that escape handlers.
#include "UiTestSupport.h"

#include "ui/Form.h"
#include "ui/Panel.h"
#include "ui/SpeedButton.h"

#include <QKeyEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

/// A non-visual component of the kind other layers add: its own Sender type and events.
class TPinger final : public TComponent {
public:
  std::string Text;
  std::function<void(TPinger &Sender, const std::string &AMessage)> OnPing;

  // OnPing must be bound first: calling an empty std::function throws std::bad_function_call.
  void Ping(const std::string &Message) { OnPing(*this, Message); }

  // Takes the one setting of its own and hands other names to the base class.
  void SetProperty(std::string_view Name, const TPropertyValue &Value) override {
    if (Name == "Text")
      Text = AsString(Name, Value);
    else
      TComponent::SetProperty(Name, Value);
  }
  void SetEvent(std::string_view Name, const TPublishedHandler &Handler) override {
    if (Name == "OnPing")
      AssignEvent(OnPing, Name, Handler);
    else
      TComponent::SetEvent(Name, Handler);
  }
};

// Extends a copy of the standard registry with TPinger, once per process; both form classes here
// load from it.
const TComponentRegistry &TestClasses() {
  static const TComponentRegistry cClasses = [] {
    auto Classes = TComponentRegistry::Standard();
    Classes.Register<TPinger>("TPinger");
    return Classes;
  }();
  return cClasses;
}

/// A form whose handlers record what reached them.
class TTestForm final : public TForm {
public:
  // Handlers are published under the names that the definitions' events use. RequiredPanel ties
  // fPanel to a component of that name; left empty, no such component is demanded.
  explicit TTestForm(const TFormDefinition &Definition, std::string RequiredPanel = {})
      : TForm(Definition, TestClasses()) {
    PublishHandler("Clicked", &TTestForm::Clicked);
    PublishHandler("KeyDown", &TTestForm::KeyDown);
    PublishHandler("Pinged", &TTestForm::Pinged);
    if (!RequiredPanel.empty())
      PublishComponent(std::move(RequiredPanel), fPanel);
  }

  void Clicked(TObject &Sender) { ClickSenders.push_back(&Sender); }
  void KeyDown(TObject &, TVirtualKey &Key, char16_t &KeyChar, TShiftState Shift) {
    // Recorded before the clearing below, so Keys holds the values that arrived even when the
    // handler zeroes them.
    Keys.push_back({Key, KeyChar, Shift});
    // Key and KeyChar are references, so zeroing both tells the form that the key was handled.
    if (ClearKeys) {
      Key = 0;
      KeyChar = 0;
    }
  }
  void Pinged(TPinger &Sender, const std::string &Message) { Pings.emplace_back(&Sender, Message); }

  struct TKeySeen {
    TVirtualKey Key;
    char16_t KeyChar;
    TShiftState Shift;
  };
  std::vector<TObject *> ClickSenders;
  std::vector<TKeySeen> Keys;
  std::vector<std::pair<TPinger *, std::string>> Pings;
  bool ClearKeys = false;
  TPanel *fPanel = nullptr;
};

template <class T> T &Find(const TForm &Form, std::string_view Name) {
  // The cast yields null both for an unknown name and for a component of another class, so either
  // one ends in the exception.
  auto *Found = dynamic_cast<T *>(Form.FindComponent(Name));
  if (Found == nullptr)
    throw std::logic_error("no such component");
  return *Found;
}

TFormObject Panel(std::string Name, std::string Align, int Width, int Height,
                  std::vector<TFormObject> Children = {}) {
  return {.Name = std::move(Name), .ClassName = "TPanel",
          .Settings = {{"Align", std::move(Align)}, {"Width", Width}, {"Height", Height}},
          .Children = std::move(Children)};
}

TFormDefinition FormOf(std::vector<TFormObject> Children, std::vector<TFormEvent> Events = {}) {
  // The client area of 300 by 200 is what the expected rectangles in the layout test are worked
  // out from.
  return {.Name = "frmTest", .ClassName = "TTestForm",
          .Settings = {{"Caption", "Test"}, {"ClientWidth", 300}, {"ClientHeight", 200}},
          .Events = std::move(Events), .Children = std::move(Children)};
}

const TFormObject cButton{.Name = "btn", .ClassName = "TSpeedButton",
                          .Settings = {{"Align", "alLeft"}, {"Width", 60}, {"Text", "Go"}},
                          .Events = {{"OnClick", "Clicked"}}};

// Gives the Qt button inside the control, since simulated clicks must go to that child widget. The
// child has to exist, as the pointer is dereferenced unchecked.
QAbstractButton &ButtonOf(TSpeedButton &Button) { return *Button.findChild<QAbstractButton *>(); }

/// A form that logs OnCreate and OnDestroy with what it holds at the time.
struct TProbeForm final : public TForm {
  // Log is held by reference and written again on destruction, so the vector must outlive the
  // form.
  TProbeForm(const TFormDefinition &Definition, std::vector<std::string> &ALog)
      : TForm(Definition, TestClasses()), Log(ALog) {
    PublishHandler("Created", &TProbeForm::Created);
    PublishHandler("Destroyed", &TProbeForm::Destroyed);
  }
  void Created(TObject &Sender) { Log.push_back(Describe("create", Sender)); }
  void Destroyed(TObject &Sender) { Log.push_back(Describe("destroy", Sender)); }
  // Looking up "bar" at the moment of the event shows whether the components exist then; comparing
  // addresses shows whether the form itself is the sender.
  std::string Describe(const char *What, TObject &Sender) const {
    return std::string(What) + (&Sender == this ? " self" : " other") +
           (FindComponent("bar") != nullptr ? " with bar" : " without bar");
  }
  std::vector<std::string> &Log;
};

} // namespace

TEST(FormLoad, MakesConfiguresAndBindsEveryObject) {
  auto Form = CreateForm<TTestForm>(FormOf(
      {Panel("bar", "alTop", 300, 30, {cButton}),
       {.Name = "pinger", .ClassName = "TPinger", .Settings = {{"Text", "hello"}},
        .Events = {{"OnPing", "Pinged"}}}}));
  EXPECT_EQ(Form->Name(), "frmTest");
  EXPECT_EQ(Form->Caption(), "Test");
  EXPECT_EQ(Form->ClientWidth(), 300);
  EXPECT_EQ(Form->ClientHeight(), 200);

  auto &Button = Find<TSpeedButton>(*Form, "btn");
  EXPECT_EQ(Button.Text(), "Go");
  // Parent and owner differ: the button sits inside the panel, but the form owns it however deep
  // it is nested.
  EXPECT_EQ(Button.parentWidget(), &Find<TPanel>(*Form, "bar"));
  EXPECT_EQ(Button.Owner(), Form.get());

  // A class registered from outside the UI layer, with an event of its own signature.
  auto &Pinger = Find<TPinger>(*Form, "pinger");
  EXPECT_EQ(Pinger.Text, "hello");
  Pinger.Ping("one");
  ASSERT_EQ(Form->Pings.size(), 1U);
  EXPECT_EQ(Form->Pings[0].first, &Pinger);
  EXPECT_EQ(Form->Pings[0].second, "one");
}

TEST(FormLoad, ComponentFieldsAreFilledByName) {
  auto Form = CreateForm<TTestForm>(FormOf({Panel("bar", "alTop", 300, 30)}), "bar");
  // Compares addresses, so the field must point at the very panel the form lists under that name.
  EXPECT_EQ(Form->fPanel, &Find<TPanel>(*Form, "bar"));
}

TEST(FormLoad, BrokenDefinitionsAreRejected) {
  // Each row breaks one rule, and What names it if the row fails. The last two rows depend on
  // RequiredPanel: "bar" is absent from the form, while "btn" is there but is a TSpeedButton and
  // not a TPanel.
  const struct {
    const char *What;
    TFormDefinition Definition;
    std::string RequiredPanel;
  } cCases[] = {
      {"unknown class", FormOf({{.Name = "x", .ClassName = "TNoSuchClass"}}), {}},
      {"unknown setting", FormOf({{.Name = "p", .ClassName = "TPanel", .Settings = {{"Colour", 1}}}}), {}},
      {"value of the wrong kind", FormOf({{.Name = "p", .ClassName = "TPanel", .Settings = {{"Width", "wide"}}}}), {}},
      {"unknown enumerator", FormOf({Panel("p", "alBottom", 1, 1)}), {}},
      {"unknown event", FormOf({{.Name = "p", .ClassName = "TPanel", .Events = {{"OnClick", "Clicked"}}}}), {}},
      {"unknown handler", FormOf({}, {{"OnCreate", "NoSuchHandler"}}), {}},
      {"handler of other parameters", FormOf({}, {{"OnCreate", "KeyDown"}}), {}},
      {"repeated name", FormOf({Panel("p", "alTop", 1, 1), Panel("p", "alTop", 1, 1)}), {}},
      {"non-visual holder", FormOf({{.Name = "q", .ClassName = "TPinger", .Children = {cButton}}}), {}},
      {"missing component field", FormOf({}), "bar"},
      {"component field of another class", FormOf({cButton}), "btn"},
  };
  for (const auto &Case : cCases)
    EXPECT_THROW(CreateForm<TTestForm>(Case.Definition, Case.RequiredPanel), EFormError) << Case.What;
}

TEST(FormLayout, EdgesFirstThenClientAndHiddenControlsTakeNoRoom) {
  // The client panel is listed first on purpose: it must still get only the room the edge panels
  // leave.
  auto Form = CreateForm<TTestForm>(FormOf({Panel("client", "alClient", 1, 1), Panel("left", "alLeft", 40, 1),
                                            Panel("top1", "alTop", 1, 20), Panel("top2", "alTop", 1, 30)}));
  ShowAndWait(*Form);
  const auto Geometry = [&Form](const char *Name) { return Find<TPanel>(*Form, Name).geometry(); };
  // The tops stack in listed order and take 20 + 30 = 50 rows. The left panel gets the remaining
  // 200 - 50 = 150 rows, and the client starts at x 40 with 300 - 40 = 260 columns.
  EXPECT_EQ(Geometry("top1"), QRect(0, 0, 300, 20));
  EXPECT_EQ(Geometry("top2"), QRect(0, 20, 300, 30));
  EXPECT_EQ(Geometry("left"), QRect(0, 50, 40, 150));
  EXPECT_EQ(Geometry("client"), QRect(40, 50, 260, 150));

  // With top1 hidden, top2 moves up to y 0 and only 30 rows are taken, leaving 170. At the new
  // width of 400 the client gets 400 - 40 = 360 columns.
  Find<TPanel>(*Form, "top1").SetVisible(false);
  Form->SetWidth(400);
  Settle();
  EXPECT_EQ(Geometry("top2"), QRect(0, 0, 400, 30));
  EXPECT_EQ(Geometry("client"), QRect(40, 30, 360, 170));
}

TEST(FormKeys, OnKeyDownGetsVirtualKeyCharAndShiftAndMayMarkTheKeyHandled) {
  auto Form = CreateForm<TTestForm>(FormOf({cButton}, {{"OnKeyDown", "KeyDown"}}));
  ShowAndWait(*Form);
  QTest::mouseClick(&ButtonOf(Find<TSpeedButton>(*Form, "btn")), Qt::LeftButton); // takes no focus
  // The left four columns are the input, the right three what the handler must see. Ctrl+Alt+F5
  // carries no text, so its character is 0 while the virtual key is still set.
  const struct {
    bool ClearKeys;
    Qt::Key QtKey;
    Qt::KeyboardModifiers Modifiers;
    const char *Text;
    TVirtualKey Key;
    char16_t KeyChar;
    TShiftState Shift;
  } cCases[] = {
      {false, Qt::Key_Escape, Qt::NoModifier, "\x1b", 27, u'\x1b', {}},
      {false, Qt::Key_A, Qt::ShiftModifier, "A", 'A', u'A', {TShiftStateItem::ssShift}},
      {true, Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier, "", 0x74, 0,
       {TShiftStateItem::ssCtrl, TShiftStateItem::ssAlt}},
  };
  for (const auto &Case : cCases) {
    Form->Keys.clear();
    Form->ClearKeys = Case.ClearKeys;
    QKeyEvent Event(QEvent::KeyPress, Case.QtKey, Case.Modifiers, QString::fromLatin1(Case.Text));
    // sendEvent delivers before it returns, so Keys and the accepted flag can be checked straight
    // away.
    QCoreApplication::sendEvent(Form.get(), &Event);
    ASSERT_EQ(Form->Keys.size(), 1U) << Case.Text;
    EXPECT_EQ(Form->Keys[0].Key, Case.Key);
    EXPECT_EQ(Form->Keys[0].KeyChar, Case.KeyChar);
    EXPECT_EQ(Form->Keys[0].Shift, Case.Shift);
    // A QKeyEvent starts out accepted, so false here means the form actively ignored the key that
    // its handler left alone.
    EXPECT_EQ(Event.isAccepted(), Case.ClearKeys) << "handled exactly when the handler cleared both";
  }
  // Keys typed at the window after the button was clicked still reach the form.
  Form->Keys.clear();
  // ClearKeys is still true from the last row, which does not matter here because the handler
  // records before it clears.
  QTest::keyClick(Form.get(), Qt::Key_Escape);
  ASSERT_EQ(Form->Keys.size(), 1U);
  EXPECT_EQ(Form->Keys[0].Key, cvkEscape);
}

TEST(FormEvents, OnCreateAfterLoadingAndOnDestroyBeforeTheComponentsGo) {
  std::vector<std::string> Log;
  const auto Definition =
      FormOf({Panel("bar", "alTop", 1, 10)}, {{"OnCreate", "Created"}, {"OnDestroy", "Destroyed"}});
  // Resetting the returned pointer destroys the form at once, so both events are in Log before the
  // comparison.
  CreateForm<TProbeForm>(Definition, Log).reset();
  EXPECT_EQ(Log, (std::vector<std::string>{"create self with bar", "destroy self with bar"}));
}

TEST(HandlerErrors, AThrowingHandlerIsReportedOnOneLineAndTheWindowGoesOn) {
  auto Form = CreateForm<TTestForm>(FormOf({cButton}));
  ShowAndWait(*Form);
  auto &Button = Find<TSpeedButton>(*Form, "btn");
  // Keeps the handler that loading bound to Clicked, so that it can be put back after the throwing
  // one.
  const auto Recording = Button.OnClick;
  // The line break in the message is deliberate: the report must turn it into a space to stay on
  // one line.
  Button.OnClick = [](TObject &) { throw std::runtime_error("boom\nsecond line"); };

  testing::internal::CaptureStderr();
  QTest::mouseClick(&ButtonOf(Button), Qt::LeftButton);
  const std::string Errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(LineCount(Errors), 1) << Errors;
  // The report has to name the component and its event, so that a reader can tell which handler
  // threw.
  EXPECT_NE(Errors.find("btn.OnClick"), std::string::npos) << Errors;
  EXPECT_NE(Errors.find("boom second line"), std::string::npos) << Errors;

  Button.OnClick = Recording;
  QTest::mouseClick(&ButtonOf(Button), Qt::LeftButton);
  // Just one sender is expected from two clicks, because the first one ran the throwing handler
  // and never reached Clicked.
  EXPECT_EQ(Form->ClickSenders, std::vector<TObject *>{&Button});
  EXPECT_TRUE(Form->isVisible());
}

TEST(HandlerErrors, AnExceptionFromAnyEventDeliveryIsStoppedByTheApplication) {
  struct TThrowingObject final : QObject {
    int Delivered = 0;
    bool event(QEvent *Event) override {
      // Events of other types go to the base class, so only the two posted below are counted.
      if (Event->type() != QEvent::User)
        return QObject::event(Event);
      // Counts before throwing, so the first delivery is included; the second returns normally and
      // brings Delivered to 2.
      if (++Delivered == 1)
        throw std::runtime_error("raised outside any handler guard");
      return true;
    }
  } Object;
  testing::internal::CaptureStderr();
  // postEvent only queues, and the queue owns the events from then on, hence new without delete.
  // Both are posted up front so that the second is still waiting when the first one throws.
  QCoreApplication::postEvent(&Object, new QEvent(QEvent::User));
  QCoreApplication::postEvent(&Object, new QEvent(QEvent::User));
  Settle();
  const std::string Errors = testing::internal::GetCapturedStderr();
  // One line for two deliveries: only the first threw.
  EXPECT_EQ(LineCount(Errors), 1) << Errors;
  EXPECT_NE(Errors.find("raised outside any handler guard"), std::string::npos) << Errors;
  EXPECT_EQ(Object.Delivered, 2) << "the loop goes on after the exception";
}
