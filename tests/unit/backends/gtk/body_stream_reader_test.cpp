// How the GTK backend reads a request body: a large read off the main thread even from a pollable stream
// (which GIO's own asynchronous read would copy on the main loop), a small one on the main loop, with the
// result back on the main thread either way.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "backends/gtk/body_stream_reader.hpp"

namespace {

// A pollable stream over fixed bytes, like the engine's body stream, that records the thread of every read
// and can fail instead of reading.
struct RecordingStream {
    GInputStream parent;
    std::vector<std::uint8_t>* bytes;
    std::size_t offset;
    GThread* reader;
    bool fail;
};
struct RecordingStreamClass {
    GInputStreamClass parent_class;
};

gssize recording_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
    auto* self = reinterpret_cast<RecordingStream*>(stream);
    self->reader = g_thread_self();
    if (self->fail) {
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, "the body went away");
        return -1;
    }
    const std::size_t step = std::min<std::size_t>(count, self->bytes->size() - self->offset);
    std::copy_n(self->bytes->data() + self->offset, step, static_cast<std::uint8_t*>(buffer));
    self->offset += step;
    return static_cast<gssize>(step);
}

gboolean recording_is_readable(GPollableInputStream*) {
    return TRUE;
}

gssize recording_read_nonblocking(GPollableInputStream* stream, void* buffer, gsize count, GError** error) {
    return recording_read(G_INPUT_STREAM(stream), buffer, count, nullptr, error);
}

void recording_pollable_init(GPollableInputStreamInterface* iface) {
    iface->is_readable = recording_is_readable;
    iface->read_nonblocking = recording_read_nonblocking;
}

G_DEFINE_TYPE_WITH_CODE(RecordingStream, recording_stream, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM, recording_pollable_init))

void recording_stream_class_init(RecordingStreamClass* klass) {
    G_INPUT_STREAM_CLASS(klass)->read_fn = recording_read;
}

void recording_stream_init(RecordingStream*) {}

struct Outcome {
    std::optional<kestrune::transport::BodyRead> read;
    GThread* done_on = nullptr;
};

class BodyStreamReaderTest : public ::testing::Test {
  protected:
    // Reads into `into` through a reader over `bytes` and runs the main loop until `done` has run.
    Outcome read_into(std::vector<std::uint8_t>& into, bool fail = false) {
        auto* stream = static_cast<RecordingStream*>(g_object_new(recording_stream_get_type(), nullptr));
        stream->bytes = &bytes;
        stream->fail = fail;
        Outcome outcome;
        {
            kestrune::gtk::BodyStreamReader reader(
                kestrune::gtk::GObjectPtr<GInputStream>::adopt(G_INPUT_STREAM(stream)));
            g_object_ref(stream);  // kept by the test to see which thread read it
            reader.read(std::span<std::uint8_t>(into), [&outcome](kestrune::transport::BodyRead read) {
                outcome.read = std::move(read);
                outcome.done_on = g_thread_self();
            });
        }  // the reader may go before the read ends
        const gint64 deadline = g_get_monotonic_time() + 10 * G_TIME_SPAN_SECOND;
        while (!outcome.read && g_get_monotonic_time() < deadline) {
            g_main_context_iteration(nullptr, TRUE);
        }
        reader_thread = stream->reader;
        g_object_unref(stream);
        return outcome;
    }

    std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    GThread* reader_thread = nullptr;
};

TEST_F(BodyStreamReaderTest, ALargeReadRunsOffTheMainThreadAndAnswersOnIt) {
    std::vector<std::uint8_t> into(kestrune::gtk::BodyStreamReader::kMainLoopReadLimit + 1);
    const Outcome outcome = read_into(into);
    ASSERT_TRUE(outcome.read.has_value());
    EXPECT_FALSE(outcome.read->failure.has_value());
    EXPECT_EQ(outcome.read->count, bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), into.begin()));
    EXPECT_EQ(outcome.done_on, g_thread_self());
    ASSERT_NE(reader_thread, nullptr);
    EXPECT_NE(reader_thread, g_thread_self());
}

TEST_F(BodyStreamReaderTest, ASmallReadRunsOnTheMainLoop) {
    for (const std::size_t size : {bytes.size(), kestrune::gtk::BodyStreamReader::kMainLoopReadLimit}) {
        std::vector<std::uint8_t> into(size);
        const Outcome outcome = read_into(into);
        ASSERT_TRUE(outcome.read.has_value()) << size;
        EXPECT_FALSE(outcome.read->failure.has_value()) << size;
        EXPECT_EQ(outcome.read->count, bytes.size()) << size;
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), into.begin())) << size;
        EXPECT_EQ(outcome.done_on, g_thread_self()) << size;
        EXPECT_EQ(reader_thread, g_thread_self()) << size;
    }
}

TEST_F(BodyStreamReaderTest, AShortBodyGivesTheCountRead) {
    std::vector<std::uint8_t> into(bytes.size() + 4, 0xEE);
    const Outcome outcome = read_into(into);
    ASSERT_TRUE(outcome.read.has_value());
    EXPECT_FALSE(outcome.read->failure.has_value());
    EXPECT_EQ(outcome.read->count, bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), into.begin()));
    EXPECT_EQ(into.back(), 0xEE);
}

TEST_F(BodyStreamReaderTest, AFailedReadGivesTheStreamsText) {
    for (const std::size_t size : {bytes.size(), kestrune::gtk::BodyStreamReader::kMainLoopReadLimit + 1}) {
        std::vector<std::uint8_t> into(size);
        const Outcome outcome = read_into(into, true);
        ASSERT_TRUE(outcome.read.has_value()) << size;
        ASSERT_TRUE(outcome.read->failure.has_value()) << size;
        EXPECT_EQ(*outcome.read->failure, "the body went away") << size;
        EXPECT_EQ(outcome.read->count, 0U) << size;
        EXPECT_EQ(outcome.done_on, g_thread_self()) << size;
    }
}

}  // namespace
