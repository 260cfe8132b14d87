// The downloader's window on the real toolkit, against the stand-in data service and a real
// store in the test's folder: the controller, the main window and its list, the add, account
// and preferences dialogs.
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/stattext.h>
#include <wx/taskbar.h>
#include <wx/uiaction.h>
#ifdef __WXGTK__
#include <gio/gio.h>
#endif

#include <map>
#include <sstream>
#include <tuple>

#include "archive/logger_files.h"
#include "gui/add_dialog.h"
#include "gui/check_list_view.h"
#include "gui/controller.h"
#include "gui/details_dialog.h"
#include "gui/device_password_dialog.h"
#include "gui/main_frame.h"
#include "gui/plot_frame.h"
#include "gui/preference_dialog.h"
#include "gui/splash_window.h"
#include "gui/subscription_text.h"
#include "gui/tray_icon.h"
#include "gui/user_config_dialog.h"
#include "gui_fixture.h"
#include "model/companion.h"
#include "model/processing.h"
#include "model/service_messages.h"
#include "orvakit/gui/progress_status_bar.h"
#include "orvakit/net/service_client.h"
#include "orvakit/platform/folders.h"
#include "orvakit/platform/process.h"
#include "orvakit/util/config.h"
#include "orvakit/util/log.h"
#include "orvakit/util/paths.h"
#include "support/standin.h"
#include "support/window_system.h"

