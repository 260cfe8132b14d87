#include <chrono>

#include "net_test_fixture.h"

namespace orvakit {
namespace {

using lg4c::test::ConnectionCounter;
using lg4c::test::StandIn;
using lg4c::test::StandInOptions;
using ::testing::HasSubstr;
using ::testing::Not;

// The clock argument sets how many records there are. The counts noted further down (3000 gives
// ten, 3000000 gives ten thousand) mean one record per 300, so 3600 gives the 12 scans that the
// first test expects.
StandInOptions withDevices() { return {"server", kTestDevices, {"--now", "3600"}}; }

TEST_F(NetTest, DownloadAnswersWithTheDocument) {
  StandIn service(withDevices());
  const ServiceResult result = callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm());
  EXPECT_EQ(result.status, 200);
  EXPECT_THAT(result.body, ::testing::StartsWith("<!DOCTYPE Plotwell_XML_Data>"));
  EXPECT_THAT(result.body, HasSubstr("scans=\"12\""));
  EXPECT_EQ(result.headers.at("content-type"), "text/xml");
  EXPECT_THAT(log(), HasSubstr("::SSL Verification Success::" + service.endpoint() + "/bin/lgx.cgi::Connection Successful"));
  EXPECT_THAT(log(), HasSubstr("::Adding User-Agent Header::LG4CDownloader 1.4.617 test"));
  EXPECT_THAT(service.requestLog(), HasSubstr("ua=[LG4CDownloader 1.4.617 test]"));
}

TEST_F(NetTest, FormFieldsArriveDecoded) {
  StandIn service(withDevices());
  FormFields form = downloadForm();
  // The value holds characters that structure a form body. Sent raw, the ampersand would end the
  // field after "a b" and start a second one named "c".
  form["note"] = "a b&c=d/100%";
  callScriptSSL(service.endpoint(), "/bin/lgx.cgi", form);
  EXPECT_THAT(service.requestLog(), HasSubstr("note=a b&c=d/100%"));
  // A blank becomes a plus sign and the reserved characters become percent escapes, while tilde,
  // underscore, dot and hyphen pass unchanged.
  EXPECT_EQ(net::formEncode("a b&c=d/100%~_.-"), "a+b%26c%3Dd%2F100%25~_.-");
}

TEST_F(NetTest, StatusRules) {
  StandIn service(withDevices());
  const std::string url = service.endpoint() + "/bin/lgx.cgi";

  ServiceResult named = callScriptSSL(service.endpoint(), "/bin/lgx.cgi",
                                      {{"deviceid", "4C000123"}, {"devicepass", "Dev1ce-Secret-42"}, {"report", "0"}});
  EXPECT_EQ(named.status, 200);
  EXPECT_EQ(named.headers.at("name"), "North Field");

  ServiceResult nameless = callScriptSSL(service.endpoint(), "/bin/lgx.cgi",
                                         {{"deviceid", "4C000999"}, {"devicepass", "Nameless-Secret-9"}, {"report", "0"}});
  // A success without content: the body is empty as after a failure, so callers have to tell the
  // two apart by status or headers.
  EXPECT_EQ(nameless.status, 204);
  EXPECT_EQ(nameless.body, "");
  EXPECT_FALSE(nameless.headers.empty()) << "a 204 keeps its headers";

  // Here the headers are dropped along with the body, unlike the 204 above, so nothing of a
  // refused answer reaches the caller except its status.
  ServiceResult refused = callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm("wrong"));
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.body, "");
  EXPECT_TRUE(refused.headers.empty());
  EXPECT_THAT(log(), HasSubstr("::ATTEMPTED CONNECTION::" + url + "::Result=401"));

  // The fault name doubles as the expected text after "Result=" in the log, which is why each pair
  // holds the code as a string and as a number.
  for (const auto& [fault, status] : std::vector<std::pair<std::string, int>>{{"503", 503}, {"500", 500}}) {
    service.setFault(fault);
    const ServiceResult result = callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm());
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.body, "");
    EXPECT_TRUE(result.headers.empty());
    EXPECT_THAT(log(), HasSubstr("::ATTEMPTED CONNECTION::" + url + "::Result=" + fault));
  }
}

