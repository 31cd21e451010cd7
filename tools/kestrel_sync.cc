#include "tools/kestrel_sync.h"

#include <algorithm>
#include <map>
#include <set>

#include "tools/kestrel_sync_cards.h"

namespace kestrel::tool {

namespace {

// The path of a URL ("http://host:port/a/b/" -> "/a/b/"); the URL itself
// when it has no scheme.
std::string url_path(const std::string& url) {
  size_t scheme = url.find("://");
  if (scheme == std::string::npos) return url;
  size_t slash = url.find('/', scheme + 3);
  return slash == std::string::npos ? "/" : url.substr(slash);
}

// One run: the book's cards and sync records, indexed, and the steps of
// rules 3 to 9 (kestrel_sync.h).
class SyncRun {
 public:
  SyncRun(SyncBook& book, dav::CardServer& server, const SyncOptions& options)
      : book_(book), server_(server), options_(options), collection_(url_path(server.url())) {
    if (!collection_.empty() && collection_.back() != '/') collection_ += '/';
  }

  SyncResult run() {
    if (!take_place()) return result_;
    load();
    dav::Listing listing;
    if (!list(listing)) return result_;
    std::vector<std::string> wanted;
    std::vector<std::string> gone;
    changes(listing, wanted, gone);
    if (!receive_all(wanted)) return result_;
    for (const std::string& href : gone) deleted_there(href);
    for (size_t i = 0; i < cards_.size(); ++i)
      if (!done_[i] && (cards_[i].href.empty() || changed_here(cards_[i]))) ++to_send_;
    for (size_t i = 0; i < cards_.size(); ++i)
      if (!send(i)) return result_;
    for (size_t i = 0; i < deleted_.size(); ++i)
      if (!send_delete(i)) return result_;
    if (!not_taken_) book_.set_place({server_.url(), listing.token});
    return result_;
  }

 private:
  // Rule 10: the collection of the last sync.
  bool take_place() {
    SyncPlace place = book_.place();
    if (!place.url.empty() && place.url != server_.url()) {
      if (!options_.new_collection) {
        result_.stop = SyncStop::OtherCollection;
        result_.message = "synced with " + place.url + " before, not with " + server_.url();
        return false;
      }
      for (SyncCard& c : book_.cards()) {
        c.href = c.etag = c.hash = "";
        book_.set_synced(c);
      }
      for (const SyncDeleted& d : book_.deleted()) book_.forget(d.uid);
      place = {};
    }
    if (place.url.empty()) book_.set_place({server_.url(), ""});
    token_ = place.token;
    return true;
  }

  void load() {
    cards_ = book_.cards();
    for (size_t i = 0; i < cards_.size(); ++i) index(i);
    deleted_ = book_.deleted();
    for (size_t i = 0; i < deleted_.size(); ++i) {
      deleted_[i].href = full_href(deleted_[i].href);
      deleted_by_href_[deleted_[i].href] = i;
      deleted_by_uid_[deleted_[i].uid] = i;
    }
    done_.assign(cards_.size(), false);
    deleted_done_.assign(deleted_.size(), false);
  }

  void index(size_t i) {
    SyncCard& c = cards_[i];
    c.href = full_href(c.href);
    if (!c.href.empty()) by_href_[c.href] = i;
    by_uid_[c.uid] = i;
  }

  // Hrefs are kept relative to the collection when they lie inside it.
  std::string full_href(const std::string& kept) const {
    if (kept.empty() || kept[0] == '/' || kept.find("://") != std::string::npos) return kept;
    return collection_ + kept;
  }
  std::string kept_href(const std::string& href) const {
    if (href.size() > collection_.size() && href.compare(0, collection_.size(), collection_) == 0)
      return href.substr(collection_.size());
    return href;
  }
  void keep(size_t i) {
    SyncCard c = cards_[i];
    c.href = kept_href(c.href);
    book_.set_synced(c);
  }

  // Before each request: false when the run is to stop there.
  bool ask() {
    if (options_.stop && options_.stop()) {
      result_.stop = SyncStop::Asked;
      result_.message = "stopped by Ctrl-C";
      return false;
    }
    ++result_.requests;
    return true;
  }

