#pragma once
// Two private network namespaces joined by a veth pair, made and removed by the test: the PC's
// and a phone's, with addresses of their own (10.231.x.1 and .2), so nothing leaves them.
// Needs root.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace vedad::testing {

class NetPair {
 public:
  NetPair() {
    const std::string id = std::to_string(::getpid() % 100000);
    pc_ = "vpc" + id;
    phone_ = "vph" + id;
    const int subnet = 1 + ::getpid() % 250;
    PcAddress = "10.231." + std::to_string(subnet) + ".1";
    PhoneAddress = "10.231." + std::to_string(subnet) + ".2";
    ok_ = run("ip netns add " + pc_) && run("ip netns add " + phone_) &&
          run("ip -n " + pc_ + " link set lo up") && run("ip -n " + phone_ + " link set lo up") &&
          run("ip -n " + pc_ + " link add a" + id + " type veth peer name b" + id + " netns " +
              phone_) &&
          run("ip -n " + pc_ + " addr add " + PcAddress + "/24 dev a" + id) &&
          run("ip -n " + phone_ + " addr add " + PhoneAddress + "/24 dev b" + id) &&
          run("ip -n " + pc_ + " link set a" + id + " up") &&
          run("ip -n " + phone_ + " link set b" + id + " up");
    if (ok_) {
      pcFd_ = ::open(("/run/netns/" + pc_).c_str(), O_RDONLY | O_CLOEXEC);
      phoneFd_ = ::open(("/run/netns/" + phone_).c_str(), O_RDONLY | O_CLOEXEC);
      homeFd_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
      ok_ = pcFd_ >= 0 && phoneFd_ >= 0 && homeFd_ >= 0;
    }
  }
  ~NetPair() {
    for (int fd : {pcFd_, phoneFd_, homeFd_}) {
      if (fd >= 0) ::close(fd);
    }
    run("ip netns del " + pc_);
    run("ip netns del " + phone_);
  }
  NetPair(const NetPair&) = delete;
  NetPair& operator=(const NetPair&) = delete;

  bool ok() const { return ok_; }
  // Runs f with this thread in the PC's or the phone's namespace; what it opens stays there.
  void inPc(const std::function<void()>& f) const { within(pcFd_, f); }
  void inPhone(const std::function<void()>& f) const { within(phoneFd_, f); }

  std::string PcAddress, PhoneAddress;

 private:
  static bool run(const std::string& command) {
    return std::system((command + " 2>/dev/null").c_str()) == 0;
  }
  void within(int fd, const std::function<void()>& f) const {
    ::setns(fd, CLONE_NEWNET);
    f();
    ::setns(homeFd_, CLONE_NEWNET);
  }
  std::string pc_, phone_;
  int pcFd_ = -1, phoneFd_ = -1, homeFd_ = -1;
  bool ok_ = false;
};

}  // namespace vedad::testing
