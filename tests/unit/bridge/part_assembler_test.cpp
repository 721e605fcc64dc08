/*
 * Exercises the assembler that joins the parts of an upload into one body, with times passed in by
 * hand so that expiry needs no waiting. A part goes through begin_part, which checks it and hands
 * out the span to read into, then a write into that span, then finish_part, which reports the body
 * incomplete, complete or oversized, or an error. The tests follow what the assembler keeps
 * between those steps: the calls in progress, the ids of ended calls, and the budget of bytes in
 * flight, which must come back however a call ends.
 */
#include "bridge/part_assembler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "unit/bridge/budget_probe.hpp"

namespace kestrune::bridge {
namespace {

using namespace std::chrono_literals;
using Clock = PartAssembler::Clock;

// The same text answers a late part whether its call completed, was refused, expired or lost its
// document.
constexpr std::string_view kCallEnded = "The upload of this call has already ended";
constexpr std::string_view kOverBudget =
    "Too many large files are being received at once; try again when the others have finished";
// 1,073,741,824 bytes, in the 64-bit type of offsets and totals. Two calls of this size fill
// kInFlightBudget.
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// The page check of a trusted page.
const Admission kAdmitted = [] { return base::Result<void>{}; };

// Byte i is (i * 31 + seed) mod 256: with seed 1 the bytes start 1, 32, 63 and repeat from byte
// 256 on. A part that lands off by anything but a multiple of 256 bytes therefore fails the
// comparison, and different seeds tell the bodies of different calls apart.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed = 1) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 31 + seed) & 0xff);
    }
    return bytes;
}

class PartAssemblerTest : public ::testing::Test {
  protected:
    static constexpr auto kExpiry = 2min;
    PartAssembler assembler{kExpiry};
    // A fixed instant, so no result depends on when the test runs.
    const Clock::time_point t0 = Clock::time_point() + 1h;
    // It serves by its address, which is what CallOwner and end_calls_of are given.
    const int page_view = 0;  // the web view whose documents own the calls

    // Begins, reads and finishes one part cut from `body`.
    base::Result<PartOutcome> send(const std::string& id, const std::vector<std::uint8_t>& body,
                                   std::uint64_t offset, std::uint64_t size, Clock::time_point now) {
        // The declared total is the length of the whole `body`, so the parts of one call must be
        // cut from bodies of equal length.
        const PartId part{id, offset, body.size()};
        auto span = assembler.begin_part(part, size, now, kAdmitted);
        if (!span) {
            // A refused part has no span to write to and must not be finished.
            return std::unexpected(span.error());
        }
        // The copy below writes `size` bytes, so this helper suits only bodies within the size
        // limit; an oversized call gets an empty span. EXPECT is used because ASSERT cannot stand
        // in a function that returns a value.
        EXPECT_EQ(span->size(), size);
        std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(offset), size, span->begin());
        return assembler.finish_part(part, size, now);
    }

    // For tests in which time plays no part: the part is begun and finished at t0.
    base::Result<PartOutcome> send(const std::string& id, const std::vector<std::uint8_t>& body,
                                   std::uint64_t offset, std::uint64_t size) {
        return send(id, body, offset, size, t0);
    }
};

// Begins, reads and finishes one part cut from `body` in `assembler`, from the document `owner`.
base::Result<PartOutcome> send_in(PartAssembler& assembler, const std::string& id,
                                  const std::vector<std::uint8_t>& body, std::uint64_t offset,
                                  std::uint64_t size, CallOwner owner) {
    const PartId part{id, offset, body.size()};
    // The same instant as the fixture's t0, so parts sent through either helper share one
    // timeline.
    const auto now = Clock::time_point() + std::chrono::hours(1);
    // The empty braces fill the storage argument, which comes before the owner.
    auto span = assembler.begin_part(part, size, now, kAdmitted, {}, owner);
    if (!span) {
        return std::unexpected(span.error());
    }
    std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(offset), size, span->begin());
    return assembler.finish_part(part, size, now);
}

// An error and a complete body both give false, so a test that expects an open call fails on
// either.
bool is_incomplete(const base::Result<PartOutcome>& outcome) {
    return outcome && std::holds_alternative<BodyIncomplete>(*outcome);
}

// Copies the bytes into a vector, since the outcome is taken by value and its body is destroyed
// once this call is over, which also gives the body's share of the budget back. An error or an
// unfinished body records a failure and yields an empty vector.
std::vector<std::uint8_t> completed_body(base::Result<PartOutcome> outcome) {
    EXPECT_TRUE(outcome.has_value()) << (outcome ? "" : outcome.error().message);
    if (!outcome || !std::holds_alternative<BodyComplete>(*outcome)) {
        ADD_FAILURE() << "the body is not complete";
        return {};
    }
    const base::Bytes& body = std::get<BodyComplete>(*outcome).body;
    return {body.data(), body.data() + body.size()};
}

// ---- completion ----

TEST_F(PartAssemblerTest, OnePartIsTheWholeBody) {
    const auto body = pattern(100);
    EXPECT_EQ(completed_body(send("a", body, 0, 100)), body);
    EXPECT_EQ(assembler.calls_in_progress(), 0u);
}

// The call counts as in progress until 400 + 400 + 200 bytes cover the total of 1000, and leaves
// with the part that does so.
TEST_F(PartAssemblerTest, PartsInOrder) {
    const auto body = pattern(1000);
    EXPECT_TRUE(is_incomplete(send("a", body, 0, 400)));
    EXPECT_TRUE(is_incomplete(send("a", body, 400, 400)));
    EXPECT_EQ(assembler.calls_in_progress(), 1u);
    EXPECT_EQ(completed_body(send("a", body, 800, 200)), body);
    EXPECT_EQ(assembler.calls_in_progress(), 0u);
}

