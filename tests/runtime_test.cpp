#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/counting_heap.h"
#include "tests/test_support.h"

namespace kalk {
namespace {

using TestSupport::Bits;

TEST(Real80Fields, MakeAndSplitRoundTripEveryKindOfPattern) {
  struct Row {
    bool negative;
    uint16_t exponent;
    uint64_t significand;
    const char* bits;
  };
  const Row rows[] = {
      {false, 0x4000, 0xC90FDAA22168C235ULL, "4000:C90FDAA22168C235"},  // pi
      {true, 0x3FFF, 0x8000000000000000ULL, "BFFF:8000000000000000"},   // -1
      {false, 0, 0, "0000:0000000000000000"},                           // +0
      {true, 0, 1, "8000:0000000000000001"},                            // smallest denormal, negative
      {false, 0x7FFF, 0x8000000000000000ULL, "7FFF:8000000000000000"},  // +infinity
      {false, 0x7FFF, 0xC000000000000000ULL, "7FFF:C000000000000000"},  // quiet NaN
  };
  for (const Row& row : rows) {
    Real80 x = Runtime::MakeReal80(row.negative, row.exponent, row.significand);
    Runtime::Real80Fields f = Runtime::SplitReal80(x);
    EXPECT_EQ(f.Negative, row.negative) << row.bits;
    EXPECT_EQ(f.BiasedExponent, row.exponent) << row.bits;
    EXPECT_EQ(f.Significand, row.significand) << row.bits;
    // Bits are compared rather than values, since a NaN never equals itself. The sign is the top
    // bit of the first group, so a negative number with exponent 3FFF shows as BFFF.
    EXPECT_EQ(Bits(x), row.bits);
  }
  EXPECT_EQ(Runtime::MakeReal80(false, 0x3FFF, 0x8000000000000000ULL), 1.0L);
  // The literal is a 64-bit integer with its top bit set, thus at least 2^63. Scaled by 2^-62 it
  // lies between 2 and 4, which gives the biased exponent 3FFF + 1 = 4000.
  EXPECT_EQ(Bits(0xC90FDAA22168C235p-62L), "4000:C90FDAA22168C235");
}

// Finite are zeros, denormals (the pseudo-denormals too, which the x87 unit reads as denormals)
// and normals; not finite are infinities, NaNs and the patterns the unit refuses as operands.
TEST(Real80Fields, IsFiniteClassifiesEveryKindOfPattern) {
  struct Row {
    bool negative;
    uint16_t exponent;
    uint64_t significand;
    bool finite;
  };
  // The rows follow one rule: exponent 0 is finite with any significand, 7FFF never is, and
  // exponents between need the significand's top bit set. Hence 3FFF with 4000000000000000 is
  // refused although its exponent is ordinary.
  const Row rows[] = {
      {false, 0, 0, true},                            // +0
      {true, 0, 0, true},                             // -0
      {false, 0, 1, true},                            // smallest denormal
      {true, 0, 0x8000000000000001ULL, true},         // pseudo-denormal
      {false, 1, 0x8000000000000000ULL, true},        // smallest normal
      {false, 0x3FFF, 0x8000000000000000ULL, true},   // 1
      {true, 0x7FFE, 0xFFFFFFFFFFFFFFFFULL, true},    // the most negative finite
      {false, 0x7FFF, 0x8000000000000000ULL, false},  // +infinity
      {true, 0x7FFF, 0x8000000000000000ULL, false},   // -infinity
      {false, 0x7FFF, 0xC000000000000000ULL, false},  // quiet NaN
      {false, 0x7FFF, 0x8000000000000001ULL, false},  // signalling NaN
      {false, 0x3FFF, 0x4000000000000000ULL, false},  // unnormal
      {false, 0x3FFF, 0, false},                      // unnormal zero
      {false, 0x7FFF, 0, false},                      // pseudo-infinity
      {true, 0x7FFF, 0x4000000000000000ULL, false},   // pseudo-NaN
  };
  for (const Row& row : rows) {
    const Real80 x = Runtime::MakeReal80(row.negative, row.exponent, row.significand);
    EXPECT_EQ(Runtime::IsFinite(x), row.finite) << Bits(x);
  }
}

TEST(ShortText, StoringCutsAtTheCapacity) {
  std::string long300(300, 'x');
  ShortText t(long300);
  EXPECT_EQ(t.Length, 255);
  BoundedText<20> name("ABCDEFGHIJKLMNOPQRSTUVWXY");
  EXPECT_EQ(name.View(), "ABCDEFGHIJKLMNOPQRST");
  BoundedText<5> small(ShortText("hello world"));
  EXPECT_EQ(small.View(), "hello");
  // Appending to a full text changes nothing: the new character is dropped and no old one is
  // pushed out.
  small.Append('!');
  EXPECT_EQ(small.View(), "hello");
  // 250 + 10 characters would make 260, so the last five digits are lost.
  EXPECT_EQ(TextJoin(ShortText(std::string(250, 'a')), "0123456789").Length, 255);
}

TEST(ShortText, PositionsOutsideTheTextReadAsNoCharacter) {
  ShortText t("ab");
  EXPECT_EQ(t.At(1), 'a');
  EXPECT_EQ(t.At(2), 'b');
  EXPECT_EQ(t.At(0), NoChar);
  EXPECT_EQ(t.At(3), NoChar);
  ShortText high("\xFF");
  // Where char is signed, this byte is -1 as a plain char; At must give its unsigned value.
  EXPECT_EQ(high.At(1), 255);
}

TEST(ShortText, CopyDeleteAndSearchFollowTheOneBasedRules) {
  ShortText t("abcdef");
  EXPECT_EQ(TextCopy(t, 0, 2).View(), "ab");   // below 1 counts as 1
  EXPECT_EQ(TextCopy(t, 5, 10).View(), "ef");  // stops at the end
  EXPECT_EQ(TextCopy(t, 7, 1).View(), "");     // past the end
  EXPECT_EQ(TextCopy(t, 2, -1).View(), "");    // negative count
  EXPECT_EQ(TextPos("cd", t), 3);
  EXPECT_EQ(TextPos("x", t), 0);
  EXPECT_EQ(TextPos('f', t), 6);
  EXPECT_EQ(TextPos('z', t), 0);

  struct Row {
    int pos, count;
    const char* after;
  };
  // Unlike TextCopy, a position below 1 is not moved up to 1: {0, 2} deletes nothing. A count past
  // the end is cut, so {5, 99} removes just "ef".
  const Row deletes[] = {{2, 2, "adef"},   {5, 99, "abcd"},  {0, 2, "abcdef"}, {256, 1, "abcdef"},
                         {3, 0, "abcdef"}, {7, 1, "abcdef"}, {1, 6, ""}};
  for (const Row& row : deletes) {
    ShortText s("abcdef");
    TextDelete(s, row.pos, row.count);
    EXPECT_EQ(s.View(), row.after) << row.pos << "," << row.count;
  }
  EXPECT_TRUE(ShortText("ab") == BoundedText<20>("ab"));
  EXPECT_FALSE(ShortText("ab") == ShortText("abc"));
}

// Handlers take no arguments, so they report through this list; the test clears it first so that a
// repeated run starts empty.
std::vector<int> CallOrder;

void FirstHandler() { CallOrder.push_back(1); }
void ChainingHandler();
Runtime::ExitHandler Previous = nullptr;
void ChainingHandler() {
  Runtime::ExitSlot = Previous;  // puts the earlier handler back so it runs next
  CallOrder.push_back(2);
}

TEST(ExitChain, HandlersRunLastInstalledFirstUntilTheSlotStaysEmpty) {
  CallOrder.clear();
  Runtime::ExitSlot = FirstHandler;
  Previous = Runtime::ExitSlot;
  Runtime::ExitSlot = ChainingHandler;
  Runtime::RunExitSequence();
  // ChainingHandler runs first and puts FirstHandler back in the slot, giving 2, then 1.
  // FirstHandler leaves the slot alone, so the null slot expected next shows that the sequence
  // itself empties it.
  EXPECT_EQ(CallOrder, (std::vector<int>{2, 1}));
  EXPECT_EQ(Runtime::ExitSlot, nullptr);
  Runtime::RunExitSequence();  // an empty slot calls nothing
  EXPECT_EQ(CallOrder.size(), 2u);
}

// The tests' heap, which the store tests count and fail with: the failures hit exactly the
// allocations chosen, and a block given back with another size or to another heap is caught.
TEST(Heap, ScheduledFailuresHitExactlyTheChosenAllocations) {
  TestSupport::CountingHeap counting;
  const NameStore::Heap heap = counting.Heap();
  counting.ScheduleFailure(2, 2);
  void* a = heap.Allocate(16, heap.Context);
  void* b = heap.Allocate(16, heap.Context);
  void* c = heap.Allocate(16, heap.Context);
  void* d = heap.Allocate(16, heap.Context);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % alignof(std::max_align_t), 0u);
  EXPECT_EQ(counting.LiveBlocks(), 2);
  heap.Release(a, 16, heap.Context);
  heap.Release(d, 16, heap.Context);
  heap.Release(nullptr, 16, heap.Context);
  EXPECT_EQ(counting.LiveBlocks(), 0);
  counting.ScheduleFailure(0);
  void* e = heap.Allocate(1, heap.Context);
  EXPECT_NE(e, nullptr);
  heap.Release(e, 1, heap.Context);
  EXPECT_EQ(counting.BadReleases(), 0);

