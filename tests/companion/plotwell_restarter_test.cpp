// The program's companion restart: the notice as an information box, and the controller's
// restart after a download cycle against the stand-in service, with the companion stand-in.
#include "companion/companion_fixture.h"
#include "gui/controller.h"
#include "gui/gui_fixture.h"
#include "gui/plotwell_restarter.h"
#include "model/companion.h"
#include "orvakit/net/service_client.h"
#include "orvakit/util/log.h"
#include "support/standin.h"

namespace lg4c {
namespace {

namespace fs = std::filesystem;
namespace guitest = orvakit::guitest;
namespace platform = orvakit::platform;
using ::testing::HasSubstr;
using ::testing::Not;

using RestarterTest = test::CompanionTest;

TEST_F(RestarterTest, NoticeIsAnInformationBoxBeforeTheDesktopIsAsked) {
  PlotwellRestarter restarter(temp / "not installed" / "AQVIO Plotwell");
  guitest::SeenBox notice;
  wxTEST_DIALOG(restarter.RestartPlotwell(), guitest::AnswerBox(wxID_OK, &notice));
  EXPECT_EQ(notice.caption, "Seeking Elevated Privileges");
  EXPECT_EQ(notice.message, kElevationMessage);
  EXPECT_TRUE(notice.style & wxICON_INFORMATION);
  EXPECT_THAT(log(), HasSubstr("::Error Launching Plotwell::"));
}

// Two loggers with two hours of five-minute records on a fixed clock ("--now 7200").
constexpr const char* kDevices = R"(
[[account]]
email = "grower@example.org"
password = "Acc0unt-Secret-77"

[[device]]
id = "4C000101"
password = "Dev1ce-Secret-42"
start = 0
sensors = [122, 255, 255, 255, 255]

[[device]]
id = "4C000102"
password = "Dev1ce-Secret-43"
start = 0
sensors = [251, 255, 255, 255, 255]
)";

class CycleRestartTest : public test::CompanionTest {
 protected:
  void SetUp() override {
    orvakit::setCaBundleFile(test::testCertificates() / "ca.crt");
    orvakit::setDefaultConnectionTimeout(1.0);
    // Both endpoints by the service's host name: on Windows a certificate matches DNS names only.
    config.defaultEndpoint = {service.endpoint(), "data.example"};
    config.testEndpoint = {service.endpoint(), "test.example"};
    config.probeHosts = {service.siteHost()};
    config.endpointProbeHost = service.siteHost();
    config.requestTimeoutSeconds = 5;
    controller = std::make_unique<Controller>(
        config,
        [this](Model::Services services) {
          services.config = config;
          services.keyFolder = temp.path();
          return std::make_unique<Model>((temp / "subscriptions.db").string(), services);
        },
        std::make_unique<PlotwellRestarter>(test::kStandInProgram));
    ASSERT_TRUE(controller->saveUserConfig({{"email", "grower@example.org"}, {"password", "Acc0unt-Secret-77"},
                                            {"name", "Jo Grower"}, {"add1", ""}, {"add2", ""}, {"city", ""},
                                            {"state", ""}, {"zip", ""}, {"country", ""}, {"phone", ""},
                                            {"mobile", ""}, {"company", "Fields Ltd"}}))
        << log();
    // The restart follows a cycle of the window: it is left out while the window closes.
    ASSERT_TRUE(controller->savePreferences({0, 0, 0, ""}));
    guitest::expectNoDialog([&] { controller->OnInit(); });
  }
  void TearDown() override {
    for (wxWindow* window : wxTopLevelWindows) window->Destroy();
    guitest::pumpEvents();
    controller.reset();
    orvakit::setCaBundleFile({});
  }
  void subscribe(const std::string& id, const std::string& password) {
    ASSERT_TRUE(controller->addSubscription(
        {{"deviceid", id}, {"name", ""}, {"password", password}, {"server", service.endpoint()}, {"retrieve", "All Data Points"}}));
  }
  // Runs one cycle as the window's Download does; the scans it brought.
  long long cycle(long long autostart) {
    EXPECT_TRUE(controller->savePreferences({0, autostart, 0, ""}));
    guitest::expectNoDialog([&] {
      EXPECT_TRUE(controller->downloadSubscriptions());
      EXPECT_TRUE(guitest::pumpUntil([&] { return !controller->downloading(); })) << "the cycle did not end";
    });
    long long scans = 0;
    for (const StoreRow& row : controller->model().getSubscriptions()) scans += row.integer("lastamount");
    return scans;
  }

  test::StandIn service{{"server", kDevices, {"--now", "7200"}}};
  orvakit::Config config;
  std::unique_ptr<Controller> controller;
};

TEST_F(CycleRestartTest, OnlyACycleWithScansAndAutostartRestartsTheCompanion) {
  const long companion = startStandIn();
  subscribe("4C000101", "Dev1ce-Secret-42");

  EXPECT_EQ(cycle(0), 25);  // scans, but the user does not want the restart
  EXPECT_EQ(cycle(1), 0);   // wanted, but nothing new
  EXPECT_TRUE(running(companion));
  EXPECT_EQ(starts().size(), 1u);
  EXPECT_THAT(log(), Not(HasSubstr("RestartPlotwell")));

  subscribe("4C000102", "Dev1ce-Secret-43");
  EXPECT_EQ(cycle(1), 25);
  EXPECT_TRUE(waitForEnd(companion));
  const auto successor = waitForWindow([&](const platform::TopWindow& w) {
    return w.title == test::kStandInTitle && w.processId != companion;
  });
  ASSERT_TRUE(successor);
  const auto started = starts();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_EQ(started[0].imported.size(), 0u);
  EXPECT_EQ(started[1].processId, successor->processId);
  // The successor sees every cycle's documents, the new logger's among them.
  std::vector<std::string> saved;
  for (const auto& entry : fs::directory_iterator(importFolder()))
    if (entry.path().extension() == ".lgx") saved.push_back(entry.path().filename().string());
  std::sort(saved.begin(), saved.end());
  EXPECT_EQ(std::count_if(saved.begin(), saved.end(), [](const std::string& name) { return name.starts_with("4C000102-"); }), 1);
  EXPECT_EQ(started[1].imported, saved);
  EXPECT_THAT(log(), HasSubstr("::RestartPlotwell"));
  EXPECT_THAT(log(), HasSubstr("::Successfully restarted Plotwell\n"));
}

}  // namespace
}  // namespace lg4c