// The first part already ends at the total, yet the call stays open: what counts is that all bytes
// are covered. [800, 1000), [0, 300) and [500, 800) leave the hole [300, 500), which the last part
// fills.
TEST_F(PartAssemblerTest, PartsOutOfOrder) {
    const auto body = pattern(1000);
    EXPECT_TRUE(is_incomplete(send("a", body, 800, 200)));
    EXPECT_TRUE(is_incomplete(send("a", body, 0, 300)));
    EXPECT_TRUE(is_incomplete(send("a", body, 500, 300)));
    EXPECT_EQ(completed_body(send("a", body, 300, 200)), body);
}

// The calls share total and offsets and differ in id and seed, so bytes that strayed into the
// other buffer would show. Call b also completes while a is still open.
TEST_F(PartAssemblerTest, CallsAreKeptApart) {
    const auto first = pattern(10, 1);
    const auto second = pattern(10, 2);
    EXPECT_TRUE(is_incomplete(send("a", first, 0, 5)));
    EXPECT_TRUE(is_incomplete(send("b", second, 5, 5)));
    EXPECT_EQ(completed_body(send("b", second, 0, 5)), second);
    EXPECT_EQ(completed_body(send("a", first, 5, 5)), first);
}

// 20 of 30 bytes are there, with [10, 20) missing between them.
TEST_F(PartAssemblerTest, AGapKeepsTheCallIncompleteUntilItIsFilled) {
    const auto body = pattern(30);
    EXPECT_TRUE(is_incomplete(send("a", body, 0, 10)));
    EXPECT_TRUE(is_incomplete(send("a", body, 20, 10)));
    EXPECT_EQ(assembler.calls_in_progress(), 1u);
    EXPECT_EQ(completed_body(send("a", body, 10, 10)), body);
}

TEST_F(PartAssemblerTest, PartsAtTheEdgesOfTheLimitAreAccepted) {
    // A part at the very end of a 1 GiB body: only the declared total is checked, nothing is allocated here
    // beyond what the test reads, so use a small body and check the limit itself separately.
    const PartId part{"edge", kMaxBodySize - 1, kMaxBodySize + 1};
    // The part ends at kMaxBodySize, inside the declared total of kMaxBodySize + 1, so its range
    // is valid and the empty span is due to the total alone.
    const auto span = assembler.begin_part(part, 1, t0, kAdmitted);
    ASSERT_TRUE(span.has_value());
    EXPECT_TRUE(span->empty());  // over the limit: nothing to read into
}

// ---- oversized ----

TEST_F(PartAssemblerTest, OversizedTotalIsNeverBufferedAndReportedOnce) {
    const PartId part{"big", 0, kMaxBodySize + 1};
    // 16 << 20 is 16 MiB. An oversized call is no error at this point: begin_part succeeds with an
    // empty span, and the verdict comes from finish_part.
    const auto span = assembler.begin_part(part, 16 << 20, t0, kAdmitted);
    ASSERT_TRUE(span.has_value());
    EXPECT_TRUE(span->empty());
    // Zero bytes are reported because there was nothing to read into; for an oversized call this
    // does not count as a short read.
    const auto outcome = assembler.finish_part(part, 0, t0);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(std::holds_alternative<BodyOversized>(*outcome));
    EXPECT_EQ(assembler.calls_in_progress(), 0u);

    // The report ended the call and its id is remembered, so the next part gets an error instead
    // of a second oversized report.
    const PartId later{"big", 16 << 20, kMaxBodySize + 1};
    const auto refused = assembler.begin_part(later, 16 << 20, t0, kAdmitted);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, kCallEnded);
}

TEST_F(PartAssemblerTest, HugeDeclaredTotalIsOversizedToo) {
    // With a total of 2^64 - 1, adding even 1 wraps around to 0; the total must still be seen as
    // above the limit.
    const PartId part{"huge", 0, std::numeric_limits<std::uint64_t>::max()};
    ASSERT_TRUE(assembler.begin_part(part, 1, t0, kAdmitted).has_value());
    const auto outcome = assembler.finish_part(part, 0, t0);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(std::holds_alternative<BodyOversized>(*outcome));
}

// ---- refusals ----

struct RefusalCase {
    // Used as the test's name suffix, so it must be unique and hold only letters, digits or
    // underscores.
    std::string name;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> accepted;  // offset, size of earlier parts
    // Call id, offset and declared total; the size of the part itself is the separate field below.
    PartId part;
    std::uint64_t size;
    std::string message;
};

// WithParamInterface adds just the parameter, because the fixture already derives from
// ::testing::Test and TestWithParam would bring in that base a second time.
class PartRefusalTest : public PartAssemblerTest, public ::testing::WithParamInterface<RefusalCase> {};

// A started call keeps the total of its first part. A later part that declares kMaxBodySize + 1 is
// thus refused for disagreeing on the size and not reported as oversized.
TEST_P(PartRefusalTest, RefusesThePartAndEndsTheCall) {
    const auto body = pattern(100);
    for (const auto& [offset, size] : GetParam().accepted) {
        // The earlier parts must leave the call open, or the part under test would be refused
        // merely because the call had ended.
        ASSERT_TRUE(is_incomplete(send("a", body, offset, size)));
    }
    const auto refused = assembler.begin_part(GetParam().part, GetParam().size, t0, kAdmitted);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, GetParam().message);

    // The call is over: its buffer is gone and a well-formed part of it is refused.
    EXPECT_EQ(assembler.calls_in_progress(), 0u);
    // Byte 99 lies inside the total of 100 and none of the accepted parts covers it, so the ended
    // call is the one reason left to refuse it. This also holds where the refused part was the
    // first of its call.
    const auto later = assembler.begin_part(PartId{GetParam().part.call_id, 99, 100}, 1, t0, kAdmitted);
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error().message, kCallEnded);
}