  TestSupport::CountingHeap other;
  void* f = heap.Allocate(24, heap.Context);
  heap.Release(f, 16, heap.Context);
  other.Heap().Release(f, 24, &other);
  EXPECT_EQ(counting.BadReleases(), 1);
  EXPECT_EQ(other.BadReleases(), 1);
  EXPECT_EQ(counting.LiveBlocks(), 1);
  heap.Release(f, 24, heap.Context);
  EXPECT_EQ(counting.LiveBlocks(), 0);
}

// A store on the C library's heap: a block for every size, zero included (nullptr would read as
// no memory), aligned for any entry.
TEST(Heap, SystemHeapGivesABlockForEverySize) {
  for (size_t size : {size_t{0}, size_t{1}, sizeof(Real80), size_t{4096}}) {
    void* block = Runtime::SystemAllocate(size, nullptr);
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u) << size;
    std::memset(block, 0xA5, size);
    Runtime::SystemRelease(block, size, nullptr);
  }
}

TEST(Random, SequenceIsTheSameEveryRunAndStaysInTheUnitInterval) {
  Runtime::RandomSequence random;
  std::vector<Real80> first;
  for (int i = 0; i < 1000; ++i) {
    Real80 r = random.Next();
    ASSERT_GE(r, 0.0L);
    ASSERT_LT(r, 1.0L);
    first.push_back(r);
  }
  random.Reset();
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(random.Next(), first[i]);
  Real80 sum = 0;
  for (Real80 r : first) sum += r;
  EXPECT_NEAR(static_cast<double>(sum / 1000), 0.5, 0.05);

  // each engine draws its own: a sequence made now starts from the start, and the draws of one
  // leave the other where it was
  Runtime::RandomSequence another;
  random.Reset();
  EXPECT_EQ(random.Next(), first[0]);
  EXPECT_EQ(random.Next(), first[1]);
  EXPECT_EQ(another.Next(), first[0]);
}

