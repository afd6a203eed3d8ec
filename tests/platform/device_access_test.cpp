// A device the system refuses to open: the error keeps the system's text in front and names
// the fix. Root is let in everywhere, so the open runs in a child that gave up root.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "dmx/pty.hpp"
#include "platform/hid.hpp"
#include "platform/serial_port.hpp"

namespace vedad {
namespace {

// The error text of `open` run as the user "nobody".
std::string refusedAsNobody(const std::function<std::string()>& open) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe[0]);
    std::string text = ::setgid(65534) == 0 && ::setuid(65534) == 0 ? open() : "still root";
    (void)!::write(pipe[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(pipe[0], buf, sizeof buf)) > 0;) text.append(buf, n);
  ::close(pipe[0]);
  ::waitpid(pid, nullptr, 0);
  return text;
}

TEST(DeviceAccess, ARefusedOpenNamesTheFix) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give it up";
  const bool packaged = std::filesystem::exists("/usr/lib/udev/rules.d/70-kr570-vedad.rules") ||
                        std::filesystem::exists("/etc/udev/rules.d/70-kr570-vedad.rules");
  testing::Pty pty;
  ASSERT_EQ(::chmod(pty.name().c_str(), 0600), 0);
  const std::string serial = refusedAsNobody([&] {
    auto r = platform::openPort(pty.name(), "open");
    return r ? std::string("opened") : r.error().text();
  });
  const std::string node = ::testing::TempDir() + "vedad-hidraw-refused";
  std::ofstream(node) << "";
  ASSERT_EQ(::chmod(node.c_str(), 0600), 0);
  const std::string hid = refusedAsNobody([&] {
    auto r = platform::hidapiDevices()->openRead(node);
    return r ? std::string("opened") : r.error().text();
  });
  std::filesystem::remove(node);

  EXPECT_TRUE(serial.starts_with("Permission denied · ")) << serial;
  EXPECT_NE(hid.find("Permission denied · "), std::string::npos) << hid;
  for (const std::string& text : {serial, hid}) {
    EXPECT_NE(text.find("70-kr570-vedad.rules"), std::string::npos) << text;
    EXPECT_EQ(text.find("다시 로그인하세요") != std::string::npos, packaged) << text;
  }
  EXPECT_EQ(serial.find("dialout") != std::string::npos, !packaged) << serial;
  EXPECT_EQ(hid.find("dialout"), std::string::npos) << "the group does not open hidraw: " << hid;
}

}  // namespace
}  // namespace vedad