// Ranges are half-open. PastTheTotal ends at 90 + 11 = 101, one byte beyond 100. In OffsetOverflow
// the offset is 2^64 - 2, so adding 10 wraps to 8, and in SizeOverflow 10 + (2^64 - 1) wraps to 9;
// both sums would pass for a valid end, so a plain comparison of offset + size with the total
// would accept them. OverlapsTheEnd shares just byte 9 with [0, 10), OverlapsTheStart just byte 10
// with [10, 20), and BridgesTwo covers [5, 25), reaching into both earlier parts.
INSTANTIATE_TEST_SUITE_P(
    Parts, PartRefusalTest,
    ::testing::Values(
        RefusalCase{"EmptyPart", {}, {"a", 0, 100}, 0, "A part of the upload is empty"},
        RefusalCase{"EmptyPartOfAStartedCall", {{0, 10}}, {"a", 10, 100}, 0, "A part of the upload is empty"},
        RefusalCase{
            "PastTheTotal", {}, {"a", 90, 100}, 11, "A part of the upload lies outside its declared size"},
        RefusalCase{"StartsPastTheTotal",
                    {},
                    {"a", 101, 100},
                    1,
                    "A part of the upload lies outside its declared size"},
        RefusalCase{"StartsAtTheTotal",
                    {{0, 10}},
                    {"a", 100, 100},
                    1,
                    "A part of the upload lies outside its declared size"},
        RefusalCase{"OffsetOverflow",
                    {},
                    {"a", std::numeric_limits<std::uint64_t>::max() - 1, 100},
                    10,
                    "A part of the upload lies outside its declared size"},
        RefusalCase{"SizeOverflow",
                    {{0, 10}},
                    {"a", 10, 100},
                    std::numeric_limits<std::uint64_t>::max(),
                    "A part of the upload lies outside its declared size"},
        RefusalCase{"ZeroTotal", {}, {"a", 0, 0}, 1, "A part of the upload lies outside its declared size"},
        RefusalCase{
            "SamePartTwice", {{0, 10}}, {"a", 0, 100}, 10, "A part of the upload overlaps another part"},
        RefusalCase{
            "OverlapsTheEnd", {{0, 10}}, {"a", 9, 100}, 5, "A part of the upload overlaps another part"},
        RefusalCase{
            "OverlapsTheStart", {{10, 10}}, {"a", 5, 100}, 6, "A part of the upload overlaps another part"},
        RefusalCase{"Contains", {{10, 10}}, {"a", 5, 100}, 20, "A part of the upload overlaps another part"},
        RefusalCase{"Inside", {{10, 10}}, {"a", 12, 100}, 2, "A part of the upload overlaps another part"},
        RefusalCase{"BridgesTwo",
                    {{0, 10}, {20, 10}},
                    {"a", 5, 100},
                    20,
                    "A part of the upload overlaps another part"},
        RefusalCase{"OtherTotal", {{0, 10}}, {"a", 10, 200}, 10, "Parts of the upload disagree on its size"},
        RefusalCase{"OversizedTotalForABufferedCall",
                    {{0, 10}},
                    {"a", 10, kMaxBodySize + 1},
                    10,
                    "Parts of the upload disagree on its size"}),
    [](const auto& param_info) { return param_info.param.name; });

// The counterpart of the overlap cases: [10, 20) touches [0, 10) and [20, 30) but shares no byte
// with them.
TEST_F(PartAssemblerTest, AdjacentPartsDoNotOverlap) {
    const auto body = pattern(30);
    EXPECT_TRUE(is_incomplete(send("a", body, 10, 10)));
    EXPECT_TRUE(is_incomplete(send("a", body, 0, 10)));
    EXPECT_EQ(completed_body(send("a", body, 20, 10)), body);
}

// The refusal comes before a call is opened, so nothing is counted under the empty id.
TEST_F(PartAssemblerTest, CallWithoutAnIdIsRefused) {
    const auto refused = assembler.begin_part(PartId{"", 0, 10}, 10, t0, kAdmitted);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "A part of the upload names no call");
    EXPECT_EQ(assembler.calls_in_progress(), 0u);
}

// The call is gone but its id stays taken for a while; otherwise a repeated part would open a new
// call under the old id.
TEST_F(PartAssemblerTest, PartOfAFinishedCallIsRefused) {
    const auto body = pattern(10);
    EXPECT_EQ(completed_body(send("a", body, 0, 10)), body);
    const auto again = assembler.begin_part(PartId{"a", 0, 10}, 10, t0, kAdmitted);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message, kCallEnded);
}

TEST_F(PartAssemblerTest, FinishingAPartThatWasNeverBegunIsRefused) {
    const auto unknown = assembler.finish_part(PartId{"nobody", 0, 10}, 10, t0);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().message, "A part of the upload was finished without being begun");

    const auto body = pattern(20);
    ASSERT_TRUE(is_incomplete(send("a", body, 0, 10)));
    // The call is known, but no part was begun at offset 10. The mismatch ends the whole call,
    // including the 10 bytes already received.
    const auto wrong_offset = assembler.finish_part(PartId{"a", 10, 20}, 10, t0);
    ASSERT_FALSE(wrong_offset.has_value());
    EXPECT_EQ(wrong_offset.error().message, "A part of the upload was finished without being begun");
    EXPECT_EQ(assembler.calls_in_progress(), 0u);
}

TEST_F(PartAssemblerTest, ShortReadIsRefusedAndEndsTheCall) {
    const PartId part{"a", 0, 20};
    ASSERT_TRUE(assembler.begin_part(part, 10, t0, kAdmitted).has_value());
    // finish_part is told how many bytes were really read; 9 against the 10 begun is a short read.
    const auto outcome = assembler.finish_part(part, 9, t0);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().message, "A part of the upload was not received in full");
    EXPECT_EQ(assembler.calls_in_progress(), 0u);
    // The second half [10, 20) was never touched and would fit, but the call is over.
    EXPECT_FALSE(assembler.begin_part(PartId{"a", 10, 20}, 10, t0, kAdmitted).has_value());
}