TEST(FpuGuard, RestoresTheCallersControlWordAndClearsFlags) {
  uint16_t before, inside, after;
  // This is the 037F expected inside the guard plus bit 10, which selects rounding down; a value
  // unlike the guard's own shows whether the caller's word really comes back.
  uint16_t rounded_down = 0x077F;  // round towards minus infinity
  asm volatile("fnstcw %0" : "=m"(before));
  asm volatile("fldcw %0" : : "m"(rounded_down));
  {
    Runtime::FpuGuard guard;
    asm volatile("fnstcw %0" : "=m"(inside));
    // Volatile keeps the compiler from folding the division or dropping it, so the flag is really
    // raised at run time.
    volatile Real80 zero = 0;
    volatile Real80 q = 1 / zero;  // raises divide-by-zero, masked
    (void)q;
  }
  asm volatile("fnstcw %0" : "=m"(after));
  uint16_t status;
  asm volatile("fnstsw %0" : "=m"(status));
  // The original word is put back before the expectations, so that neither they nor later tests
  // run with rounding down.
  asm volatile("fldcw %0" : : "m"(before));
  EXPECT_EQ(inside, 0x037F);
  EXPECT_EQ(after, rounded_down);
  // The low six status bits are the exception flags; divide-by-zero, raised inside the block, must
  // be gone once the guard's scope ends.
  EXPECT_EQ(status & 0x3F, 0);
}

}  // namespace
}  // namespace kalk
