// The process's numeric conventions (decimal point, thousands separator,
// grouping), read through one replaceable function so that tests can
// supply conventions that no installed locale has.
#ifndef PLATFORM_NUMBER_CONVENTIONS_H_
#define PLATFORM_NUMBER_CONVENTIONS_H_

// Any member may be null when the source lacks it. The pointers stay valid
// until the locale or the source changes.
struct NumberConventions {
  const char* decimal_point;
  const char* thousands_sep;
  const char* grouping;  // group sizes from the right, as localeconv gives them
};

using NumberConventionsSource = NumberConventions (*)();

// The conventions of the current source: localeconv's by default. Reads the
// process locale, so call it from the thread that set the locale (in
// practice the user-interface thread).
NumberConventions GetNumberConventions();

// Replaces the source; null restores localeconv. Not thread-safe: for
// start-up and tests.
void SetNumberConventionsSource(NumberConventionsSource source);

#endif  // PLATFORM_NUMBER_CONVENTIONS_H_