// Ending a call and freeing its buffer are two steps. New parts are refused at once, but a span
// handed out earlier still points into the buffer, so the memory can go only when the last open
// read is finished.
TEST_F(PartAssemblerTest, RefusalWhileAnotherPartIsBeingReadKeepsItsBufferUntilThatReadEnds) {
    const PartId reading{"a", 0, 100};
    auto span = assembler.begin_part(reading, 50, t0, kAdmitted);
    ASSERT_TRUE(span.has_value());
    // Another part overlaps: the call ends, but the first part's read is still writing into the buffer.
    ASSERT_FALSE(assembler.begin_part(PartId{"a", 40, 100}, 20, t0, kAdmitted).has_value());
    EXPECT_EQ(assembler.calls_in_progress(), 1u);
    std::fill(span->begin(), span->end(),
              std::uint8_t{7});  // the read goes on into memory that is still there

    // All 50 bytes arrived, yet the answer is the ended-call error. This finish_part is also what
    // lets the buffer go, so it must follow a successful begin_part even when the call has ended
    // in between.
    const auto finished = assembler.finish_part(reading, 50, t0);
    ASSERT_FALSE(finished.has_value());
    EXPECT_EQ(finished.error().message, kCallEnded);
    EXPECT_EQ(assembler.calls_in_progress(), 0u);
}

// ---- a document that goes away, and expiry ----

TEST_F(PartAssemblerTest, ACallOfADocumentThatWentAwayIsDroppedAndItsLaterPartsRefused) {
    const auto body = pattern(20);
    const PartId first{"a", 0, 20};
    ASSERT_TRUE(assembler.begin_part(first, 10, t0, kAdmitted, {}, CallOwner{&page_view, 1}).has_value());
    ASSERT_TRUE(is_incomplete(assembler.finish_part(first, 10, t0)));
    // The number names the document now in the web view. The call belongs to document 1, so it
    // ends, and with no part being read its buffer goes at once.
    assembler.end_calls_of(&page_view, 2);
    EXPECT_EQ(assembler.calls_in_progress(), 0u);
    const auto later = send("a", body, 10, 10);
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error().message, kCallEnded);
}

TEST_F(PartAssemblerTest, ACallEndedWhileAPartIsReadKeepsTheBufferUntilTheReadEnds) {
    const PartId part{"a", 0, 20};
    ASSERT_TRUE(assembler.begin_part(part, 10, t0, kAdmitted, {}, CallOwner{&page_view, 1}).has_value());
    assembler.end_calls_of(&page_view, 2);
    EXPECT_EQ(assembler.calls_in_progress(), 1u);
    // The read was complete, but its call ended meanwhile; finishing it fails and drops the
    // buffer.
    EXPECT_FALSE(assembler.finish_part(part, 10, t0).has_value());
    EXPECT_EQ(assembler.calls_in_progress(), 0u);
}

TEST_F(PartAssemblerTest, UnfinishedCallExpiresAfterItsLastPart) {
    const auto body = pattern(30);
    ASSERT_TRUE(is_incomplete(send("a", body, 0, 10, t0)));
    ASSERT_TRUE(is_incomplete(send("a", body, 20, 10, t0 + 1min)));

    // The two minutes run from the latest part, at t0 + 1min, not from the first. At t0 + 2min 59s
    // the call is still there; at exactly t0 + 3min it is gone, so reaching the limit already
    // counts as expired.
    assembler.expire(t0 + 1min + kExpiry - 1s);
    EXPECT_EQ(assembler.calls_in_progress(), 1u);
    assembler.expire(t0 + 1min + kExpiry);
    EXPECT_EQ(assembler.calls_in_progress(), 0u);

    // This part would have filled the gap. Expiry puts the id among the ended ones, so the part is
    // refused and does not open a new call with a hole in it.
    const auto late = send("a", body, 10, 10, t0 + 1min + kExpiry);
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().message, kCallEnded);
}

TEST_F(PartAssemblerTest, EndedCallsAreForgottenAfterTheExpiry) {
    const auto body = pattern(10);
    EXPECT_EQ(completed_body(send("a", body, 0, 10, t0)), body);
    assembler.expire(t0 + kExpiry - 1s);
    // A refused attempt does not prolong the wait: the id is free at t0 + kExpiry, counted from
    // the end of the call at t0.
    EXPECT_FALSE(send("a", body, 0, 10, t0 + kExpiry - 1s).has_value());
    assembler.expire(t0 + kExpiry);
    // The id is free again: a new call may use it.
    EXPECT_EQ(completed_body(send("a", body, 0, 10, t0 + kExpiry)), body);
}

TEST_F(PartAssemblerTest, CallWithAPartBeingReadDoesNotExpire) {
    const PartId part{"a", 0, 20};
    auto span = assembler.begin_part(part, 10, t0, kAdmitted);
    ASSERT_TRUE(span.has_value());
    // Twenty minutes, ten times the expiry. The open read holds the call, because the span is
    // still to be written to.
    assembler.expire(t0 + 10 * kExpiry);
    EXPECT_EQ(assembler.calls_in_progress(), 1u);
    std::fill(span->begin(), span->end(), std::uint8_t{1});
    // Finishing the part restarts the wait from the time given here, so the call goes one kExpiry
    // later, at t0 + 11 * kExpiry.
    EXPECT_TRUE(is_incomplete(assembler.finish_part(part, 10, t0 + 10 * kExpiry)));
    assembler.expire(t0 + 11 * kExpiry);
    EXPECT_EQ(assembler.calls_in_progress(), 0u);
}

// An oversized call counts as in progress without having a buffer. Its part is still unfinished
// when the time is up, but there is no memory a read could be writing to, so the call expires
// anyway, unlike the one in the test above.
TEST_F(PartAssemblerTest, OversizedCallThatNeverFinishesExpires) {
    ASSERT_TRUE(assembler.begin_part(PartId{"big", 0, kMaxBodySize + 1}, 10, t0, kAdmitted).has_value());
    assembler.expire(t0 + kExpiry);
    EXPECT_EQ(assembler.calls_in_progress(), 0u);
    EXPECT_FALSE(assembler.finish_part(PartId{"big", 0, kMaxBodySize + 1}, 0, t0 + kExpiry).has_value());
}

// ---- threads ----

