#pragma once
// Marks the main thread as running inside a handler of a web engine event. The engine allows no nested
// message loop and no modal UI there (a dialog of the shell, a program that asks something at start), so
// work that may bring either is queued to run on the main thread after the handler has returned.

namespace kestrune::win32 {

class EngineEventScope {
  public:
    EngineEventScope() { ++depth(); }
    ~EngineEventScope() { --depth(); }
    EngineEventScope(const EngineEventScope&) = delete;
    EngineEventScope& operator=(const EngineEventScope&) = delete;

    // True on this thread while an engine event handler runs.
    static bool active() { return depth() > 0; }

  private:
    static int& depth() {
        thread_local int handlers = 0;
        return handlers;
    }
};

}  // namespace kestrune::win32
