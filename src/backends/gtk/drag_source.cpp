#include "backends/gtk/drag_source.hpp"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "backends/gtk/error_text.hpp"
#include "backends/gtk/external_drops.hpp"
#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/log.hpp"
#include "backends/gtk/png_image.hpp"
#include "backends/gtk/window.hpp"

namespace kestrune::gtk {

namespace {

constexpr std::string_view kUriListTarget = "text/uri-list";
constexpr guint kLeftButton = 1;

GdkDevice* pointer_of(GtkWidget* widget) {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    return seat == nullptr ? nullptr : gdk_seat_get_pointer(seat);
}

bool left_button_held(GdkDevice* pointer, GdkWindow* window) {
    GdkModifierType state{};
    gdk_device_get_state(pointer, window, nullptr, &state);
    return (state & GDK_BUTTON1_MASK) != 0;
}

// Root coordinates in logical pixels, like gdk_window_get_frame_extents.
platform::Point pointer_position(GdkDevice* pointer) {
    gint x = 0;
    gint y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return platform::Point{x, y};
}

std::expected<std::string, std::string> file_uri(const std::filesystem::path& file) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &error);
    if (uri == nullptr) {
        return std::unexpected("The file can't be offered to other programs: " +
                               take_error_text(error, file.string()));
    }
    std::string text(uri);
    g_free(uri);
    return text;
}

// One drag from its start to its end. The signal handlers each hold a reference; the last one to go (when
// the drag ends, or when the window is destroyed mid-drag) frees it, and with it `done` if never called.
struct DragRun {
    GtkWidget* source = nullptr;  // the toplevel the drag starts from; its signals carry the drag
    GdkDevice* pointer = nullptr;
    std::string uri;
    GObjectPtr<GdkPixbuf> image;
    std::function<void(platform::DragResult)> done;
    std::shared_ptr<bool> dragging;

    GObjectPtr<GdkDragContext> context;  // ours once drag-begin has named it
    bool beginning = false;              // drag-begin is emitted inside gtk_drag_begin_with_coordinates
    bool failed = false;                 // drag-failed was seen: no completed drop, whatever GDK says later
    bool finished = false;               // the target finished taking the drop (the managed drag's word)
    bool released = false;               // the button was released over a target (the managed drag's word)
    bool handed_out = false;             // a target asked for the file's address after the drop
    std::optional<platform::Point> cursor;
    std::vector<gulong> source_handlers;
    std::vector<gulong> context_handlers;

    ~DragRun() { *dragging = false; }

    bool owns(GdkDragContext* candidate) const { return context && context.get() == candidate; }

    // The pointer at the moment the drop (or the cancel) happened, read once.
    void note_cursor() {
        if (!cursor) {
            cursor = pointer_position(pointer);
        }
    }

    void disconnect() {
        for (gulong handler : std::exchange(source_handlers, {})) {
            g_signal_handler_disconnect(source, handler);
        }
        for (gulong handler : std::exchange(context_handlers, {})) {
            if (context) {
                g_signal_handler_disconnect(context.get(), handler);
            }
        }
    }
};

using RunRef = std::shared_ptr<DragRun>;

RunRef run_of(gpointer data) {
    return *static_cast<RunRef*>(data);
}

void release_run_ref(gpointer data, GClosure*) {
    delete static_cast<RunRef*>(data);
}

gulong connect(gpointer instance, const char* signal, GCallback handler, const RunRef& run) {
    return g_signal_connect_data(instance, signal, handler, new RunRef(run), &release_run_ref,
                                 static_cast<GConnectFlags>(0));
}

// Ends the drag's bookkeeping and answers once. The handlers go first, so nothing can answer twice.
void finish(const RunRef& run, platform::DragResult result) {
    auto done = std::exchange(run->done, nullptr);
    run->disconnect();
    run->context.reset();
    if (done) {
        done(std::move(result));
    }
}

// Says in the debug log when a step of the drag start happened, to the microsecond on the system's real-time
// clock (the log's own stamp has milliseconds), so a press or the page's call can be set against it from
// outside.
void log_moment(std::string_view what) {
    std::array<char, 32> seconds{};
    const gint64 now = g_get_real_time();
    std::snprintf(seconds.data(), seconds.size(), "%lld.%06lld", static_cast<long long>(now / G_USEC_PER_SEC),
                  static_cast<long long>(now % G_USEC_PER_SEC));
    GLibLog().debug(std::string(what) + " at " + seconds.data() + " s (real time)");
}

void on_drop_performed(GdkDragContext* context, gint, gpointer data) {
    auto run = run_of(data);
    if (run->owns(context)) {
        run->released = true;
        run->note_cursor();
    }
}

void on_dnd_finished(GdkDragContext* context, gpointer data) {
    auto run = run_of(data);
    if (run->owns(context)) {
        run->finished = true;
    }
}

void on_drag_begin(GtkWidget*, GdkDragContext* context, gpointer data) {
    auto run = run_of(data);
    if (!run->beginning || run->context) {
        return;
    }
    run->context = GObjectPtr<GdkDragContext>::share(context);
    log_moment("drag-begin: the native drag has started");
    // The managed drag of GDK reports the release of the button with drop-performed, before the target has
    // answered, and the target's completed drop with dnd-finished. On Wayland that is the only word of a
    // completed drop: GDK's drop status there always reads false. Connected here, before GTK connects its own
    // handler, which ends the drag, so the word is in before drag-end.
    if (g_signal_lookup("drop-performed", G_OBJECT_TYPE(context)) != 0) {
        run->context_handlers.push_back(
            connect(context, "drop-performed", G_CALLBACK(on_drop_performed), run));
    }
    if (g_signal_lookup("dnd-finished", G_OBJECT_TYPE(context)) != 0) {
        run->context_handlers.push_back(connect(context, "dnd-finished", G_CALLBACK(on_dnd_finished), run));
    }
    if (run->image) {
        GdkPixbuf* image = run->image.get();
        gtk_drag_set_icon_pixbuf(context, image, gdk_pixbuf_get_width(image) / 2,
                                 gdk_pixbuf_get_height(image) / 2);
    }
}

