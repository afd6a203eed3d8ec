/*
 * Keeps simulated HID devices, their queued input and a log of writes in memory, all under one
 * mutex. A test plugs a device and injects reports; a reader opened on its path blocks until a
 * report, an unplug or a new plug wakes it through the shared condition variable. Each write is
 * logged with its outcome, and the length of that log is the number by which faults are chosen.
 * Readers refer back to the fake, so it has to outlive them.
 */
#include "support/hid_fake.hpp"

#include <algorithm>

namespace vedad::platform {

// Bound to one plugging of a path through the generation it was opened with, so it does not carry
// on with a device plugged in later under the same path.
class FakeHid::Reader : public HidReader {
 public:
  Reader(FakeHid& hid, std::string path, int generation)
      : hid_(hid), path_(std::move(path)), generation_(generation) {}
  ~Reader() override {
    std::lock_guard lock(hid_.mutex_);
    --hid_.readers_[path_];
    hid_.changed_.notify_all();
  }

  Result<std::size_t> read(std::span<uint8_t> buffer) override {
    std::unique_lock lock(hid_.mutex_);
    for (;;) {
      // Looked up again after each wait: the lock is released meanwhile, and a plug may have moved
      // or erased the entry.
      Device* d = hid_.find(path_);
      if (d == nullptr || !d->present || d->generation != generation_) {
        return fail("The device is not connected.");
      }
      if (!d->queue.empty()) {
        std::vector<uint8_t> report = std::move(d->queue.front());
        d->queue.erase(d->queue.begin());
        // A report longer than the buffer is cut and the rest is lost: 64 bytes read into 32
        // return 32.
        std::size_t n = std::min(report.size(), buffer.size());
        std::copy_n(report.begin(), n, buffer.begin());
        return n;
      }
      // Waits without a time limit. The condition also signals changes to other paths and to
      // reader counts, hence the loop.
      hid_.changed_.wait(lock);
    }
  }

 private:
  FakeHid& hid_;
  std::string path_;
  int generation_;
};

// The caller holds mutex_, and the pointer is good only until devices_ changes.
FakeHid::Device* FakeHid::find(const std::string& path) {
  for (Device& d : devices_) {
    if (d.path == path) return &d;
  }
  return nullptr;
}

const FakeHid::Device* FakeHid::find(const std::string& path) const {
  return const_cast<FakeHid*>(this)->find(path);
}

void FakeHid::plug(const std::string& id, std::string path) {
  if (path.empty()) path = id;
  std::lock_guard lock(mutex_);
  int generation = 0;
  auto old = std::find_if(devices_.begin(), devices_.end(),
                          [&](const Device& d) { return d.path == path; });
  if (old != devices_.end()) {
    // Plug, unplug and plug again gives generations 0 and then 1, so a reader from the first
    // plugging fails. The old entry goes along with its queued reports.
    generation = old->generation + 1;
    devices_.erase(old);
  }
  // A device that arrives is listed after those already present.
  devices_.push_back(Device{id, path, generation, true, {}});
  changed_.notify_all();
}

void FakeHid::unplug(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (Device* d = find(path)) {
    // The entry stays, because plug() takes the next generation from it.
    d->present = false;
    d->queue.clear();
  }
  changed_.notify_all();
}

void FakeHid::inject(const std::string& path, std::vector<uint8_t> report) {
  std::lock_guard lock(mutex_);
  // A report for an unknown or unplugged path is dropped.
  if (Device* d = find(path); d != nullptr && d->present) d->queue.push_back(std::move(report));
  changed_.notify_all();
}

void FakeHid::failList(std::optional<uint32_t> code) {
  std::lock_guard lock(mutex_);
  listFailure_ = code;
}

void FakeHid::failOpen(const std::string& path, std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  if (error) {
    openFailures_[path] = *error;
  } else {
    openFailures_.erase(path);
  }
}

void FakeHid::failWrite(std::size_t attempt, Fault fault) {
  std::lock_guard lock(mutex_);
  chosen_[attempt] = std::move(fault);
}

void FakeHid::failWritesWhen(WriteRule rule) {
  std::lock_guard lock(mutex_);
  rule_ = std::move(rule);
}

std::vector<FakeHid::Write> FakeHid::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::vector<std::vector<uint8_t>> FakeHid::reports() const {
  std::lock_guard lock(mutex_);
  std::vector<std::vector<uint8_t>> out;
  for (const Write& w : writes_) {
    // The check for an empty write protects the step past the report-ID byte.
    if (w.outcome == Outcome::written && !w.bytes.empty()) {
      out.emplace_back(w.bytes.begin() + 1, w.bytes.end());
    }
  }
  return out;
}

void FakeHid::clearWrites() {
  std::lock_guard lock(mutex_);
  // Attempt numbers start again at 0 from here, while faults already chosen by number stay in
  // force.
  writes_.clear();
}

int FakeHid::readers(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = readers_.find(path);
  return it == readers_.end() ? 0 : it->second;
}

bool FakeHid::waitReaders(const std::string& path, int count,
                          std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Counts in place, since readers() would lock the same mutex again. A count of 0 waits until the
  // last reader has closed.
  return changed_.wait_for(lock, timeout, [&] {
    auto it = readers_.find(path);
    return (it == readers_.end() ? 0 : it->second) == count;
  });
}

std::expected<std::vector<HidInterface>, uint32_t> FakeHid::list() {
  std::lock_guard lock(mutex_);
  if (listFailure_) return std::unexpected(*listFailure_);
  std::vector<HidInterface> out;
  for (const Device& d : devices_) {
    if (d.present) out.push_back({d.id, d.path});
  }
  return out;
}

Result<std::unique_ptr<HidReader>> FakeHid::openRead(const std::string& path) {
  std::lock_guard lock(mutex_);
  // A chosen failure comes before the check for presence, so it applies to a path that was not
  // plugged too.
  if (auto it = openFailures_.find(path); it != openFailures_.end()) return fail(it->second);
  Device* d = find(path);
  if (d == nullptr || !d->present) return fail("The system cannot find the file specified.");
  ++readers_[path];
  changed_.notify_all();
  return std::make_unique<Reader>(*this, path, d->generation);
}

Result<std::size_t> FakeHid::write(const std::string& path, std::span<const uint8_t> report) {
  std::lock_guard lock(mutex_);
  Write w{path, std::vector<uint8_t>(report.begin(), report.end()), Outcome::written};
  // Taken before this write is logged, so the first attempt is 0. Writes to an absent device are
  // logged below and use up a number as well.
  std::size_t attempt = writes_.size();
  const Device* d = find(path);
  if (d == nullptr || !d->present) {
    w.outcome = Outcome::failed;
    writes_.push_back(std::move(w));
    return fail("The system cannot find the file specified.");
  }
  std::optional<Fault> fault;
  // A fault chosen by number wins, and the rule is not asked for that attempt.
  if (auto it = chosen_.find(attempt); it != chosen_.end()) {
    fault = it->second;
  } else if (rule_) {
    // Runs with mutex_ held, so a rule must not call back into the methods that lock it.
    fault = rule_(attempt, report);
  }
  if (fault) w.outcome = fault->outcome;
  writes_.push_back(std::move(w));
  if (!fault) return report.size();
  // One byte less than was given: a 513-byte report returns 512 as a success, and the caller has
  // to notice the short count.
  if (fault->outcome == Outcome::shortened) return report.size() - 1;
  return fail(fault->error);
}

}  // namespace vedad::platform