namespace lg4c {
namespace {

namespace fs = std::filesystem;
namespace guitest = orvakit::guitest;
using guitest::ActOn;
using guitest::AnswerBox;
using guitest::SeenBox;
using ::testing::HasSubstr;
using ::testing::Not;

// Two loggers with two hours of five-minute records ("--now 7200").
constexpr const char* kDevices = R"(
[[account]]
email = "grower@example.org"
password = "Acc0unt-Secret-77"

[[device]]
id = "4C000101"
password = "Dev1ce-Secret-42"
name = "North Field"
start = 0
battery = 87
sensors = [122, 255, 255, 255, 255]

[[device]]
id = "4C000102"
password = "Dev1ce-Secret-43"
name = "Greenhouse"
start = 0
sensors = [251, 255, 255, 255, 255]

[[device]]
id = "4C000103"
password = "Dev1ce-Secret-44"
name = "Low Battery"
start = 0
battery = 9
sensors = [122, 255, 255, 255, 255]
)";

constexpr const char* kAccountPassword = "Acc0unt-Secret-77";

// The conversion names UTF-8 outright, so texts such as "°F" compare equal whatever encoding the
// platform's locale has.
std::string text(const wxString& value) { return value.ToStdString(wxConvUTF8); }

TEST(SubscriptionText, CellsFollowTheListRules) {
  const long long now = 1'700'000'000;  // 14 Nov 2023 22:13:20 UTC
  struct Case {
    long long lasttime, lastrid;
    std::string expected;
  } cases[] = {{now - 86400, 7, "10:13:20 PM"},          // exactly a day: the time alone
               {now - 86401, 7, "13 Nov 2023, 10:13 PM"},  // a second more: the date too
               {now - 60, -1, "Pending..."},              // no record yet, whatever the time
               {0, 7, "Pending..."}};
  for (const Case& c : cases) EXPECT_EQ(lastTimeText(c.lasttime, c.lastrid, now), c.expected) << c.lasttime;

  // A row that has no battery column at all reads the same as one that holds N/A, and neither gets
  // a percent sign.
  const StoreRow stored({"battery"}, {std::string("85")}), na({"battery"}, {std::string("N/A")}), absent({"x"}, {1LL});
  EXPECT_EQ(batteryText(stored), "85%");
  EXPECT_EQ(batteryText(na), "N/A");
  EXPECT_EQ(batteryText(absent), "N/A");

  orvakit::Config config;
  EXPECT_EQ(endpointLabel(config.defaultEndpoint.url, config), config.defaultEndpoint.label);
  EXPECT_EQ(endpointLabel(config.testEndpoint.url, config), config.testEndpoint.label);
  // An address that is neither of the two known endpoints falls back to the test endpoint's label,
  // not the default one.
  EXPECT_EQ(endpointLabel("https://elsewhere.example", config), config.testEndpoint.label);
}

TEST(SubscriptionText, DetailsHaveNineLinesAndMaskThePassword) {
  // lastrid is -1, so the time reads as pending although lasttime holds a real value, and the
  // record id itself is shown as N/A.
  const StoreRow row({"deviceid", "name", "password", "server", "battery", "lasttime", "lastrid", "lastamount", "enabled"},
                     {std::string("4C000101"), std::string("North Field"), std::string("Dev1ce-Secret-42"),
                      std::string("https://data.orvane.com"), std::string("N/A"), 1'700'000'000LL, -1LL, 0LL, 1LL});
  using Lines = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(detailsLines(row), (Lines{{"Device ID:", "4C000101"},
                                      {"Name:", "North Field"},
                                      {"Password:", "****************"},
                                      {"Server:", "https://data.orvane.com"},
                                      {"Battery:", "N/A"},
                                      {"Last Time:", "Pending..."},
                                      {"Last RID:", "N/A"},
                                      {"Last Amount:", "0"},
                                      {"Enabled:", "True"}}));
}

class WindowTest : public guitest::GuiTest {
 protected:
  // Two hours of the loggers above, unless a test asks for other loggers or another clock.
  explicit WindowTest(const test::StandInOptions& serviceOptions = {"server", kDevices, {"--now", "7200"}})
      : service(serviceOptions) {}
  void SetUp() override {
    orvakit::setReleaseBuild(true);
    orvakit::setDefaultLocation(temp / "default.log");
    orvakit::setCaBundleFile(test::testCertificates() / "ca.crt");
    orvakit::setDefaultConnectionTimeout(1.0);
    // The same service under two names.
    config.defaultEndpoint = {service.endpointByOtherName(), "data.example"};
    config.testEndpoint = {service.endpoint(), "test.example"};
    config.versionFinderHost = service.siteHost();
    config.probeHosts = {service.siteHost()};
    config.endpointProbeHost = service.siteHost();
    config.requestTimeoutSeconds = 5;
  }
  void TearDown() override {
    guitest::GuiTest::TearDown();
    controller.reset();
    orvakit::setCaBundleFile({});
    orvakit::setReleaseBuild(false);
    orvakit::setDefaultLocation("");
  }
  Controller& makeController() {
    controller = std::make_unique<Controller>(config, [this](Model::Services services) {
      services.config = config;
      services.keyFolder = temp.path();
      return std::make_unique<Model>((temp / "subscriptions.db").string(), services);
    });
    return *controller;
  }
  // Starts as the program does; the account dialog, when it opens, is answered by `account`.
  MainFrame* start(std::function<int(UserConfigDialog*)> account = nullptr) {
    makeController();
    MainFrame* window = nullptr;
    if (account) {
      wxTEST_DIALOG(window = controller->OnInit(), ActOn<UserConfigDialog>(account));
    } else {
      guitest::expectNoDialog([&] { window = controller->OnInit(); });
    }
    return window;
  }
  static int fillAccount(UserConfigDialog* dialog) {
    const std::pair<const char*, const char*> values[] = {
        {"email", "grower@example.org"}, {"password", kAccountPassword}, {"name", "Jo Grower"}, {"company", "Fields Ltd"}};
    for (const auto& [key, value] : values) dialog->entry(key)->ChangeValue(value);
    guitest::press(dialog->submitButton());
    return dialog->GetReturnCode();
  }
  // An add dialog that types this device and presses Subscribe.
  static std::function<int(AddDialog*)> subscribeTo(const std::string& id, const std::string& password, int server = 0,
                                                    const std::string& retrieve = "All Data Points") {
    return [=](AddDialog* dialog) {
      dialog->deviceIdEntry()->ChangeValue(id);
      dialog->passwordEntry()->ChangeValue(password);
      dialog->serverChoice()->SetSelection(server);
      dialog->retrieveChoice()->SetStringSelection(retrieve);
      guitest::press(dialog->subscribeButton());
      return dialog->GetReturnCode();
    };
  }
  void addFromButton(MainFrame* window, const std::string& id, const std::string& password, int server = 0,
                     const std::string& retrieve = "All Data Points") {
    wxTEST_DIALOG(guitest::press(window->addButton()), ActOn<AddDialog>(subscribeTo(id, password, server, retrieve)));
  }
  void withoutAutodownload() {
    makeController().savePreferences({0, 0, 0, ""});
    controller.reset();
  }
  std::string log() const { return test::readFile(temp / "default.log"); }
  std::vector<std::string> imported() const {
    std::vector<std::string> names;
    if (fs::exists(orvakit::autoImportFolder()))
      for (const auto& entry : fs::directory_iterator(orvakit::autoImportFolder())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A registered account and the two loggers, without a start-up cycle.
  MainFrame* startWithTwoSubscriptions() {
    withoutAutodownload();
    MainFrame* window = start(fillAccount);
    addFromButton(window, "4C000101", "Dev1ce-Secret-42");
    addFromButton(window, "4C000102", "Dev1ce-Secret-43");
    return window;
  }
  // Lets the window's thread run until the cycle on the worker has ended and been reported.
  void waitForCycle() {
    ASSERT_TRUE(guitest::pumpUntil([&] { return !controller->downloading(); })) << "the cycle did not end";
    guitest::pumpEvents(2);
  }
  void download(MainFrame* window) {
    guitest::expectNoDialog([&] {
      guitest::press(window->downloadButton());
      waitForCycle();
    });
  }
  static std::vector<std::string> cells(CheckListView* list, long row) {
    std::vector<std::string> values;
    for (int column = 1; column < list->GetColumnCount(); ++column) values.push_back(text(list->GetItemText(row, column)));
    return values;
  }

  test::StandIn service;
  orvakit::Config config;
  std::unique_ptr<Controller> controller;
};

TEST_F(WindowTest, FirstStartRegistersAddsDownloadsAndDeletes) {
  // An empty store: the account dialog opens over the window; cancelled, nothing is stored.
  MainFrame* window = start([](UserConfigDialog*) { return wxID_CANCEL; });
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsShown());
  EXPECT_EQ(window->GetSize(), wxSize(640, 480));
  EXPECT_EQ(window->list()->GetItemCount(), 0);
  EXPECT_FALSE(window->downloadButton()->IsEnabled());
  EXPECT_FALSE(window->userEmail);

  // Add asks for the account again first; registered, it goes on to the add dialog.
  wxTEST_DIALOG(guitest::press(window->addButton()), ActOn<UserConfigDialog>(fillAccount),
                ActOn<AddDialog>(subscribeTo("4C000101", "Dev1ce-Secret-42", 0, "All Data Points")));
  EXPECT_EQ(window->userEmail, "grower@example.org");
  addFromButton(window, "4C000102", "Dev1ce-Secret-43", 1, "Last Week");
  addFromButton(window, "4C000102", "Dev1ce-Secret-43", 0, "Last Day");
  ASSERT_EQ(window->list()->GetItemCount(), 3);
  EXPECT_EQ(cells(window->list(), 0), (std::vector<std::string>{"4C000101", "North Field", "data.example", "Pending...", "0", "N/A"}));
  EXPECT_EQ(cells(window->list(), 2)[2], "test.example");
  EXPECT_TRUE(window->downloadButton()->IsEnabled());

  // One cycle from the button: documents and workbooks as the command line writes them.
  download(window);
  // All Data Points brings the 25 records (document and workbook); the logger's clock stands
  // in the year 2000, so "Last Week" and "Last Day" bring a document without scans.
  EXPECT_EQ(imported().size(), 4u) << ::testing::PrintToString(imported());
  const auto north = cells(window->list(), 0);
  EXPECT_NE(north[3], "Pending...");
  EXPECT_EQ(north[4], "25");
  EXPECT_EQ(north[5], "87%");
  EXPECT_THAT(text(window->GetStatusBar()->GetStatusText()), HasSubstr(": 25 new scans"));

  // The details box of an activated row, with what its download did.
  DetailsDialog::Lines details;
  std::string caption;
  wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, window->list()->GetId());
  activated.m_itemIndex = 0;
  wxTEST_DIALOG(window->list()->GetEventHandler()->ProcessEvent(activated), ActOn<DetailsDialog>([&](DetailsDialog* box) {
                  details = box->lines();
                  caption = text(box->GetTitle());
                  return wxID_OK;
                }));
  EXPECT_EQ(caption, "4C000101 Details");
  using Line = std::pair<std::string, std::string>;
  EXPECT_THAT(details, ::testing::Contains(Line{"Password:", "****************"}));
  EXPECT_THAT(details, ::testing::Contains(Line{"Last RID:", "26"}));
  EXPECT_THAT(details.back().second, ::testing::StartsWith("downloaded at "));

  // Delete: nothing without a focused row; No keeps the row, Yes deletes it.
  wxCommandEvent command;
  guitest::expectNoDialog([&] { window->OnDelete(command); });
  window->list()->SetItemState(1, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
  SeenBox question;
  wxTEST_DIALOG(window->OnDelete(command), AnswerBox(wxID_NO, &question));
  EXPECT_EQ(question.message, "Are you sure you want to delete Greenhouse (4C000102) on data.example?");
  EXPECT_TRUE(question.style & wxNO_DEFAULT);
  EXPECT_EQ(controller->model().getSubscriptions().size(), 3u);
  wxTEST_DIALOG(window->OnDelete(command), AnswerBox(wxID_YES, nullptr));
  ASSERT_EQ(controller->model().getSubscriptions().size(), 2u);
  EXPECT_EQ(window->list()->GetItemCount(), 2);
  EXPECT_EQ(window->list()->data().size(), 2u);

  // Passwords typed in the dialogs never reach the log.
  EXPECT_THAT(log(), Not(HasSubstr(kAccountPassword)));
  EXPECT_THAT(log(), Not(HasSubstr("Dev1ce-Secret")));
}

TEST_F(WindowTest, AddDialogReportsTheServicesVerdictAndStaysOpen) {
  withoutAutodownload();
  MainFrame* window = start(fillAccount);
  addFromButton(window, "4C000101", "Dev1ce-Secret-42");
  struct Case {
    const char* name;
    std::string fault;
    std::string id, password;
    std::string expected;
  } cases[] = {
      {"wrong device password", "none", "4C000102", "Wrong-Pass-1", subscriptionFailureMessage(401)},
      {"maintenance", "503", "4C000102", "Dev1ce-Secret-43", subscriptionFailureMessage(503)},
      {"duplicate", "none", "4C000101", "Dev1ce-Secret-42", "Device ID already exists in subscription listing."},
      {"short password", "none", "4C000102", "Dev1ce", *checkSubscriptionEntry("4C000102", "Dev1ce")},
      {"seven-character id", "none", "4C00010", "Dev1ce-Secret-43", *checkSubscriptionEntry("4C00010", "Dev1ce-Secret-43")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service.setFault(c.fault);
    SeenBox seen;
    int code = -2;
    wxTEST_DIALOG(guitest::press(window->addButton()), ActOn<AddDialog>([&](AddDialog* dialog) {
                    subscribeTo(c.id, c.password)(dialog);
                    code = dialog->GetReturnCode();
                    guitest::press(dialog->FindWindow(wxID_CANCEL));
                    return dialog->GetReturnCode();
                  }),
                  AnswerBox(wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "Warning");
    EXPECT_EQ(seen.message, c.expected);
    EXPECT_NE(code, 1);  // still open until Cancel
    EXPECT_EQ(controller->model().getSubscriptions().size(), 1u);
  }
  service.setFault("none");
}

// A logger's password is changed from the window once the service accepts it; a refusal keeps
// the dialog open and says why.
TEST_F(WindowTest, LoggerPasswordIsChangedOnceTheServiceAcceptsIt) {
  withoutAutodownload();
  MainFrame* window = start(fillAccount);
  addFromButton(window, "4C000101", "Dev1ce-Secret-42");
  window->list()->SetItemState(0, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
  wxCommandEvent command;
  const auto typeAndPress = [](DevicePasswordDialog* dialog, const std::string& password) {
    dialog->passwordEntry()->ChangeValue(password);
    guitest::press(dialog->changeButton());
    return dialog->GetReturnCode();
  };
  {
    DevicePasswordDialog shown(window, controller->model().getSubscriptions().at(0), "data.example", nullptr);
    shown.Show();
    guitest::pumpEvents();
    guitest::capture(&shown, "change-logger-password");
  }
  SeenBox refused;
  int codeAfterRefusal = -2;
  wxTEST_DIALOG(window->OnChangePassword(command), ActOn<DevicePasswordDialog>([&](DevicePasswordDialog* dialog) {
                  codeAfterRefusal = typeAndPress(dialog, "Wrong-Passw0rd");
                  return typeAndPress(dialog, "Dev1ce-Secret-42");
                }),
                AnswerBox(wxID_OK, &refused));
  EXPECT_EQ(refused.message, passwordChangeFailureMessage(401));
  EXPECT_NE(codeAfterRefusal, wxID_OK) << "still open after a refusal";
  download(window);
  EXPECT_EQ(controller->model().getSubscriptions().at(0).integer("lastamount"), 25) << "the accepted password downloads";
}

// A row's menu acts on the row it opened on, whichever row has the keyboard focus.
TEST_F(WindowTest, RowMenuActsOnTheRowItOpenedOn) {
  MainFrame* window = startWithTwoSubscriptions();
  CheckListView* list = window->list();
  list->SetItemState(0, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
  const auto command = [&](const std::string& label, const StoreRow& row) -> const RowCommand& {
    for (const RowCommand& each : list->rowCommands())
      if (each.label(row) == label) return each;
    throw std::runtime_error("no row command " + label);
  };
  std::vector<std::string> labels;
  for (const RowCommand& each : list->rowCommands()) labels.push_back(each.label(list->data()[1]));
  EXPECT_EQ(labels, (std::vector<std::string>{"Download This &Logger Now", "&Disable", "De&tails...", "Plot Last 7 Da&ys...",
                                              "Change Logger &Password...", "De&lete...", "&Open Auto Import Folder"}));

  guitest::expectNoDialog([&] {
    command("Download This &Logger Now", list->data()[1]).run(list->data()[1]);
    waitForCycle();
  });
  EXPECT_EQ(controller->model().getSubscriptions().at(0).integer("lastrid", -1), -1) << "the other logger waits";
  EXPECT_EQ(controller->model().getSubscriptions().at(1).integer("lastamount"), 25);

  command("&Disable", list->data()[1]).run(list->data()[1]);
  EXPECT_EQ(controller->model().getSubscriptions().at(1).integer("enabled"), 0);
  EXPECT_EQ(command("&Enable", list->data()[1]).label(list->data()[1]), "&Enable");

  std::string title;
  wxTEST_DIALOG(command("Change Logger &Password...", list->data()[1]).run(list->data()[1]),
                ActOn<DevicePasswordDialog>([&](DevicePasswordDialog* dialog) {
                  title = text(dialog->GetTitle());
                  return wxID_CANCEL;
                }));
  EXPECT_EQ(title, "Change Logger Password");
  // While a cycle runs, the commands that change the store wait.
  ASSERT_TRUE(controller->downloadSubscriptions());
  const RowCommand& downloadNow = command("Download This &Logger Now", list->data()[0]);
  EXPECT_FALSE(downloadNow.enabled(list->data()[0]));
  waitForCycle();
  EXPECT_TRUE(downloadNow.enabled(list->data()[0]));
}

// A logger's plot opens from its row's menu or its details box, says why it is empty before the
// first download, and is drawn again after each download.
TEST_F(WindowTest, PlotWindowFollowsTheLoggersDownloads) {
  MainFrame* window = startWithTwoSubscriptions();
  CheckListView* list = window->list();
  // A copy made before the download. Used again below, it must still lead to the same plot window
  // although the stored values have moved on by then.
  const StoreRow north = list->data()[0];
  for (const RowCommand& each : list->rowCommands())
    if (each.label(north) == "Plot Last 7 Da&ys...") each.run(north);
  ASSERT_EQ(window->openPlots().size(), 1u);
  PlotFrame* plot = window->openPlots()[0];
  EXPECT_FALSE(plot->data());
  EXPECT_EQ(plot->problem(), "No measurements of North Field (4C000101) are archived yet.");
  EXPECT_FALSE(std::filesystem::exists(MeasurementArchive::defaultFile())) << "looking makes no archive";
  guitest::capture(plot, "plot-window-before-download");

  download(window);
  // The pointer is still that of the window opened before the download, so the frame drew itself
  // again and was not replaced.
  ASSERT_TRUE(plot->data()) << plot->problem();
  EXPECT_EQ(plot->data()->title, "North Field (4C000101)");
  // Asserted first, because the loops below would pass unnoticed if there were no panels to go
  // through.
  ASSERT_FALSE(plot->data()->panels.empty());
  // A point may have no value, as a gap in the line; those with one must number 25, one for each
  // record.
  for (const PlotPanel& panel : plot->data()->panels)
    for (const PlotLine& line : panel.lines)
      EXPECT_EQ(std::count_if(line.points.begin(), line.points.end(), [](const auto& point) { return point.second.has_value(); }),
                25)
          << panel.title << " " << line.label;
  guitest::capture(plot, "plot-window");

  // From the details box: the same logger's window comes to the front, another logger gets its own.
  const auto askForPlot = [](DetailsDialog*) { return DetailsDialog::kPlotRequested; };
  // The box does not open the plot itself. It ends with a result of its own, and displayDetails()
  // acts on that.
  wxTEST_DIALOG(list->displayDetails(north), ActOn<DetailsDialog>(askForPlot));
  EXPECT_EQ(window->openPlots().size(), 1u);
  wxTEST_DIALOG(list->displayDetails(list->data()[1]), ActOn<DetailsDialog>(askForPlot));
  ASSERT_EQ(window->openPlots().size(), 2u);
  EXPECT_EQ(window->openPlots()[1]->deviceid(), "4C000102");
  // A closed frame is deleted later, from the event loop, so the count is right only after events
  // have been pumped.
  window->openPlots()[0]->Close();
  guitest::pumpEvents();
  EXPECT_EQ(window->openPlots().size(), 1u);
}

// The boxes of a cycle say what failed, in the words the command line prints.
TEST_F(WindowTest, DownloadBoxesNameWhatFailed) {
  withoutAutodownload();
  MainFrame* window = start(fillAccount);
  addFromButton(window, "4C000101", "Dev1ce-Secret-42");
  // The expected texts name the endpoint by its address and not by the short label of the list, as
  // the command line does.
  const struct {
    std::string fault, expected;
  } cases[] = {
      {"503", config.defaultEndpoint.url + " is down for scheduled maintenance. Please try again later."},
      {"500", config.defaultEndpoint.url + " is down unexpectedly (status 500). Please try again later; if this "
                                           "persists, contact Orvane at " + config.supportEmail + "."},
  };
  for (const auto& c : cases) {
    service.setFault(c.fault);
    SeenBox seen;
    // The box opens while waitForCycle() pumps events, when the worker's failure reaches the
    // window. Press and wait therefore stand together inside the hook.
    wxTEST_DIALOG(
        {
          guitest::press(window->downloadButton());
          waitForCycle();
        },
        AnswerBox(wxID_OK, &seen));
    EXPECT_EQ(seen.caption, "Warning") << c.fault;
    EXPECT_EQ(seen.message, c.expected) << c.fault;
  }
  service.setFault("none");
}

// A dialog that counts its requests for attention.
class CountingAddDialog : public AddDialog {
 public:
  using AddDialog::AddDialog;
  // Takes the place of the toolkit's own method, so the request is counted and its flags are kept,
  // but the desktop is not asked for attention.
  void RequestUserAttention(int flags) override {
    ++requests;
    lastFlags = flags;
  }
  int requests = 0;
  int lastFlags = 0;
};

TEST_F(WindowTest, EntriesRefuseTheCharacterPastTheirMaximum) {
  auto* dialog = new CountingAddDialog(nullptr, config);
  dialog->Show();
  guitest::pumpEvents();
  // Simulated keys go to whatever has the keyboard, so the focus has to have arrived before the
  // typing starts.
  dialog->deviceIdEntry()->SetFocus();
  guitest::pumpEvents();
  wxUIActionSimulator typing;
  // Nine characters for a field of eight: the closing 9 is refused, 4C000123 stays, and the one
  // refused key asks for attention once.
  typing.Text("4C0001239");
  guitest::pumpEvents(10);
  EXPECT_EQ(text(dialog->deviceIdEntry()->GetValue()), "4C000123");
  EXPECT_EQ(dialog->requests, 1);
  EXPECT_EQ(dialog->lastFlags, wxUSER_ATTENTION_ERROR);
  guitest::capture(dialog, "add-dialog");
}

TEST_F(WindowTest, AccountFormChecksEverythingBeforeItSends) {
  std::vector<SeenBox> seen(3);
  auto submitEmpty = [&](UserConfigDialog* dialog) {
    // A single press on the empty form raises three boxes in a row, so the three answers are
    // listed in the order in which the form checks its entries.
    wxTEST_DIALOG(guitest::press(dialog->submitButton()), AnswerBox(wxID_OK, &seen[0]), AnswerBox(wxID_OK, &seen[1]),
                  AnswerBox(wxID_OK, &seen[2]));
    return wxID_CANCEL;
  };
  MainFrame* window = start(submitEmpty);
  EXPECT_EQ(seen[0].message, "Email is required.");
  EXPECT_EQ(seen[1].message, "Password must be at least 8 characters.");
  EXPECT_EQ(seen[2].message, "Email must be a valid email address");
  // No request has reached the service, so the form stops at its own checks before it sends
  // anything.
  EXPECT_EQ(service.requestCount("/bin/userid.cgi"), 0);

  // A stored value past the limit is named; the service refuses a wrong password (401).
  SeenBox tooLong, refused;
  wxCommandEvent command;
  wxTEST_DIALOG(window->OnConfig(command), ActOn<UserConfigDialog>([&](UserConfigDialog* dialog) {
                  fillAccount(dialog);  // registers
                  return wxID_OK;
                }));
  wxTEST_DIALOG(window->OnConfig(command), ActOn<UserConfigDialog>([&](UserConfigDialog* dialog) {
                  EXPECT_EQ(text(dialog->entry("email")->GetValue()), "grower@example.org");
                  // The hook stands in for the modal loop, so the dialog is not on the screen by
                  // itself. It is shown for the picture and hidden again before the test goes on.
                  dialog->Show();
                  guitest::capture(dialog, "account-dialog");
                  dialog->Hide();
                  dialog->entry("password")->ChangeValue("Not-The-Password");
                  // A hook within a hook: the outer one plays the user in the form, the inner one
                  // closes the warning that Submit raises there.
                  wxTEST_DIALOG(guitest::press(dialog->submitButton()), AnswerBox(wxID_OK, &refused));
                  return wxID_CANCEL;
                }));
  // A stored company name past its limit is shown whole and named at Submit.
  UserConfigDialog stored(nullptr, {{"email", "grower@example.org"}, {"password", kAccountPassword}, {"name", "Jo"},
                                    {"company", std::string(81, 'c')}});
  // The form does not cut the 81 characters down to the limit of 80, since a cut name would then
  // be stored without the user noticing.
  EXPECT_EQ(stored.entry("company")->GetValue().length(), 81u);
  wxTEST_DIALOG(guitest::press(stored.submitButton()), AnswerBox(wxID_OK, &tooLong));
  EXPECT_EQ(tooLong.message, "Improper length Company Name. Company Name field will be at most 80 characters long.");
  EXPECT_EQ(refused.message, accountFailureMessage(401));
  EXPECT_THAT(log(), Not(HasSubstr("Not-The-Password")));
}

TEST_F(WindowTest, PreferencesAreStoredOnlyWhenChanged) {
  withoutAutodownload();
  MainFrame* window = start([](UserConfigDialog*) { return wxID_CANCEL; });
  const auto rows = [&] { return test::countOf(log(), "PREFERENCES CHANGED"); };
  wxCommandEvent command;
  // OK without a change: nothing stored, nothing logged.
  wxTEST_DIALOG(window->OnPreferences(command), ActOn<PreferenceDialog>([](PreferenceDialog* dialog) {
                  dialog->Show();
                  guitest::capture(dialog, "preferences-dialog");
                  dialog->Hide();
                  // The companion's program is not known here: the dialog says what the restart needs.
                  bool noted = false;
                  for (wxWindow* child : dialog->pages()->GetPage(0)->GetChildren()) {
                    auto* text = dynamic_cast<wxStaticText*>(child);
                    if (!text) continue;
                    wxString label = text->GetLabel();
                    label.Replace("\n", " ");
                    noted = noted || label.utf8_string() == kUnknownPlotwellNote;
                  }
                  EXPECT_TRUE(noted);
                  guitest::press(dialog->FindWindow(wxID_OK));
                  return dialog->GetReturnCode();
                }));
  EXPECT_EQ(rows(), 0);
  // A change and OK: stored once, logged, and shown at the next opening.
  wxTEST_DIALOG(window->OnPreferences(command), ActOn<PreferenceDialog>([](PreferenceDialog* dialog) {
                  dialog->autodownloadBox()->SetValue(true);
                  guitest::press(dialog->FindWindow(wxID_OK));
                  return dialog->GetReturnCode();
                }));
  EXPECT_EQ(rows(), 1);
  EXPECT_THAT(log(), HasSubstr("PREFERENCES CHANGED::Auto-Download=1::Auto-Start=0"));
  wxTEST_DIALOG(window->OnPreferences(command), ActOn<PreferenceDialog>([](PreferenceDialog* dialog) {
                  EXPECT_TRUE(dialog->autodownloadBox()->GetValue());
                  EXPECT_FALSE(dialog->autostartBox()->GetValue());
                  EXPECT_EQ(dialog->GetDefaultItem(), dialog->FindWindow(wxID_CANCEL));
                  dialog->autostartBox()->SetValue(true);
                  guitest::press(dialog->FindWindow(wxID_CANCEL));
                  return dialog->GetReturnCode();
                }));
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(controller->model().getPreferences()->integer("autostart"), 0);
}

// The kinds of files kept per logger and their units are preferences: a shortcut sets every
// unit, and the next download's files follow.
TEST_F(WindowTest, DataFilesAndUnitsPagesShapeTheNextFiles) {
  MainFrame* window = startWithTwoSubscriptions();
  wxCommandEvent command;
  // The current label is taken from the defaults, so the check on the dialog holds for whatever
  // unit they name.
  const std::string celsius = orvakit::valueText(defaultUnits().at("Temperature"));
  wxTEST_DIALOG(window->OnPreferences(command), ActOn<PreferenceDialog>([&](PreferenceDialog* dialog) {
                  EXPECT_TRUE(dialog->csvBox()->GetValue() && dialog->workbookBox()->GetValue() && dialog->plotBox()->GetValue());
                  EXPECT_EQ(text(dialog->unitChoice("Temperature")->GetStringSelection()), celsius);
                  dialog->Show();
                  for (size_t page = 1; page <= 2; ++page) {
                    dialog->pages()->SetSelection(page);
                    guitest::pumpEvents();
                    guitest::capture(dialog, page == 1 ? "preferences-data-files" : "preferences-units");
                  }
                  dialog->Hide();
                  // The shortcut has no accessor, so it is looked up by its label, ampersand
                  // included, among the children of the units page.
                  for (wxWindow* child : dialog->pages()->GetPage(2)->GetChildren())
                    if (child->GetLabel() == "&US Customary") guitest::press(child);
                  // The plot box is on a different page from the shortcut; one OK has to store
                  // both changes.
                  dialog->plotBox()->SetValue(false);
                  guitest::press(dialog->FindWindow(wxID_OK));
                  return dialog->GetReturnCode();
                }));
  // The dialog is finished here, so these values can only be what OK stored.
  const DataFileSettings stored = dataFileSettings();
  EXPECT_FALSE(stored.plot);
  EXPECT_TRUE(stored.csv && stored.workbook);
  EXPECT_EQ(stored.units, unitsOf(UnitSystem::usCustomary));

  download(window);
  std::vector<std::string> files;
  // The search goes through folders at any depth, so the checks do not depend on how the files are
  // laid out per logger.
  for (const auto& entry : fs::recursive_directory_iterator(dataFilesFolder())) files.push_back(entry.path().filename().string());
  EXPECT_THAT(files, ::testing::Contains("North Field.csv")) << ::testing::PrintToString(files);
  EXPECT_THAT(files, Not(::testing::Contains(::testing::HasSubstr("7days")))) << "no plot file when turned off";
  // The check for North Field.csv above makes sure that this loop meets at least one file and does
  // not pass for lack of any.
  for (const auto& entry : fs::recursive_directory_iterator(dataFilesFolder()))
    if (entry.path().extension() == ".csv") EXPECT_THAT(test::readFile(entry.path()), HasSubstr("°F")) << entry.path();

  wxTEST_DIALOG(window->OnPreferences(command), ActOn<PreferenceDialog>([](PreferenceDialog* dialog) {
                  EXPECT_FALSE(dialog->plotBox()->GetValue());
                  EXPECT_EQ(text(dialog->unitChoice("Temperature")->GetStringSelection()), "°F (Fahrenheit)");
                  guitest::press(dialog->FindWindow(wxID_OK));
                  return dialog->GetReturnCode();
                }));
}

TEST_F(WindowTest, ListTogglesWriteThroughAndReloadsDoNotEcho) {
  withoutAutodownload();
  MainFrame* window = start(fillAccount);
  addFromButton(window, "4C000101", "Dev1ce-Secret-42");
  CheckListView* list = window->list();
  ASSERT_TRUE(list->IsItemChecked(0));
  list->CheckItem(0, false);  // as the user's click
  guitest::pumpEvents();
  EXPECT_EQ(controller->model().getSubscriptions()[0].integer("enabled"), 0);
  EXPECT_FALSE(window->downloadButton()->IsEnabled());
  list->updateSubscriptions();  // reloading sets the marks without writing
  EXPECT_FALSE(list->IsItemChecked(0));
  EXPECT_EQ(controller->model().getSubscriptions()[0].integer("enabled"), 0);
  list->CheckItem(0, true);
  guitest::pumpEvents();
  EXPECT_EQ(controller->model().getSubscriptions()[0].integer("enabled"), 1);
  EXPECT_TRUE(window->downloadButton()->IsEnabled());
}

// What the store holds after the controller (the program) has ended.
std::vector<StoreRow> storedRows(const test::TempFolder& temp, const orvakit::Config& config) {
  // A model of its own on the same file and key folder sees what was written, and nothing that the
  // ended controller still had in memory.
  Model::Services services;
  services.config = config;
  services.keyFolder = temp.path();
  return Model((temp / "subscriptions.db").string(), services).getSubscriptions();
}

// Closing while a cycle runs, by the user (a close the window may put off) or by the session's
// end (a forced close), during a request and during processing: the subscription in progress is
// saved and recorded whole, the next one is not asked for, the window goes and the program ends.
TEST_F(WindowTest, ClosingDuringACycleLosesNothingAndTheProgramEnds) {
  // 10,001 records: long enough to process that the close lands in the middle of it.
  test::StandIn big{{"server", kDevices, {"--now", "3000000"}}};
  struct Case {
    const char* name;
    bool forced;
    bool duringProcessing;
  } cases[] = {{"close during a request", false, false},
               {"forced close during a request", true, false},
               {"close during processing", false, true},
               {"forced close during processing", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A request is caught on the small loggers of a slow service (it slows every piece of an
    // answer), processing on the long history.
    const test::StandIn& used = c.duringProcessing ? big : service;
    const long long records = c.duringProcessing ? 10001 : 25;
    config.defaultEndpoint = {used.endpointByOtherName(), "data.example"};
    config.testEndpoint = {used.endpoint(), "test.example"};
    // The old controller must be gone before its store is deleted, as it holds the file open. The
    // endpoints above are changed first, so that the next controller is made with them.
    controller.reset();
    fs::remove(temp / "subscriptions.db");
    // Files of the case before would make saved() true at once and end the wait before this case's
    // download had begun.
    fs::remove_all(orvakit::autoImportFolder());
    MainFrame* window = startWithTwoSubscriptions();
    // The service is slowed only after the two loggers are added, so that the delay falls on the
    // download and not on the add dialogs.
    used.setFault(c.duringProcessing ? "none" : "slow", 1.0);
    const int before = used.requestCount("/bin/lgx.cgi");
    guitest::press(window->downloadButton());
    // Looks at the first logger's files alone, whose names begin with its id and a hyphen.
    const auto saved = [&](const char* extension) {
      for (const std::string& name : imported())
        if (name.starts_with("4C000101-") && name.ends_with(extension)) return true;
      return false;
    };
    bool inPhase = false;
    if (c.duringProcessing) {
      // The document is saved and its workbook not yet written: processing runs.
      ASSERT_TRUE(guitest::pumpUntil([&] { return saved(".lgx") || !controller->downloading(); }));
      // The wait above also ends when the cycle does. A workbook that is already there means that
      // the phase was missed, and the test reports that instead of passing on a close that came
      // too late.
      inPhase = saved(".lgx") && !saved(".xls");
    } else {
      ASSERT_TRUE(guitest::pumpUntil([&] {
        return text(window->GetStatusBar()->GetStatusText()) == "Downloading 1 of 2: North Field";
      }));
      // The status names North Field while its document is not yet saved, so the request itself is
      // still on its way.
      inPhase = !saved(".lgx");
    }
    EXPECT_TRUE(inPhase) << "the close came too late to test the phase";
    window->Close(c.forced);
    // A forced close cannot be put off, so just the plain one shows the waiting message and keeps
    // the window until the cycle has ended.
    if (!c.forced) {
      EXPECT_THAT(text(window->GetStatusBar()->GetStatusText()), HasSubstr("Closing: finishing North Field first"));
      ASSERT_TRUE(guitest::pumpUntil([&] { return !controller->downloading(); }));
    }
    guitest::pumpEvents(3);
    // After a forced close the worker may still be busy, and the cycle has to finish without a
    // window to report to.
    EXPECT_EQ(controller->window(), nullptr) << "the window is gone";
    controller.reset();  // the program ends: it waits for the cycle's thread
    const auto rows = storedRows(temp, config);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].integer("lastamount"), records) << "the subscription in progress was recorded whole";
    EXPECT_TRUE(saved(".lgx") && saved(".xls")) << ::testing::PrintToString(imported());
    // The second logger still has no record id, as on the day it was added, so the next download
    // will fetch it from its beginning.
    EXPECT_EQ(rows[1].integer("lastrid", -1), -1);
    EXPECT_EQ(used.requestCount("/bin/lgx.cgi") - before, 1) << "the next subscription was not asked for";
    used.setFault("none");
    for (const std::string& name : imported())
      EXPECT_TRUE(name.ends_with(".lgx") || name.ends_with(".xls")) << "a half-written file: " << name;
  }
}

TEST_F(WindowTest, CancelStopsAfterTheSubscriptionInProgress) {
  MainFrame* window = startWithTwoSubscriptions();
  service.setFault("slow", 0.5);
  const int before = service.requestCount("/bin/lgx.cgi");
  guitest::press(window->downloadButton());
  ASSERT_TRUE(guitest::pumpUntil([&] { return text(window->GetStatusBar()->GetStatusText()).starts_with("Downloading 1 of 2"); }));
  // While it runs: a gauge, the button cancels, the commands wait.
  EXPECT_TRUE(window->progressBar()->gauge()->IsShown());
  EXPECT_EQ(text(window->downloadButton()->GetLabel()), "Cancel");
  EXPECT_FALSE(window->addButton()->IsEnabled());
  EXPECT_TRUE(window->cancelItem()->IsEnabled());
  guitest::press(window->downloadButton());
  EXPECT_EQ(text(window->GetStatusBar()->GetStatusText()), "Cancelling: finishing North Field first...");
  waitForCycle();
  EXPECT_EQ(service.requestCount("/bin/lgx.cgi") - before, 1);
  const auto rows = controller->model().getSubscriptions();
  EXPECT_EQ(rows[0].integer("lastamount"), 25);
  EXPECT_EQ(rows[1].integer("lastrid", -1), -1);
  EXPECT_THAT(text(window->GetStatusBar()->GetStatusText()),
              ::testing::MatchesRegex("Download cancelled .*: 25 new scans; 1 left for the next download"));
  EXPECT_EQ(text(window->downloadButton()->GetLabel()), "Download");
  EXPECT_FALSE(window->progressBar()->gauge()->IsShown());
  EXPECT_TRUE(window->addButton()->IsEnabled());
  service.setFault("none");
}

// The cycle reports on the window's thread, one subscription after the other, and a failure of
// some other handler meanwhile is the window's business, never a subscription's failure.
TEST_F(WindowTest, OutcomesArriveInOrderAndAHandlersFailureNeverLandsOnASubscription) {
  MainFrame* window = startWithTwoSubscriptions();
  service.setFault("slow", 0.3);
  const int failuresBefore = guitest::failuresInHandlers;
  guitest::press(window->downloadButton());
  wxTheApp->CallAfter([] { throw std::runtime_error("a handler failed"); });
  std::vector<std::string> seen;
  ASSERT_TRUE(guitest::pumpUntil([&] {
    const std::string now = text(window->GetStatusBar()->GetStatusText());
    if (seen.empty() || seen.back() != now) seen.push_back(now);
    return !controller->downloading();
  }));
  guitest::pumpEvents(2);
  seen.push_back(text(window->GetStatusBar()->GetStatusText()));
  const auto at = [&](const std::string& prefix) {
    return std::find_if(seen.begin(), seen.end(), [&](const std::string& s) { return s.starts_with(prefix); }) - seen.begin();
  };
  EXPECT_LT(at("Downloading 1 of 2: North Field"), at("Downloading 2 of 2: Greenhouse")) << ::testing::PrintToString(seen);
  EXPECT_LT(at("Downloading 2 of 2: Greenhouse"), at("Last download")) << ::testing::PrintToString(seen);
  EXPECT_THAT(seen.back(), ::testing::MatchesRegex("Last download .*: 50 new scans"));
  EXPECT_EQ(guitest::failuresInHandlers, failuresBefore + 1);
  for (const StoreRow& row : controller->model().getSubscriptions()) EXPECT_EQ(row.integer("lastamount"), 25);
  service.setFault("none");
}

// A logger that fails shows it in its row (an icon and a tooltip) and in the details box, and the
// status bar names it with the cause.
TEST_F(WindowTest, AFailedSubscriptionShowsItsCause) {
  auto gone = std::make_unique<test::StandIn>(test::StandInOptions{"server", kDevices, {"--now", "7200"}});
  config.testEndpoint = {gone->endpoint(), "test.example"};
  withoutAutodownload();
  MainFrame* window = start(fillAccount);
  addFromButton(window, "4C000101", "Dev1ce-Secret-42");
  addFromButton(window, "4C000102", "Dev1ce-Secret-43", 1);  // on the endpoint that goes away
  const std::string refused = orvakit::endpointHost(config.testEndpoint.url) + " refused the connection";
  // From here nothing listens at that address, so Greenhouse meets a refused connection while
  // North Field's service goes on working.
  gone.reset();
  SeenBox warning;
  wxTEST_DIALOG(
      {
        guitest::press(window->downloadButton());
        waitForCycle();
      },
      AnswerBox(wxID_OK, &warning));
  EXPECT_EQ(warning.caption, "Warning");  // the endpoint's message, over the window
  const std::string status = text(window->GetStatusBar()->GetStatusText());
  EXPECT_THAT(status, HasSubstr("; failed: Greenhouse (" + refused)) << status;
  CheckListView* list = window->list();
  const StoreRow failed = list->data()[1];
  // Asserted, because the next lines read through it; a logger that has not been downloaded has no
  // outcome.
  ASSERT_TRUE(list->outcomeOf(failed));
  EXPECT_TRUE(list->outcomeOf(failed)->failed);
  EXPECT_THAT(list->rowTip(failed), ::testing::StartsWith("Greenhouse: the last download failed: " + refused));
  // The other logger was downloaded in the same cycle, and the failure beside it must not colour
  // its row.
  EXPECT_FALSE(list->outcomeOf(list->data()[0])->failed);
  wxListItem icon;
  icon.SetId(1);
  icon.SetColumn(1);
  // GetItem() fills in just the parts that the mask names, so without it the image would not be
  // read.
  icon.SetMask(wxLIST_MASK_IMAGE);
  ASSERT_TRUE(list->GetItem(icon));
  EXPECT_EQ(icon.GetImage(), 1) << "the warning icon";
  DetailsDialog::Lines details;
  wxTEST_DIALOG(list->displayDetails(failed), ActOn<DetailsDialog>([&](DetailsDialog* box) {
                  // Besides collecting the lines, the hook shows the box for a moment, since the
                  // picture needs it on the screen.
                  details = box->lines();
                  box->Show();
                  guitest::capture(box, "details-box-failed");
                  box->Hide();
                  return wxID_OK;
                }));
  EXPECT_EQ(details.back().first, "Last Download:");
  EXPECT_THAT(details.back().second, ::testing::StartsWith("Failed: " + refused));
  list->SetItemState(1, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
  guitest::capture(window, "main-window-failed-logger");
}

TEST_F(WindowTest, WindowScreenshotWithSubscriptions) {
  MainFrame* window = start(fillAccount);
  addFromButton(window, "4C000101", "Dev1ce-Secret-42");
  addFromButton(window, "4C000102", "Dev1ce-Secret-43", 1);
  download(window);
  window->list()->SetItemState(0, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
  guitest::capture(window, "main-window");
  // Made wider, the Name column takes the spare width.
  const int name = window->list()->GetColumnWidth(2);
  window->SetSize(900, 520);
  guitest::pumpEvents(10);
  // The window grew by 900 - 640 = 260, and more than 200 of that must have gone to the Name
  // column.
  EXPECT_GT(window->list()->GetColumnWidth(2), name + 200);
  guitest::capture(window, "main-window-wide");
  wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, window->list()->GetId());
  activated.m_itemIndex = 0;
  // The details box shown for real.
  guitest::whenModal([] {
    auto* box = guitest::topLevel<DetailsDialog>();
    ASSERT_NE(box, nullptr);
    guitest::capture(box, "details-box");
    // The box runs its real modal loop here, so ProcessEvent() below does not return until this
    // ends it.
    box->EndModal(wxID_OK);
  });
  window->list()->GetEventHandler()->ProcessEvent(activated);
}

// The window's size, place and column widths come back at the next start; never smaller than
// the first start's 640 x 480.
TEST_F(WindowTest, SizePlaceAndColumnsAreRememberedBetweenRuns) {
  fs::create_directories(orvakit::applicationFolder());  // as the program makes it at start
  withoutAutodownload();
  MainFrame* window = start([](UserConfigDialog*) { return wxID_CANCEL; });
  EXPECT_EQ(window->GetSize(), wxSize(640, 480));
  EXPECT_EQ(window->GetMinSize(), wxSize(640, 480));
  window->SetSize(100, 80, 820, 600);
  window->list()->SetColumnWidth(3, 200);
  guitest::pumpEvents(5);
  // The window manager may not grant exactly what was asked for, so the size after the restart is
  // compared with the one really obtained.
  const wxRect placed = window->GetRect();
  window->Close();
  guitest::pumpEvents(3);
  // With the window closed and the controller gone, the next start knows the size and the column
  // width from what was kept on disk.
  controller.reset();
  window = start([](UserConfigDialog*) { return wxID_CANCEL; });
  guitest::pumpEvents(5);
  EXPECT_EQ(window->GetSize(), placed.GetSize());
  EXPECT_EQ(window->list()->GetColumnWidth(3), 200);
  // Asks for less than the minimum in both directions; the toolkit has to hold the window at 640
  // by 480.
  window->SetSize(300, 200);
  EXPECT_EQ(window->GetSize(), wxSize(640, 480)) << "no smaller than at the first start";
}

// What a dialog shown for real over the window found under the window manager.
struct OpenedDialog {
  std::string title;
  std::string active;     // the window with the keyboard
  std::string focusedIn;  // the window of the control with the focus
  std::vector<std::string> stacking;  // bottom to top
  int iconWidth = 0;                  // the window's icon, taken from the main window
};

// The next dialog shown for real: once the manager has made it the active window (at most five
// seconds), what it finds, a picture of it, and the dialog cancelled.
void inspectNextDialog(OpenedDialog& seen, const std::string& picture) {
  guitest::whenDialogOpens([&seen, picture](wxDialog* dialog) {
    seen.title = text(dialog->GetTitle());
    guitest::pumpUntil([&] { return test::system::activeWindowTitle() == seen.title; }, std::chrono::seconds(5));
    guitest::pumpEvents(10);
    seen.active = test::system::activeWindowTitle();
    seen.stacking = test::system::windowTitlesBottomToTop();
    wxWindow* focus = wxWindow::FindFocus();
    seen.focusedIn = focus ? text(wxGetTopLevelParent(focus)->GetLabel()) : "";
    if (!dialog->GetIcons().IsEmpty()) seen.iconWidth = dialog->GetIcons().GetIconByIndex(0).GetWidth();
    guitest::capture(dialog, picture);
    dialog->EndModal(wxID_CANCEL);
  });
}

void expectAboveWithTheKeyboard(const OpenedDialog& seen, const std::string& title) {
  EXPECT_EQ(seen.title, title);
  EXPECT_EQ(seen.active, title);
  EXPECT_EQ(seen.focusedIn, title);
  ASSERT_FALSE(seen.stacking.empty()) << title;
  EXPECT_EQ(seen.stacking.back(), title) << ::testing::PrintToString(seen.stacking);
}

// A first start under a window manager: the account form opens above the window, with the
// keyboard; the status bar says what to do first.
TEST_F(WindowTest, FirstStartFormIsAboveTheWindowWithTheKeyboard) {
  // A manager that another test program left ending may have gone: this test then starts its own.
  const auto manager = test::system::startWindowManager();
  if (!test::system::windowManagerRunning()) GTEST_SKIP() << "no window manager on this display";
  makeController();
  OpenedDialog form;
  inspectNextDialog(form, "first-start-account-form");  // the form runs for real, as at a first start
  MainFrame* window = controller->OnInit();
  ASSERT_NE(window, nullptr);
  expectAboveWithTheKeyboard(form, "User Configuration");
  EXPECT_EQ(form.iconWidth, 16);
  EXPECT_THAT(text(window->GetStatusBar()->GetStatusText()), HasSubstr("register your account"));
  guitest::capture(window, "first-start-main-window");
}

// Counts the keys released in the program's windows, as the toolkit reports them.
class KeyReleases : public wxEventFilter {
 public:
  KeyReleases() { wxEvtHandler::AddFilter(this); }
  ~KeyReleases() override { wxEvtHandler::RemoveFilter(this); }
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_KEY_UP) ++count;
    return Event_Skip;
  }
  int count = 0;
};

// Presses a key (with its modifiers) on the window that has the keyboard, as the user does,
// and lets the window handle it until `done` (by default: until the key's release arrived).
bool pressKey(int key, int modifiers = wxMOD_NONE, std::function<bool()> done = nullptr) {
  KeyReleases releases;
  {
    wxUIActionSimulator keyboard;
    keyboard.Char(key, modifiers);
  }
  if (!done) done = [&] { return releases.count > 0; };
  const bool handled = guitest::pumpUntil(done, std::chrono::seconds(5));
  guitest::pumpEvents(2);
  return handled;
}

// The keyboard under a window manager, as the user presses it: Space toggles the focused row's
// box, F5 downloads, Ctrl+N adds, Delete asks about the focused row, Ctrl+Q closes the window.
// The add, preferences and question boxes open above the window with the keyboard.
TEST_F(WindowTest, ShortcutsWorkAndDialogsOpenAboveTheWindowWithTheKeyboard) {
#ifdef _WIN32
  // Tried under Wine 8: the first simulated key (Space) then waits for ever inside a keyboard
  // hook of Wine's user32; why is not known yet. (It found that Windows' list opens the details
  // on Space, which the list now leaves to the box.)
  GTEST_SKIP() << "under Wine the simulated keys of this test never return";
#endif
  const auto manager = test::system::startWindowManager();
  if (!test::system::windowManagerRunning()) GTEST_SKIP() << "no window manager on this display";
  MainFrame* window = startWithTwoSubscriptions();
  const wxWeakRef<MainFrame> alive(window);
  const auto windowActive = [] {
    return guitest::pumpUntil([] { return test::system::activeWindowTitle() == MainFrame::title; },
                              std::chrono::seconds(5));
  };
  ASSERT_TRUE(windowActive()) << "active: \"" << test::system::activeWindowTitle() << "\" of "
                              << ::testing::PrintToString(test::system::windowTitlesBottomToTop());
  CheckListView* list = window->list();
  const auto focusRow = [&](long row) {
    list->SetFocus();
    list->SetItemState(row, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
    guitest::pumpEvents();
  };
  focusRow(0);

  // Space: the focused row's box, written through as a click on it is.
  ASSERT_TRUE(pressKey(WXK_SPACE));
  EXPECT_FALSE(list->IsItemChecked(0));
  EXPECT_EQ(controller->model().getSubscriptions()[0].integer("enabled"), 0);
  ASSERT_TRUE(pressKey(WXK_SPACE));
  EXPECT_TRUE(list->IsItemChecked(0));
  EXPECT_EQ(controller->model().getSubscriptions()[0].integer("enabled"), 1);

  // F5: one cycle over both loggers, without a box.
  guitest::expectNoDialog([&] {
    ASSERT_TRUE(pressKey(WXK_F5));
    waitForCycle();
  });
  for (const StoreRow& row : controller->model().getSubscriptions()) EXPECT_EQ(row.integer("lastamount"), 25) << row.text("deviceid");

  // Ctrl+N: the add dialog, above the window with the keyboard; then a third logger through it.
  OpenedDialog add;
  inspectNextDialog(add, "keyboard-add-dialog");
  ASSERT_TRUE(pressKey('N', wxMOD_CONTROL, [&] { return !add.title.empty(); })) << "Ctrl+N opened nothing";
  expectAboveWithTheKeyboard(add, "Add Subscription");
  EXPECT_EQ(add.iconWidth, 16);
  wxTEST_DIALOG(ASSERT_TRUE(pressKey('N', wxMOD_CONTROL)), ActOn<AddDialog>(subscribeTo("4C000103", "Dev1ce-Secret-44")));
  ASSERT_EQ(list->GetItemCount(), 3);

  // Delete: the question about the focused row, above the window; No (or its close box) keeps
  // the row, Yes deletes it.
  focusRow(1);
  OpenedDialog question;
  inspectNextDialog(question, "keyboard-delete-question");
  ASSERT_TRUE(pressKey(WXK_DELETE, wxMOD_NONE, [&] { return !question.title.empty(); })) << "Delete asked nothing";
  expectAboveWithTheKeyboard(question, "Warning");
  EXPECT_EQ(list->GetItemCount(), 3);
  focusRow(1);
  SeenBox asked;
  wxTEST_DIALOG(ASSERT_TRUE(pressKey(WXK_DELETE)), AnswerBox(wxID_YES, &asked));
  EXPECT_EQ(asked.message, "Are you sure you want to delete Greenhouse (4C000102) on data.example?");
  EXPECT_EQ(list->GetItemCount(), 2);
  EXPECT_EQ(controller->model().getSubscriptions().size(), 2u);

  // Preferences, from its menu: above the window with the keyboard as well.
  OpenedDialog preferences;
  inspectNextDialog(preferences, "keyboard-preferences");
  wxCommandEvent command;
  window->OnPreferences(command);
  expectAboveWithTheKeyboard(preferences, "Preferences");
  EXPECT_EQ(preferences.iconWidth, 16);
  guitest::capture(window, "keyboard-main-window");

  // Ctrl+Q: the window closes.
  ASSERT_TRUE(windowActive()) << "active: " << test::system::activeWindowTitle();
  EXPECT_TRUE(pressKey('Q', wxMOD_CONTROL, [&] { return !alive; })) << "Ctrl+Q left the window open";
}

TEST(SplashWindowTest, SmallWhiteCentredAndUnresizedByItsText) {
  auto* splash = new SplashWindow();
  splash->showNow();
  guitest::pumpEvents();
  EXPECT_EQ(splash->GetSize(), wxSize(150, 30));
  // The middle is taken from the display the splash is on, whose corner need not be at 0, 0 when
  // there are several.
  const wxRect screen = wxDisplay(splash).GetGeometry();
  // Half of an odd width is not a whole pixel, hence the tolerance of one.
  EXPECT_NEAR(splash->GetPosition().x, screen.GetX() + (screen.GetWidth() - 150) / 2, 1);
  EXPECT_NEAR(splash->GetPosition().y, screen.GetY() + (screen.GetHeight() - 30) / 2, 1);
  auto* text = dynamic_cast<wxStaticText*>(splash->GetChildren().front()->GetChildren().front());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetLabel(), "Initializing...");
  EXPECT_EQ(text->GetPosition(), wxPoint(5, 5));
  // The text is 200 wide in a window of 150, so the window has kept its own size and did not grow
  // to fit it.
  EXPECT_EQ(text->GetSize().GetWidth(), 200);
  guitest::capture(splash, "splash");
  splash->Destroy();
}

// Unattended: downloads on a schedule moved by a test clock, retries of passing failures,
// each logger's health in its row and the status bar, and one notification per change.
class UnattendedWindowTest : public WindowTest {
 protected:
  using WindowTest::WindowTest;
  void SetUp() override {
    // The base makes no controller, so the limits changed after it still reach each controller
    // that a test makes later.
    WindowTest::SetUp();
    // The stand-in's loggers live in the year 2000: their silence is not what is tried here.
    config.health.silentWarningHours = 1e9;
    config.health.silentCriticalHours = 1e9;
  }
  // Both clocks move together, as on a machine that is awake. A test of sleep or of a clock that
  // was set moves clock.wall alone.
  ClockReading pass(std::chrono::seconds seconds) {
    clock.steady += seconds;
    clock.wall += seconds;
    return clock;
  }
  // Moves the test clock on and lets the window look at its schedule; true when a cycle started.
  bool passAndCheck(MainFrame* window, std::chrono::seconds seconds) {
    pass(seconds);
    // Called by hand in place of the window's timer, so that minutes of the schedule pass without
    // waiting.
    window->checkSchedule();
    // Noted before the wait, since downloading() is false again once the cycle has ended.
    const bool started = controller->downloading();
    if (started) waitForCycle();
    return started;
  }
  // Field 1 of the status bar carries the schedule and the health summary; the download's own
  // messages are in field 0.
  std::string scheduleText(MainFrame* window) const { return text(window->GetStatusBar()->GetStatusText(1)); }

  // Read from the real clocks once; from then on it stands still until a test moves it.
  ClockReading clock = ClockReading::now();
};

TEST_F(UnattendedWindowTest, DownloadsOnTheTestClockRetriesPassingFailuresAndAnnouncesEachChangeOnce) {
  using namespace std::chrono_literals;
  MainFrame* window = startWithTwoSubscriptions();
  addFromButton(window, "4C000103", "Dev1ce-Secret-44");
  std::vector<std::string> alerts;
  window->setAlertHook([&](const SubscriptionHealth&, const std::string& said) { alerts.push_back(said); });
  // Put in place before the settings are saved, so that the new interval is counted from the test
  // clock's time.
  window->setScheduleClock([this] { return clock; });
  UnattendedSettings settings = window->unattendedSettings();
  settings.downloadEverySeconds = 15 * 60;
  ASSERT_TRUE(window->saveUnattendedSettings(settings));
  EXPECT_THAT(scheduleText(window), ::testing::StartsWith("Next download at "));
  const int before = service.requestCount("/bin/lgx.cgi");
  // One second short of the fifteen minutes nothing may start; the next check adds that second.
  EXPECT_FALSE(passAndCheck(window, 14min + 59s));
  EXPECT_EQ(service.requestCount("/bin/lgx.cgi"), before);
  EXPECT_TRUE(passAndCheck(window, 1s)) << "due after fifteen minutes";
  // One request for each of the three loggers.
  EXPECT_EQ(service.requestCount("/bin/lgx.cgi") - before, 3);
  EXPECT_EQ(cells(window->list(), 0)[4], "25");

  // The row of the low battery shows its state; the status bar sums up.
  EXPECT_EQ(cells(window->list(), 2)[0], "4C000103");
  // A battery of 9 is under the critical limit of 10, while North Field's 87 is well above the
  // warning limit of 20.
  EXPECT_EQ(window->list()->healthIconOf(2), static_cast<int>(HealthState::Critical));
  EXPECT_EQ(window->list()->healthIconOf(0), static_cast<int>(HealthState::OK));
  EXPECT_THAT(window->list()->rowTip(window->list()->data()[2]), HasSubstr("\nCritical: battery 9 %"));
  EXPECT_EQ(window->list()->rowTip(window->list()->data()[0]).find("OK"), std::string::npos) << "a well logger's tip is as before";
  EXPECT_THAT(scheduleText(window), HasSubstr("  |  1 critical: Low Battery"));
  // The two loggers that turned out well are not announced, since starting out as OK is no change.
  EXPECT_EQ(alerts, (std::vector<std::string>{"Low Battery: battery 9 %"}));
  guitest::capture(window, "unattended-health");

  // The next cycle changes nothing: nothing is announced again.
  EXPECT_TRUE(passAndCheck(window, 15min));
  EXPECT_EQ(alerts.size(), 1u);

  // The service fails for a while: the failed loggers are tried again 2 and 4 minutes later,
  // not the whole cycle, and those retries are not counted as failed cycles.
  service.setFault("503");
  EXPECT_TRUE(passAndCheck(window, 15min));
  // The schedule keeps a retry for each logger, although a retry that meets the same dead endpoint
  // asks it just once, as the count below shows.
  const auto retries = window->schedule().retries();
  EXPECT_EQ(retries.size(), 3u) << "the first failed and the others were skipped, all passing";
  int requests = service.requestCount("/bin/lgx.cgi");
  EXPECT_FALSE(passAndCheck(window, 1min + 59s));
  EXPECT_TRUE(passAndCheck(window, 1s)) << "the first retry after two minutes";
  EXPECT_EQ(service.requestCount("/bin/lgx.cgi") - requests, 1) << "the endpoint failed again at its first logger";
  // The second wait is counted from the first retry and not from the failed cycle, so the two
  // together take 6 minutes.
  EXPECT_FALSE(passAndCheck(window, 3min + 59s));
  EXPECT_TRUE(passAndCheck(window, 1s)) << "the second retry after four minutes";
  EXPECT_EQ(alerts.size(), 1u) << "one failed cycle is no warning";
  // The retries have used 2 + 4 = 6 of the fifteen minutes, so nine more bring the next regular
  // cycle, the second that fails.
  EXPECT_TRUE(passAndCheck(window, 15min - 6min));
  // Two loggers turn to a warning at the second failed cycle. Low Battery fails as well, but it
  // was critical before and stays so, which is no change.
  EXPECT_EQ(alerts, (std::vector<std::string>{"Low Battery: battery 9 %", "North Field: 2 failed downloads in a row",
                                              "Greenhouse: 2 failed downloads in a row"}));
  guitest::capture(window, "unattended-failing");

  // Back to work: OK again, announced; a download by hand starts the count again.
  service.setFault("none");
  pass(5min);
  download(window);
  // Three alerts before and two now, for the loggers that are well again; Low Battery is still
  // critical and stays silent.
  EXPECT_EQ(alerts.size(), 5u);
  EXPECT_EQ(alerts[3], "North Field: OK again");
  // The download by hand took place at the present test time, so the next cycle is a full interval
  // away and not at the time planned before.
  EXPECT_EQ(window->schedule().nextCycleAt(clock), clock.wall + 15min);
  EXPECT_FALSE(passAndCheck(window, 14min));

  // Switched off, changes are not announced.
  settings.notify = false;
  ASSERT_TRUE(window->saveUnattendedSettings(settings));
  service.setFault("503");
  EXPECT_TRUE(passAndCheck(window, 1min));
  EXPECT_TRUE(passAndCheck(window, 15min));
  EXPECT_EQ(alerts.size(), 5u);
  EXPECT_THAT(scheduleText(window), HasSubstr("1 critical, 2 warnings: Low Battery"));
  EXPECT_EQ(window->list()->healthIconOf(0), static_cast<int>(HealthState::Warning));
}

TEST_F(UnattendedWindowTest, ANewStoreDownloadsHourlyAndSleepBringsOneCycleNotABurst) {
  using namespace std::chrono_literals;
  MainFrame* window = start(fillAccount);
  addFromButton(window, "4C000101", "Dev1ce-Secret-42");
  // A cycle that the new store begins by itself has to end first, so that the schedule is tried
  // from a quiet window.
  waitForCycle();
  window->setScheduleClock([this] { return clock; });
  EXPECT_EQ(window->schedule().interval(), 1h) << "a new store downloads every hour";
  // Asleep for a night: only the wall clock went on.
  clock.wall += 9h;
  // The steady clock has gone on by just a second here, so it is the wall clock's nine hours that
  // make the cycle due.
  EXPECT_TRUE(passAndCheck(window, 1s));
  // The hours slept through are not made up one by one: the schedule starts again from the cycle
  // just run.
  EXPECT_FALSE(passAndCheck(window, 5s)) << "one cycle after the resume, not nine";
  // The clock set back an hour: the next cycle still comes an hour after the last.
  clock.wall -= 1h;
  // Now the steady clock decides. Since the last cycle it shows 5 s + 59 min, which is short of
  // the hour, and the next minute takes it to 60 min 5 s, though the wall clock was set back.
  EXPECT_FALSE(passAndCheck(window, 59min));
  EXPECT_TRUE(passAndCheck(window, 1min));
}

TEST_F(UnattendedWindowTest, KeptInTheTrayTheCloseBoxHidesTheWindowAndQuitEndsIt) {
  const auto trayHost = test::system::startTrayHost();
  if (!test::system::trayHostRunning()) GTEST_SKIP() << "no tray on this display (trayer is not installed)";
  ASSERT_TRUE(wxTaskBarIcon::IsAvailable());
  makeController();
  ASSERT_TRUE(controller->model().saveUnattendedSettings({0, true, true, config.health}));
  controller.reset();
  MainFrame* window = start(fillAccount);
  ASSERT_NE(window->trayIcon(), nullptr);
  EXPECT_EQ(text(window->trayIcon()->tooltip()), "LG4C Downloader");
  addFromButton(window, "4C000103", "Dev1ce-Secret-44");
  download(window);
  EXPECT_EQ(window->trayIcon()->state(), HealthState::Critical);
  EXPECT_EQ(text(window->trayIcon()->tooltip()), "LG4C Downloader: 1 critical: Low Battery");

  wxWeakRef<MainFrame> alive(window);
  window->Close();
  guitest::pumpEvents();
  ASSERT_TRUE(alive) << "the close box hides the window";
  EXPECT_FALSE(window->IsShown());
  EXPECT_TRUE(window->inTray());
  wxCommandEvent show(wxEVT_MENU, TrayIcon::kShow);
  window->trayIcon()->ProcessEvent(show);
  EXPECT_TRUE(window->IsShown());
  window->Close();
  wxCommandEvent quit(wxEVT_MENU, TrayIcon::kQuit);
  window->trayIcon()->ProcessEvent(quit);
  guitest::pumpUntil([&] { return !alive; }, std::chrono::seconds(10));
  EXPECT_FALSE(alive) << "Quit ends the program";
}

TEST_F(UnattendedWindowTest, PreferencesSetTheScheduleTheNotificationsAndTheLimits) {
  using namespace std::chrono_literals;
  withoutAutodownload();
  MainFrame* window = start(fillAccount);
  wxCommandEvent command;
  wxTEST_DIALOG(window->OnPreferences(command), ActOn<PreferenceDialog>([](PreferenceDialog* dialog) {
                  std::vector<std::string> choices;
                  for (const wxString& choice : dialog->downloadEveryChoice()->GetStrings()) choices.push_back(text(choice));
                  EXPECT_EQ(choices, (std::vector<std::string>{"Off", "15 min", "30 min", "1 h", "3 h", "6 h", "12 h", "24 h"}));
                  EXPECT_EQ(text(dialog->downloadEveryChoice()->GetStringSelection()), "1 h") << "a new store";
                  EXPECT_TRUE(dialog->notifyBox()->GetValue());
                  EXPECT_FALSE(dialog->keepInTrayBox()->GetValue());
                  EXPECT_EQ(dialog->batteryWarningSpin()->GetValue(), 20);
                  dialog->Show();
                  for (size_t page : {0u, 3u}) {
                    dialog->pages()->SetSelection(page);
                    guitest::pumpEvents();
                    guitest::capture(dialog, page == 0 ? "preferences-general" : "preferences-health");
                  }
                  dialog->Hide();
                  dialog->downloadEveryChoice()->SetStringSelection("15 min");
                  dialog->notifyBox()->SetValue(false);
                  dialog->batteryWarningSpin()->SetValue(35);
                  guitest::press(dialog->FindWindow(wxID_OK));
                  return dialog->GetReturnCode();
                }));
  const UnattendedSettings stored = controller->model().unattendedSettings();
  EXPECT_EQ(stored.downloadEverySeconds, 15 * 60);
  EXPECT_FALSE(stored.notify);
  EXPECT_EQ(stored.limits.batteryWarningPercent, 35);
  EXPECT_EQ(stored.limits.batteryCriticalPercent, 10) << "the others as they were";
  EXPECT_EQ(stored.limits.silentWarningHours, 1e9) << "a setting beyond the field's range is kept, not clamped";
  EXPECT_EQ(window->schedule().interval(), 15min) << "at work at once";
}

// The window left running for hours against the stand-in, whose clock moves on with the test
// clock. Both start eight hours ago, so that at the end the status command, which reads this
// computer's clock, judges the loggers as the window did.
class LeftRunningTest : public UnattendedWindowTest {
 protected:
  using Wall = std::chrono::system_clock::time_point;
  LeftRunningTest() : LeftRunningTest(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() - std::chrono::hours(8))) {}
  explicit LeftRunningTest(Wall start)
      : UnattendedWindowTest({"server", loggersFrom(orvaAt(start)), {"--now", std::to_string(orvaAt(start))}}),
        start_(orvaAt(start)) {
    clock.wall = start;
  }
  void SetUp() override {
    UnattendedWindowTest::SetUp();
    config.health = {};  // the limits a new user has
    config.testEndpoint = {failing.endpoint(), "trial.example"};
  }
  static orvakit::OrvaSeconds orvaAt(Wall wall) { return orvakit::orvaSecondsAt(std::chrono::system_clock::to_time_t(wall)); }
  // Records every five minutes from two hours before the start. North Field sends on; Greenhouse
  // sends its last record half an hour after the start; Orchard East's battery loses 20 points
  // a day; Far Field is reached through the second endpoint.
  static std::string loggersFrom(orvakit::OrvaSeconds start) {
    const std::string first = "start = " + std::to_string(start - 7200) + "\n";
    return std::string("[[account]]\nemail = \"grower@example.org\"\npassword = \"") + kAccountPassword + "\"\n" +
           "[[device]]\nid = \"4C000101\"\npassword = \"Dev1ce-Secret-42\"\nname = \"North Field\"\n" + first +
           "[[device]]\nid = \"4C000102\"\npassword = \"Dev1ce-Secret-43\"\nname = \"Greenhouse\"\nmax_records = 31\n" + first +
           "[[device]]\nid = \"4C000103\"\npassword = \"Dev1ce-Secret-44\"\nname = \"Orchard East\"\nbattery = 25\n"
           "battery_drain_per_day = 20\n" + first +
           "[[device]]\nid = \"4C000104\"\npassword = \"Dev1ce-Secret-45\"\nname = \"Far Field\"\n" + first;
  }
  // A quarter of an hour passes on the stand-ins' clock and the test clock, and the window looks
  // at its schedule; true when it started a cycle.
  bool quarterHourPasses(MainFrame* window) {
    for (const test::StandIn* endpoint : {&service, &failing}) endpoint->advanceClock(15 * 60);
    return passAndCheck(window, std::chrono::minutes(15));
  }
  // `lg4c-downloader status ARGUMENTS` on the window's store, as cron or a monitor would run it.
  test::CommandResult status(const std::string& arguments) {
    const fs::path store = orvakit::applicationFolder() / "subscriptions.db";
    fs::create_directories(store.parent_path());
    fs::remove(store);  // the Windows C++ library's copy_file refuses to overwrite, whatever it is told
    fs::copy_file(temp / "subscriptions.db", store);
    test::writeFile(temp / "status.toml", "[service]\ndefault_endpoint = \"" + config.defaultEndpoint.url +
                                              "\"\ndefault_label = \"data.example\"\ntest_endpoint = \"" +
                                              config.testEndpoint.url + "\"\ntest_label = \"trial.example\"\n");
    return test::runProgram(LG4C_PROGRAM, temp / "status.toml", "status " + arguments, "", false);
  }

  orvakit::OrvaSeconds start_;
  test::StandIn failing{{"server", loggersFrom(start_), {"--now", std::to_string(start_)}}};
};

TEST_F(LeftRunningTest, EveryQuarterHourItDownloadsByItselfAndAnnouncesEachLoggerThatNeedsAVisitOnce) {
  MainFrame* window = startWithTwoSubscriptions();
  addFromButton(window, "4C000103", "Dev1ce-Secret-44");
  addFromButton(window, "4C000104", "Dev1ce-Secret-45", 1);
  std::vector<std::string> alerts;
  window->setAlertHook([&](const SubscriptionHealth&, const std::string& said) { alerts.push_back(said); });
  window->setScheduleClock([this] { return clock; });
  wxCommandEvent command;
  wxTEST_DIALOG(window->OnPreferences(command), ActOn<PreferenceDialog>([](PreferenceDialog* dialog) {
                  dialog->downloadEveryChoice()->SetStringSelection("15 min");
                  guitest::press(dialog->FindWindow(wxID_OK));
                  return dialog->GetReturnCode();
                }));
  failing.setFault("503");
  const int servedBefore = service.requestCount("/bin/lgx.cgi"), failedBefore = failing.requestCount("/bin/lgx.cgi");

  // What is announced after which quarter hour; nothing else, and nothing twice.
  const std::string silentSince = orvakit::orvaFormat(start_ + 1800, "%d %b %H:%M");
  const std::map<int, std::string> announced = {
      {2, "Far Field: 2 failed downloads in a row"},
      {5, "Far Field: 5 failed downloads in a row"},
      {12, "Orchard East: battery 20 %"},  // 25 - 20 x 5 h / 24 h = 20.8
      {27, "Greenhouse: no new records since " + silentSince},  // 6 h 15 min after its last record
  };
  std::vector<std::string> expected;
  for (int quarter = 1; quarter <= 27; ++quarter) {
    ASSERT_TRUE(quarterHourPasses(window)) << "quarter hour " << quarter << " started no cycle";
    if (announced.count(quarter)) expected.push_back(announced.at(quarter));
    ASSERT_EQ(alerts, expected) << "after quarter hour " << quarter;
  }
  EXPECT_EQ(service.requestCount("/bin/lgx.cgi") - servedBefore, 27 * 3);
  EXPECT_EQ(failing.requestCount("/bin/lgx.cgi") - failedBefore, 27);
  CheckListView* list = window->list();
  const std::vector<HealthState> states = {HealthState::OK, HealthState::Warning, HealthState::Warning, HealthState::Critical};
  for (long row = 0; row < 4; ++row) EXPECT_EQ(list->healthIconOf(row), static_cast<int>(states[row])) << row;
  EXPECT_THAT(list->rowTip(list->data()[1]), HasSubstr("\nWarning: no new records since " + silentSince));
  EXPECT_EQ(cells(list, 2)[5], "17%") << "Orchard East drained on";
  EXPECT_THAT(scheduleText(window), HasSubstr("1 critical, 2 warnings: Far Field"));
  guitest::capture(window, "unattended-left-running");

  auto result = status("");
  EXPECT_EQ(result.exitCode, 2) << result.output;
  EXPECT_THAT(result.output, HasSubstr("OK  4C000101  North Field  data.example | "));
  EXPECT_THAT(result.output, HasSubstr("WARNING  4C000102  Greenhouse  data.example: no new records since " + silentSince));
  EXPECT_THAT(result.output, HasSubstr("WARNING  4C000103  Orchard East  data.example: battery 17 %"));
  EXPECT_THAT(result.output, HasSubstr("CRITICAL  4C000104  Far Field  trial.example: 27 failed downloads in a row"));
  result = status("--json");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.output, HasSubstr("\"deviceid\": \"4C000104\", \"name\": \"Far Field\", \"endpoint\": \"trial.example\", "
                                       "\"enabled\": true, \"state\": \"Critical\", \"reason\": \"27 failed downloads in a row\""));

  // The endpoint is back: Far Field is OK again, announced; the warnings alone are left.
  failing.setFault("none");
  ASSERT_TRUE(quarterHourPasses(window));
  expected.push_back("Far Field: OK again");
  EXPECT_EQ(alerts, expected);
  result = status("");
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_THAT(result.output, HasSubstr("OK  4C000104  Far Field  trial.example | "));
}

// A desktop notification service on a session bus of its own (dbus-run-session with
// notification_service.py), which this test program uses while it lives.
class NotificationService {
 public:
  struct Notification {
    std::string icon, summary, body, urgency;
  };
  // Whether this machine has what the service needs (dbus, python3-dbus, python3-gi).
  static bool canRun() {
    return fs::exists("/usr/bin/dbus-run-session") &&
           test::runCommand("/usr/bin/python3 -c 'import dbus, dbus.service, gi.repository.GLib'").exitCode == 0;
  }
  explicit NotificationService(test::ScopedEnvironment& environment)
      : service_(standin::startUntilReady(
            {"/usr/bin/dbus-run-session", "--config-file=" LG4C_NOTIFICATION_BUS_CONFIG, "--", "/usr/bin/python3",
             LG4C_NOTIFICATION_SERVICE, "--lifetime", "300"})) {
    const std::string& ready = service_.ready;  // "pid=N address=A"
    const auto address = ready.find(" address=");
    if (ready.rfind("pid=", 0) != 0 || address == std::string::npos)
      throw std::runtime_error("unexpected first line of the notification service: " + ready);
    servicePid_ = std::stol(ready.substr(4, address - 4));
    environment.set("DBUS_SESSION_BUS_ADDRESS", ready.substr(address + 9));
  }
  ~NotificationService() {
#ifdef __WXGTK__
    // The toolkit's connection to the session bus ends the program when the bus goes away.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(bus, FALSE);
      g_object_unref(bus);
    }
#endif
    // Ended, the service's bus session ends with it.
    if (orvakit::platform::processAlive(servicePid_)) orvakit::platform::terminateProcess(servicePid_);
    if (!service_.process.waitForExit(std::chrono::steady_clock::now() + std::chrono::seconds(10))) service_.process.stop();
  }
  // The next notification the service received, waited for up to `limit`.
  std::optional<Notification> next(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (const auto line = service_.process.readLine(deadline)) {
      std::vector<std::string> fields;
      std::istringstream words(*line);
      for (std::string field; std::getline(words, field, '\t');) fields.push_back(field);
      if (fields.size() == 7 && fields[0] == "notify") return Notification{fields[2], fields[3], fields[4], fields[5]};
      // Anything else on the bus's output is not the service's.
    }
    return std::nullopt;
  }

 private:
  standin::ReadyProcess service_;
  long servicePid_ = -1;
};

// Each change reaches the desktop's notification service through the toolkit, with the
// logger's name and the reason, and an icon for its state.
TEST_F(UnattendedWindowTest, NotificationsReachTheDesktopsNotificationService) {
  if (orvakit::platform::isWindows()) GTEST_SKIP() << "the notification service of a Linux desktop";
  if (!NotificationService::canRun()) GTEST_SKIP() << "dbus, python3-dbus or python3-gi is not installed";
  NotificationService desktop(environment);
  MainFrame* window = startWithTwoSubscriptions();
  addFromButton(window, "4C000103", "Dev1ce-Secret-44");
  std::vector<std::string> alerts;
  window->setAlertHook([&](const SubscriptionHealth&, const std::string& said) { alerts.push_back(said); });
  download(window);
  ASSERT_EQ(alerts, (std::vector<std::string>{"Low Battery: battery 9 %"}));
  auto seen = desktop.next(std::chrono::seconds(10));
  ASSERT_TRUE(seen) << "nothing reached the service; the log says: " << log();
  EXPECT_EQ(std::tie(seen->summary, seen->body, seen->icon, seen->urgency),
            std::make_tuple(std::string("LG4C Downloader"), std::string("Low Battery: battery 9 %"), std::string("dialog-error"),
                            std::string("2")));  // critical

  // Lower limits make it a warning, then OK: each change is one notification, and a cycle after
  // them announces nothing again.
  UnattendedSettings settings = window->unattendedSettings();
  settings.limits.batteryCriticalPercent = 5;
  ASSERT_TRUE(window->saveUnattendedSettings(settings));
  settings.limits.batteryWarningPercent = 5;
  ASSERT_TRUE(window->saveUnattendedSettings(settings));
  download(window);
  using Seen = std::tuple<std::string, std::string, std::string>;  // body, icon, urgency
  std::vector<Seen> received;
  while (auto next = desktop.next(std::chrono::seconds(received.size() < 2 ? 10 : 1)))
    received.emplace_back(next->body, next->icon, next->urgency);
  EXPECT_EQ(received, (std::vector<Seen>{{"Low Battery: battery 9 %", "dialog-warning", "1"},
                                         {"Low Battery: OK again", "dialog-information", "0"}}));
  EXPECT_EQ(alerts.size(), 3u);
  EXPECT_THAT(log(), Not(HasSubstr("Notification not shown")));
}

TEST_F(UnattendedWindowTest, TheTrayMenuShowsDownloadsAndQuits) {
  int shown = 0, downloads = 0, quits = 0;
  bool idle = true;
  // The icon is given what it needs as functions, so its menu can be tried without a main window:
  // three actions and the question whether a download may start now.
  TrayIcon tray({[&] { ++shown; }, [&] { ++downloads; }, [&] { ++quits; }, [&] { return idle; }});
  // The menu is made new for each call and belongs to the caller.
  std::unique_ptr<wxMenu> menu(tray.menu());
  std::vector<std::string> labels;
  for (wxMenuItem* item : menu->GetMenuItems())
    if (!item->IsSeparator()) labels.push_back(text(item->GetItemLabelText()));
  EXPECT_EQ(labels, (std::vector<std::string>{"Show", "Download Now", "Quit"}));
  EXPECT_TRUE(menu->FindItem(TrayIcon::kDownloadNow)->IsEnabled());
  // Download Now is sent twice and the others once, so an action wired to the wrong entry shows in
  // the counts 1, 2, 1.
  for (int id : {TrayIcon::kShow, TrayIcon::kDownloadNow, TrayIcon::kDownloadNow, TrayIcon::kQuit}) {
    wxCommandEvent event(wxEVT_MENU, id);
    tray.ProcessEvent(event);
  }
  EXPECT_EQ(std::make_tuple(shown, downloads, quits), std::make_tuple(1, 2, 1));
  idle = false;
  // Whether Download Now is enabled is settled when the menu is built, so it is built again after
  // the answer has changed.
  menu.reset(tray.menu());
  EXPECT_FALSE(menu->FindItem(TrayIcon::kDownloadNow)->IsEnabled()) << "no second cycle while one runs";
}

}  // namespace
}  // namespace lg4c
