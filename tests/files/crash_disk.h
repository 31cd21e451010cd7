// A disk in memory for crash tests, with the two ways a program's writes can
// be cut short:
//   - a kill: the process stops at a chosen operation (a write, flush,
//     create, rename, remove, truncate or directory sync); what it wrote
//     before stays, as the operating system keeps it; a write it stopped in
//     is torn (its first half written);
//   - a power cut: only what a completed flush covered survives, plus, when
//     asked, a random subset of the later writes (the disk may have written
//     some of them, in any order); names created, renamed or removed survive
//     only when a directory sync followed, or, when asked, all of them.
// Operations are counted from 1; when the count reaches `stop_at` the
// operation throws Stopped and the disk refuses everything afterwards
// (destructors that still write meet errors, as a dead process would).
// `fail_at` instead makes that one operation fail with `fail_code`; a flush
// that fails so loses what it was to sync, as a system that drops the pages
// it could not write does: those writes stay visible to reads but never
// reach the disk, not even with a later flush that succeeds.
// after_kill() and after_power_cut() give the disk as the next program run
// finds it.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace kestrel::test {

struct Stopped {};

class CrashDisk : public platform::FileSystem {
 public:
  struct Write {
    uint32_t offset;
    std::vector<uint8_t> bytes;
    uint32_t length_after;  // the file's length once this write is done
  };
  struct File {
    std::vector<uint8_t> data;     // what the operating system holds
    std::vector<uint8_t> durable;  // what the disk holds
    std::vector<Write> unsynced;   // writes since the last flush, in order
  };
  using Names = std::map<std::string, std::shared_ptr<File>>;

  long stop_at = -1;
  long fail_at = -1;
  int fail_code = 29;  // write fault
  long operations = 0;
  bool dead = false;
  // The operations that change names or lengths (create, rename, remove,
  // truncate, directory sync), by number: the rare points worth a crash.
  std::vector<long> rare;

  CrashDisk() = default;
  explicit CrashDisk(Names names) : names_(names), durable_names_(std::move(names)) {}

  // The disk after a kill: everything written is there.
  std::unique_ptr<CrashDisk> after_kill() const {
    Names copy;
    for (const auto& [name, f] : names_) copy[name] = settled(f->data);
    return std::make_unique<CrashDisk>(std::move(copy));
  }
  // What a power cut keeps of the writes after a file's last flush: none;
  // a random subset (chosen by the seed); or only what changes names and
  // lengths (every create, rename, remove and truncation reaches the disk,
  // the bytes written do not).
  enum class Cut { Synced, Some, MetadataOnly };
  std::unique_ptr<CrashDisk> after_power_cut(Cut cut, unsigned seed) const {
    std::mt19937 rng(seed);
    Names copy;
    for (const auto& [name, f] : cut == Cut::MetadataOnly ? names_ : durable_names_) {
      std::vector<uint8_t> bytes = f->durable;
      for (const Write& w : f->unsynced) {
        bool truncation = w.bytes.empty();
        bool kept = cut == Cut::Some ? rng() % 2 == 1 : cut == Cut::MetadataOnly && truncation;
        if (!kept) continue;
        if (truncation) bytes.resize(w.length_after);
        place(bytes, w.offset, w.bytes.data(), static_cast<uint32_t>(w.bytes.size()));
      }
      copy[name] = settled(bytes);
    }
    return std::make_unique<CrashDisk>(std::move(copy));
  }
  const Names& names() const { return names_; }
  std::vector<uint8_t> bytes(const std::string& name) const {
    auto it = names_.find(name);
    return it == names_.end() ? std::vector<uint8_t>() : it->second->data;
  }

