// The CardDAV client when the way to the server goes wrong: answers
// spoiled by a proxy between it and a private Radicale (412, 503, a
// dropped connection, an answer lost after the server did the work), and
// the login: where the password comes from, what is sent, and what is
// refused before any request.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/fault_proxy.h"
#include "tests/support/radicale_server.h"
#include "tools/dav/carddav_server.h"
#include "tools/dav/connect.h"
#include "tools/dav/credentials.h"

namespace kestrel::dav {
namespace {

using test::FaultProxy;
using test::RadicaleServer;
using test::test_card;

std::string base64(const std::string& in) {
  static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(in[i]) << 16;
    if (i + 1 < in.size()) n |= static_cast<uint8_t>(in[i + 1]) << 8;
    if (i + 2 < in.size()) n |= static_cast<uint8_t>(in[i + 2]);
    out += a[n >> 18 & 63];
    out += a[n >> 12 & 63];
    out += i + 1 < in.size() ? a[n >> 6 & 63] : '=';
    out += i + 2 < in.size() ? a[n & 63] : '=';
  }
  return out;
}

// A folder of the test's own, removed afterwards.
struct Scratch {
  std::filesystem::path dir;
  Scratch() {
    dir = std::filesystem::temp_directory_path() /
          ("kestrel_dav_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::string file(const std::string& name, const std::string& text, mode_t mode) const {
    std::string p = (dir / name).string();
    std::ofstream(p, std::ios::binary) << text;
    ::chmod(p.c_str(), mode);
    return p;
  }
};

// An HTTP/1.1 server with one answer: a sync-collection multistatus, sent
// chunked on a connection kept alive; it counts the connections it takes
// and serves one at a time.
class ChunkedServer {
 public:
  static constexpr const char* kAnswer =
      "<?xml version=\"1.0\"?><multistatus xmlns=\"DAV:\"><sync-token>t1</sync-token><response><href>/book/a.vcf"
      "</href><propstat><prop><getetag>\"e1\"</getetag></prop><status>HTTP/1.1 200 OK</status></propstat></response>"
      "</multistatus>";

  ChunkedServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 4) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~ChunkedServer() {
    stopping_ = true;
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  int connections() const { return connections_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  bool wait(int fd) {
    while (!stopping_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) return true;
    }
    return false;
  }
  void run() {
    while (wait(listener_)) {
      int c = ::accept(listener_, nullptr, nullptr);
      if (c < 0) continue;
      ++connections_;
      serve(c);
      ::close(c);
    }
  }
  void serve(int c) {
    std::string in;
    char buffer[4096];
    for (;;) {
      size_t end;
      while ((end = in.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = wait(c) ? ::recv(c, buffer, sizeof buffer, 0) : 0;
        if (n <= 0) return;
        in.append(buffer, static_cast<size_t>(n));
      }
      size_t at = in.find("Content-Length: ");
      size_t length = at < end ? std::stoul(in.substr(at + 16)) : 0;
      while (in.size() < end + 4 + length) {
        ssize_t n = wait(c) ? ::recv(c, buffer, sizeof buffer, 0) : 0;
        if (n <= 0) return;
        in.append(buffer, static_cast<size_t>(n));
      }
      in.erase(0, end + 4 + length);
      std::string body = kAnswer, out = "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\n"
                                        "Transfer-Encoding: chunked\r\n\r\n";
      for (size_t i = 0; i < body.size(); i += 7) {
        std::string piece = body.substr(i, 7);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        out += size + piece + "\r\n";
      }
      out += "0\r\n\r\n";
      if (::send(c, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) return;
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Three listings from `url`, each as the server gave it.
void list_three_times(const std::string& url) {
  CarddavServer server(std::make_unique<HttpClient>(), url, true);
  for (int i = 0; i < 3; ++i) {
    Listing out;
    Result r = server.list("", out);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(out.token, "t1");
    ASSERT_EQ(out.changed.size(), 1u);
    EXPECT_EQ(out.changed[0].href, "/book/a.vcf");
    EXPECT_EQ(out.changed[0].etag, "\"e1\"");
  }
}

TEST(DavKeepAlive, OneConnectionForManyRequestsAndChunkedAnswersThroughTheProxy) {
  ChunkedServer upstream;
  list_three_times(upstream.url("/book/"));
  EXPECT_EQ(upstream.connections(), 1);
  // The proxy forwards each request on a connection of its own; the
  // client keeps its one to the proxy.
  FaultProxy proxy(upstream.port());
  list_three_times(proxy.url("/book/"));
  EXPECT_EQ(upstream.connections(), 1 + 3);
  EXPECT_EQ(proxy.connections(), 1);
}

// Radicale behind the proxy, the client connected through the proxy.
class DavFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(radicale.running());
    radicale.make_address_book("/alice/book/");
    ConnectOptions o;
    o.url = proxy.url("/alice/book/");
    o.user = test::kRadicaleUser;
    std::vector<BookInfo> books;
    Result r = connect(o, server, books);
    ASSERT_TRUE(r.ok()) << r.message;
  }

  RadicaleServer radicale;
  FaultProxy proxy{radicale.port()};
  std::unique_ptr<CardServer> server;
};

TEST_F(DavFaults, SpoiledAnswersMapToOutcomes) {
  CardRef a;
  proxy.answer("PUT", 1, 503);
  Result r = server->create("a", test_card("a", "A"), a);
  EXPECT_EQ(r.outcome, Outcome::ServerError);
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.message, "kestrel sync: PUT " + proxy.url("/alice/book/a.vcf") + ": 503 Service Unavailable");
  EXPECT_EQ(radicale.get("/alice/book/a.vcf").status, 404);

  proxy.answer("PUT", 2, 412);
  r = server->create("a", test_card("a", "A"), a);
  EXPECT_EQ(r.outcome, Outcome::PreconditionFailed);
  EXPECT_EQ(r.status, 412);

  // A dropped connection (libcurl tries a reused connection once more).
  proxy.drop("PUT", 3, true);
  EXPECT_EQ(server->create("a", test_card("a", "A"), a).outcome, Outcome::NetworkError);
  EXPECT_EQ(radicale.get("/alice/book/a.vcf").status, 404);
  proxy.clear();

  // The server stores the card but its answer is lost: the client cannot
  // tell, and a second try finds the card there.
  proxy.lose_answer("PUT", proxy.count("PUT") + 1, true);
  EXPECT_EQ(server->create("a", test_card("a", "A"), a).outcome, Outcome::NetworkError);
  EXPECT_EQ(radicale.get("/alice/book/a.vcf").status, 200);
  proxy.clear();
  EXPECT_EQ(server->create("a", test_card("a", "A"), a).outcome, Outcome::PreconditionFailed);

  proxy.answer("REPORT", 1, 503, true);
  Listing listing;
  EXPECT_EQ(server->list("", listing).outcome, Outcome::ServerError);
  std::vector<Card> cards;
  EXPECT_EQ(server->fetch({"/alice/book/a.vcf"}, cards).outcome, Outcome::ServerError);
  proxy.clear();
  r = server->list("", listing);
  ASSERT_TRUE(r.ok()) << r.message;
  ASSERT_EQ(listing.changed.size(), 1u);

  proxy.answer("DELETE", 1, 412);
  int puts = proxy.count("PUT");
  proxy.answer("PUT", puts + 1, 500);
  std::string etag;
  EXPECT_EQ(server->remove(listing.changed[0].href, listing.changed[0].etag).outcome, Outcome::PreconditionFailed);
  EXPECT_EQ(server->update(listing.changed[0].href, listing.changed[0].etag, test_card("a", "B"), etag).outcome,
            Outcome::ServerError);
  EXPECT_EQ(proxy.count("PUT"), puts + 1);
  EXPECT_NE(radicale.get("/alice/book/a.vcf").body.find("FN:A"), std::string::npos);
}

TEST_F(DavFaults, OneConnectionAndBatchesOfAHundred) {
  std::vector<std::string> hrefs;
  for (int i = 0; i < 250; ++i) {
    CardRef ref;
    ASSERT_TRUE(server->create("c" + std::to_string(i), test_card("c" + std::to_string(i), "C"), ref).ok());
    hrefs.push_back(ref.href);
  }
  int before = proxy.count("REPORT");
  std::vector<Card> cards;
  ASSERT_TRUE(server->fetch(hrefs, cards).ok());
  EXPECT_EQ(cards.size(), 250u);
  EXPECT_EQ(proxy.count("REPORT") - before, 3);
  // Every request carried the login, sent with the first try.
  for (const std::string& head : proxy.heads())
    EXPECT_NE(head.find("\r\nAuthorization: Basic " + base64("alice:") + "\r\n"), std::string::npos) << head;
}

TEST_F(DavFaults, ATruncatedListingIsContinuedFromItsToken) {
  radicale.put_card("/alice/book/a.vcf", test_card("a", "a"));
  Listing first;
  ASSERT_TRUE(server->list("", first).ok());
  std::string b_etag = radicale.put_card("/alice/book/b.vcf", test_card("b", "b"));
  // The first round gives part of the listing and a 507 on the collection
  // (RFC 6578 3.6), with the token to go on from.
  int before = proxy.count("REPORT");
  proxy.answer("REPORT", before + 1, 207, false, "Content-Type: application/xml; charset=utf-8\r\n",
               "<multistatus xmlns=\"DAV:\"><response><href>/alice/book/</href><status>HTTP/1.1 507 Insufficient "
               "Storage</status></response><response><href>/alice/book/a.vcf</href><propstat><prop><getetag>\"part\""
               "</getetag></prop><status>HTTP/1.1 200 OK</status></propstat></response><sync-token>" +
                   first.token + "</sync-token></multistatus>");
  Listing all;
  Result r = server->list("", all);
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(proxy.count("REPORT") - before, 2);
  EXPECT_TRUE(all.complete);
  EXPECT_NE(all.token, first.token);
  ASSERT_EQ(all.changed.size(), 2u);
  EXPECT_EQ(all.changed[0].href, "/alice/book/a.vcf");
  EXPECT_EQ(all.changed[0].etag, "\"part\"");
  EXPECT_EQ(all.changed[1].href, "/alice/book/b.vcf");
  EXPECT_EQ(all.changed[1].etag, b_etag);
}

TEST_F(DavFaults, ATokenRefusedWithTheValidSyncTokenPreconditionIsInvalid) {
  const char* precondition = "<?xml version=\"1.0\"?><D:error xmlns:D=\"DAV:\"><D:valid-sync-token/></D:error>";
  const char* other = "<?xml version=\"1.0\"?><D:error xmlns:D=\"DAV:\"><D:need-privileges/></D:error>";
  struct Case {
    int status;
    const char* body;
    Outcome outcome;
  } cases[] = {{409, precondition, Outcome::TokenInvalid},
               {403, precondition, Outcome::TokenInvalid},
               {403, other, Outcome::Unauthorized},
               {409, "", Outcome::ServerError}};
  for (const Case& c : cases) {
    proxy.answer("REPORT", proxy.count("REPORT") + 1, c.status, false, "Content-Type: application/xml\r\n", c.body);
    Listing out;
    EXPECT_EQ(server->list("http://radicale.org/ns/sync/x", out).outcome, c.outcome) << c.status << " " << c.body;
  }
}

// The password's sources, in their order, as they reach the server.
TEST(DavLogin, ThePasswordComesFromTheFileTheEnvironmentOrNetrc) {
  RadicaleServer radicale;
  ASSERT_TRUE(radicale.running());
  radicale.make_address_book("/alice/book/");
  Scratch scratch;
  std::string file = scratch.file("password", "from file\nsecond line\n", 0600);
  std::string crlf = scratch.file("password-crlf", "crlf\r\n", 0400);
  std::string home = (scratch.dir / "home").string();
  std::filesystem::create_directories(home);
  scratch.file("home/.netrc", "machine 127.0.0.1 login alice password from-netrc\n", 0600);
  const char* saved_home = std::getenv("HOME");
  std::string old_home = saved_home != nullptr ? saved_home : "";
  ::setenv("HOME", home.c_str(), 1);

  struct Case {
    std::string user, file;
    const char* environment;
    std::string sent;  // user:password
  } cases[] = {
      {"alice", file, "from env", "alice:from file"},
      {"alice", crlf, nullptr, "alice:crlf"},
      {"alice", "", "from env", "alice:from env"},
      {"alice", "", nullptr, "alice:from-netrc"},
      {"", "", nullptr, "alice:from-netrc"},
      {"bob", "", nullptr, "bob:"},
  };
  for (const Case& c : cases) {
    if (c.sent == "bob:") std::filesystem::remove(home + "/.netrc");
    FaultProxy proxy(radicale.port());
    ConnectOptions o;
    o.url = proxy.url("/alice/book/");
    o.user = c.user;
    o.password_file = c.file;
    o.environment_password = c.environment;
    std::unique_ptr<CardServer> server;
    std::vector<BookInfo> books;
    Result r = connect(o, server, books);
    EXPECT_TRUE(r.ok()) << c.sent << ": " << r.message;
    ASSERT_FALSE(proxy.heads().empty());
    EXPECT_NE(proxy.heads().front().find("\r\nAuthorization: Basic " + base64(c.sent) + "\r\n"), std::string::npos)
        << c.sent << "\n" << proxy.heads().front();
  }
  if (saved_home != nullptr) ::setenv("HOME", old_home.c_str(), 1);
  else ::unsetenv("HOME");
}

TEST(DavLogin, ARefusedLoginAndDigest) {
  FaultProxy proxy(1);
  proxy.answer("", 1, 401, true, "WWW-Authenticate: Digest realm=\"dav\", nonce=\"abc123\", qop=\"auth\"\r\n");
  ConnectOptions o;
  o.url = proxy.url("/alice/book/");
  o.user = "alice";
  o.environment_password = "hunter2";
  std::unique_ptr<CardServer> server;
  std::vector<BookInfo> books;
  Result r = connect(o, server, books);
  EXPECT_EQ(r.outcome, Outcome::Unauthorized);
  EXPECT_EQ(r.message, "kestrel sync: " + proxy.url("/alice/book/") + ": the server refused the login (401 Unauthorized)");
  // Basic first; asked for Digest only, the client answers the challenge.
  std::vector<std::string> heads = proxy.heads();
  ASSERT_GE(heads.size(), 2u);
  EXPECT_NE(heads[0].find("Authorization: Basic " + base64("alice:hunter2")), std::string::npos) << heads[0];
  EXPECT_NE(heads.back().find("Authorization: Digest username=\"alice\""), std::string::npos) << heads.back();
  for (size_t i = 1; i < heads.size(); ++i) {
    EXPECT_EQ(heads[i].find("Basic"), std::string::npos) << heads[i];
    EXPECT_EQ(heads[i].find("hunter2"), std::string::npos) << heads[i];
  }
}

TEST(DavLogin, TheLoginGoesOnlyToItsHost) {
  RadicaleServer radicale;
  ASSERT_TRUE(radicale.running());
  radicale.make_address_book("/alice/book/");
  FaultProxy given(radicale.port()), elsewhere(radicale.port());
  given.answer("PROPFIND", 1, 301, false, "Location: " + elsewhere.url("/") + "\r\n");
  ConnectOptions o;
  o.url = given.url("/");
  o.user = "alice";
  o.environment_password = "hunter2";
  std::unique_ptr<CardServer> server;
  std::vector<BookInfo> books;
  connect(o, server, books);
  ASSERT_FALSE(elsewhere.heads().empty());
  for (const std::string& head : elsewhere.heads()) EXPECT_EQ(head.find("Authorization"), std::string::npos) << head;
  EXPECT_NE(given.heads().front().find("Authorization: Basic"), std::string::npos);
}

TEST(DavLogin, NetrcEntries) {
  const char* netrc =
      "# comment words are words too: machine nowhere\n"
      "machine dav.example.com login alice password \"two words\"\n"
      "machine dav.example.com login bob password b0b\n"
      "macdef init\nmachine inside.example.com login mallory password no\n\n"
      "machine [::1] login carol password c\n"
      "machine DAV.Other.com password only-password\n"
      "default login dave password d\n";
  struct Case {
    const char* host;
    const char* user;
    bool found;
    const char* login;
    const char* password;
  } cases[] = {
      {"dav.example.com", "", true, "alice", "two words"},
      {"dav.example.com", "bob", true, "bob", "b0b"},
      {"dav.other.com", "erin", true, "", "only-password"},
      {"inside.example.com", "", true, "dave", "d"},  // in a macro: only the default is left
      {"elsewhere.example.com", "dave", true, "dave", "d"},
      {"elsewhere.example.com", "frank", false, "", ""},
  };
  for (const Case& c : cases) {
    NetrcEntry e;
    EXPECT_EQ(find_netrc_entry(netrc, c.host, c.user, e), c.found) << c.host << " " << c.user;
    EXPECT_EQ(e.login, c.login) << c.host << " " << c.user;
    EXPECT_EQ(e.password, c.password) << c.host << " " << c.user;
  }
}

TEST(DavLogin, APasswordFileOthersCanReadIsRefused) {
  Scratch scratch;
  struct Case {
    mode_t mode;
    bool ok;
  } cases[] = {{0600, true}, {0400, true}, {0644, false}, {0640, false}, {0604, false}, {0620, false}, {0700, true}};
  for (const Case& c : cases) {
    std::string file = scratch.file("pw", "secret\n", c.mode);
    std::string password;
    Result r = read_password_file(file, password);
    EXPECT_EQ(r.ok(), c.ok) << std::oct << c.mode;
    if (c.ok) {
      EXPECT_EQ(password, "secret");
    } else {
      EXPECT_EQ(r.outcome, Outcome::Unauthorized);
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.mode));
      EXPECT_EQ(r.message, "kestrel sync: " + file + ": permissions " + mode +
                               "; the password file must be readable by its owner only (chmod 600 " + file + ")");
      EXPECT_EQ(r.message.find("secret"), std::string::npos);
    }
    std::filesystem::remove(file);
  }
  std::string password;
  EXPECT_EQ(read_password_file(scratch.dir.string(), password).outcome, Outcome::Unauthorized);
  EXPECT_EQ(read_password_file((scratch.dir / "missing").string(), password).outcome, Outcome::Unauthorized);

  // connect() refuses before any request.
  FaultProxy proxy(1);
  ConnectOptions o;
  o.url = proxy.url("/alice/book/");
  o.user = "alice";
  o.password_file = scratch.file("loose", "secret\n", 0644);
  std::unique_ptr<CardServer> server;
  std::vector<BookInfo> books;
  Result r = connect(o, server, books);
  EXPECT_EQ(r.outcome, Outcome::Unauthorized);
  EXPECT_NE(r.message.find("permissions 0644"), std::string::npos) << r.message;
  EXPECT_EQ(proxy.count(), 0);
}

TEST(DavTransport, PlainHttpOnlyToThisMachine) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"http://localhost:5232/alice/book/", true},
      {"http://LocalHost/", true},
      {"http://127.0.0.1/", true},
      {"http://127.255.1.2:8080/x/", true},
      {"http://[::1]:5232/", true},
      {"http://[::ffff:127.0.0.1]/", true},
      {"https://dav.example.com/alice/", true},
      {"https://192.0.2.7:8443/", true},
      {"http://dav.example.com/alice/", false},
      {"http://128.0.0.1/", false},
      {"http://10.0.0.1/", false},
      {"http://[::2]/", false},
      {"http://[::ffff:10.0.0.1]/", false},
      {"http://127.0.0.1.example.com/", false},
      {"http://localhost.example.com/", false},
      {"ftp://localhost/", false},
      {"file:///etc/passwd", false},
      {"localhost/book", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::string message;
    EXPECT_EQ(transport_allowed(c.url, message), c.allowed) << c.url << ": " << message;
    EXPECT_EQ(message.empty(), c.allowed) << c.url;
  }
  std::string message;
  transport_allowed("http://dav.example.com/alice/", message);
  EXPECT_EQ(message, "kestrel sync: http://dav.example.com/alice/: plain HTTP is only for this machine; use https://");