TEST_F(NetTest, RefusedConnectionIsStatus500AfterOneAttempt) {
  // Nothing listens on this port, so no server ever supplies a status. The 500 expected below is
  // made on the client side.
  const std::string endpoint = "https://127.0.0.1:" + std::to_string(lg4c::test::closedPortNumber());
  const ServiceResult result = callScriptSSL(endpoint, "/bin/lgx.cgi", downloadForm());
  EXPECT_EQ(result.status, 500);
  EXPECT_EQ(result.body, "");
  EXPECT_TRUE(result.headers.empty());
  EXPECT_THAT(log(), HasSubstr("::ERROR::" + endpoint + "/bin/lgx.cgi::{"));
  EXPECT_THAT(log(), HasSubstr("ConnectionRefusedError"));
  // The failure kind separates this 500 from one that a server really sent; the status alone
  // cannot.
  EXPECT_EQ(result.failure.kind, net::FailureKind::Refused);
  EXPECT_EQ(result.failure.describe("h"), "h refused the connection");
}

TEST_F(NetTest, CertificatesThatDoNotVerifyAreRefusedAfterOneAttempt) {
  struct Case {
    std::string certificate;
    int status;
  };
  // The "server" row is the control: it shows that the same set-up succeeds with a good
  // certificate, so the 500s of the other rows come from the certificate.
  for (const Case& c : {Case{"server", 200}, Case{"wronghost", 500}, Case{"selfsigned", 500}, Case{"otherca", 500},
                        Case{"expired", 500}}) {
    StandIn service({c.certificate, kTestDevices, {"--now", "3600"}});
    ConnectionCounter counter(service.httpsPort);
    const std::string endpoint = std::string("https://") + lg4c::test::kServiceHost + ":" + std::to_string(counter.port());
    const ServiceResult result = callScriptSSL(endpoint, "/bin/lgx.cgi", downloadForm());
    EXPECT_EQ(result.status, c.status) << c.certificate;
    EXPECT_EQ(result.body.empty(), c.status != 200) << c.certificate;
    // One connection even in the failing rows means that a certificate error is not retried.
    EXPECT_EQ(counter.connections(), 1) << c.certificate;
    // A count of zero shows that the form, which carries passwords, was not delivered once
    // verification had failed.
    EXPECT_EQ(service.requestCount("/bin/lgx.cgi"), c.status == 200 ? 1 : 0) << c.certificate;
    EXPECT_EQ(result.failure.kind, c.status == 200 ? net::FailureKind::None : net::FailureKind::Certificate)
        << c.certificate;
  }
  EXPECT_THAT(log(), HasSubstr("CertificateError"));
}

TEST_F(NetTest, RequestsShareOneVerifiedConnection) {
  StandIn service(withDevices());
  ConnectionCounter counter(service.httpsPort);
  const std::string endpoint = std::string("https://") + lg4c::test::kServiceHost + ":" + std::to_string(counter.port());
  // The calls run one after another, so a connection count of one below can only come from reuse.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(callScriptSSL(endpoint, "/bin/lgx.cgi", downloadForm()).status, 200);
  EXPECT_EQ(counter.connections(), 1);
  EXPECT_EQ(service.requestCount("/bin/lgx.cgi"), 3);

  // Other trusted authorities never ride on a connection that the earlier ones verified.
  setCaBundleFile({});
  EXPECT_EQ(callScriptSSL(endpoint, "/bin/lgx.cgi", downloadForm()).status, 500);
  EXPECT_EQ(counter.connections(), 2);
  EXPECT_EQ(service.requestCount("/bin/lgx.cgi"), 3);
}

TEST_F(NetTest, BuiltInBundleIsUsedWhenNoneIsConfigured) {
  // The built-in bundle holds the service's authorities, not the test authority.
  setCaBundleFile({});
  StandIn service(withDevices());
  EXPECT_EQ(callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm()).status, 500);
}

