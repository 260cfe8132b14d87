// orvane-standin: a stand-in for the maker's data service (HTTPS) and web site (HTTP) on this
// machine, for tests and for trying the program without the real service.
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

#include "orvakit/platform/process.h"
#include "orvakit/platform/sockets.h"
#include "service_document.h"
#include "service_state.h"

namespace {

using namespace standin;
namespace fs = std::filesystem;

// Each value holds unless its option is given. The certificate and key have no default, so
// parseOptions refuses to go on without them. StandIn keeps a reference to this object and reads
// it for as long as it serves.
struct Options {
  int httpsPort = 8443;
  int httpPort = 8080;
  fs::path certificate;
  fs::path key;
  fs::path devices;
  fs::path stateFolder;
  double lifetime = 1800;
  // Empty means this computer's running clock. A given reading stands still and moves only by the
  // control page: with --now 1000 and then advance=60, the clock reads 1060 however long the
  // process has run.
  std::optional<orvakit::OrvaSeconds> now;
  // Only the mode at start: main hands it to ServiceState, which the control page can change
  // later, so request handlers must ask the state and not this field. The same goes for
  // slowSeconds.
  Fault fault = Fault::None;
  double slowSeconds = 5;
};

void printHelp() {
  std::cout << "Usage: orvane-standin --cert FILE --key FILE [options]\n"
               "\n"
               "A stand-in for the Orvane Data Service (HTTPS) and the maker's web site (HTTP),\n"
               "listening on 127.0.0.1 only. Prints \"ready https=PORT http=PORT\" once it serves.\n"
               "\n"
               "  --cert FILE        server certificate (PEM), e.g. from make-test-certs.sh\n"
               "  --key FILE         its private key (PEM)\n"
               "  --https-port N     data service port (default 8443; 0 picks a free one)\n"
               "  --http-port N      web site port (default 8080; 0 picks a free one)\n"
               "  --devices FILE     accounts and simulated loggers (TOML); default: two demo loggers\n"
               "  --state DIR        registered accounts, request log, feedback, version files\n"
               "                     (default: a folder in the temporary folder)\n"
               "  --now ORVASECONDS  the simulated loggers' clock (default: this computer's clock)\n"
               "  --fault MODE       start misbehaving: " ;
  for (const auto& name : faultNames()) std::cout << name << " ";
  std::cout << "\n"
               "  --slow-seconds S   how long the \"slow\" fault waits before answering (default 5)\n"
               "  --lifetime S       stop after S seconds (default 1800); it also stops with its parent\n"
               "\n"
               "Web site control (plain HTTP): GET /standin/fault?mode=MODE[&seconds=S] switches the\n"
               "fault mode; GET /standin/requests?path=/bin/lgx.cgi counts the requests received;\n"
               "GET /standin/clock?advance=S moves the loggers' clock on by S seconds and answers\n"
               "\"clock ORVASECONDS\" (without advance: the clock as it is).\n";
}

Options parseOptions(int argc, char** argv) {
  Options options;
  // Takes the index by reference and moves it on to the value, so that the loop's own ++i then
  // steps past it to the next option.
  auto value = [&](int& i) -> std::string {
    if (i + 1 >= argc) throw std::invalid_argument(std::string(argv[i]) + " needs a value");
    return argv[++i];
  };
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--help" || word == "-h") {
      // Help ends the process here, before the check for --cert and --key, so it works with no
      // other option.
      printHelp();
      std::exit(0);
    } else if (word == "--cert") options.certificate = value(i);
    else if (word == "--key") options.key = value(i);
    else if (word == "--https-port") options.httpsPort = std::stoi(value(i));
    else if (word == "--http-port") options.httpPort = std::stoi(value(i));
    else if (word == "--devices") options.devices = value(i);
    else if (word == "--state") options.stateFolder = value(i);
    else if (word == "--now") options.now = std::stoll(value(i));
    else if (word == "--fault") options.fault = parseFault(value(i));
    else if (word == "--slow-seconds") options.slowSeconds = std::stod(value(i));
    else if (word == "--lifetime") options.lifetime = std::stod(value(i));
    else throw std::invalid_argument("unknown option " + word);
  }
  if (options.certificate.empty() || options.key.empty()) throw std::invalid_argument("--cert and --key are needed");
  if (options.stateFolder.empty())
    options.stateFolder = fs::temp_directory_path() / ("orvane-standin-" + std::to_string(orvakit::platform::currentProcessId()));
  return options;
}