  // connect() says so before any request, and never echoes a login.
  ConnectOptions o;
  o.url = "http://dav.example.com/alice/";
  std::unique_ptr<CardServer> server;
  std::vector<BookInfo> books;
  Result r = connect(o, server, books);
  EXPECT_EQ(r.message, message);
  o.url = "https://bob:hunter2@dav.example.com/alice/";
  r = connect(o, server, books);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.message.find("hunter2"), std::string::npos) << r.message;
  EXPECT_EQ(r.message.find("bob"), std::string::npos) << r.message;
  EXPECT_EQ(url_for_messages("https://bob:hunter2@dav.example.com/a/"), "https://dav.example.com/a/");
}

TEST(DavTransport, RedirectTargets) {
  struct Case {
    const char* from;
    const char* location;
    const char* next;  // "" when not followed
  } cases[] = {
      {"https://dav.example.com/", "/dav/", "https://dav.example.com/dav/"},
      {"https://dav.example.com/.well-known/carddav", "https://other.example.com/u/", "https://other.example.com/u/"},
      {"https://dav.example.com/", "http://dav.example.com/dav/", ""},
      {"https://dav.example.com/", "//evil.example.com/x", "https://evil.example.com/x"},
      {"http://localhost:5232/", "/alice/", "http://localhost:5232/alice/"},
      {"http://localhost:5232/", "https://dav.example.com/", "https://dav.example.com/"},
  };
  for (const Case& c : cases) {
    std::string next, why;
    bool followed = redirect_target(c.from, c.location, next, why);
    EXPECT_EQ(followed, *c.next != '\0') << c.from << " -> " << c.location << ": " << why;
    if (followed) {
      EXPECT_EQ(next, c.next);
    }
  }
  std::string next, why;
  redirect_target("https://dav.example.com/", "http://dav.example.com/dav/", next, why);
  EXPECT_EQ(why, "a redirect from https to http://dav.example.com/dav/ is not followed");

  // https really means TLS: a plain HTTP server on the port is no answer.
  RadicaleServer radicale;
  ASSERT_TRUE(radicale.running());
  ConnectOptions o;
  o.url = "https://127.0.0.1:" + std::to_string(radicale.port()) + "/";
  std::unique_ptr<CardServer> server;
  std::vector<BookInfo> books;
  EXPECT_EQ(connect(o, server, books).outcome, Outcome::NetworkError);
}

TEST(DavTransport, ARedirectElsewhereOverPlainHttpIsNotFollowed) {
  FaultProxy proxy(1);
  proxy.answer("PROPFIND", 1, 301, false, "Location: http://dav.example.com/alice/\r\n");
  ConnectOptions o;
  o.url = proxy.url("/");
  std::unique_ptr<CardServer> server;
  std::vector<BookInfo> books;
  Result r = connect(o, server, books);
  EXPECT_EQ(r.outcome, Outcome::NetworkError);
  EXPECT_EQ(r.message, "kestrel sync: http://dav.example.com/alice/: plain HTTP is only for this machine; use https://");
  EXPECT_EQ(proxy.count(), 1);
}

}  // namespace
}  // namespace kestrel::dav
