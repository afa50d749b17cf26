// The BIOS key buffer, the input-status call with its break handling, and the clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "host/tables/pc_keys.h"
#include "host/text_page.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "support/run_winshow.h"
#include "support/test_pc.h"

TEST(PlatformKeyboard, BufferHoldsSixteenKeysInOrderAndLosesTheSeventeenth) {
  TestPc pc;
  // The codes 1E01h to 1E10h all differ, so the reads below check the order as well as the number
  // of keys.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(push_key(uint16_t(0x1E00 + i + 1))) << "key " << i;
  EXPECT_FALSE(push_key(0x3062));  // lost
  EXPECT_EQ(keys_buffered(), 16);
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(key_waiting());
    EXPECT_EQ(read_key(), 0x1E00 + i + 1);
  }
  EXPECT_EQ(keys_buffered(), 0);
  EXPECT_FALSE(key_waiting());
}

// A refused push leaves next_in as it was, so the same code is tried again in the next round and
// the sequence has no gaps. The first round puts in 16 keys and each of the other four puts in 11,
// which is 60 in all. Taking 11 a round removes 55 and leaves 5 for the last loop, so both
// counters end at 61.
TEST(PlatformKeyboard, BufferWrapsAroundAfterKeysAreTaken) {
  TestPc pc;
  // Take keys out and put more in, so the buffer's head runs past its end more than once.
  uint16_t next_in = 1, next_out = 1;
  for (int round = 0; round < 5; ++round) {
    while (push_key(next_in)) ++next_in;
    EXPECT_EQ(keys_buffered(), 16);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(read_key(), next_out++);
  }
  while (keys_buffered() > 0) EXPECT_EQ(read_key(), next_out++);
  EXPECT_EQ(next_out, next_in);
}

TEST(PlatformKeyboard, HostKeysReachTheBufferWhenTheKeyboardIsLookedAt) {
  TestPc pc;
  pc.host().type_key(0x011B);
  pc.host().type_key(0x3B00);
  // Typed keys wait with the host at first. The single key_waiting below moves both of them into
  // the buffer, not just the one it reports.
  EXPECT_EQ(keys_buffered(), 0);
  uint64_t before = pc.host().now_us();
  EXPECT_TRUE(key_waiting());
  EXPECT_EQ(pc.host().now_us(), before + 10);  // the status call lets time pass
  EXPECT_EQ(keys_buffered(), 2);
  // The key stays until it is read.
  EXPECT_TRUE(key_waiting());
  EXPECT_EQ(read_key(), 0x011B);
  EXPECT_EQ(read_key(), 0x3B00);
  EXPECT_FALSE(key_waiting());
}

// EXPECT_EXIT runs each block in a child process, so the exit does not end the test program.
// Should key_waiting return, status 99 would fail the check. The first block has the host type the
// key, the second puts it straight into the buffer, and the break must be noticed either way.
TEST(PlatformKeyboardDeathTest, WaitingCtrlCEndsTheProgramWithBreakStatus) {
  EXPECT_EXIT(
      {
        TestPc pc;
        pc.host().type_key(key_ctrl_c);
        key_waiting();
        std::exit(99);  // not reached
      },
      ::testing::ExitedWithCode(130), "");
  EXPECT_EXIT(
      {
        TestPc pc;
        push_key(key_ctrl_break);
        key_waiting();
        std::exit(99);
      },
      ::testing::ExitedWithCode(130), "");
}

TEST(PlatformKeyboardDeathTest, BreakWritesTheExitDumpFirst) {
  // Not a make_temp_dir: the dying child's exit would remove that one with the process's
  // other scratch directories.
  std::string dir = (std::filesystem::temp_directory_path() / "winshow-break-XXXXXX").string();
  // mkdtemp replaces the X's in place, so dir holds the real name only after this call. The parent
  // makes the directory so that it can read there what the child left.
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  // An ordinary key is typed ahead of Ctrl-C. The first key_waiting must report that key and not
  // break, and only the second, with Ctrl-C next in line, ends the program. Status 98 would mean
  // that the first key was not delivered.
  EXPECT_EXIT(
      {
        TestPc pc({.host = {.dump_dir = dir}});
        poke16(0xB800, 0, 0x4F41);
        pc.host().type_key(0x1E61);
        pc.host().type_key(key_ctrl_c);
        if (!key_waiting() || read_key() != 0x1E61) std::exit(98);
        key_waiting();
        std::exit(99);
      },
      ::testing::ExitedWithCode(130), "");
  EXPECT_EQ(read_file(dir + "/exit.txt"), "130\n");
  std::string page = read_file(dir + "/exit.bin");
  ASSERT_EQ(page.size(), size_t(text_page::page_bytes));
  // The word 4F41h was poked at the start of the page. Its low byte comes first in memory, so the
  // dump begins with 41h, "A", and then 4Fh, "O".
  EXPECT_EQ(page.substr(0, 2), "AO");
  std::filesystem::remove_all(dir);
}