void on_drag_data_get(GtkWidget*, GdkDragContext* context, GtkSelectionData* data, guint, guint,
                      gpointer user_data) {
    auto run = run_of(user_data);
    if (!run->owns(context)) {
        return;
    }
    std::array<gchar*, 2> uris{run->uri.data(), nullptr};
    gtk_selection_data_set_uris(data, uris.data());
    // A target may also ask while the pointer only passes over it; asked once the button is up, it is
    // taking the drop, and may read the file at any time after.
    GdkWindow* surface = gtk_widget_get_window(run->source);
    if (run->released || (surface != nullptr && !left_button_held(run->pointer, surface))) {
        run->handed_out = true;
    }
}

gboolean on_drag_failed(GtkWidget*, GdkDragContext* context, GtkDragResult, gpointer data) {
    auto run = run_of(data);
    if (!run->owns(context)) {
        return FALSE;
    }
    run->failed = true;
    run->note_cursor();
    // Handled here, so GTK skips its slide-back animation: under a window manager the animation left the
    // window deaf to the next press of the button, and without it the page hears the outcome at once.
    return TRUE;
}

void on_drag_end(GtkWidget*, GdkDragContext* context, gpointer data) {
    auto run = run_of(data);
    if (!run->owns(context)) {
        return;
    }
    // gdk_drag_drop_succeeded alone also reads true after Escape or a drop on nothing (X11), and never reads
    // true on Wayland: drag-failed decides, and a finished drop counts where GDK's status does not.
    const bool dropped = !run->failed && (run->finished || gdk_drag_drop_succeeded(context));
    // "inside" only when our own window took this drag's drop; the pointer position is kept for logging.
    const bool into_own_window = take_own_drop(run->source) && dropped;
    run->note_cursor();
    finish(run, platform::DragFinished{dropped, *run->cursor, into_own_window});
}

}  // namespace

GtkDragSource::GtkDragSource() : dragging_(std::make_shared<bool>(false)) {}

void GtkDragSource::start_file_drag(platform::Window& window, const std::filesystem::path& file,
                                    std::span<const std::uint8_t> png_image,
                                    std::function<void(platform::DragResult)> done) {
    log_moment("the drag work runs on the main thread");
    auto* web_window = dynamic_cast<WebWindow*>(&window);
    GtkWidget* source = web_window != nullptr ? GTK_WIDGET(web_window->gtk_window()) : nullptr;
    GdkWindow* surface = source != nullptr ? gtk_widget_get_window(source) : nullptr;
    if (surface == nullptr) {
        done(std::string(kNoNativeWindow));
        return;
    }
    if (*dragging_) {
        done(std::string(kDragAlreadyRunning));
        return;
    }
    GdkDevice* pointer = pointer_of(source);
    if (pointer == nullptr) {
        done(std::string(kNoPointer));
        return;
    }
    // Started without the button held, the drag would stick to the pointer until the next click.
    if (!left_button_held(pointer, surface)) {
        done(std::string(kButtonNotHeld));
        return;
    }
    auto uri = file_uri(file);
    if (!uri) {
        done(std::move(uri.error()));
        return;
    }

    auto run = std::make_shared<DragRun>();
    run->source = source;
    run->pointer = pointer;
    run->uri = std::move(*uri);
    // An unreadable image leaves the picture empty: the drag then shows GTK's default icon.
    if (auto image = decode_png(png_image)) {
        run->image = std::move(*image);
    }
    run->done = std::move(done);
    run->dragging = dragging_;
    *dragging_ = true;
    run->source_handlers = {
        connect(source, "drag-begin", G_CALLBACK(on_drag_begin), run),
        connect(source, "drag-data-get", G_CALLBACK(on_drag_data_get), run),
        connect(source, "drag-failed", G_CALLBACK(on_drag_failed), run),
        connect(source, "drag-end", G_CALLBACK(on_drag_end), run),
    };

    // Ending the application mid-drag ends the drag. A target that already holds the file's address may
    // still be reading the file: that drop counts as made, so the staged file stays for it.
    cancel_running_ = [weak = std::weak_ptr<DragRun>(run)] {
        if (auto running = weak.lock(); running && running->done) {
            running->note_cursor();
            const bool taken = !running->failed && (running->finished || running->handed_out);
            finish(running,
                   platform::DragFinished{taken, *running->cursor, taken && take_own_drop(running->source)});
        }
    };

    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add(targets, gdk_atom_intern_static_string(kUriListTarget.data()), 0, 0);
    (void)take_own_drop(source);  // a mark left by an earlier drag does not count for this one
    run->beginning = true;
    GdkDragContext* context =
        gtk_drag_begin_with_coordinates(source, targets, GDK_ACTION_COPY, kLeftButton, nullptr, -1, -1);
    run->beginning = false;
    gtk_target_list_unref(targets);

    if (context == nullptr) {
        finish(run, std::string(kDragRefused));
    } else if (!run->context) {
        run->context = GObjectPtr<GdkDragContext>::share(context);  // begun without drag-begin: no image
    }
}

void GtkDragSource::cancel_running_drag() {
    if (auto cancel = std::exchange(cancel_running_, nullptr)) {
        cancel();
    }
}

}  // namespace kestrune::gtk
