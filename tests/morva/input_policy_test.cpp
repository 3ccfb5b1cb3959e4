// What media paths the library reads: local regular files and http/https
// addresses only, never another protocol, a fifo or a device, and a server
// that never answers cannot hold it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "morva_media.h"

using namespace mvtest;

namespace {

// A listening socket on 127.0.0.1 that never accepts on its own. Raw, since the
// test asks only whether anything connected, which no HTTP server tells.
class SilentServer {
 public:
  SilentServer() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_fd, 4);
    socklen_t size = sizeof address;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
  }
  ~SilentServer() { ::close(m_fd); }
  int port() const { return m_port; }
  // Whether a client connected (taken from the queue).
  bool connected() {
    const int client = ::accept(m_fd, nullptr, nullptr);
    if (client < 0) return false;
    ::close(client);
    return true;
  }

 private:
  int m_fd = -1;
  int m_port = 0;
};

double secondsOf(const std::chrono::steady_clock::duration& d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

TEST(InputPolicy, OtherProtocolsFifosAndDevicesAreRefusedAtOnce) {
  SilentServer server;
  const std::string fifo = workDir() + "/input.fifo";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string port = std::to_string(server.port());
  for (const std::string& path :
       {std::string("pipe:0"), "tcp://127.0.0.1:" + port, "udp://127.0.0.1:" + port,
        "concat:" + numberedClip("num1.mp4", 1), fifo, std::string("/dev/zero"), workDir()}) {
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    mv_media_info info;
    EXPECT_NE(mv_get_file_info(path.c_str(), &info), 0);
    EXPECT_LT(secondsOf(std::chrono::steady_clock::now() - start), 2.0);
  }
  EXPECT_FALSE(server.connected());
  ::unlink(fifo.c_str());
  // A plain local file still opens, also with the file: prefix.
  mv_media_info info;
  EXPECT_EQ(mv_get_file_info(numberedClip("num1.mp4", 1).c_str(), &info), 0);
  EXPECT_EQ(mv_get_file_info(("file:" + numberedClip("num1.mp4", 1)).c_str(), &info), 0);
}

TEST(InputPolicy, AServerThatNeverAnswersTimesOut) {
  SilentServer server;
  ::setenv("MORVA_NETWORK_TIMEOUT_MS", "500", 1);
  const auto start = std::chrono::steady_clock::now();
  mv_media_info info;
  const std::string address = "http://127.0.0.1:" + std::to_string(server.port()) + "/clip.mp4";
  EXPECT_NE(mv_get_file_info(address.c_str(), &info), 0);
  const double seconds = secondsOf(std::chrono::steady_clock::now() - start);
  ::unsetenv("MORVA_NETWORK_TIMEOUT_MS");
  EXPECT_LT(seconds, 10.0);
  EXPECT_TRUE(server.connected());
}