TEST_F(PartAssemblerTest, PartsFromManyThreads) {
    constexpr int kCalls = 4;
    constexpr std::size_t kParts = 64;
    constexpr std::size_t kPartSize = 1024;
    std::vector<std::vector<std::uint8_t>> bodies;
    for (int call = 0; call < kCalls; ++call) {
        // The seeds 0 to 3 give each call its own bytes.
        bodies.push_back(pattern(kParts * kPartSize, static_cast<std::uint8_t>(call)));
    }
    // A body completes once, so one thread writes each element, and the main thread reads it after
    // the joins; no lock is needed.
    std::vector<std::vector<std::uint8_t>> completed(kCalls);
    // One slot per thread, at call * 2 + half, so no two threads write to the same element.
    std::vector<int> failures(kCalls * 2, 0);
    std::vector<std::thread> threads;
    // Two threads per call, one sending the even parts from the end, the other the odd parts from the start.
    for (int call = 0; call < kCalls; ++call) {
        for (int half = 0; half < 2; ++half) {
            // `call` and `half` are captured by value, since the loops change them while the
            // threads run.
            threads.emplace_back([&, call, half] {
                const std::string id = "call-" + std::to_string(call);
                for (std::size_t i = 0; i < kParts / 2; ++i) {
                    // With 64 parts and i from 0 to 31, half 0 sends 62, 60, down to 0 and half 1
                    // sends 1, 3, up to 63, so each index is sent exactly once.
                    const std::size_t index = half == 0 ? kParts - 2 - 2 * i : 2 * i + 1;
                    // The copy inside `send` runs between begin_part and finish_part, so two
                    // threads can write to separate ranges of the same buffer at once.
                    auto outcome = send(id, bodies[call], index * kPartSize, kPartSize);
                    if (!outcome) {
                        ++failures[call * 2 + half];
                    } else if (auto* complete = std::get_if<BodyComplete>(&*outcome)) {
                        completed[call].assign(complete->body.data(),
                                               complete->body.data() + complete->body.size());
                    }
                }
            });
        }
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::accumulate(failures.begin(), failures.end(), 0), 0);
    for (int call = 0; call < kCalls; ++call) {
        EXPECT_EQ(completed[call], bodies[call]) << call;
    }
    EXPECT_EQ(assembler.calls_in_progress(), 0u);
}

// ---- The page check on the first part, and the budget for calls in flight ----

TEST_F(PartAssemblerTest, AnUntrustedPagesCallIsRefusedAtItsFirstPartAndNeverGetsABuffer) {
    int checks = 0;
    // Counts its runs as well as refusing, so the test can tell a refusal by the page check from
    // one by the ended id.
    const Admission untrusted = [&checks]() -> base::Result<void> {
        ++checks;
        return base::fail("Saving is only available on Kestrune pages");
    };

    // The first part of a 1 GiB call.
    const auto first = assembler.begin_part(PartId{"big", 0, kGiB}, 16 << 20, t0, untrusted);

    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().message, "Saving is only available on Kestrune pages");
    // The whole budget is free: the page check comes before any share is reserved.
    EXPECT_EQ(free_budget(assembler), kInFlightBudget);
    EXPECT_EQ(assembler.calls_in_progress(), 0u);
    // The call has ended: its later parts are refused without another check.
    const auto later = assembler.begin_part(PartId{"big", 16 << 20, kGiB}, 16 << 20, t0, untrusted);
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error().message, kCallEnded);
    EXPECT_EQ(checks, 1);
}

TEST_F(PartAssemblerTest, AnUntrustedPagesOversizedCallIsRefusedAtItsFirstPartToo) {
    const Admission untrusted = []() -> base::Result<void> { return base::fail("Not allowed"); };
    // The page check goes before the size verdict, so this is an error and not the empty span that
    // an admitted oversized call gets.
    const auto first = assembler.begin_part(PartId{"huge", 0, kMaxBodySize + 1}, 1, t0, untrusted);
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().message, "Not allowed");
    EXPECT_EQ(assembler.calls_in_progress(), 0u);
}

TEST_F(PartAssemblerTest, OnlyTheFirstPartOfACallIsChecked) {
    int checks = 0;
    const Admission counted = [&checks] {
        ++checks;
        return base::Result<void>{};
    };
    const auto body = pattern(30);
    // Offset 10 goes first, which shows that the check belongs to the first part to arrive and not
    // to the part at offset 0.
    for (std::uint64_t offset : {10u, 0u, 20u}) {
        const PartId part{"a", offset, body.size()};
        ASSERT_TRUE(assembler.begin_part(part, 10, t0, counted).has_value());
        ASSERT_TRUE(assembler.finish_part(part, 10, t0).has_value());
    }
    EXPECT_EQ(checks, 1);
}

TEST_F(PartAssemblerTest, AThirdGibibyteCallDoesNotFitTheBudgetAndIsRefusedWithNothingAllocated) {
    for (const char* id : {"one", "two"}) {
        const PartId first_part{id, 0, kGiB};
        // The calls belong to documents 1 and 2 of the same web view, so that one can be ended
        // below without the other.
        const CallOwner owner{&page_view, std::string_view(id) == "one" ? 1u : 2u};
        ASSERT_TRUE(assembler.begin_part(first_part, 16 << 20, t0, kAdmitted, {}, owner).has_value());
        ASSERT_TRUE(is_incomplete(assembler.finish_part(first_part, 16 << 20, t0)));
    }
    // A call takes its full declared size from its first part on: 16 MiB of each arrived, but 1
    // GiB of each is reserved.
    EXPECT_EQ(free_budget(assembler), 0u);

    const auto third = assembler.begin_part(PartId{"three", 0, kGiB}, 16 << 20, t0, kAdmitted);

    ASSERT_FALSE(third.has_value());
    EXPECT_EQ(third.error().message, kOverBudget);
    EXPECT_EQ(free_budget(assembler), 0u);
    // The refused call is not counted; the two open ones are unharmed.
    EXPECT_EQ(assembler.calls_in_progress(), 2u);

    // A call that ends (its document went away) gives its share back: a new call fits again.
    assembler.end_calls_of(&page_view, 2);
    // Only "one" belonged to document 1. "two" is owned by document 2, the one now named as
    // current, and keeps its gibibyte.
    EXPECT_EQ(free_budget(assembler), kGiB);
    EXPECT_TRUE(assembler.begin_part(PartId{"four", 0, kGiB}, 16 << 20, t0, kAdmitted).has_value());
}