  std::string full_path(const std::string& name) override {
    std::string n = name;
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (n.rfind("/DISK/", 0) == 0) return n;
    return "/DISK/" + n;
  }
  int open(const std::string& path, platform::OpenMode mode, platform::Handle& out) override {
    if (int rc = step(); rc != 0) return rc;
    auto it = names_.find(full_path(path));
    if (it == names_.end()) return fail(2);
    out = next_handle_++;
    handles_[out] = {it->second, mode == platform::OpenMode::ReadWrite};
    return ok();
  }
  int create(const std::string& path, platform::Handle& out) override {
    if (int rc = step(); rc != 0) return rc;
    rare.push_back(operations);
    auto f = std::make_shared<File>();
    names_[full_path(path)] = f;
    out = next_handle_++;
    handles_[out] = {f, true};
    return ok();
  }
  int close(platform::Handle h) override {
    // Even a dead process's handles close.
    return handles_.erase(h) ? ok() : fail(6);
  }
  int read(platform::Handle h, uint32_t offset, void* buffer, uint32_t count, uint32_t& got) override {
    got = 0;
    if (dead) return fail(5);
    auto it = handles_.find(h);
    if (it == handles_.end()) return fail(6);
    const std::vector<uint8_t>& d = it->second.file->data;
    if (offset < d.size()) got = static_cast<uint32_t>(std::min<size_t>(count, d.size() - offset));
    if (got) std::memcpy(buffer, d.data() + offset, got);
    return ok();
  }
  int write(platform::Handle h, uint32_t offset, const void* buffer, uint32_t count) override {
    auto it = handles_.find(h);
    if (it == handles_.end() && !dead) return fail(6);
    bool torn = operations + 1 == stop_at;
    if (torn && it != handles_.end()) record(*it->second.file, offset, buffer, count / 2);
    if (int rc = step(); rc != 0) return rc;
    if (!it->second.writable) return fail(5);
    record(*it->second.file, offset, buffer, count);
    return ok();
  }
  int size(platform::Handle h, uint32_t& out) override {
    if (dead) return fail(5);
    auto it = handles_.find(h);
    if (it == handles_.end()) return fail(6);
    out = static_cast<uint32_t>(it->second.file->data.size());
    return ok();
  }
  int truncate(platform::Handle h, uint32_t length) override {
    if (int rc = step(); rc != 0) return rc;
    rare.push_back(operations);
    auto it = handles_.find(h);
    if (it == handles_.end()) return fail(6);
    File& f = *it->second.file;
    f.data.resize(length);
    f.unsynced.push_back({0, {}, length});
    return ok();
  }
  int flush(platform::Handle h) override {
    const int rc = step();
    auto it = handles_.find(h);
    if (rc != 0) {
      if (operations == fail_at && it != handles_.end()) it->second.file->unsynced.clear();
      return rc;
    }
    if (it == handles_.end()) return fail(6);
    File& f = *it->second.file;
    for (const Write& w : f.unsynced) {
      if (w.bytes.empty()) f.durable.resize(w.length_after);
      place(f.durable, w.offset, w.bytes.data(), static_cast<uint32_t>(w.bytes.size()));
    }
    f.unsynced.clear();
    return ok();
  }
  int remove(const std::string& path) override {
    if (int rc = step(); rc != 0) return rc;
    rare.push_back(operations);
    return names_.erase(full_path(path)) ? ok() : fail(2);
  }
  bool exists(const std::string& path) override { return !dead && names_.count(full_path(path)) != 0; }
  std::string current_directory() override { return "/DISK"; }
  int rename(const std::string& from, const std::string& to) override {
    if (int rc = step(); rc != 0) return rc;
    rare.push_back(operations);
    auto it = names_.find(full_path(from));
    if (it == names_.end()) return fail(2);
    std::shared_ptr<File> f = it->second;
    names_.erase(it);
    names_[full_path(to)] = f;
    return ok();
  }
  int sync_directory(const std::string&) override {
    if (int rc = step(); rc != 0) return rc;
    rare.push_back(operations);
    durable_names_ = names_;
    return ok();
  }

 private:
  struct Open {
    std::shared_ptr<File> file;
    bool writable = false;
  };

  static std::shared_ptr<File> settled(const std::vector<uint8_t>& bytes) {
    auto f = std::make_shared<File>();
    f->data = f->durable = bytes;
    return f;
  }
  static void place(std::vector<uint8_t>& d, uint32_t offset, const void* buffer, uint32_t count) {
    if (d.size() < size_t{offset} + count) d.resize(size_t{offset} + count);
    if (count) std::memcpy(d.data() + offset, buffer, count);
  }
  static void record(File& f, uint32_t offset, const void* buffer, uint32_t count) {
    place(f.data, offset, buffer, count);
    const auto* p = static_cast<const uint8_t*>(buffer);
    f.unsynced.push_back({offset, std::vector<uint8_t>(p, p + count), static_cast<uint32_t>(f.data.size())});
  }
  // Counts an operation; throws at the stop, fails at the chosen failure.
  int step() {
    if (dead) return fail(5);
    ++operations;
    if (operations == stop_at) {
      dead = true;
      throw Stopped{};
    }
    if (operations == fail_at) return fail(fail_code);
    return 0;
  }
  int ok() {
    set_last_error(0, 0);
    return 0;
  }
  int fail(int code) {
    set_last_error(code, code);
    return code;
  }

  Names names_, durable_names_;
  std::map<platform::Handle, Open> handles_;
  platform::Handle next_handle_ = 10;
};

}  // namespace kestrel::test