TEST(PlatformKeyboard, KeyCodesOfTheHosts) {
  struct Case {
    const char* name;
    int code;
  } named[] = {{"Esc", 0x011B},  {"Enter", 0x1C0D}, {"Space", 0x3920}, {"Tab", 0x0F09},
               {"Backspace", 0x0E08}, {"Comma", 0x332C}, {"Equals", 0x0D3D}, {"F1", 0x3B00},
               {"F10", 0x4400}, {"Up", 0x4800},    {"Down", 0x5000},  {"Left", 0x4B00},
               {"Right", 0x4D00}, {"esc", -1},     {"F0", -1},        {"", -1}};
  // A code has the scan code in its high byte and the character in its low byte, which is 0 for
  // keys such as F1 and the arrows. Names must match in case, so "esc" gives -1 like any unknown
  // name.
  for (const Case& c : named) EXPECT_EQ(bios_key_for_name(c.name), c.code) << c.name;
  struct CharCase {
    unsigned char ch;
    int code;
  } chars[] = {{'a', 0x1E61}, {'A', 0x1E41}, {'z', 0x2C7A}, {'1', 0x0231}, {'0', 0x0B30},
               {' ', 0x3920}, {'~', 0x297E}, {'/', 0x352F}, {0x1F, -1},   {0x7F, -1}};
  // 1Fh and 7Fh lie just outside the printable characters, 20h to 7Eh, and have no key.
  for (const CharCase& c : chars) EXPECT_EQ(bios_key_for_char(c.ch), c.code) << int(c.ch);
}

TEST(PlatformClock, HeadlessClockStartsAtNoonAndAHalf) {
  TestPc pc;
  DosTime t = get_time();
  EXPECT_EQ(t.hours, 12);
  EXPECT_EQ(t.minutes, 0);
  EXPECT_EQ(t.seconds, 0);
  EXPECT_EQ(t.hundredths, 50);
  // The clock starts at 43200500000 µs, and the one get_time above added 10.
  EXPECT_EQ(pc.host().now_us(), 43200500010u);
}

TEST(PlatformClock, TickCountLivesAtItsBiosPlaceAndCountsFromMidnight) {
  TestPc pc;
  uint32_t ticks = tick_count();
  // 43200.50001 s at 1193182 / 65536 ticks a second.
  EXPECT_EQ(ticks, 786530u);
  EXPECT_EQ(peek32(0x0040, 0x006C), ticks);
  EXPECT_EQ(ticks_at(0), 0u);
  // Ticks are rounded down: one second is 18.2 of them and gives 18.
  EXPECT_EQ(ticks_at(1000000), 18u);
  EXPECT_EQ(ticks_at(3600000000ull), 65543u);  // 3600 × 18.2065 = 65543.4
  // The last microsecond of the day, and so the highest count before midnight.
  EXPECT_EQ(ticks_at(86399999999ull), 1573042u);
  // Any passing of time brings the count up to date, in memory too.
  for (int i = 0; i < 6000; ++i) get_time();  // 60 ms
  EXPECT_EQ(peek32(0x0040, 0x006C), ticks_at(pc.host().now_us()));
  // 60 ms is about 1.09 ticks, which takes the count from 786530.4 to 786531.5, so one more whole
  // tick has passed.
  EXPECT_EQ(peek32(0x0040, 0x006C), 786531u);
}

TEST(PlatformClock, EveryReadThatLetsTimePassAdvancesTheClockOneStep) {
  TestPc pc;
  uint64_t t0 = pc.host().now_us();
  get_time();
  tick_count();
  key_waiting();
  // Three calls at 10 µs each.
  EXPECT_EQ(pc.host().now_us(), t0 + 30);
  push_key(0x1E61);
  read_key();  // a key already in the buffer: no waiting
  EXPECT_EQ(pc.host().now_us(), t0 + 30);
}