TEST_F(PartAssemblerTest, EveryWayACallEndsGivesItsShareOfTheBudgetBack) {
    // The budget equals the size of each call below, so a call can begin only if the one before
    // gave back all of its share.
    PartAssembler small{kExpiry, 100};
    // Completed.
    const PartId done{"done", 0, 100};
    ASSERT_TRUE(small.begin_part(done, 100, t0, kAdmitted).has_value());
    // The outcome, and the body in it, is a temporary that is gone by the next statement; that is
    // when the share returns.
    ASSERT_TRUE(small.finish_part(done, 100, t0).has_value());
    EXPECT_EQ(free_budget(small), 100u);
    // Refused part way (a short read).
    const PartId cut{"cut", 0, 100};
    ASSERT_TRUE(small.begin_part(cut, 50, t0, kAdmitted).has_value());
    EXPECT_FALSE(small.finish_part(cut, 10, t0).has_value());
    EXPECT_EQ(free_budget(small), 100u);
    // Ended while a part was being read: the share comes back when that read ends.
    const PartId read{"read", 0, 100};
    ASSERT_TRUE(small.begin_part(read, 50, t0, kAdmitted, {}, CallOwner{&page_view, 1}).has_value());
    small.end_calls_of(&page_view, 2);
    EXPECT_EQ(free_budget(small), 0u);
    EXPECT_FALSE(small.finish_part(read, 50, t0).has_value());
    EXPECT_EQ(free_budget(small), 100u);
    // Expired.
    ASSERT_TRUE(small.begin_part(PartId{"idle", 0, 100}, 50, t0, kAdmitted).has_value());
    // The part is finished first, as an open read would keep the call from expiring.
    ASSERT_TRUE(small.finish_part(PartId{"idle", 0, 100}, 50, t0).has_value());
    small.expire(t0 + kExpiry);
    EXPECT_EQ(free_budget(small), 100u);
    EXPECT_TRUE(small.begin_part(PartId{"next", 0, 100}, 100, t0 + kExpiry, kAdmitted).has_value());
}

// ---- A new document ends the calls of the one before ----

TEST_F(PartAssemblerTest, ANewDocumentEndsTheCallsOfItsWebViewAtOnceAndTheirLaterPartsAreRefused) {
    // The three calls below fill these 100 bytes exactly: 40 + 40 + 20.
    PartAssembler small{kExpiry, 100};
    // Two variables have two addresses, and those tell the web views apart; that both hold 0 plays
    // no part.
    const int web_view = 0;
    const int other_view = 0;
    const CallOwner old_document{&web_view, 1};
    const CallOwner other{&other_view, 1};
    // Two calls of the old document, one with a part being read, and one call of another web view.
    const PartId idle{"idle", 0, 40};
    const PartId reading{"reading", 0, 40};
    const PartId elsewhere{"elsewhere", 0, 20};
    ASSERT_TRUE(small.begin_part(idle, 10, t0, kAdmitted, {}, old_document).has_value());
    ASSERT_TRUE(is_incomplete(small.finish_part(idle, 10, t0)));
    ASSERT_TRUE(small.begin_part(reading, 10, t0, kAdmitted, {}, old_document).has_value());
    ASSERT_TRUE(small.begin_part(elsewhere, 10, t0, kAdmitted, {}, other).has_value());
    ASSERT_TRUE(is_incomplete(small.finish_part(elsewhere, 10, t0)));
    EXPECT_EQ(free_budget(small), 0u);

    small.end_calls_of(&web_view, 2);

    // The idle call's buffer is gone at once; the one being read goes when its read ends.
    EXPECT_EQ(free_budget(small), 40u);
    const auto read_ended = small.finish_part(reading, 10, t0);
    ASSERT_FALSE(read_ended.has_value());
    EXPECT_EQ(read_ended.error().message, kCallEnded);
    // The 20 bytes still taken are those of the other web view's call.
    EXPECT_EQ(free_budget(small), 80u);
    // Both parts follow on from what was received and agree on the total, so it is the ended call
    // that refuses them.
    for (const PartId& later : {PartId{"idle", 10, 40}, PartId{"reading", 10, 40}}) {
        const auto refused = small.begin_part(later, 10, t0, kAdmitted, {}, old_document);
        ASSERT_FALSE(refused.has_value()) << later.call_id;
        EXPECT_EQ(refused.error().message, kCallEnded);
    }
    // The other web view's call goes on, and the new document gets the budget that was freed.
    EXPECT_TRUE(completed_body(send_in(small, "elsewhere", pattern(20), 10, 10, other)).size() == 20u);
    EXPECT_TRUE(
        small.begin_part(PartId{"new", 0, 80}, 10, t0, kAdmitted, {}, CallOwner{&web_view, 2}).has_value());
}

// Where the backend does not report the commit, the first part from the new document that names an old
// call ends it.
TEST_F(PartAssemblerTest, APartFromANewDocumentUnderAnOldCallsIdEndsThatCall) {
    const int web_view = 0;
    const PartId first{"a", 0, 40};
    ASSERT_TRUE(assembler.begin_part(first, 10, t0, kAdmitted, {}, CallOwner{&web_view, 1}).has_value());
    ASSERT_TRUE(is_incomplete(assembler.finish_part(first, 10, t0)));

    // The part fits the gap and agrees on the total; just the document number differs from that of
    // the first part. The call is not handed over to the new document but ends, and its share is
    // free again. end_calls_of plays no role in this test.
    const auto refused =
        assembler.begin_part(PartId{"a", 10, 40}, 10, t0, kAdmitted, {}, CallOwner{&web_view, 2});

    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, kCallEnded);
    EXPECT_EQ(assembler.calls_in_progress(), 0u);
    EXPECT_EQ(free_budget(assembler), kInFlightBudget);
}