// A multimap, because a form may carry the same field more than once and the request log keeps
// every one.
std::multimap<std::string, std::string> fieldsOf(const httplib::Request& request) {
  return {request.params.begin(), request.params.end()};
}

// A missing field and an empty one both give "". Callers for whom the difference matters, as with
// "mrid" and "advance", ask has_param first.
std::string field(const httplib::Request& request, const char* name) {
  return request.has_param(name) ? request.get_param_value(name) : "";
}

// The request handlers of both servers. The library calls them from its worker threads, several at
// a time, so what they change here is atomic. The options and the state are held by reference and
// must outlive the servers.
class StandIn {
 public:
  StandIn(const Options& options, ServiceState& state) : options_(options), state_(state) {}

  // The loggers' clock: the --now reading or this computer's, moved on by the control page.
  orvakit::OrvaSeconds now() const { return (options_.now ? *options_.now : orvakit::getOrvaSec()) + clockAdvance_; }

  // Applies the fault mode; true when the fault has answered the request.
  bool misbehave(Fault fault, httplib::Response& response) {
    switch (fault) {
      case Fault::Maintenance503: response.status = 503; return true;
      case Fault::Failure500: response.status = 500; return true;
      case Fault::Slow:
        // Only delays: returning false lets the caller go on to its usual answer once the wait is
        // over.
        std::this_thread::sleep_for(std::chrono::duration<double>(state_.slowSeconds()));
        return false;
      case Fault::Drop:
        // Headers and a first piece, then the connection breaks off.
        response.set_chunked_content_provider("text/xml", [](size_t, httplib::DataSink& sink) {
          // The number is the exact length of the text: 28 characters for the first line, 1 line
          // feed and 6 for "<AQVIO". It must change with the text. Returning false tells the
          // library to give up on the answer, which breaks the connection.
          sink.write("<!DOCTYPE Plotwell_XML_Data>\n<AQVIO", 35);
          return false;
        });
        return true;
      case Fault::RedirectToHttp:
        // Status 307 asks the client to repeat the POST with its body at the new address. A client
        // that obeys sends its form in clear to the site's own /bin/lgx.cgi route, which records
        // it and answers 403.
        response.status = 307;
        response.set_header("Location", "http://127.0.0.1:" + std::to_string(httpPort) + "/bin/lgx.cgi");
        return true;
      // No fault, or one that spoils the document itself: download deals with those, and the other
      // handlers answer as usual.
      default: return false;
    }
  }

  void dataScript(const httplib::Request& request, httplib::Response& response) {
    // Recorded before anything can refuse the request, so the counts include requests answered by
    // a fault or turned down for a wrong password.
    state_.recordRequest("https", request.path, request.get_header_value("User-Agent"), fieldsOf(request));
    const SimulatedLogger* logger = state_.logger(field(request, "deviceid"));
    // The logger is looked up first because the fault can depend on it; for an unknown device the
    // pointer is null here. A fault answers ahead of the password check, so it shows even with
    // wrong passwords.
    if (misbehave(state_.faultFor(logger), response)) return;
    const bool deviceKnown = logger != nullptr;
    // The order matters: the password is read only once the pointer is known not to be null. An
    // unknown device gets 400, a known one with a wrong password 401.
    if (!deviceKnown || logger->password != field(request, "devicepass")) {
      response.status = deviceKnown ? 401 : 400;
      return;
    }
    // This test needs only the device's own password, so it comes before the account check. A
    // request without "report" is not "0" and goes on to the download.
    if (field(request, "report") == "0") return enrollmentTest(*logger, response);
    if (!state_.accountMatches(field(request, "email"), field(request, "userpass"))) {
      response.status = 401;
      return;
    }
    download(*logger, request, response);
  }