  bool failed(const dav::Result& r) {
    result_.stop = SyncStop::Server;
    result_.failure = r;
    result_.message = r.message;
    return false;
  }

  bool list(dav::Listing& listing) {
    if (!ask()) return false;
    dav::Result r = server_.list(token_, listing);
    if (r.outcome == dav::Outcome::TokenInvalid && !token_.empty()) {
      listing = {};
      if (!ask()) return false;
      r = server_.list("", listing);
    }
    return r.ok() || failed(r);
  }

  // Rule 4: which cards to fetch, which are gone.
  void changes(const dav::Listing& listing, std::vector<std::string>& wanted, std::vector<std::string>& gone) {
    std::set<std::string> listed;
    for (const dav::CardRef& ref : listing.changed) {
      listed.insert(ref.href);
      auto c = by_href_.find(ref.href);
      if (c != by_href_.end() && !ref.etag.empty() && cards_[c->second].etag == ref.etag) continue;
      auto d = deleted_by_href_.find(ref.href);
      if (d != deleted_by_href_.end() && !ref.etag.empty() && deleted_[d->second].etag == ref.etag) continue;
      wanted.push_back(ref.href);
    }
    if (listing.complete) {
      for (const auto& [href, i] : by_href_)
        if (!listed.count(href)) gone.push_back(href);
      for (const auto& [href, i] : deleted_by_href_)
        if (!listed.count(href)) gone.push_back(href);
    } else {
      gone = listing.gone;
    }
  }

  bool receive_all(const std::vector<std::string>& wanted) {
    for (size_t at = 0; at < wanted.size(); at += kSyncFetchBatch) {
      std::vector<std::string> batch(wanted.begin() + at, wanted.begin() + std::min(wanted.size(), at + kSyncFetchBatch));
      std::vector<dav::Card> got;
      if (!ask()) return false;
      dav::Result r = server_.fetch(batch, got);
      if (!r.ok()) return failed(r);
      std::set<std::string> arrived;
      for (dav::Card& card : got) {
        arrived.insert(card.href);
        receive(card);
      }
      // Gone between the listing and the fetch.
      for (const std::string& href : batch)
        if (!arrived.count(href)) deleted_there(href);
      if (options_.progress)
        options_.progress("received " + std::to_string(std::min(wanted.size(), at + kSyncFetchBatch)) + " of " +
                          std::to_string(wanted.size()));
    }
    return true;
  }

  bool changed_here(const SyncCard& c) const { return c.hash.empty() || card_hash(c.text) != c.hash; }

  // Rules 3, 5, 6 and 7 for one card of the server.
  void receive(dav::Card& card) {
    std::string uid = card_uid(card.text);
    if (uid.empty()) {
      std::string name = card.href.substr(card.href.find_last_of('/') + 1);
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vcf") == 0) name.resize(name.size() - 4);
      uid = name.empty() ? book_.new_uid() : name;
      card.text = card_with_uid(card.text, uid);
    }
    // The address of the card: by its location, else by its UID.
    auto h = by_href_.find(card.href);
    if (h != by_href_.end() && cards_[h->second].uid == uid && cards_[h->second].href == card.href) {
      receive_into(h->second, card);
      return;
    }
    if (auto u = by_uid_.find(uid); u != by_uid_.end()) {
      receive_into(u->second, card);
      return;
    }
    // A new card; or one deleted here but changed there, which comes back
    // (rule 7).
    std::string was_deleted;
    auto d = deleted_by_uid_.find(uid);
    if (d == deleted_by_uid_.end()) d = deleted_by_href_.find(card.href);
    if (d != deleted_by_uid_.end() && d != deleted_by_href_.end()) {
      deleted_done_[d->second] = true;
      was_deleted = deleted_[d->second].uid;
    }
    book_.together([&] {
      SyncCard added;
      if (!take(card, added)) return;
      if (!was_deleted.empty() && was_deleted != uid) book_.forget(was_deleted);
      cards_.push_back(added);
      done_.push_back(true);
      size_t i = cards_.size() - 1;
      synced(i, card);
      index(i);
      ++result_.received;
    });
  }