TEST_F(NetTest, RedirectToPlainHttpNeverSendsTheForm) {
  StandIn service(withDevices());
  service.setFault("redirect-http");
  const ServiceResult result = callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm());
  // The exact status is left open; what matters is that a redirect is not reported as a success.
  EXPECT_NE(result.status, 200);
  EXPECT_EQ(result.body, "");
  // The blank after "http" is part of the check: a text such as "https /bin/lgx.cgi" does not
  // contain this string.
  EXPECT_THAT(service.requestLog(), Not(HasSubstr("http /bin/lgx.cgi")));
  EXPECT_EQ(service.requestCount("/bin/lgx.cgi"), 1) << "only the HTTPS request arrived";
}

TEST_F(NetTest, AnswerThatBreaksOffGivesAnEmptyBody) {
  StandIn service(withDevices());
  service.setFault("drop");
  const ServiceResult result = callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm());
  // The status stays 200 although the transfer broke off, so status alone does not tell a caller
  // that it holds a document. The empty body does.
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, "") << "half a document must never be handed on";
}

TEST_F(NetTest, SlowAnswerEndsWithTheTimeOut) {
  StandIn service(withDevices());
  service.setFault("slow", 30);
  const auto started = std::chrono::steady_clock::now();
  const ServiceResult result = callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm(), {.timeout = 1.0});
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(result.status, 500);
  EXPECT_LT(waited, 15.0) << "the time-out bounds the wait, not the stand-in's 30 s";
  EXPECT_EQ(result.failure.kind, net::FailureKind::Timeout);
  EXPECT_THAT(log(), HasSubstr("TimeoutError"));
}

TEST_F(NetTest, PasswordsReachNeitherTheLogNorTheDiagnostics) {
  const lg4c::test::DebugDiagnostics debugLog;  // the dumps checked here are a debug log's
  StandIn service(withDevices());
  // Capturing has to start before the first call, or its dump would be missing from the text
  // searched below.
  lg4c::test::captureConsole();
  callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm(), {.debug = true});
  service.setFault("500");
  callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm(), {.debug = true});
  // The three calls cover separate paths: an answer with a document, an error status, and a
  // connection that never opens. Each could print or log the form in its own place.
  callScriptSSL("https://127.0.0.1:" + std::to_string(lg4c::test::closedPortNumber()), "/bin/lgx.cgi", downloadForm(),
                {.debug = true});
  const std::string printed = lg4c::test::capturedConsole();
  for (const std::string& text : {printed, log(), service.requestLog()}) {
    EXPECT_THAT(text, Not(HasSubstr("Acc0unt-Secret-77")));
    EXPECT_THAT(text, Not(HasSubstr("Dev1ce-Secret-42")));
  }
  // The checks for absent passwords would also pass on empty text. These show that the dumps were
  // really written and that harmless fields stay readable.
  EXPECT_THAT(printed, HasSubstr("######### REQUEST ##########"));
  EXPECT_THAT(printed, HasSubstr("deviceid=4C000123"));
  // The page banner is followed directly by its closing line, so this dump shows no body text.
  EXPECT_THAT(printed, HasSubstr("########### PAGE ###########\n############################\nPage Info:"));
  EXPECT_THAT(printed, HasSubstr("HTTP Code:\n200\nURL:\n" + service.endpoint() + "/bin/lgx.cgi"));
  EXPECT_THAT(log(), HasSubstr("'email': 'grower@example.org'"));
}

TEST_F(NetTest, EventPumpRunsWhileTheBodyArrives) {
  StandIn service({"server", kTestDevices, {"--now", "3000000"}});  // ten thousand records
  int pumped = 0;
  setEventPump([&] { ++pumped; });
  const ServiceResult result =
      callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm("Many-Records-5", "4C000555"));
  EXPECT_EQ(result.status, 200);
  // The size matters for the next check: an answer this large arrives in many pieces and gives the
  // pump several chances to run.
  EXPECT_GT(result.body.size(), 100000u);
  EXPECT_GT(pumped, 1) << "called between pieces, not once at the end";
}

