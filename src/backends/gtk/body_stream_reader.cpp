#include "backends/gtk/body_stream_reader.hpp"

#include <exception>
#include <iostream>
#include <utility>

#include "backends/gtk/error_text.hpp"

namespace kestrune::gtk {

namespace {

// Everything one read needs; the task owns it, so the stream and the callback (which keeps the buffer) live
// until the callback has run.
struct ReadJob {
    GObjectPtr<GInputStream> stream;
    std::span<std::uint8_t> into;
    std::move_only_function<void(transport::BodyRead)> done;
    transport::BodyRead result;
};

// On a worker thread: nothing but the stream and the buffer is touched here.
void read_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<ReadJob*>(data);
    gsize count = 0;
    GError* error = nullptr;
    if (!g_input_stream_read_all(job->stream.get(), job->into.data(), job->into.size(), &count, nullptr,
                                 &error)) {
        job->result.failure = take_error_text(error, "unknown error");
    }
    job->result.count = count;
    g_task_return_boolean(task, TRUE);
}

// On the main thread: hands the result over. Nothing may unwind into GLib; the exchange under way answered
// the page as it went.
void hand_over(ReadJob& job) {
    try {
        job.done(std::move(job.result));
    } catch (const std::exception& failure) {
        std::cerr << "kestrune: a page call failed: " << failure.what() << '\n';
    }
}

// A small read, on the main loop.
void on_read_on_main_loop(GObject* stream, GAsyncResult* result, gpointer data) {
    auto* job = static_cast<ReadJob*>(data);
    gsize count = 0;
    GError* error = nullptr;
    if (!g_input_stream_read_all_finish(G_INPUT_STREAM(stream), result, &count, &error)) {
        job->result.failure = take_error_text(error, "unknown error");
    }
    job->result.count = count;
    hand_over(*job);
    delete job;
}

// A read on a worker, back on the main thread.
void on_read(GObject*, GAsyncResult* result, gpointer) {
    hand_over(*static_cast<ReadJob*>(g_task_get_task_data(G_TASK(result))));
}

}  // namespace

void BodyStreamReader::read(std::span<std::uint8_t> into,
                            std::move_only_function<void(transport::BodyRead)> done) {
    auto* job = new ReadJob{GObjectPtr<GInputStream>::share(stream_.get()), into, std::move(done), {}};
    if (into.size() <= kMainLoopReadLimit) {
        // The job keeps the stream until its callback has run.
        g_input_stream_read_all_async(job->stream.get(), into.data(), into.size(), G_PRIORITY_DEFAULT,
                                      nullptr, &on_read_on_main_loop, job);
        return;
    }
    GTask* task = g_task_new(nullptr, nullptr, &on_read, nullptr);
    g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<ReadJob*>(data); });
    g_task_run_in_thread(task, &read_in_thread);
    g_object_unref(task);  // the task keeps itself until its callback has run
}

}  // namespace kestrune::gtk
