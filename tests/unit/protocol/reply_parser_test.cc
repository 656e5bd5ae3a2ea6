#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/unit/protocol/packet_fixture.h"

namespace velmo::testing {
namespace {

constexpr DeviceIndex kT = 6, kCTC = 8, kTS = 9, kDM = 13;

// A contact element as the controller sends it: contact, current value, preset.
std::string Contact(char on) { return std::string(1, on) + ",0000000005,0000000010"; }

class ReplyParserTest : public PacketTest {
 protected:
  enum class Asked {
    kReadHugeDM,
    kRead1DM,
    kRead2DM,
    kRead1TS,
    kRead2T,
    kRead1CTC,
    kWrite,
    kSet,
    kReset
  };

  void BuildRequest(Asked request) {
    UseBlock(DataTypeInt16);
    ValueRecord on = IntegerValue(1);
    ValueRecord off = IntegerValue(0);
    const ValueRecord* values = &on;
    switch (request) {
      case Asked::kReadHugeDM:
        packet_.BuildRead(32769, kDM, 0);  // 32769 x 6 + 1 taken modulo 2^16 would be 7.
        break;
      case Asked::kRead1DM:
        packet_.BuildRead(1, kDM, 0);
        break;
      case Asked::kRead2DM:
        packet_.BuildRead(2, kDM, 0);
        break;
      case Asked::kRead1TS:
        packet_.BuildRead(1, kTS, 0);
        break;
      case Asked::kRead2T:
        packet_.BuildRead(2, kT, 0);
        break;
      case Asked::kRead1CTC:
        packet_.BuildRead(1, kCTC, 0);
        break;
      case Asked::kWrite:
        packet_.BuildWrite(1, kDM, 0, values);
        break;
      case Asked::kSet:
        packet_.BuildSetReset(1, kT, 0, on);
        break;
      case Asked::kReset:
        packet_.BuildSetReset(1, kT, 0, off);
        break;
    }
  }

  // Clears the reply as the transport does before each exchange.
  void BeginExchange() {
    packet_.result = 0;
    packet_.receivedLength = 0;
  }