TEST_F(NetTest, EventPumpRunsWhileTheServiceIsStillSilent) {
  StandIn service({"server", kTestDevices, {"--now", "3000"}});  // ten records: one piece of answer
  service.setFault("slow", 1);  // which starts after a second
  int pumped = 0;
  setEventPump([&] { ++pumped; });
  const ServiceResult result = callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm("Many-Records-5", "4C000555"));
  // The pump refers to the local counter, so it is removed before that variable goes out of scope.
  setEventPump({});
  EXPECT_EQ(result.status, 200);
  // One second of silence at 50 ms a call makes about 20 calls; asking for 10 leaves half as slack
  // for a busy machine.
  EXPECT_GE(pumped, 10) << "about every 50 ms of the wait, not only as bytes arrive";
}

TEST_F(NetTest, AFailureInTheEventPumpStopsTheTransferAndReachesTheCaller) {
  // The pump runs inside the library's C callback: its failure must not unwind through C.
  struct WindowClosed : std::runtime_error {
    using std::runtime_error::runtime_error;
  };
  StandIn service({"server", kTestDevices, {"--now", "3000000"}});
  int pumped = 0;
  setEventPump([&] {
    // Throwing on the second call, not the first, lets the transfer get under way. Any call after
    // the failure would raise the count to 3 and be noticed below.
    if (++pumped == 2) throw WindowClosed("the window went away");
  });
  // The exception has to arrive with its own type; one translated into a general error or into a
  // 500 result would fail here.
  EXPECT_THROW(callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm("Many-Records-5", "4C000555")),
               WindowClosed);
  EXPECT_EQ(pumped, 2) << "the transfer stopped at the failure";
  setEventPump({});
  const ServiceResult next = callScriptSSL(service.endpoint(), "/bin/lgx.cgi", downloadForm("Many-Records-5", "4C000555"));
  EXPECT_EQ(next.status, 200) << "the kept connection serves the next request";
  EXPECT_GT(next.body.size(), 100000u);
}

TEST_F(NetTest, UserAgentIsLoggedAndFingerprintNamesTheSystem) {
  SetUserAgent(programUserAgent("LG4CDownloader", "1.4.617"));
  // The trailing blank shows that more text follows the version: the system fingerprint, as the
  // last check spells out.
  EXPECT_THAT(log(), HasSubstr("::UserAgent::LG4CDownloader 1.4.617 "));
  EXPECT_FALSE(OSFingerPrint().empty());
  EXPECT_EQ(userAgent(), "LG4CDownloader 1.4.617 " + OSFingerPrint());
}

TEST_F(NetTest, ProbeStopsAtTheFirstHostThatAnswers) {
  StandIn site;
  // The second host leads to the same live site, so it would answer if asked. Zero connections
  // therefore means that the probe stopped early, not that the host was down.
  ConnectionCounter second(site.httpPort);
  const std::string secondHost = "127.0.0.1:" + std::to_string(second.port());
  EXPECT_TRUE(CheckInternetConnection({site.siteHost(), secondHost}));
  EXPECT_EQ(second.connections(), 0);
  EXPECT_THAT(log(), HasSubstr("::Can connect to Internet - http://" + site.siteHost()));
  EXPECT_THAT(log(), Not(HasSubstr("Failed connection")));
}

TEST_F(NetTest, ProbeWithEveryHostFailing) {
  std::vector<std::string> hosts;
  for (int i = 0; i < 4; ++i) hosts.push_back("127.0.0.1:" + std::to_string(lg4c::test::closedPortNumber()));
  EXPECT_FALSE(CheckInternetConnection(hosts));
  const std::string text = log();
  // The line break closes the match, so a port such as 4000 cannot be found inside a line about
  // port 40001.
  for (const auto& host : hosts) EXPECT_THAT(text, HasSubstr("::Failed connection to http://" + host + "\n"));
  EXPECT_THAT(text, HasSubstr("::Unable to connect to the Internet\n"));
}

}  // namespace
}  // namespace orvakit