// A completed body is not gone: it waits for the library worker, is saved or compared. Its bytes count until
// the last owner lets them go, on whichever thread; then a call of the whole budget fits.
TEST_F(PartAssemblerTest, ACompletedBodyCountsAgainstTheBudgetUntilItsBytesAreLetGo) {
    PartAssembler small{kExpiry, 100};
    const auto body = pattern(60);
    auto outcome = send_in(small, "done", body, 0, 60, {});
    ASSERT_TRUE(outcome.has_value() && std::holds_alternative<BodyComplete>(*outcome));
    base::Bytes queued = std::move(std::get<BodyComplete>(*outcome).body);
    // Replaces the outcome, so that nothing but `queued` can still hold the body when the budget
    // is read.
    outcome = base::Result<PartOutcome>(PartOutcome{BodyIncomplete{}});
    EXPECT_EQ(small.calls_in_progress(), 0u);
    // 100 - 60 = 40 bytes are free although no call is in progress any more.
    EXPECT_EQ(free_budget(small), 40u);

    // A call of 60 bytes does not fit into the 40 that are free, even though its first part has
    // just 10: the declared total counts.
    const auto refused = small.begin_part(PartId{"next", 0, 60}, 10, t0, kAdmitted);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, kOverBudget);

    // Moving the body on keeps its share; letting it go on another thread gives the share back.
    base::Bytes moved = std::move(queued);
    EXPECT_EQ(free_budget(small), 40u);
    // The lambda is mutable because it assigns to its own capture. The assignment lets the bytes
    // go inside the thread, so the join guarantees that the share is back before it is read.
    std::thread worker([bytes = std::move(moved)]() mutable { bytes = base::Bytes(); });
    worker.join();
    EXPECT_EQ(free_budget(small), 100u);
    // Needs all 100 bytes, so a single byte not given back would refuse it.
    const auto whole_budget = small.begin_part(PartId{"whole", 0, 100}, 10, t0, kAdmitted);
    EXPECT_TRUE(whole_budget.has_value());
}

TEST_F(PartAssemblerTest, ManySmallConcurrentCallsFit) {
    constexpr int kCalls = 100;
    const auto body = pattern(1000);
    // After this loop 100 calls of 1000 declared bytes, 100,000 in total, are open together; the
    // second loop then closes them one by one.
    for (int i = 0; i < kCalls; ++i) {
        ASSERT_TRUE(is_incomplete(send("call-" + std::to_string(i), body, 0, 500)));
    }
    for (int i = 0; i < kCalls; ++i) {
        EXPECT_EQ(completed_body(send("call-" + std::to_string(i), body, 500, 500)), body);
    }
    // completed_body has dropped each body after copying it, so nothing is held any more.
    EXPECT_EQ(free_budget(assembler), kInFlightBudget);
}

// ---- A body in storage of its own ----

// Storage that records what the assembler does with it: the parts stored (offset and the length received
// there), and whether it still exists. Each part is received in a buffer of its own and copied in by
// `store`, which fails from byte `full_at` on, as a full disk would.
class RecordingBacking final : public base::Bytes::Backing {
  public:
    // `settled` and `alive` refer to variables of the test, which must outlive this object: they
    // are read after the assembler has destroyed it.
    RecordingBacking(std::size_t size, std::vector<std::pair<std::uint64_t, std::uint64_t>>& settled,
                     bool& alive, std::uint64_t full_at = UINT64_MAX)
        : bytes_(size), settled_(settled), alive_(alive), full_at_(full_at) {
        alive_ = true;
    }
    ~RecordingBacking() override { alive_ = false; }
    std::span<std::uint8_t> bytes() override { return bytes_; }
    std::span<std::uint8_t> receive(std::uint64_t offset, std::uint64_t length) override {
        // A std::map does not move its elements when others are added or erased, so the span
        // returned here stays valid while other parts come and go.
        auto& buffer = receiving_[offset];
        buffer.assign(length, 0);
        return buffer;
    }
    base::Result<void> store(std::uint64_t offset) override {
        // The offset alone identifies a part, so it must match an earlier receive. A stored part
        // has been erased and cannot be stored again.
        const auto part = receiving_.find(offset);
        if (part == receiving_.end()) {
            return base::fail("not received");
        }
        // What counts is the end of the part: with full_at 20, [0, 10) fits, while [20, 40) ends
        // at 40 and fails. The error comes before the copy and the record, so a failed part leaves
        // no trace in `settled`.
        if (offset + part->second.size() > full_at_) {
            return base::fail("Couldn't save file: No space left on device");
        }
        std::copy(part->second.begin(), part->second.end(),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
        settled_.emplace_back(offset, part->second.size());
        // Erased last, because the record above still needs the size of the buffer.
        receiving_.erase(part);
        return {};
    }

  private:
    // The assembled body. receive hands out other memory, so bytes arrive here only through store.
    std::vector<std::uint8_t> bytes_;
    std::map<std::uint64_t, std::vector<std::uint8_t>> receiving_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>>& settled_;
    bool& alive_;
    // A part may end at this position but not beyond it; the default of UINT64_MAX sets no
    // practical limit.
    std::uint64_t full_at_;
};

TEST_F(PartAssemblerTest, ABodyInItsOwnStorageIsReceivedThereAndEachFullPartIsStored) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> settled;
    bool alive = false;
    // Collects the total of each request; the single 30 expected at the end shows one request per
    // call, not one per part.
    std::vector<std::uint64_t> asked;
    const BodyStorage storage = [&](std::uint64_t total) -> std::optional<base::Bytes> {
        asked.push_back(total);
        return base::Bytes::backed_by(std::make_unique<RecordingBacking>(total, settled, alive));
    };
    const auto body = pattern(30);
    for (std::uint64_t offset : {20u, 0u, 10u}) {
        const PartId part{"a", offset, body.size()};
        auto span = assembler.begin_part(part, 10, t0, kAdmitted, storage);
        ASSERT_TRUE(span.has_value());
        std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(offset), 10, span->begin());
        auto outcome = assembler.finish_part(part, 10, t0);
        // Offset 10 comes last and closes the body; the two parts before it leave the call open.
        if (offset != 10u) {
            EXPECT_TRUE(is_incomplete(outcome));
            continue;
        }
        ASSERT_TRUE(outcome.has_value());
        ASSERT_TRUE(std::holds_alternative<BodyComplete>(*outcome));
        const base::Bytes& whole = std::get<BodyComplete>(*outcome).body;
        // The backing shows that the body handed over is the storage itself and not a copy in
        // memory.
        EXPECT_NE(whole.backing(), nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(whole.data(), whole.data() + whole.size()), body);
    }
    EXPECT_EQ(asked, std::vector<std::uint64_t>{30});
    using Range = std::pair<std::uint64_t, std::uint64_t>;
    // The order is that in which the parts were finished, not that of their offsets.
    EXPECT_EQ(settled, (std::vector<Range>{{20, 10}, {0, 10}, {10, 10}}));
    EXPECT_EQ(free_budget(assembler), kInFlightBudget);
}

