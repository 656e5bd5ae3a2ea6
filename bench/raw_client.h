// The least a client can do to read from a controller: write the request text and read the reply,
// one request at a time, over TCP or UDP on loopback. It checks nothing but the reply's end; the
// scan benchmark measures the driver against it. Owns its socket. Not thread-safe.
#ifndef VELMO_BENCH_RAW_CLIENT_H_
#define VELMO_BENCH_RAW_CLIENT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmo::bench {

class RawClient {
 public:
  // A client of 127.0.0.1:`port`; valid() tells whether the socket is open (and, for TCP,
  // connected).
  RawClient(bool tcp, uint16_t port);
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  ~RawClient();

  bool valid() const { return fd_ >= 0; }

  // Sends `request` and reads its reply: over TCP up to the line feed that ends it, over UDP one
  // datagram. False on a socket error or after a five-second wait for the reply.
  bool Exchange(const std::string& request);

  // The last reply.
  std::string reply() const { return std::string(buffer_, length_); }

 private:
  bool tcp_;
  int fd_ = -1;
  char buffer_[8192];
  size_t length_ = 0;
};

}  // namespace velmo::bench

#endif  // VELMO_BENCH_RAW_CLIENT_H_