  void enrollmentTest(const SimulatedLogger& logger, httplib::Response& response) {
    // The name travels in a response header and the body stays empty. A logger without a name is
    // answered 204 and no such header.
    if (logger.name.empty()) {
      response.status = 204;
      return;
    }
    response.set_header("name", logger.name);
    response.set_content("", "text/plain");
  }

  void download(const SimulatedLogger& logger, const httplib::Request& request, httplib::Response& response) {
    long first = 0;
    try {
      // A record number wins over a time when both are sent. Numbers count from 1 and `first` from
      // 0, so mrid=1 gives 0. With neither field, the empty "time" makes stoll throw, and the
      // answer is 400 like that to any text that is not a number.
      if (request.has_param("mrid"))
        first = std::stol(field(request, "mrid")) - 1;
      else
        first = firstRecordAtOrAfter(logger, std::stoll(field(request, "time")) + orvakit::DeltaEpoch);
    } catch (const std::exception&) {
      response.status = 400;
      return;
    }
    // The faults from here on spoil the content of an answer with status 200, so only a request
    // that has passed both password checks meets them.
    const Fault fault = state_.faultFor(&logger);
    if (fault == Fault::Malformed) {
      // Cut off inside an attribute, yet sent as a complete answer: the client's transfer succeeds
      // and its XML parser has to notice. The Drop fault, by contrast, breaks the transfer.
      response.set_content("<!DOCTYPE Plotwell_XML_Data>\n<AQVIO_Devices format=\"2.0\">\n\t<Device name=\"bro", "text/xml");
      return;
    }
    if (fault == Fault::NoDevice) {
      response.set_content(documentWithoutDevice(), "text/xml");
      return;
    }
    // Read once and used for both the choice of records and the document, since a running clock
    // could tick between two readings and make them disagree.
    const orvakit::OrvaSeconds clock = now();
    std::string document = downloadDocument(logger, recordsFrom(logger, first, clock), clock);
    if (fault == Fault::UnreadablePort) spoilFirstPort(document);
    if (fault == Fault::NoDeviceId) dropDeviceId(document);
    response.set_content(document, "text/xml");
  }

  void accountScript(const httplib::Request& request, httplib::Response& response) {
    state_.recordRequest("https", request.path, request.get_header_value("User-Agent"), fieldsOf(request));
    // No logger is named in this request, so the general fault mode applies and not one chosen for
    // a logger.
    if (misbehave(state_.fault(), response)) return;
    response.status = state_.registerAccount(field(request, "email"), field(request, "userpass"));
  }

  void versionFinder(const httplib::Request& request, httplib::Response& response) {
    const std::string name = request.matches[1];
    const fs::path stored = state_.stateFolder() / "versionfinder" / name;
    // A file in the state folder goes before the built-in answer, so a test can put its own
    // version text there, even for the name handled below.
    if (name.find("..") == std::string::npos && fs::is_regular_file(stored)) {
      std::ifstream in(stored, std::ios::binary);
      response.set_content(std::string(std::istreambuf_iterator<char>(in), {}), "text/plain");
    } else if (name == "LG4CDownloaderUtility.txt") {
      // Uses the port really bound, so the address is right also when --http-port 0 let the system
      // choose.
      response.set_content("1.4.617 http://127.0.0.1:" + std::to_string(httpPort) + "/downloads/LG4CDownloader\n",
                           "text/plain");
    } else {
      response.status = 404;
    }
  }