  // The server's card for the address cards_[i].
  void receive_into(size_t i, const dav::Card& card) {
    const SyncCard& c = cards_[i];
    if (!card.etag.empty() && card.href == c.href && card.etag == c.etag && !c.hash.empty()) {
      // The card as last in sync (a 412 that was no change there): what
      // changed here is still to be sent.
      return;
    }
    done_[i] = true;
    if (same_card(cards_[i].text, card.text)) {
      synced(i, card);
      index(i);
      return;
    }
    std::string mine = cards_[i].text;
    bool conflict = changed_here(cards_[i]);
    // The copy first: a crash between the two (where they are not one
    // change) leaves a conflict copy too many, never this book's version lost.
    book_.together([&] {
      if (conflict && !keep_conflict_copy(mine)) return;
      SyncCard now = cards_[i];
      if (!take(card, now)) return;
      cards_[i] = now;
      synced(i, card);
      index(i);
      ++result_.received;
    });
  }

  // Rule 6: this book's version of a card the server's replaced, kept as
  // an address of its own and sent as a card of its own.
  bool keep_conflict_copy(const std::string& mine) {
    std::string name = card_full_name(mine);
    SyncCard copy;
    std::string text = conflict_copy(mine, book_.new_uid(), options_.today, book_.full_name_room());
    if (std::string why = book_.apply(text, copy); !why.empty()) {
      not_taken_ = true;
      ++result_.problems;
      result_.reports.push_back("conflict: \"" + name + "\": this book's version could not be kept: " + why);
      return false;
    }
    copy.href = copy.etag = copy.hash = "";
    cards_.push_back(copy);
    done_.push_back(false);
    index(cards_.size() - 1);
    ++result_.conflicts;
    result_.reports.push_back("conflict: \"" + name + "\" changed here and on the server: the server's version kept, "
                              "this book's kept as \"" + card_full_name(copy.text) + "\"");
    return true;
  }

  // The card laid into the book; false (and reported) when it was not.
  bool take(const dav::Card& card, SyncCard& out) {
    std::string why = book_.apply(card.text, out);
    if (why.empty()) return true;
    not_taken_ = true;
    ++result_.problems;
    result_.reports.push_back("not taken: " + card.href + ": " + why);
    return false;
  }

  void synced(size_t i, const dav::Card& card) {
    cards_[i].href = card.href;
    cards_[i].etag = card.etag;
    cards_[i].hash = card_hash(cards_[i].text);
    keep(i);
  }

  // Rule 7 for a card the server no longer has.
  void deleted_there(const std::string& href) {
    auto d = deleted_by_href_.find(href);
    if (d != deleted_by_href_.end() && !deleted_done_[d->second]) {
      deleted_done_[d->second] = true;
      book_.forget(deleted_[d->second].uid);
    }
    auto c = by_href_.find(href);
    if (c == by_href_.end()) return;
    size_t i = c->second;
    by_href_.erase(c);
    if (done_[i] || cards_[i].href != href) return;
    SyncCard& card = cards_[i];
    if (!changed_here(card)) {
      book_.together([&] { book_.remove(card); });
      done_[i] = true;
      ++result_.deleted_here;
      return;
    }
    card.href = card.etag = "";
    keep(i);
  }

