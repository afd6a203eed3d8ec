#include "support/usb_adapter.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace vedad::testing {
namespace {

namespace fs = std::filesystem;

bool bindMount(const std::string& from, const std::string& to, unsigned long flags = 0) {
  return ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND | flags, nullptr) == 0;
}

std::unexpected<Error> failWithErrno(const std::string& what) {
  return fail(what + ": " + std::strerror(errno));
}

}  // namespace

Status privateDevices() {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) {
    return failWithErrno("needs a private mount namespace (root, or scripts/isolated)");
  }
  const fs::path dev = fs::temp_directory_path() / ("vedad-dev-" + std::to_string(::getpid()));
  fs::create_directories(dev);
  if (::mount("tmpfs", dev.c_str(), "tmpfs", 0, nullptr) != 0) return failWithErrno("tmpfs");
  for (const char* node : {"null", "zero", "random", "urandom", "tty"}) {
    std::ofstream(dev / node) << "";
    if (!bindMount(std::string("/dev/") + node, dev / node)) return failWithErrno(node);
  }
  fs::create_directories(dev / "pts");
  // Shared memory stays the machine's; a JACK server of the test mounts its own over it.
  fs::create_directories(dev / "shm");
  if (!bindMount("/dev/shm", dev / "shm", MS_REC)) return failWithErrno("shm");
  // New pseudo-terminals come from the bound devpts instance, whose names are under /dev/pts.
  fs::create_symlink("pts/ptmx", dev / "ptmx");
  fs::create_directories(dev / "serial/by-id");
  if (!bindMount("/dev/pts", dev / "pts", MS_REC) || !bindMount(dev, "/dev", MS_REC) ||
      ::mount("tmpfs", "/sys/class/tty", "tmpfs", 0, nullptr) != 0) {
    return failWithErrno("mounts");
  }
  // /dev holds the tree now; its first place is left as empty as it was found.
  ::umount2(dev.c_str(), MNT_DETACH);
  fs::remove(dev);
  // Listed by the system but not USB.
  fs::create_symlink("../../devices/platform/soc/fe201000.serial/tty/ttyAMA0",
                     "/sys/class/tty/ttyAMA0");
  return {};
}

Status plugAdapter(const std::string& ptyName, const std::string& tty) {
  const std::string node = "/dev/" + tty;
  std::ofstream(node) << "";
  if (!bindMount(ptyName, node)) return failWithErrno(ptyName + " over " + node);
  std::error_code ec;
  fs::create_symlink(
      "../../devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/" + tty + "/tty/" + tty,
      "/sys/class/tty/" + tty, ec);
  // The name is fixed, so a second adapter fails here until the first is unplugged.
  if (!ec) fs::create_symlink("../../" + tty, kAdapterById, ec);
  if (ec) return fail(tty + ": " + ec.message());
  return {};
}

void unplugAdapter(const std::string& tty) {
  ::umount(("/dev/" + tty).c_str());
  // Must follow the unmount, as a busy mount point cannot be deleted.
  fs::remove("/dev/" + tty);
  fs::remove("/sys/class/tty/" + tty);
  fs::remove(kAdapterById);
}

}  // namespace vedad::testing