  // Keeps each form under feedback/N/: fields.txt ("name: value" in arrival order, files as
  // "name: file FILENAME (N bytes)"), parts.txt (name, file name, content type and size of each
  // part, tab-separated, in order) and file-NAME with each file's bytes.
  void feedback(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader) {
    // The fields are logged as empty because the body has not been read yet: it arrives only
    // through `reader`, further down.
    state_.recordRequest("http", request.path, request.get_header_value("User-Agent"), {});
    if (misbehave(state_.fault(), response)) return;
    std::vector<httplib::MultipartFormData> parts;
    if (request.is_multipart_form_data()) {
      reader(
          [&](const httplib::MultipartFormData& part) {
            parts.push_back(part);
            return true;
          },
          [&](const char* data, size_t length) {
            // The library announces each part through the first callback before it passes on that
            // part's data, so back() is the part being received. Large parts come in several
            // pieces, hence the append.
            parts.back().content.append(data, length);
            return true;
          });
    }
    // The atomic count gives forms that arrive together different folders. It starts at 1 with
    // each run of the process.
    const fs::path folder = state_.stateFolder() / "feedback" / std::to_string(++feedbackCount_);
    fs::create_directories(folder);
    // Its records end their lines in LF on every system, as the tests read them.
    std::ofstream fields(folder / "fields.txt", std::ios::binary);
    std::ofstream listing(folder / "parts.txt", std::ios::binary);
    fields << "User-Agent: " << request.get_header_value("User-Agent") << "\n";
    for (const auto& part : parts) {
      listing << part.name << "\t" << part.filename << "\t" << part.content_type << "\t" << part.content.size() << "\n";
      // A part with a file name counts as an upload: its bytes go to a file of their own and
      // fields.txt keeps only a summary. Other parts are written out by value.
      if (part.filename.empty()) {
        fields << part.name << ": " << part.content << "\n";
      } else {
        std::ofstream(folder / ("file-" + part.name), std::ios::binary) << part.content;
        fields << part.name << ": file " << part.filename << " (" << part.content.size() << " bytes)\n";
      }
    }
    response.set_content("Script Completed", "text/plain");
  }

  void control(const httplib::Request& request, httplib::Response& response) {
    if (request.path == "/standin/clock") {
      try {
        // Whole seconds, forward only: the records a logger has sent stay sent.
        const long long seconds = request.has_param("advance") ? std::stoll(field(request, "advance")) : 0;
        if (seconds < 0) throw std::invalid_argument("the clock moves on only");
        // Advances add up: advance=60 and then advance=40 put the clock 100 seconds on. An
        // "advance" without a number throws above and leaves the clock as it was.
        clockAdvance_ += seconds;
      } catch (const std::exception& error) {
        response.status = 400;
        response.set_content(std::string("advance: ") + error.what() + "\n", "text/plain");
        return;
      }
      response.set_content("clock " + std::to_string(now()) + "\n", "text/plain");
    } else if (request.path == "/standin/fault") {
      try {
        state_.setFault(parseFault(field(request, "mode")));
        if (request.has_param("seconds")) state_.setSlowSeconds(std::stod(field(request, "seconds")));
      } catch (const std::exception& error) {
        response.status = 400;
        response.set_content(error.what(), "text/plain");
        return;
      }
      response.set_content("fault " + faultName(state_.fault()) + "\n", "text/plain");
    } else {
      response.set_content(std::to_string(state_.requestCount(field(request, "path"))) + "\n", "text/plain");
    }
  }

  // Set by main once the site's port is bound and before the server threads start. The redirect
  // and the version answer build their addresses from it.
  int httpPort = 0;

 private:
  const Options& options_;
  ServiceState& state_;
  std::atomic<int> feedbackCount_{0};
  std::atomic<orvakit::OrvaSeconds> clockAdvance_{0};
};

// A stand-in started again binds its port at once, but a second stand-in on a port in use must
// fail, not share the port.
void exclusivePort(httplib::Server& server) {
  server.set_socket_options([](socket_t sock) {
    if (const auto error = orvakit::platform::rebindAfterClose(static_cast<std::uintptr_t>(sock)))
      std::cerr << "orvane-standin: cannot bind a port again at once: " << error.message() << "\n";
  });
}

// Gives the bound port, or a negative number on failure, for both kinds of request:
// bind_to_any_port returns the port it chose, while bind_to_port returns only true or false. The
// socket options must be set first, as the library applies them when it creates the socket.
int bindPort(httplib::Server& server, int port) {
  exclusivePort(server);
  if (port == 0) return server.bind_to_any_port("127.0.0.1");
  return server.bind_to_port("127.0.0.1", port) ? port : -1;
}

// The handlers capture by reference, so `standIn` must live as long as the server. The same holds
// for the site's routes and `state`.
void routeService(httplib::SSLServer& service, StandIn& standIn) {
  service.Post("/bin/lgx.cgi", [&](const auto& req, auto& res) { standIn.dataScript(req, res); });
  service.Post("/bin/userid.cgi", [&](const auto& req, auto& res) { standIn.accountScript(req, res); });
}