  // Feeds the reply byte by byte as the TCP receive callback does; returns the last result.
  int32_t Feed(const std::string& reply) {
    int32_t result = 0;
    for (char c : reply) result = packet_.FeedByte(static_cast<uint8_t>(c));
    return result;
  }
};

TEST_F(ReplyParserTest, OnlyExactlyWellFormedRepliesAreGood) {
  struct Case {
    Asked request;
    std::string reply;
    bool good;
  };
  const Case cases[] = {
      {Asked::kWrite, "OK\r\n", true},
      {Asked::kSet, "OK\r\n", true},
      {Asked::kReset, "OK\r\n", true},
      {Asked::kWrite, "OK\r", false},
      {Asked::kWrite, "OKxx", false},
      {Asked::kWrite, "OK\r\nX", false},
      {Asked::kWrite, "01234\r\n", false},  // Ends with LF, but a write is answered "OK".
      {Asked::kRead1DM, "OK\r\n", false},
      {Asked::kRead1DM, "01234\r\n", true},
      {Asked::kReadHugeDM, "01234\r\n", false},
      {Asked::kRead1DM, "65535\r\n", true},
      {Asked::kRead1DM, "65536\r\n", false},
      {Asked::kRead1DM, "0000A\r\n", false},
      {Asked::kRead1DM, "01234\r", false},
      {Asked::kRead1DM, "1234\r\n", false},
      {Asked::kRead1DM, "01234\n\r", false},
      {Asked::kRead1DM, "01234\r\n\n", false},
      {Asked::kRead1DM, "\r\n\r\n", false},
      {Asked::kRead2DM, "00001 00002\r\n", true},
      {Asked::kRead2DM, "01234\r\n", false},  // Fewer elements than asked for.
      {Asked::kRead2DM, "00001,00002\r\n", false},
      {Asked::kRead2DM, "00001 0002 \r\n", false},
      // The neighbours of the digits, in every place of a word element.
      {Asked::kRead1DM, "/0000\r\n", false},
      {Asked::kRead1DM, "0:000\r\n", false},
      {Asked::kRead1DM, "00@00\r\n", false},
      {Asked::kRead1DM, "000 0\r\n", false},
      {Asked::kRead1DM, "0000\x80\r\n", false},
      {Asked::kRead2DM, "00001 0000:\r\n", false},
      {Asked::kRead2DM, "00001\r00002\r\n", false},
      {Asked::kRead2DM, "65535 65535\r\n", true},
      {Asked::kRead2DM, "65535 65545\r\n", false},
      {Asked::kRead2DM, "99999 00000\r\n", false},
      {Asked::kRead1TS, "4294967295\r\n", true},
      {Asked::kRead1TS, "4294967296\r\n", false},
      {Asked::kRead1TS, "00001 00002\r\n", false},
      {Asked::kRead1CTC, "0000000003\r\n", true},
      {Asked::kRead2T, Contact('1') + " " + Contact('0') + "\r\n", true},
      {Asked::kRead2T, Contact('2') + " " + Contact('0') + "\r\n", false},
      {Asked::kRead2T, Contact('1') + " " + "0,000000000x,0000000010" + "\r\n", false},
      {Asked::kRead2T, Contact('1') + " " + Contact('0') + "\r", false},
      {Asked::kSet, "01234\r\n", false},  // A data reply to "ST" or "RS" is never taken.
      {Asked::kReset, "01234\r\n", false},
      {Asked::kWrite, "", false},
      {Asked::kWrite, "OK", false},
  };
  for (const Case& c : cases) {
    BuildRequest(c.request);
    Receive(c.reply);
    packet_.status = 6;
    int32_t result = packet_.Parse();
    EXPECT_EQ(result, c.good ? 1 : 0) << c.reply;
    EXPECT_EQ(packet_.result, result) << c.reply;
    EXPECT_EQ(packet_.status, c.good ? 0 : 5) << c.reply;
  }
  EXPECT_TRUE(fake::Network().traceLines.empty());
}

TEST_F(ReplyParserTest, ErrorRepliesWriteTheirTraceLine) {
  struct Case {
    std::string reply;
    std::string line;
  };
  const Case cases[] = {
      {"E0\r\n", "[VELMO Error]: Abnormal device number: 1000"},
      {"E1\r\n", "[VELMO Error]: Abnormal command: 1001"},
      {"E4\r\n", "[VELMO Error]: Write disabled: 1004"},
      {"E6\r\n", "[VELMO Error]: No Comments: 1006"},
      {"E2\r\n", "[VELMO Error]: Generic error: 5"},
      {"E9\r\n", "[VELMO Error]: Generic error: 5"},
      {"EX\r\n", "[VELMO Error]: Generic error: 5"},
  };
  for (const Case& c : cases) {
    for (Asked request : {Asked::kRead1DM, Asked::kWrite}) {
      fake::ResetHostDoubles();
      BuildRequest(request);
      Receive(c.reply);
      EXPECT_EQ(packet_.Parse(), 0);
      EXPECT_EQ(packet_.status, 5);
      EXPECT_EQ(fake::Network().traceLines, std::vector<std::string>{c.line});
    }
  }
}

TEST_F(ReplyParserTest, FeedByteCompletesTheReplyOnItsLastByte) {
  BuildRequest(Asked::kWrite);
  EXPECT_EQ(packet_.FeedByte('O'), 0);
  EXPECT_EQ(packet_.status, 5);
  EXPECT_EQ(packet_.FeedByte('K'), 0);
  EXPECT_EQ(packet_.FeedByte('\r'), 0);
  EXPECT_EQ(packet_.FeedByte('\n'), 1);
  EXPECT_EQ(packet_.status, 0);
  // A byte after the complete reply is dropped.
  EXPECT_EQ(packet_.FeedByte('X'), 1);
  EXPECT_EQ(packet_.receivedLength, 4);

  // An error reply is reported when its fourth byte arrives.
  BeginExchange();
  EXPECT_EQ(Feed("E1\r"), 0);
  EXPECT_TRUE(fake::Network().traceLines.empty());
  EXPECT_EQ(Feed("\n"), 0);
  EXPECT_EQ(fake::Network().traceLines.size(), 1u);
}

TEST_F(ReplyParserTest, FeedByteJudgesEveryExchangeByItsOwnRequest) {
  // A long read whose reply stops short (a time-out), then a write: the write's answer must not
  // be taken for the middle of the read's reply.
  UseBlock(DataTypeUInt16);
  packet_.BuildRead(1000, kDM, 0);
  EXPECT_EQ(Feed(std::string(3000, '0')), 0);
  BuildRequest(Asked::kWrite);
  BeginExchange();
  EXPECT_EQ(Feed("OK\r\n"), 1);

  // A short read after a complete long one: its reply completes at its own length.
  packet_.BuildRead(1000, kDM, 0);
  BeginExchange();
  std::string longReply;
  for (int i = 0; i < 1000; ++i) longReply += "00007" + std::string(i < 999 ? " " : "\r");
  EXPECT_EQ(Feed(longReply + "\n"), 1);
  BuildRequest(Asked::kRead2DM);
  BeginExchange();
  EXPECT_EQ(Feed("00001 00002\r\n"), 1);

  // An error reply to a long read is reported at its line end, not left for the time-out.
  packet_.BuildRead(1000, kDM, 0);
  BeginExchange();
  EXPECT_EQ(Feed("E0\r\n"), 0);
  EXPECT_EQ(fake::Network().traceLines.size(), 1u);
}

TEST_F(ReplyParserTest, FeedByteDropsBytesBeforeAnyRequest) {
  EXPECT_EQ(packet_.FeedByte('O'), 0);
  EXPECT_EQ(packet_.receivedLength, 0);
}

TEST_F(ReplyParserTest, ReplyRunningPastTheBufferIsBadAtOnce) {
  UseBlock(DataTypeInt16);
  packet_.BuildRead(1000, kDM, 0);  // Expects the longest reply: 6001 bytes.
  std::string reply(kPacketBufferSize, '0');
  EXPECT_EQ(Feed(reply), 0);
  EXPECT_EQ(packet_.receivedLength, kPacketBufferSize);
  EXPECT_EQ(packet_.FeedByte('\n'), 0);
  EXPECT_EQ(packet_.status, 5);
  EXPECT_EQ(packet_.receivedLength, kPacketBufferSize);

  // A length beyond the buffer, however it came about, is never read.
  packet_.receivedLength = 7000;
  EXPECT_EQ(packet_.Parse(), 0);
  EXPECT_EQ(packet_.status, 5);
}

TEST_F(ReplyParserTest, LongestReadReplyIsGood) {
  UseBlock(DataTypeUInt16);
  packet_.BuildRead(1000, kDM, 0);
  std::string reply;
  for (int i = 0; i < 1000; ++i) reply += "00007" + std::string(i < 999 ? " " : "\r");
  reply += "\n";
  ASSERT_EQ(reply.size(), kPacketBufferSize);
  EXPECT_EQ(Feed(reply), 1);
  packet_.StoreReplyValues(999, kDM, 1000);
  ASSERT_NE(block_->data, nullptr);
  EXPECT_EQ(block_->data[0], 7);
}

TEST_F(ReplyParserTest, ArbitraryRepliesGiveADefinedOutcome) {
  // Random bytes and mutations of good replies, of every length up to past the buffer, through
  // both entry points; the sanitizers catch any read or write outside the buffers.
  std::mt19937 random(20240611);
  const std::string alphabet("0123456789 ,\r\nEOK\0\xff", 19);
  const std::string good[] = {"00001 00002\r\n", "OK\r\n",
                              Contact('1') + " " + Contact('0') + "\r\n"};
  const Asked requests[] = {Asked::kRead2DM, Asked::kWrite, Asked::kRead2T, Asked::kRead1TS,
                            Asked::kRead1CTC};
  for (int round = 0; round < 3000; ++round) {
    std::string reply = good[random() % 3];
    if (round % 2 == 0) {
      for (int m = 0; m < 3; ++m)
        reply[random() % reply.size()] = alphabet[random() % alphabet.size()];
    } else {
      size_t length = round % 50 == 1 ? kPacketBufferSize + 5 : 1 + random() % 64;
      reply.clear();
      for (size_t i = 0; i < length; ++i) reply += static_cast<char>(random());
    }
    Asked request = requests[random() % 5];
    BuildRequest(request);
    if (round % 3 == 0) {
      reply.resize(std::min(reply.size(), kPacketBufferSize));
      Receive(reply);
      packet_.Parse();
    } else {
      BeginExchange();
      Feed(reply);
    }
    ASSERT_TRUE(packet_.status == 0 || packet_.status == 5);
    ASSERT_EQ(packet_.result, packet_.status == 0 ? 1 : 0);
    ASSERT_LE(packet_.receivedLength, kPacketBufferSize);
    if (packet_.result == 1 && request != Asked::kWrite) {
      ASSERT_EQ(packet_.receivedLength, packet_.expectedLength);
    }
    DeviceIndex device = request == Asked::kRead2T ? kT : request == Asked::kRead1TS ? kTS : kDM;
    packet_.StoreReplyValues(random() % 3, device, random() % 4);
  }
}

TEST_F(ReplyParserTest, StoresWordsAndDoubleWordsInTheBlockLayout) {
  struct Case {
    const char* what;
    int32_t dataType;
    DeviceIndex device;
    std::string reply;
    uint32_t offset;
    uint32_t count;
    std::vector<uint8_t> stored;
  };
  const Case cases[] = {
      {"one word", DataTypeInt16, kDM, "01234\r\n", 0, 1, {0xD2, 0x04}},
      {"string word, high byte first", DataTypeString, kDM, "16706\r\n", 0, 1, {0x41, 0x42}},
      {"second block of a run",
       DataTypeInt32,
       kDM,
       "00001 00002 00003 00004\r\n",
       2,
       4,
       {3, 0, 4, 0}},
      {"ten digits", DataTypeInt32, kTS, "4294967295\r\n", 0, 1, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"double word, lowest byte first",
       DataTypeInt32,
       kTS,
       "0000000258\r\n",
       0,
       1,
       {0x02, 0x01, 0, 0}},
      {"string double word, highest first",
       DataTypeString,
       kTS,
       "1094861636\r\n",
       0,
       1,
       {0x41, 0x42, 0x43, 0x44}},
      {"characters are not tested", DataTypeInt16, kDM, "0000A\r\n", 0, 1, {17, 0}},
      {"contacts of a run, one byte each",
       DataTypeBit,
       kT,
       Contact('1') + " " + Contact('0') + " " + Contact('1') + "\r\n",
       0,
       3,
       {1, 0, 1}},
      {"second contact block",
       DataTypeBit,
       kT,
       Contact('0') + " " + Contact('1') + "\r\n",
       1,
       2,
       {1}},
      {"CTC contacts are on when their number is not zero",
       DataTypeBit,
       kCTC,
       "0000000001 0000000000\r\n",
       0,
       2,
       {1, 0}},
  };
  for (const Case& c : cases) {
    UseBlock(c.dataType);
    Receive(c.reply);
    packet_.StoreReplyValues(c.offset, c.device, c.count);
    ASSERT_NE(block_->data, nullptr) << c.what;
    ASSERT_GE(block_->dataSize, c.stored.size() + 1) << c.what;
    std::vector<uint8_t> stored(block_->data.get(), block_->data.get() + c.stored.size());
    EXPECT_EQ(stored, c.stored) << c.what;
    EXPECT_EQ(block_->data[block_->dataSize - 1], 0) << c.what;
  }
}

TEST_F(ReplyParserTest, StoresNothingBeyondTheReceivedBytesOrTheBuffer) {
  // The received reply ends after its first element; the stale bytes after it are never read.
  UseBlock(DataTypeUInt16);
  Receive("00001 00002 00003\r\n");
  packet_.receivedLength = 6;
  packet_.StoreReplyValues(0, kDM, 3);
  ASSERT_GE(block_->dataSize, 6u);
  EXPECT_EQ(std::vector<uint8_t>(block_->data.get(), block_->data.get() + 6),
            (std::vector<uint8_t>{1, 0, 0, 0, 0, 0}));

  // A buffer sized for fewer elements is reused and filled only as far as it reaches.
  UseBlock(DataTypeUInt16);
  block_->data.reset(new uint8_t[3]());
  block_->dataSize = 3;
  Receive("00001 00002 00003\r\n");
  packet_.StoreReplyValues(0, kDM, 3);
  EXPECT_EQ(block_->data[0], 1);
  EXPECT_EQ(block_->data[2], 0);

  // An unknown device stores nothing.
  UseBlock(DataTypeUInt16);
  Receive("00001\r\n");
  packet_.StoreReplyValues(0, NoDevice, 1);
  ASSERT_NE(block_->data, nullptr);
  EXPECT_EQ(block_->data[0], 0);
}

}  // namespace
}  // namespace velmo::testing
