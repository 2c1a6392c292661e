// Named points in long work where a test can make the process die, to show
// that what was written up to there survives and the next run resumes.
// Nothing happens at a point unless a handler is installed: the host
// installs one from its environment, nothing else does.
//
// Any thread.
#ifndef PLATFORM_CRASH_POINT_H_
#define PLATFORM_CRASH_POINT_H_

class CrashPoint {
 public:
  using Handler = void (*)(const char* point);

  // Called where the work passes |point| (a static string such as
  // "after-answer"); hands it to the installed handler, if any.
  static void Reach(const char* point);
  // Installs |handler| (null removes it).
  static void SetHandler(Handler handler);
};

#endif  // PLATFORM_CRASH_POINT_H_