void routeSite(httplib::Server& site, StandIn& standIn, ServiceState& state) {
  site.Get("/", [](const auto&, auto& res) { res.set_content("Orvane stand-in web site\n", "text/plain"); });
  site.Get(R"(/versionfinder/([^/]+))", [&](const auto& req, auto& res) { standIn.versionFinder(req, res); });
  site.Post("/php-bin/app_feedback.php", [&](const httplib::Request& req, httplib::Response& res,
                                             const httplib::ContentReader& reader) { standIn.feedback(req, res, reader); });
  site.Get("/standin/fault", [&](const auto& req, auto& res) { standIn.control(req, res); });
  site.Get("/standin/requests", [&](const auto& req, auto& res) { standIn.control(req, res); });
  site.Get("/standin/clock", [&](const auto& req, auto& res) { standIn.control(req, res); });
  // Anything posted here in clear is a fault of the client: record it so tests can see it.
  site.Post("/bin/lgx.cgi", [&](const auto& req, auto& res) {
    state.recordRequest("http", req.path, req.get_header_value("User-Agent"), fieldsOf(req));
    res.status = 403;
  });
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parseOptions(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "orvane-standin: " << error.what() << " (see --help)\n";
    return 2;
  }
  // Stop with the test (or shell) that started us, also when it is gone before this line.
  orvakit::platform::endWithParent();

  Catalogue catalogue;
  try {
    // The same starting clock that StandIn::now() uses before any advance, so the catalogue is
    // built for the time the loggers will report.
    const orvakit::OrvaSeconds now = options.now ? *options.now : orvakit::getOrvaSec();
    catalogue = options.devices.empty() ? demoCatalogue(now) : loadCatalogue(options.devices, now);
  } catch (const std::exception& error) {
    std::cerr << "orvane-standin: " << error.what() << "\n";
    return 2;
  }
  ServiceState state(std::move(catalogue), options.stateFolder);
  state.setFault(options.fault);
  state.setSlowSeconds(options.slowSeconds);

  httplib::SSLServer service(options.certificate.string().c_str(), options.key.string().c_str());
  httplib::Server site;
  // The library reports an unusable certificate or key only through this check, so it comes before
  // any port is bound.
  if (!service.is_valid()) {
    std::cerr << "orvane-standin: cannot use the certificate " << options.certificate << " and key " << options.key << "\n";
    return 2;
  }
  // Answers go out as soon as they are written: without this, the last piece of an answer waits
  // for the client's delayed acknowledgement (40 ms on Linux) behind the session tickets.
  service.set_tcp_nodelay(true);
  site.set_tcp_nodelay(true);
  // Keep a connection for as many requests as common web servers do (the library's default is 5).
  service.set_keep_alive_max_count(100);
  StandIn standIn(options, state);
  routeService(service, standIn);
  routeSite(site, standIn, state);
  const int httpsPort = bindPort(service, options.httpsPort);
  // Must stay ahead of the server threads, whose handlers read this port without a lock.
  standIn.httpPort = bindPort(site, options.httpPort);
  if (httpsPort < 0 || standIn.httpPort < 0) {
    std::cerr << "orvane-standin: a port is taken\n";
    return 2;
  }
  std::thread serviceThread([&] { service.listen_after_bind(); });
  std::thread siteThread([&] { site.listen_after_bind(); });
  // Printed only when both ports are bound, so whoever waits for this line can connect at once.
  // The endl flushes it, which a parent reading through a pipe depends on.
  std::cout << "ready https=" << httpsPort << " http=" << standIn.httpPort << " state=" << options.stateFolder.string()
            << std::endl;

  // A steady clock, so that setting the computer's time neither shortens nor lengthens the life of
  // the process.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(options.lifetime);
  std::this_thread::sleep_until(deadline);
  // A connection held open by a client would keep the server threads waiting: end the
  // process itself rather than wait for them.
  service.stop();
  site.stop();
  // _Exit flushes no streams, so this is done by hand. It also skips destructors: returning from
  // main would destroy two threads that were never joined, and that calls std::terminate.
  std::cout.flush();
  std::_Exit(0);
}
