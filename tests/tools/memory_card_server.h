// An address book collection in memory behind dav::CardServer, for the
// sync tests: ETags that change on every write, sync tokens over a change
// log, 412 for a stale If-Match or a taken location, and faults: the n-th
// request failing (NetworkError or ServerError, nothing done) or the run
// "killed" after the n-th request was carried out (MemoryCardServer::Killed
// thrown, so the sync returns at once as a killed process would).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/dav/card_server.h"

namespace kestrel::test {

class MemoryCardServer : public dav::CardServer {
 public:
  struct Killed {};
  struct Stored {
    std::string etag, text;
  };

  explicit MemoryCardServer(std::string url = "http://127.0.0.1:5232/user/book/") : url_(std::move(url)) {
    path_ = url_.substr(url_.find('/', url_.find("://") + 3));
  }

  // As another device would: a card put at `name` (".vcf" added), or
  // removed; the href.
  std::string put(const std::string& name, const std::string& text) {
    std::string href = path_ + name + ".vcf";
    write(href, text);
    return href;
  }
  void erase(const std::string& href) {
    cards.erase(href);
    log_.push_back(href);
  }
  // The change log forgotten: every token given so far is no longer valid.
  void forget_tokens() { ++epoch_; }

  std::map<std::string, Stored> cards;  // href -> card
  int requests = 0;
  int fetched = 0;             // cards sent back by fetch()
  bool etags_on_write = true;  // false: create() and update() give no ETag
  int fail_at = 0;             // this request fails with fail_with, nothing done
  dav::Outcome fail_with = dav::Outcome::NetworkError;
  int kill_after = 0;          // this request is carried out, then Killed is thrown
  // Called before each request is carried out, with its number and method
  // ("list", "fetch", "create", "update", "remove"): another device's turn.
  std::function<void(int, const std::string&)> before;

  dav::Result list(const std::string& token, dav::Listing& out) override {
    if (dav::Result r = begin("list"); !r.ok()) return r;
    out = {};
    if (token.empty()) {
      out.complete = true;
      for (const auto& [href, c] : cards) out.changed.push_back({href, c.etag});
    } else {
      size_t dash = token.find('-', 4);
      size_t since = std::stoul(token.substr(dash + 1));
      if (token.substr(0, dash + 1) != token_prefix() || since > log_.size())
        return done({dav::Outcome::TokenInvalid, 403, "token"});
      std::map<std::string, bool> seen;
      for (size_t i = since; i < log_.size(); ++i) seen[log_[i]] = true;
      for (const auto& [href, yes] : seen) {
        auto c = cards.find(href);
        if (c != cards.end()) {
          out.changed.push_back({href, c->second.etag});
        } else {
          out.gone.push_back(href);
        }
      }
    }
    out.token = token_prefix() + std::to_string(log_.size());
    return done({});
  }

  dav::Result fetch(const std::vector<std::string>& hrefs, std::vector<dav::Card>& out) override {
    if (dav::Result r = begin("fetch"); !r.ok()) return r;
    out.clear();
    for (const std::string& href : hrefs) {
      auto c = cards.find(href);
      if (c == cards.end()) continue;
      out.push_back({href, c->second.etag, c->second.text});
      ++fetched;
    }
    return done({});
  }

  dav::Result create(const std::string& uid, const std::string& text, dav::CardRef& out) override {
    if (dav::Result r = begin("create"); !r.ok()) return r;
    // As the HTTP client does, a location that is taken is named.
    out = {};
    std::string href = path_ + uid + ".vcf";
    out.href = href;
    if (cards.count(href)) return done({dav::Outcome::PreconditionFailed, 412, "taken"});
    std::string etag = write(href, text);
    if (etags_on_write) out.etag = etag;
    return done({});
  }

  dav::Result update(const std::string& href, const std::string& etag, const std::string& text,
                     std::string& new_etag) override {
    if (dav::Result r = begin("update"); !r.ok()) return r;
    if (etag.empty()) return done({dav::Outcome::PreconditionFailed, 412, "no ETag"});
    auto c = cards.find(href);
    if (c == cards.end()) return done({dav::Outcome::NotFound, 404, "gone"});
    if (c->second.etag != etag) return done({dav::Outcome::PreconditionFailed, 412, "stale"});
    new_etag = write(href, text);
    if (!etags_on_write) new_etag.clear();
    return done({});
  }

  dav::Result remove(const std::string& href, const std::string& etag) override {
    if (dav::Result r = begin("remove"); !r.ok()) return r;
    auto c = cards.find(href);
    if (c == cards.end()) return done({dav::Outcome::NotFound, 404, "gone"});
    if (c->second.etag != etag) return done({dav::Outcome::PreconditionFailed, 412, "stale"});
    erase(href);
    return done({});
  }

  std::string url() const override { return url_; }

 private:
  std::string token_prefix() const { return "tok-" + std::to_string(epoch_) + "-"; }
  std::string write(const std::string& href, const std::string& text) {
    std::string etag = "\"e" + std::to_string(++writes_) + "\"";
    cards[href] = {etag, text};
    log_.push_back(href);
    return etag;
  }
  dav::Result begin(const std::string& method) {
    ++requests;
    if (before) before(requests, method);
    if (requests == fail_at)
      return {fail_with, fail_with == dav::Outcome::ServerError ? 503 : 0, url_ + ": failed as asked"};
    return {};
  }
  dav::Result done(dav::Result r) {
    if (requests == kill_after) throw Killed{};
    return r;
  }

  std::string url_, path_;
  std::vector<std::string> log_;
  int epoch_ = 0;
  int writes_ = 0;
};

// A collection the test keeps, lent to code that takes a server of its own
// (the command's connect function).
class LentCardServer : public dav::CardServer {
 public:
  explicit LentCardServer(dav::CardServer& to) : to_(to) {}
  dav::Result list(const std::string& token, dav::Listing& out) override { return to_.list(token, out); }
  dav::Result fetch(const std::vector<std::string>& hrefs, std::vector<dav::Card>& out) override {
    return to_.fetch(hrefs, out);
  }
  dav::Result create(const std::string& uid, const std::string& text, dav::CardRef& out) override {
    return to_.create(uid, text, out);
  }
  dav::Result update(const std::string& href, const std::string& etag, const std::string& text,
                     std::string& new_etag) override {
    return to_.update(href, etag, text, new_etag);
  }
  dav::Result remove(const std::string& href, const std::string& etag) override { return to_.remove(href, etag); }
  std::string url() const override { return to_.url(); }

 private:
  dav::CardServer& to_;
};

}  // namespace kestrel::test