TEST_F(PartAssemblerTest, StorageIsAskedOnlyForAnAdmittedCallAndAShortPartIsNeverStored) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> settled;
    bool alive = false;
    int asked = 0;
    const BodyStorage storage = [&](std::uint64_t total) -> std::optional<base::Bytes> {
        ++asked;
        return base::Bytes::backed_by(std::make_unique<RecordingBacking>(total, settled, alive));
    };
    const Admission refused = []() -> base::Result<void> { return base::fail("Not allowed"); };
    EXPECT_FALSE(assembler.begin_part(PartId{"refused", 0, 100}, 10, t0, refused, storage).has_value());
    const auto oversized =
        assembler.begin_part(PartId{"huge", 0, kMaxBodySize + 1}, 1, t0, kAdmitted, storage);
    ASSERT_TRUE(oversized.has_value());
    EXPECT_TRUE(oversized->empty());
    // Neither call got as far as storage: the page check and the size limit both come before the
    // request.
    EXPECT_EQ(asked, 0);

    // A part read short ends the call: nothing is stored and the storage is let go.
    const PartId cut{"cut", 0, 100};
    ASSERT_TRUE(assembler.begin_part(cut, 50, t0, kAdmitted, storage).has_value());
    EXPECT_TRUE(alive);
    EXPECT_FALSE(assembler.finish_part(cut, 10, t0).has_value());
    EXPECT_EQ(asked, 1);
    // finish_part saw 10 of 50 bytes and refused the part without calling store.
    EXPECT_TRUE(settled.empty());
    EXPECT_FALSE(alive);
}

TEST_F(PartAssemblerTest, APartTheStorageCannotTakeEndsTheCallWithItsError) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> settled;
    bool alive = false;
    const BodyStorage storage = [&](std::uint64_t total) -> std::optional<base::Bytes> {
        // Storage that is full from byte 20 on, for a body of 40.
        return base::Bytes::backed_by(std::make_unique<RecordingBacking>(total, settled, alive, 20));
    };
    const auto body = pattern(40);
    const PartId first{"full", 0, 40};
    const PartId second{"full", 20, 40};
    const PartId third{"full", 10, 40};
    // Two parts in flight; the second one does not fit.
    auto into_first = assembler.begin_part(first, 10, t0, kAdmitted, storage);
    // Covers [20, 40), so storing it must fail, while the first part, [0, 10), would fit.
    auto into_second = assembler.begin_part(second, 20, t0, kAdmitted, storage);
    ASSERT_TRUE(into_first.has_value() && into_second.has_value());
    const auto refused = assembler.finish_part(second, 20, t0);
    ASSERT_FALSE(refused.has_value());
    // The storage's own message is passed on unchanged as the error of the call.
    EXPECT_EQ(refused.error().message, "Couldn't save file: No space left on device");
    // The part still being read keeps the storage until it is finished; then the call is gone.
    EXPECT_TRUE(alive);
    // This part would fit, but its call has ended, so it is not stored. Finishing it is still what
    // lets the storage go.
    const auto late = assembler.finish_part(first, 10, t0);
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().message, "The upload of this call has already ended");
    EXPECT_FALSE(alive);
    EXPECT_TRUE(settled.empty());
    EXPECT_EQ(free_budget(assembler), kInFlightBudget);
    // [10, 20) is unclaimed and below the full mark; the ended call is what refuses it.
    const auto after = assembler.begin_part(third, 10, t0, kAdmitted, storage);
    ASSERT_FALSE(after.has_value());
    EXPECT_EQ(after.error().message, "The upload of this call has already ended");
}

TEST_F(PartAssemblerTest, WithoutStorageOfItsOwnTheBodyIsKeptInMemory) {
    const BodyStorage none = [](std::uint64_t) -> std::optional<base::Bytes> { return std::nullopt; };
    // Storage of the wrong size is not trusted with the body either.
    const BodyStorage wrong_size = [](std::uint64_t total) -> std::optional<base::Bytes> {
        // One byte less than asked for: 39 for a body of 40.
        return base::Bytes::allocate(total - 1);
    };
    const auto body = pattern(40);
    for (const BodyStorage* storage : {&none, &wrong_size}) {
        // Each round needs an id of its own, since the id of the completed first call is still
        // taken in the second.
        const PartId part{storage == &none ? "none" : "wrong", 0, body.size()};
        auto span = assembler.begin_part(part, body.size(), t0, kAdmitted, *storage);
        ASSERT_TRUE(span.has_value());
        // Writes 40 bytes, so the span must have the declared size and cannot be the 39-byte
        // buffer offered by wrong_size.
        std::copy(body.begin(), body.end(), span->begin());
        auto outcome = assembler.finish_part(part, body.size(), t0);
        ASSERT_TRUE(outcome.has_value());
        const base::Bytes& whole = std::get<BodyComplete>(*outcome).body;
        EXPECT_EQ(whole.backing(), nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(whole.data(), whole.data() + whole.size()), body);
    }
}

}  // namespace
}  // namespace kestrune::bridge
