// The Linux side of a COM port under Wine: a pseudo-terminal whose slave Wine's registry maps
// to a COM name. Prints the slave's path, then copies what arrives to the file given, except
// while the hold file exists (so a writer meets a full line). Ends when the stop file appears.
//   pty-port RECEIVED HOLD STOP
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  int master = -1, slave = -1;
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) return 1;
  std::printf("%s\n", ttyname(slave));
  std::fflush(stdout);
  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  // The slave stays open here too, so the master never sees a hang-up between openers.
  while (access(argv[3], F_OK) != 0) {
    if (access(argv[2], F_OK) == 0) {
      usleep(5000);
      continue;
    }
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10) > 0 && (p.revents & POLLIN)) {
      char buf[65536];
      ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) {
        std::fwrite(buf, 1, static_cast<std::size_t>(n), out);
        std::fflush(out);
      }
    }
  }
  return 0;
}