  // Rules 4 and 8 for an address: created or updated there when it changed.
  bool send(size_t i) {
    for (int tries = 0; tries < kSyncTries; ++tries) {
      if (done_[i]) return true;
      SyncCard& c = cards_[i];
      if (!c.href.empty() && !changed_here(c)) return true;
      dav::Result r;
      if (!ask()) return false;
      if (c.href.empty()) {
        dav::CardRef ref;
        r = server_.create(c.uid, c.text, ref);
        if (r.ok()) {
          c.href = ref.href;
          c.etag = ref.etag;
        } else if (r.outcome == dav::Outcome::PreconditionFailed) {
          // Already there: the card of this UID, fetched and decided again.
          if (!refetch(ref.href)) return false;
          continue;
        }
      } else {
        std::string etag;
        r = server_.update(c.href, c.etag, c.text, etag);
        if (r.ok()) {
          c.etag = etag;
        } else if (r.outcome == dav::Outcome::PreconditionFailed) {
          if (!refetch(c.href)) return false;
          continue;
        } else if (r.outcome == dav::Outcome::NotFound) {
          deleted_there(c.href);
          continue;
        }
      }
      if (!r.ok()) return failed(r);
      if (c.etag.empty() && !learn_etag(i)) return false;
      SyncCard& sent = cards_[i];
      sent.hash = card_hash(sent.text);
      keep(i);
      index(i);
      done_[i] = true;
      ++result_.sent;
      if (options_.progress && result_.sent % 100 == 0)
        options_.progress("sent " + std::to_string(result_.sent) + " of " + std::to_string(std::max(to_send_, result_.sent)));
      return true;
    }
    ++result_.problems;
    result_.reports.push_back("not sent: " + card_full_name(cards_[i].text) + ": changed on the server at each of " +
                              std::to_string(kSyncTries) + " tries; the next sync tries again");
    return true;
  }

  // A server that gives no ETag for a write: the card's ETag fetched, so
  // that later requests can name it (If-Match) and listings compare it.
  bool learn_etag(size_t i) {
    std::vector<dav::Card> got;
    if (!ask()) return false;
    dav::Result r = server_.fetch({cards_[i].href}, got);
    if (!r.ok()) return failed(r);
    if (!got.empty()) cards_[i].etag = got.front().etag;
    return true;
  }

  // Fetches one card again and decides it (receive() marks its address
  // decided); a card no longer there is deleted there.
  bool refetch(const std::string& href) {
    std::vector<dav::Card> got;
    if (!ask()) return false;
    dav::Result r = server_.fetch({href}, got);
    if (!r.ok()) return failed(r);
    if (got.empty()) deleted_there(href);
    for (dav::Card& card : got) receive(card);
    return true;
  }

  // Rule 4: the card of an address deleted here removed there.
  bool send_delete(size_t i) {
    for (int tries = 0; tries < kSyncTries; ++tries) {
      if (deleted_done_[i]) return true;
      const SyncDeleted& d = deleted_[i];
      if (!ask()) return false;
      dav::Result r = server_.remove(d.href, d.etag);
      if (r.ok() || r.outcome == dav::Outcome::NotFound) {
        book_.forget(d.uid);
        deleted_done_[i] = true;
        if (r.ok()) ++result_.deleted_there;
        return true;
      }
      if (r.outcome != dav::Outcome::PreconditionFailed) return failed(r);
      std::vector<dav::Card> got;
      if (!ask()) return false;
      if (dav::Result again = server_.fetch({d.href}, got); !again.ok()) return failed(again);
      // The card as it was (a 412 that was no change there): deleted again.
      if (!got.empty() && !got.front().etag.empty() && got.front().etag == d.etag) continue;
      // Changed there since: it comes back (rule 7); gone: nothing to do.
      if (got.empty()) deleted_there(d.href);
      for (dav::Card& card : got) receive(card);
      deleted_done_[i] = true;
    }
    return true;
  }

  SyncBook& book_;
  dav::CardServer& server_;
  const SyncOptions& options_;
  std::string collection_;  // the collection's path, ended by '/'
  std::string token_;
  SyncResult result_;
  std::vector<SyncCard> cards_;
  std::vector<bool> done_;  // decided in this run: nothing more to send
  std::map<std::string, size_t> by_href_, by_uid_;
  std::vector<SyncDeleted> deleted_;
  std::vector<bool> deleted_done_;
  std::map<std::string, size_t> deleted_by_href_, deleted_by_uid_;
  bool not_taken_ = false;  // a card of the listing could not be laid in
  int to_send_ = 0;         // cards to send, for the progress line
};

}  // namespace

SyncResult sync_book(SyncBook& book, dav::CardServer& server, const SyncOptions& options) {
  return SyncRun(book, server, options).run();
}

}  // namespace kestrel::tool
